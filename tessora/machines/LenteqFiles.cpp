/*
 * Writes and reads command files, in which lines starting with "@" stand between @RUN and @END.
 * DispenseLines turns a formula into such lines, CommandFile frames them, and ParseCommand checks
 * the frame and gives the inner lines back. Product and unit text are cleaned of quotes and line
 * breaks, while a base or code holding them is refused, with the offending text in refused and no
 * lines.
 */
#include "tessora/machines/LenteqFiles.h"

#include "tessora/core/TextUtils.h"
#include "tessora/machines/FieldText.h"

namespace lenteq {

namespace {

std::string Clean(std::string s)
{
    return fieldtext::Blanked(std::move(s), "\"\r\n");
}

bool Unfit(const std::string& s, const char* extra)
{
    return fieldtext::HoldsAny(s, std::string("\"\r\n") + extra);
}

} // namespace

std::string CommandFile(const std::vector<std::string>& lines)
{
    std::string s = "@RUN\r\n";
    for (const std::string& l : lines)
        s += l + "\r\n";
    return s + "@END\r\n";
}

bool ParseCommand(const std::string& bytes, std::vector<std::string>& lines, std::string& error)
{
    lines.clear();
    std::vector<std::string> all;
    // A last line without its line break is refused, as a file cut short would look like that.
    if (!bytes.empty() && bytes.back() != '\n') {
        error = "last line not ended";
        return false;
    }
    all = SplitLines(bytes);
    if (all.size() < 2 || all.front() != "@RUN" || all.back() != "@END") {
        error = "not @RUN ... @END";
        return false;
    }
    // The bounds leave out @RUN and @END; with just those two the result is an empty list and
    // still true.
    for (size_t i = 1; i + 1 < all.size(); ++i) {
        if (all[i].empty() || all[i][0] != '@') {
            error = "line without @";
            return false;
        }
        lines.push_back(all[i]);
    }
    return true;
}

Lines DispenseLines(const DispenseInput& in)
{
    Lines out;
    if (Unfit(in.base, "")) {
        out.refused = in.base;
        return out;
    }
    std::string cnt = "@CNT";
    for (const auto& [code, q] : in.items) {
        // Codes stand unquoted between blanks in the @CNT line, so a blank or tab inside one would
        // split it into two fields.
        if (code.empty() || Unfit(code, " \t")) {
            out.refused = code;
            return out;
        }
        cnt += " " + code + " " + std::to_string(q);
    }
    // The @CAN line carries the base quantity twice: divided by 1000 with its unit inside the
    // quotes, and undivided after them.
    out.lines = {"@WGH 0",
                 "@UNT " + FormatDoubleC("%g", in.unitN) + " " + FormatDoubleC("%g", in.unitD),
                 "@LQT 1",
                 "@PRD \"" + Clean(in.product) + "\"",
                 "@BAS \"" + in.base + "\"",
                 "@CAN \"" + FormatDoubleC("%g", in.baseQuantity / 1000.0) + " " + Clean(in.unitText) + "\" " +
                     std::to_string(in.baseQuantity),
                 cnt};
    return out;
}

} // namespace lenteq
