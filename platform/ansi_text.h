#pragma once
// Code-page 1252 bytes and QString, at the edge between the cores and Qt.

#include <QString>

#include <string>
#include <string_view>

namespace veltrix::platform {

QString FromAnsi(std::string_view bytes);
// Characters without a code-page 1252 byte become '?'.
std::string ToAnsi(const QString& text);

// Text in the coding of a word list, which is code page 1252 or UTF-8 (the
// headwords, and the queries, captions and messages that quote them).
// Damaged UTF-8 shows as U+FFFD.
QString FromListText(std::string_view bytes, bool utf8);
// A line of our own words quoting a headword of any script (the status
// line, the Auto Search caption): laid out left to right, as our words read,
// even when the first letter is Arabic. Marks the text when it needs it.
QString LeftToRightLine(QString text);
std::string ToListText(const QString& text, bool utf8);

}  // namespace veltrix::platform
