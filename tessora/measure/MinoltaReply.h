// Replies of the Minolta CM-508C: one line of comma-separated fields, ended
// by CR or LF; an error reply begins with "ER". Pure: bytes in, values out.
#pragma once

#include "tessora/measure/ReplyText.h"

#include <array>
#include <string>

namespace minolta {

// The reply is complete once it holds a CR or an LF.
bool IsComplete(const std::string& reply);
bool IsError(const std::string& reply);
// What follows the reply's first line and its line end; the text without
// the line ends it begins with.
std::string AfterLine(const std::string& text);
std::string SkipLineEnds(const std::string& text);
// Fields 0..max-1 at commas, trimmed; a field the reply lacks is empty.
std::vector<std::string> Fields(const std::string& reply, int max);

// "STR": warnings in fields 2 and 3, stored count in field 7.
struct Status {
    bool warn178 = false; // field 2 is 1
    bool warn179 = false; // field 3 is 1
    int stored = 0;
};
Status ParseStatus(const std::string& strReply);

// "CPS" command writing back the conditions of a "CPR" reply.
std::string ConfigureCommand(const std::string& cprReply);

// Spectral data ("&" or "MES" reply): value k from field k + 1; missing
// fields leave 0. Returns how many of the 31 fields are whole numbers.
int ParseSpectrum(const std::string& reply, std::array<double, measure::kValues>& values);

// Date of a stored sample: field 3 of its "TDR" reply, at most 127 bytes.
std::string SampleDate(const std::string& tdrReply);

} // namespace minolta
