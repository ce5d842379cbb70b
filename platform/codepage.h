// Data files and records are Windows-1252; Qt wants UTF-8/UTF-16. Text
// crosses only through these helpers.
#pragma once

#include <string>
#include <string_view>

class QString;

namespace plat {

std::string Cp1252ToUtf8(std::string_view s);
// Characters outside Windows-1252 become '?'.
std::string Utf8ToCp1252(std::string_view s);

QString ToQ(std::string_view cp1252);      // defined in tessora_platform_qt
std::string FromQ(const QString& s);       // defined in tessora_platform_qt

} // namespace plat
