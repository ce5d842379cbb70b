/*
 * Walks a dBASE table row by row and writes a block of keyword lines for each row whose quantities
 * can be paired with colorant codes. The checks run in a fixed order: table present, output file
 * opened, 16 positions split, table readable with enough columns. The output is opened before the
 * last two, so when they fail an empty text is left behind.
 */
#include "tessora/core/DbfFormulas.h"

#include "tessora/core/TessoraApp.h"
#include "tessora/core/FileUtils.h"
#include "tessora/core/ProfileValues.h"
#include "tessora/core/TextUtils.h"

#include "platform/dbase.h"
#include "platform/profile.h"
#include "platform/prompt.h"

#include <cstdlib>
#include <vector>

namespace {

// Exactly three characters that read as 1 to 999: "007" passes, "000" and "12A" do not.
bool PatchValue(const std::string& s)
{
    if (s.size() != 3)
        return false;
    char* end = nullptr;
    long v = std::strtol(s.c_str(), &end, 10);
    return end && *end == 0 && v >= 1 && v <= 999;
}

} // namespace

int ConvertDbfFormulas(const std::string& dbfPath, const std::string& textPath, const std::string& colorantPos,
                       std::FILE* log)
{
    bool patch = false;
    if (CTessoraApp* app = TheApp())
        patch = plat::ProfileGet("DBF", "Patch", "", app->m_strProfile) == "3TO4";
    // A missing table ends here without a message and before the output is opened, so an existing
    // text stays as it was.
    if (std::FILE* probe = std::fopen(dbfPath.c_str(), "rb"))
        std::fclose(probe);
    else
        return 0;
    std::FILE* out = std::fopen(textPath.c_str(), "wb");
    if (!out)
        return 0;
    std::vector<std::string> pos;
    if (SplitFields(colorantPos, pos, 16, ';', true) < 16) {
        std::fclose(out);
        return 0;
    }
    plat::DbaseTable table;
    if (!table.Open(dbfPath) || table.FieldCount() < 20) {
        std::string why = table.Error().empty() ? "Table has fewer than 20 columns: " + dbfPath : table.Error();
        // The precision in the format cuts the reason to 1000 characters, so prefix and text fit
        // the buffer.
        char buf[1200];
        std::snprintf(buf, sizeof buf, "Error 0x%lx : %.1000s\n", 0x80004005UL, why.c_str());
        plat::MessageBox(buf, {}, MB_OK | MB_ICONSTOP);
        std::fclose(out);
        return 0;
    }
    for (int row = 0; row < table.RecordCount(); ++row) {
        if (table.IsDeleted(row) || table.IsNull(row, 0))
            continue;
        std::string code = table.Text(row, 0);
        std::string base = table.Text(row, 2);
        std::vector<std::string> codes;
        std::vector<long> quantities;
        bool bad = false;
        for (int i = 0; i < 16; ++i) {
            long q = table.Integer(row, 3 + i);
            if (q <= 0)
                continue;
            // Each quantity needs its own code, and a formula holds five.
            if (IsBlank(pos[size_t(i)]) || codes.size() == 5)
                bad = true;
            // Pushed even when the row is already bad, which does no harm because the row is then
            // skipped whole.
            codes.push_back(pos[size_t(i)]);
            quantities.push_back(q);
        }
        if (bad) {
            if (log)
                std::fprintf(log, "Skip %s in %s: colorant positions do not match the quantities\n", code.c_str(),
                             dbfPath.c_str());
            continue;
        }
        // The patch pads the two values on opposite sides: code "123" becomes "0123", base "123"
        // becomes "1230".
        std::fprintf(out, patch && PatchValue(code) ? "FORMUL=0%s;" : "FORMUL=%s;", code.c_str());
        if (table.IsNull(row, 2))
            std::fputs("BASE=;\n", out);
        else
            std::fprintf(out, patch && PatchValue(base) ? "BASE=%s0;\n" : "BASE=%s;\n", base.c_str());
        std::fputs("COLORS=", out);
        for (const auto& c : codes)
            std::fprintf(out, "%s;", c.c_str());
        std::fputs("\nQUANT=", out);
        for (long q : quantities)
            std::fprintf(out, "%ld;", q);
        // The leading ";" in both branches still belongs to the QUANT line. A stored 1500 is
        // written as R=1.5.
        if (table.IsNull(row, 1))
            std::fputs(";\nR=;\n", out);
        else
            std::fprintf(out, ";\nR=%s;\n", FormatDoubleC("%g", table.Integer(row, 1) / 1000.0).c_str());
        long flag = table.Integer(row, 19);
        if (flag > 0)
            std::fprintf(out, "MSG=%ld\n", flag);
    }
    // Buffered text may reach the disk only at the close, so a failure here also makes the result
    // 0.
    return std::fclose(out) == 0 ? 1 : 0;
}
