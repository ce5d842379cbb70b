#include "tessora/measure/MinoltaReply.h"

#include "tessora/core/TextUtils.h"

#include <algorithm>
#include <climits>

namespace minolta {

bool IsComplete(const std::string& reply)
{
    return reply.find_first_of("\r\n") != std::string::npos;
}

bool IsError(const std::string& reply)
{
    return reply.compare(0, 2, "ER") == 0;
}

std::string AfterLine(const std::string& text)
{
    const size_t end = text.find_first_of("\r\n");
    return end == std::string::npos ? std::string() : SkipLineEnds(text.substr(end));
}

std::string SkipLineEnds(const std::string& text)
{
    const size_t from = text.find_first_not_of("\r\n");
    return from == std::string::npos ? std::string() : text.substr(from);
}

std::vector<std::string> Fields(const std::string& reply, int max)
{
    std::vector<std::string> f;
    // Only the first line counts; the splitter trims CR LF off the last field.
    const std::string line = reply.substr(0, reply.find_first_of("\r\n"));
    SplitFields(line, f, max, ',', false);
    f.resize(size_t(max));
    return f;
}

namespace {
int Int(const std::string& s)
{
    const long long v = measure::Integer(s);
    return int(std::clamp<long long>(v, INT_MIN, INT_MAX));
}
} // namespace

Status ParseStatus(const std::string& strReply)
{
    const auto f = Fields(strReply, 8);
    Status s;
    s.warn178 = Int(f[2]) == 1;
    s.warn179 = Int(f[3]) == 1;
    s.stored = Int(f[7]);
    return s;
}

std::string ConfigureCommand(const std::string& cprReply)
{
    const auto f = Fields(cprReply, 14);
    std::string cmd = "CPS,5,0," + FormatDoubleC("%.2f", measure::Number(f[3])) + "," +
                      FormatDoubleC("%.2f", measure::Number(f[4])) + ",0,0";
    for (int i = 7; i <= 13; ++i)
        cmd += "," + std::to_string(Int(f[size_t(i)]));
    return cmd;
}

int ParseSpectrum(const std::string& reply, std::array<double, measure::kValues>& values)
{
    const auto f = Fields(reply, 32);
    values = {};
    int numbers = 0;
    for (int k = 0; k < measure::kValues; ++k) {
        values[size_t(k)] = measure::Number(f[size_t(k) + 1]);
        numbers += measure::IsNumberField(f[size_t(k) + 1]) ? 1 : 0;
    }
    return numbers;
}

std::string SampleDate(const std::string& tdrReply)
{
    std::string d = Fields(tdrReply, 32)[3];
    if (d.size() > 127)
        d.resize(127);
    return d;
}

} // namespace minolta
