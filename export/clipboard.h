#pragma once
// The clipboard side of Copy Entry: the entry's three forms (exports::
// ClipboardForms) handed to the desktop's clipboard together, as text/plain,
// text/rtf (the desktop's name for Rich Text Format) and text/html.

#include <QClipboard>

#include "export/rtf_writer.h"

class QMimeData;

namespace veltrix::exports {

// The three forms as one QMimeData; null when memory ran out.
QMimeData* ClipboardMimeData(const ExportPart& entry, const ExportPart* tail);

// Puts the entry (with the tail when given) on the clipboard (`mode`: the
// X primary selection instead). Without an entry, or when a converter ran out
// of memory, the clipboard keeps what it held; false then.
bool CopyEntryToClipboard(QClipboard& clipboard, const ExportPart* entry, const ExportPart* tail,
                          QClipboard::Mode mode = QClipboard::Clipboard);

}  // namespace veltrix::exports
