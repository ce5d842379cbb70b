/*
 * Fills a template one placeholder at a time, rebuilding each as a small format of its own that
 * snprintf receives with one argument of a checked type. Arguments are used up in order. A
 * mismatch in kind or count goes through Refuse, which tells the current sink and hands back the
 * template, so text built up to that point is dropped.
 */
#include "tessora/core/FormatText.h"

#include <cstdio>
#include <iostream>

namespace {

// A static inside the function is created on first use, so the sink exists however early a text is
// formatted.
std::function<void(const std::string&)>& Sink()
{
    static std::function<void(const std::string&)> sink = [](const std::string& line) { std::cerr << line << '\n'; };
    return sink;
}

std::string Refuse(const std::string& templ, const char* why)
{
    // An empty sink turns the reports off; calling an empty std::function would throw.
    if (Sink())
        Sink()(std::string("FormatText: ") + why + ": \"" + templ + "\"");
    return templ;
}

} // namespace

// A caller can install a sink for a while and then put the returned one back.
std::function<void(const std::string&)> SetFormatTextLog(std::function<void(const std::string&)> sink)
{
    auto previous = Sink();
    Sink() = std::move(sink);
    return previous;
}

std::string FormatText(const std::string& templ, const std::vector<TextArg>& args)
{
    if (templ.empty())
        return templ; // a missing text is not a template fault
    std::string out;
    size_t next = 0;
    for (size_t i = 0; i < templ.size(); ++i) {
        char c = templ[i];
        if (c != '%') {
            out += c;
            continue;
        }
        if (i + 1 < templ.size() && templ[i + 1] == '%') {
            out += '%';
            ++i;
            continue;
        }
        // %[flags][width][.precision]conversion; no '*', no length letters
        // but a harmless l/ll/h.
        size_t j = i + 1;
        while (j < templ.size() && std::string("-+ #0").find(templ[j]) != std::string::npos)
            ++j;
        // Width stops at three digits and precision at two. In "%1234d" the 4 is then taken as the
        // conversion and refused.
        size_t digits = 0;
        while (j < templ.size() && isdigit(static_cast<unsigned char>(templ[j])) && digits < 3)
            ++j, ++digits;
        if (j < templ.size() && templ[j] == '.') {
            ++j;
            digits = 0;
            while (j < templ.size() && isdigit(static_cast<unsigned char>(templ[j])) && digits < 2)
                ++j, ++digits;
        }
        // Taken before the length letters are skipped, so they never reach snprintf: "%5ld" leaves
        // "%5", which becomes "%5lld" to match the long long argument.
        std::string spec = templ.substr(i, j - i);
        while (j < templ.size() && (templ[j] == 'l' || templ[j] == 'h'))
            ++j;
        if (j >= templ.size())
            return Refuse(templ, "unfinished placeholder");
        char conv = templ[j];
        if (next >= args.size())
            return Refuse(templ, "more placeholders than arguments");
        const TextArg& a = args[next++];
        // snprintf limits each piece to 511 characters, so a large width or a long text is cut and
        // cannot overrun the buffer.
        char buf[512];
        switch (conv) {
        case 'd':
        case 'i':
        case 'u':
        case 'x':
        case 'X': {
            long long v = 0;
            if (auto p = std::get_if<long long>(&a))
                v = *p;
            else
                return Refuse(templ, "a whole number placeholder without a whole number");
            std::string f = spec + "ll" + conv;
            std::snprintf(buf, sizeof buf, f.c_str(), v);
            break;
        }
        case 'f':
        case 'F':
        case 'g':
        case 'G':
        case 'e':
        case 'E': {
            // A whole number is accepted here too, so 5 under "%.1f" gives "5.0". The reverse is
            // refused, as a double would lose its fraction.
            double v = 0;
            if (auto p = std::get_if<double>(&a))
                v = *p;
            else if (auto q = std::get_if<long long>(&a))
                v = double(*q);
            else
                return Refuse(templ, "a number placeholder without a number");
            std::string f = spec + conv;
            std::snprintf(buf, sizeof buf, f.c_str(), v);
            break;
        }
        case 's': {
            auto p = std::get_if<std::string>(&a);
            if (!p)
                return Refuse(templ, "a text placeholder without a text");
            std::string f = spec + 's';
            std::snprintf(buf, sizeof buf, f.c_str(), p->c_str());
            break;
        }
        default:
            return Refuse(templ, "unknown placeholder");
        }
        out += buf;
        // Leaves i on the conversion letter, and the loop's own step moves past it.
        i = j;
    }
    if (next != args.size())
        return Refuse(templ, "fewer placeholders than arguments");
    return out;
}
