/*
 * Builds command lines, parses status lines and does the turntable arithmetic, all without
 * touching a port. Received pieces collect in a StatusScanner, whose Next cuts them into
 * candidates and hands each to ParseStatus; the resulting FAST_STATUS can then go to
 * StatusProblems and NeedsRecovery. The scanner's pending text is the only state kept between
 * calls. Number readers return 0 where no digits stand, so a blank value cannot be told from a
 * zero.
 */
#include "tessora/machines/FastProtocol.h"

#include <algorithm>
#include <climits>

namespace fast {

namespace {

// The order matters: ParseStatus picks each value by its index here, from 0 for BUSY= to 10 for
// SLI=.
constexpr const char* kKeys[11] = {
    "BUSY=", "ERR=", "CPOS=", "LDOSE=", "PZ=", "CAN=", "VAL=", "TIN=", "POW=", "BRU=", "SLI="};

bool IsSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

// A decimal number at the start of s, as the machine writes it: blanks
// skipped, an optional sign, digits; 0 when there is none. Saturates.
std::int32_t Decimal(std::string_view s)
{
    size_t i = 0;
    while (i < s.size() && IsSpace(s[i]))
        ++i;
    bool negative = false;
    if (i < s.size() && (s[i] == '-' || s[i] == '+'))
        negative = s[i++] == '-';
    // Capped after each digit, so neither the next step nor the negation can overflow: 99999999999
    // reads as 2147483647, and with a minus sign as -2147483647.
    long long v = 0;
    for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i)
        v = std::min<long long>(v * 10 + (s[i] - '0'), INT_MAX);
    return std::int32_t(negative ? -v : v);
}

// A hexadecimal code as FAST.DAT writes it ("1F", "0x1f"); 0 when blank.
long long Hex(std::string_view s)
{
    size_t i = 0;
    while (i < s.size() && IsSpace(s[i]))
        ++i;
    bool negative = false;
    if (i < s.size() && (s[i] == '-' || s[i] == '+'))
        negative = s[i++] == '-';
    // A lone 0 is left in place as a digit; only 0x or 0X is skipped.
    if (i + 1 < s.size() && s[i] == '0' && (s[i + 1] == 'x' || s[i + 1] == 'X'))
        i += 2;
    long long v = 0;
    for (; i < s.size(); ++i) {
        int d;
        const char c = s[i];
        if (c >= '0' && c <= '9')
            d = c - '0';
        else if (c >= 'a' && c <= 'f')
            d = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F')
            d = c - 'A' + 10;
        else
            break;
        // The cap leaves room for one more multiplication by 16 plus a digit, so a long run of
        // digits saturates instead of overflowing.
        v = std::min<long long>(v * 16 + d, LLONG_MAX / 32);
    }
    return negative ? -v : v;
}

std::string_view Trim(std::string_view s)
{
    while (!s.empty() && IsSpace(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && IsSpace(s.back()))
        s.remove_suffix(1);
    return s;
}

// The length of the candidate at the start of s: up to and including the
// first terminator within 75 characters, else 75 (or less at the end).
size_t Candidate(std::string_view s, bool& terminated)
{
    const size_t most = std::min(s.size(), kStatusLength);
    for (size_t i = 0; i < most; ++i) {
        if (s[i] == '\r' || s[i] == '\n') {
            terminated = true;
            return i + 1;
        }
    }
    terminated = false;
    return most;
}

} // namespace

LineKind ParseStatus(std::string_view line, FAST_STATUS& status)
{
    bool terminated = false;
    const size_t length = Candidate(line, terminated);
    // Both tests are needed: 75 characters without a terminator also give the full length. The
    // caller's status is still untouched at this point.
    if (!terminated || length != kStatusLength)
        return LineKind::NotStatus;
    status = FAST_STATUS{};
    const std::string_view text = line.substr(0, length);
    size_t at[11];
    for (int k = 0; k < 11; ++k) {
        // Each search starts at the beginning of the line, so the keys may come in any order and
        // the first occurrence counts.
        const size_t p = text.find(kKeys[k]);
        if (p == std::string_view::npos)
            return LineKind::Invalid;
        at[k] = p + std::string_view(kKeys[k]).size();
    }
    // Every key ends before the terminator, so the character after it exists.
    auto flag = [&](int k) { return text[at[k]]; };
    // The view runs on to the end of the line; Decimal stops at the first character after the
    // digits, which ends the field.
    auto number = [&](int k) { return Decimal(text.substr(at[k])); };
    status.busy = flag(0) == '1';
    status.error = number(1);
    status.position = number(2);
    status.leftDose = number(3);
    // Ready means exactly the character 0; anything else, a blank included, reads as not ready.
    status.pzReady = flag(4) == '0';
    status.canReady = flag(5) == '0';
    status.val = number(6);
    status.tinReady = flag(7) == '0';
    status.powReady = flag(8) == '0';
    status.bruReady = flag(9) == '0';
    status.sliReady = flag(10) == '0';
    status.valid = 1;
    return LineKind::Valid;
}

void StatusScanner::Append(std::string_view piece)
{
    pending_.append(piece);
}

bool StatusScanner::Next(Line& line)
{
    size_t pos = 0;
    while (pos < pending_.size()) {
        const std::string_view rest = std::string_view(pending_).substr(pos);
        bool terminated = false;
        const size_t length = Candidate(rest, terminated);
        // Thirty characters without a terminator may still grow into a status line, so they wait;
        // thirty with one are already decided and get passed over.
        if (!terminated && length < kStatusLength)
            break; // an incomplete tail: wait for more
        FAST_STATUS status;
        const LineKind kind = ParseStatus(rest, status);
        if (kind == LineKind::NotStatus) {
            // Skips the whole candidate, not one character. From 100 characters without a
            // terminator the first 75 go and 25 stay as the tail. A line feed following a carriage
            // return is skipped here as a candidate of length one.
            pos += length;
            continue;
        }
        line.kind = kind;
        line.text.assign(rest.substr(0, length));
        line.status = kind == LineKind::Valid ? status : FAST_STATUS{};
        // Drops the passed-over candidates along with this line. The text has to be copied before
        // this, because rest points into pending_.
        pending_.erase(0, pos + length);
        return true;
    }
    // What was passed over can never form a line: candidates always start at
    // the same places, so only the tail is kept.
    pending_.erase(0, pos);
    return false;
}

std::string CommandLine(Command command, int argument, bool fluidFast)
{
    std::string line;
    switch (command) {
    case Command::Status:
        line = "?";
        break;
    case Command::Reset:
        line = "R";
        break;
    case Command::Recirculate:
        line = "P";
        break;
    case Command::Turn:
        // The empty result has no terminator either, so a caller can tell it from every real
        // command line.
        if (argument < 1)
            return {};
        line = "T=" + std::to_string(argument);
        break;
    case Command::Dose:
    case Command::Purge:
    case Command::PurgeAll:
        if (argument < 0)
            return {};
        line = (command == Command::Dose ? "D=" : command == Command::Purge ? "S=" : "M=") + std::to_string(argument);
        break;
    }
    // Turn with argument 3 gives T=3 followed by a carriage return on a FLUIDFAST machine and by a
    // line feed otherwise.
    line += fluidFast ? '\r' : '\n';
    return line;
}

std::string ErrorText(std::string_view table, int code)
{
    size_t pos = 0;
    while (pos < table.size()) {
        // Lines of up to 1023 characters; a longer one reads as several.
        size_t end = pos;
        while (end < table.size() && end - pos < 1023 && table[end] != '\n')
            ++end;
        // The line feed is taken into the line, so the next one starts after it; Trim removes it
        // from the description.
        if (end < table.size() && table[end] == '\n' && end - pos < 1023)
            ++end;
        std::string_view line = table.substr(pos, end - pos);
        pos = end;
        const size_t tab = line.find('\t');
        const std::string_view codeField = Trim(line.substr(0, tab));
        // The table is hexadecimal and the code a plain number, so the entry 1F answers code 31.
        // The first match wins, even when it has no description.
        if (Hex(codeField) != code)
            continue;
        if (tab == std::string_view::npos)
            return {};
        return std::string(Trim(line.substr(tab + 1)));
    }
    return {};
}

std::vector<int> StatusProblems(const FAST_STATUS& status, bool checkTin)
{
    std::vector<int> texts;
    if (status.error != 0)
        texts.push_back(338);
    if (status.position == 0)
        texts.push_back(339);
    if (!status.pzReady)
        texts.push_back(340);
    if (!status.canReady)
        texts.push_back(341);
    if (status.val == 3)
        texts.push_back(342);
    if (checkTin && !status.tinReady)
        texts.push_back(343);
    if (!status.powReady)
        texts.push_back(344);
    return texts;
}

bool NeedsRecovery(const FAST_STATUS& status)
{
    // These are decimal values as read from ERR=; in the hexadecimal table the same errors stand
    // under 14 and 1F.
    return status.error == 20 || status.error == 31;
}

void OrderDoses(std::vector<int>& indexes, int position, int canisters)
{
    // Index 0 compares greater than every other index, which puts it last. Duplicates are kept.
    std::stable_sort(indexes.begin(), indexes.end(), [](int a, int b) {
        if ((a == 0) != (b == 0))
            return b == 0;
        return a < b;
    });
    // Without a usable position the plain ascending order stands.
    if (position < 1 || position > canisters)
        return;
    std::vector<int> ordered;
    ordered.reserve(indexes.size());
    for (int i : indexes)
        if (i != 0 && i >= position)
            ordered.push_back(i);
    for (int i : indexes)
        if (i >= 1 && i < position)
            ordered.push_back(i);
    // Takes whatever the two passes above left out, so no index is lost. At position 3 of 8, the
    // indexes 0, 5, 1, 3 come out as 3, 5, 1, 0.
    for (int i : indexes)
        if (i == 0 || (i < 0))
            ordered.push_back(i);
    indexes = std::move(ordered);
}

int FillTarget(int index, int fillSide, int fillOffset, int fillOffsetC, int canisters)
{
    auto abs = [](long long v) { return v < 0 ? -v : v; };
    // May leave the table before the wrap, hence the wider type and the added turn below: index 1
    // with side 1 and offset 3 gives -2, which becomes 6 with 8 canisters. With no canisters it is
    // not wrapped.
    long long target;
    switch (fillSide) {
    case 0:
        target = index + abs(fillOffset);
        break;
    case 1:
        target = index - abs(fillOffset);
        break;
    case 2:
        target = (long long)index + fillOffsetC;
        break;
    default:
        target = (long long)index + fillOffset;
        break;
    }
    // Once round for any sane offset; an offset past a whole turn still
    // lands on the table.
    if (canisters > 0)
        target = ((target % canisters) + canisters) % canisters;
    return int(target);
}

int BrushTarget(int position, int brushOffset, int canisters)
{
    // Positions count from 1, so the wrap shifts down by one and back: position 7 plus offset 3 is
    // 10, which becomes 2 with 8 canisters.
    long long target = (long long)position + brushOffset;
    if (canisters > 0)
        target = ((target - 1) % canisters + canisters) % canisters + 1;
    return int(target);
}

} // namespace fast
