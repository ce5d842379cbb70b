/*
 * Builds the instrument's command frames and takes its fixed-length replies apart. ReplyCollector
 * gathers bytes until the acknowledgement and the expected length are in; the parsing functions
 * then work on the finished text and keep no state.
 */
#include "tessora/measure/HunterLabReply.h"

#include <cstdio>

namespace hunterlab {

std::string Frame(char letter, const std::string& data)
{
    std::string f;
    f += char(0x01);
    f += char(0x40);
    f += letter;
    f += char(static_cast<unsigned char>(letter) + 65);
    return f + data;
}

bool ReplyCollector::Add(const std::string& bytes)
{
    // With length 43, 40 characters held and 10 arriving, 4 complete the reply and 6 go to after_.
    // text_ never exceeds length_ + 1, so the subtraction cannot wrap.
    const size_t room = length_ + 1 - text_.size();
    text_.append(bytes, 0, std::min(room, bytes.size()));
    if (bytes.size() > room && after_.size() < 4096)
        after_.append(bytes, room, 4096 - after_.size());
    return Complete();
}

std::string Tag(int k)
{
    if (k < 1 || k > kMaxStored)
        return {};
    char buf[8];
    std::snprintf(buf, sizeof buf, "%03d", k);
    return buf;
}

Field FindRecordField(const std::string& reply, size_t length, const std::string& tag, size_t from, size_t width)
{
    Field f;
    if (tag.size() != 3 || length < 3)
        return f;
    // Steps by whole records, so the same digits inside a record's data do not match, and a cut
    // last record is ignored.
    for (size_t at = 0; at + length <= reply.size(); at += length) {
        if (reply.compare(at, 3, tag) != 0)
            continue;
        f.found = true;
        if (from < length)
            f.text = reply.substr(at + from, std::min(width, length - from));
        return f;
    }
    return f;
}

int ParseCount(const std::string& reply)
{
    const long long c = measure::Integer(reply);
    return c < 0 || c > kMaxStored ? -1 : int(c);
}

Values ParseValues(const std::string& text, bool adjust, int* numbers)
{
    // Values without a word stay 0; words beyond the last value are ignored.
    Values v{};
    size_t i = 0;
    if (numbers)
        *numbers = 0;
    for (std::string_view word : measure::Tokens(text, " ")) {
        if (i == v.size())
            break;
        if (numbers && measure::IsNumberField(word))
            ++*numbers;
        double x = measure::Number(word);
        if (adjust)
            x = 1.00855 * x - 0.003256588;
        v[i++] = x;
    }
    return v;
}

char StatusFlag(const std::string& s)
{
    return s.size() > 41 ? s[41] : '\0';
}

} // namespace hunterlab
