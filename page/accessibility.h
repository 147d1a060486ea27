#pragma once
// What screen readers see of the entry view (through Qt's accessibility
// interfaces, AT-SPI on Linux): a read-only document whose text is the
// entry's in reading order, one character per text byte as the copy writes
// it, with the selection and the caret at the focused link; its links are
// its children, each a link that names its text and follows it when pressed.
// The lists of headwords and of entries are lists of their visible lines,
// the caret line focused and said as the value; the other controls are Qt's
// own and carry their text and roles already.

namespace veltrix::page {

// Installs the interfaces' factory once; the reader calls it at start.
void InstallAccessibility();

}  // namespace veltrix::page
