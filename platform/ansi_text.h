#pragma once
// Code-page 1252 bytes and QString, at the edge between the cores and Qt.

#include <QString>

#include <string>
#include <string_view>

namespace veltrix::platform {

QString FromAnsi(std::string_view bytes);
// Characters without a code-page 1252 byte become '?'.
std::string ToAnsi(const QString& text);

}  // namespace veltrix::platform
