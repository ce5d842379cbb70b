// Numbered texts with placeholders come from installation files, so they are
// never handed to printf as they stand: FormatText checks every placeholder
// against the argument of its place (a number for %d/%g/%f..., a text for
// %s) and the count of both. A template that does not fit is shown as
// written, and the log hears why.
#pragma once

#include <functional>
#include <string>
#include <variant>
#include <vector>

using TextArg = std::variant<long long, double, std::string>;

std::string FormatText(const std::string& templ, const std::vector<TextArg>& args);

// Where the complaints about bad templates go (standard error by default);
// returns the previous sink.
std::function<void(const std::string&)> SetFormatTextLog(std::function<void(const std::string&)> sink);
