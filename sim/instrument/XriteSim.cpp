/*
 * Serves two instruments that share one reply form: the base class adds the status to a body, and
 * each derived class matches commands and builds the bodies. A measuring command stores its
 * reading in last_, and later commands format that same reading in different ways. Commands for
 * stored samples carry the sample number in front of a fixed ending, which EndsWith recognises and
 * Prefix reads. Replies sent directly with Reply do not take a pending error, so it waits for the
 * next Answer.
 */
#include "sim/instrument/XriteSim.h"

#include <cstdio>
#include <cstdlib>

namespace sim {

namespace {
bool EndsWith(const std::string& s, const char* tail)
{
    // The length test must come first: the sizes are unsigned, and a shorter s would make the
    // subtraction wrap round.
    const std::string t = tail;
    return s.size() >= t.size() && s.compare(s.size() - t.size(), t.size(), t) == 0;
}
// The decimal number in front of `tail`; -1 when there is none.
long Prefix(const std::string& s, const char* tail)
{
    // The caller has matched an ending of this length, so the subtraction cannot wrap. Only the
    // length of `tail` counts here: "12001GM" with the tail "101GM" still gives 12. More than six
    // digits are refused, which keeps the value within a long.
    const std::string head = s.substr(0, s.size() - std::string(tail).size());
    if (head.empty() || head.find_first_not_of("0123456789") != std::string::npos || head.size() > 6)
        return -1;
    return std::strtol(head.c_str(), nullptr, 10);
}
} // namespace

void XriteFormSim::Answer(const std::string& body, const Output& out)
{
    char st[16];
    // Code 0x21 sends "<21>" alone. Callers change their state before they call this, so "RM" has
    // measured and "02CD" has cleared the samples even when an error is reported.
    if (const int e = TakeError()) {
        std::snprintf(st, sizeof st, "<%02X>\r\n", e & 0xFF);
        Reply(st, out);
        return;
    }
    Reply(body + "<00>\r\n", out);
}

void XriteFormSim::ErrorList(const Output& out)
{
    std::string text;
    char buf[16];
    for (unsigned c : faults.errorList) {
        std::snprintf(buf, sizeof buf, "%02X\r\n", c);
        text += buf;
    }
    // The list is handed out once; a second "XE" gets only "<00>".
    faults.errorList.clear();
    Reply(text + "<00>\r\n", out);
}

XriteSP6xSim::XriteSP6xSim(std::string model) : model_(std::move(model)) {}

void XriteSP6xSim::Command(const std::string& cmd, const Output& out)
{
    if (cmd == "XE") {
        ErrorList(out);
        return;
    }
    char buf[256];
    if (cmd == "SV") {
        Answer("X-Rite " + model_ + " V3.12", out);
    } else if (cmd == "04BA") {
        std::snprintf(buf, sizeof buf, "%d", batteryState);
        Answer(buf, out);
    } else if (cmd == "RM") {
        last_ = Measure();
        Answer("", out);
    } else if (cmd == "03TS") {
        Answer(JoinValues(last_, "\t", "%.2f", readingValues), out);
    } else if (cmd == "004GF" || cmd == "104GF") {
        // There is no separator, so the width of six keeps the values apart: 41.13 becomes "
        // 41.13".
        Answer(JoinValues(last_, "", "%6.2f", readingValues) + "\r\n", out);
    } else if (cmd == "00GM") {
        std::snprintf(buf, sizeof buf, "%zu", samples.size());
        Answer(buf, out);
    } else if (cmd == "02CD" || cmd == "03CD") {
        samples.clear();
        Answer("", out);
    } else if (EndsWith(cmd, "101GM") || EndsWith(cmd, "001GM")) {
        const long k = Prefix(cmd, "101GM");
        if (k < 1 || size_t(k) > samples.size()) {
            Answer(" ", out); // nothing stored there: status only, an empty reading
            return;
        }
        Answer(JoinValues(samples[size_t(k - 1)].values, "\t", "%.2f", readingValues), out);
    } else if (EndsWith(cmd, "02GM")) {
        const long k = Prefix(cmd, "02GM");
        // Unlike the reading above, a missing sample is reported here by status 21.
        if (k < 1 || size_t(k) > samples.size()) {
            Reply("<21>\r\n", out);
            return;
        }
        const StoredSample& s = samples[size_t(k - 1)];
        // The year is sent as years since 1900, so 2005 becomes 105. The sample number comes back
        // as the last field.
        std::snprintf(buf, sizeof buf, "%d\t%d\t%d\t%d\t%d\t%d\t0\t0\t0\t%ld", s.hour, s.minute, s.second, s.month,
                      s.day, s.year - 1900, k);
        Answer(buf, out);
    } else if (EndsWith(cmd, "01GG") || EndsWith(cmd, "01GP")) {
        const long c = Prefix(cmd, "01GG");
        if (c < 1 || size_t(c) > samples.size()) {
            Answer("\r\n", out);
            return;
        }
        Answer(samples[size_t(c - 1)].name + "\r\n", out);
    } else if (EndsWith(cmd, "CR") || EndsWith(cmd, "EF") || EndsWith(cmd, "CF") || cmd == "0201SM") {
        Answer("", out);
    } else {
        Reply("<01>\r\n", out); // unknown command
    }
}

std::string XriteSP6xSim::PushText()
{
    const Spectrum31 v = Measure();
    if (!pushRecords)
        return JoinValues(v, " ") + "\r\n<00>\r\n";
    // Counts pushed records only, and serves as panel number, record number and minute; the
    // remainder keeps the minute below 60, so record 61 is stamped 10:01.
    ++pushed_;
    char head[128];
    std::snprintf(head, sizeof head, "SAMPLE: Panel %d\r\nT%d 10:%02d:00 17/12/2026\r\n", pushed_, pushed_,
                  pushed_ % 60);
    return head + JoinValues(v, " ") + "\r\n\r\n";
}

void XriteCF57Sim::Command(const std::string& cmd, const Output& out)
{
    if (cmd == "XE") {
        ErrorList(out);
        return;
    }
    if (cmd == "GI") {
        Answer("Match-Rite CF57 V2.01", out);
    } else if (cmd == "4BE0W" || cmd == "0254W" || cmd == "1054W") {
        indicator.push_back(cmd);
        Answer("", out);
    } else if (cmd == "C" || cmd == "B" || EndsWith(cmd, "CF")) {
        Answer("", out);
    } else if (cmd == "M") {
        last_ = Measure();
        // last_ is already filled, so "1SR" can fetch the reading that this reply leaves out.
        if (statusOnlyReading) {
            Answer("", out);
            return;
        }
        Spectrum31 v = last_;
        std::string text;
        char buf[32];
        // The second limit keeps the index within the 31 values if readingValues is set higher.
        // Each value ends with a semicolon, the last one too.
        for (int i = 0; i < readingValues && i < 31; ++i) {
            std::snprintf(buf, sizeof buf, "%.2f;", v[size_t(i)]);
            text += buf;
        }
        Answer(text, out);
    } else if (cmd == "1SR") {
        std::string text;
        char buf[32];
        // Sends the whole of last_, one "R" line a value, whatever readingValues says.
        for (double x : last_) {
            std::snprintf(buf, sizeof buf, "R %.2f\r\n", x);
            text += buf;
        }
        Answer(text, out);
    } else {
        Reply("<01>\r\n", out); // unknown command
    }
}

} // namespace sim
