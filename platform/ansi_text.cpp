/*
 * Converts between QString and the bytes of the cores, either code page 1252 or UTF-8. The list
 * functions choose by their utf8 flag and hand code page 1252 on to the Ansi pair. Both directions
 * of that pair read the same table through AnsiToUnicode, so they agree on every byte.
 */
#include "platform/ansi_text.h"

#include <cstdint>

#include "platform/code_page.h"

namespace veltrix::platform {

QString FromAnsi(std::string_view bytes) {
  QString out;
  out.reserve(static_cast<qsizetype>(bytes.size()));
  for (const char c : bytes) {
    out.append(QChar(AnsiToUnicode(static_cast<std::uint8_t>(c))));
  }
  return out;
}

std::string ToAnsi(const QString& text) {
  std::string out;
  out.reserve(static_cast<std::size_t>(text.size()));
  for (const QChar c : text) {
    const char16_t u = c.unicode();
    if (u < 0x80 || (u >= 0xA0 && u <= 0xFF)) {
      out.push_back(static_cast<char>(u));
      continue;
    }
    char byte = '?';
    // The table has no inverse, so its 32 codes are searched: U+20AC is found at 0x80, while
    // U+0416 matches none and stays '?'.
    for (int b = 0x80; b < 0xA0; ++b) {
      if (AnsiToUnicode(static_cast<std::uint8_t>(b)) == u) {
        byte = static_cast<char>(b);
        break;
      }
    }
    out.push_back(byte);
  }
  return out;
}

QString FromListText(std::string_view bytes, bool utf8) {
  if (!utf8) return FromAnsi(bytes);
  return QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

QString LeftToRightLine(QString text) {
  if (text.isRightToLeft()) text.prepend(QChar(0x200E));  // LEFT-TO-RIGHT MARK
  return text;
}

std::string ToListText(const QString& text, bool utf8) {
  if (!utf8) return ToAnsi(text);
  return text.toStdString();
}

}  // namespace veltrix::platform
