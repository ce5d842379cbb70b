// Replies of the X-Rite SP68 / SP88: every reply ends with a line "OK", a
// two-digit hexadecimal status, four characters and CR LF. Readings the
// instrument pushes are numbers between white space. Pure.
#pragma once

#include "tessora/measure/ReplyText.h"

#include <array>
#include <string>

namespace sp68 {

using Values = std::array<double, measure::kValues>;

// Longer than 10 characters, CR last but one, "OK" 10th and 9th from the end.
bool IsReplyComplete(const std::string& reply);
// The 8th and 7th characters from the end as hexadecimal; -1 when the reply
// is not complete or they are not hexadecimal.
int ReplyStatus(const std::string& reply);

// The "xg" error list: first cut at a blank, CR or LF, then lines at CR and
// LF; the codes of lines with a non-zero leading hexadecimal number, then the
// status of the first line whose number is 0 (the two digits after its "OK";
// -1 when there are none).
using ErrorList = measure::ErrorList;
ErrorList ParseErrorList(const std::string& xgReply);

// What follows the first reply: the text after its "OK" line.
std::string AfterReply(const std::string& text);

// "1ms" / "2ms": value i is the number of line i (at most 31). Returns how
// many of those lines are whole numbers.
int ParseLineValues(const std::string& reply, Values& values);

// "me" reply: characters 1 and 2 are "04".
bool IdentifyWarning(const std::string& meReply);
// "ys" reply asks for a calibration.
bool CalibrationRequired(const std::string& ysReply);

// A pushed reading: white space, then one line of at least 31 numbers
// (words at blanks and TABs), ended by CR or LF; the first 31 are the
// values. Before its line end it is a reading once it holds 31 numbers and
// ends in white space, or once the line has gone `quiet` (nothing more came
// within the driver's bound). A push that ended with fewer numbers or a word
// that is no number is garbled and dropped whole; so is a head that does not
// begin with white space (a stray byte, another answer, the tail of a push),
// up to its line end. `consumed`: the bytes of the push or head, without the
// line end that follows it, which begins the next push (0 while incomplete).
enum class Push { Incomplete, Reading, Garbled };
Push ParsePushedReading(const std::string& text, Values& values, size_t* consumed = nullptr, bool quiet = false);

} // namespace sp68
