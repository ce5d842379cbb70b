/*
 * Turns colour records into text in four forms: one tab-separated line put into a formula file, a
 * table of a whole archive, a custom formula written per record, and a semicolon list. The three
 * whole-archive exports pull records with ArchiveReadNext until it returns false and close the
 * archive on every way out, because an open archive holds an exclusive lock. A single record goes
 * another way, through a working copy that takes the formula file's place only once it is
 * completely written. Base quantities are divided by 1000 on the way out, so 2500 becomes 2.5.
 */
#include "tessora/core/ArchiveExport.h"

#include "tessora/core/ArchiveLines.h"
#include "tessora/core/ColorArchive.h"
#include "tessora/core/FileUtils.h"
#include "tessora/core/FormulaRec.h"
#include "tessora/core/TextUtils.h"

#include "platform/atomicfile.h"
#include "platform/nocase.h"
#include "platform/paths.h"

#include <cstdio>
#include <filesystem>
#include <vector>

namespace fs = std::filesystem;

int WriteFormulaTabLine(const std::string& path, const COLORREC& rec, const std::string& flags)
{
    std::string target = plat::FindPath(path);
    std::string temp = target + ".TMP";
    std::FILE* out = std::fopen(temp.c_str(), "wb");
    if (!out)
        return 0;
    char buf[2048];
    // Cut to 32 characters like the code field written below, so that a code filling the whole
    // field still matches its own line.
    std::string code = RecText(rec.Code).substr(0, 32);
    int n = std::snprintf(buf, sizeof buf, "%.32s\t%.32s\t", rec.Code, rec.Base);
    std::string mine(buf, size_t(n));
    // Each of the five dye slots takes two fields. A blank slot leaves both empty, which keeps the
    // flags, pack and name in their columns.
    for (int i = 0; i < 5; ++i) {
        if (IsBlank(RecText(rec.Dye[i])))
            mine += "\t\t";
        else {
            n = std::snprintf(buf, sizeof buf, "%.32s\t%d\t", rec.Dye[i], int(rec.Quantity[i]));
            mine.append(buf, size_t(n));
        }
    }
    mine += flags + "\t";
    n = std::snprintf(buf, sizeof buf, "%s %.8s\t%.64s\n", FormatDoubleC("%g", rec.BaseQuantity / 1000.0).c_str(),
                      rec.BaseUnit, rec.Name);
    mine.append(buf, size_t(n));

    bool ok = true;
    std::FILE* in = std::fopen(target.c_str(), "rb");
    bool replaced = false;
    if (!in)
        ok = std::fputs("FORMAT=TAB\nR=0\n", out) >= 0;
    else {
        std::string line;
        while (ok && ReadLine1023(in, line)) {
            std::string first = line.substr(0, line.find_first_of("\t\r\n"));
            // Only the first line with this code is replaced; a later one with the same code is
            // copied unchanged.
            if (!replaced && plat::EqualsNoCase(first.substr(0, 32), code)) {
                ok = std::fputs(mine.c_str(), out) >= 0;
                replaced = true;
            } else
                ok = std::fputs(line.c_str(), out) >= 0;
        }
        std::fclose(in);
    }
    if (ok && !replaced)
        ok = std::fputs(mine.c_str(), out) >= 0;
    // fclose stands before the && so that the file is closed even after a failed write. Its result
    // counts too, since buffered text may fail to reach the disk only at this point.
    ok = std::fclose(out) == 0 && ok;
    ok = ok && plat::ReplaceWithFile(temp, target);
    if (!ok) {
        std::error_code ec;
        fs::remove(temp, ec);
        return 0;
    }
    return 1;
}

int ExportProductTable(const std::string& archive, const std::string& text)
{
    std::FILE* out = std::fopen(plat::FindPath(text).c_str(), "wb");
    ARCHIVE* ar = ArchiveOpen(archive);
    if (!ar) {
        if (out)
            std::fclose(out);
        return 0;
    }
    if (!out) {
        ArchiveClose(ar);
        return 0;
    }
    std::fputs("CODICE\tNOME\tBASE\tPEZZ\tUNIT\t", out);
    for (int i = 0; i < 5; ++i)
        std::fputs("COL\t192\t", out);
    std::fputs("PREZZO_BASE\tPREZZO_COL\tCOLORE_VALIDO\tL*\ta*\tb*\t\n", out);
    COLORREC rec;
    while (ArchiveReadNext(ar, &rec)) {
        std::fprintf(out, "%s\t%s\t%s\t%s\t%s\t", rec.Code, rec.Name, rec.Base,
                     FormatDoubleC("%g", rec.BaseQuantity / 1000.0).c_str(), rec.BaseUnit);
        for (int i = 0; i < 5; ++i)
            std::fprintf(out, "%s\t%d\t", rec.Dye[i], int(rec.Quantity[i]));
        // PREZZO_BASE and PREZZO_COL are fixed at 0. They must still be written, or the validity
        // flag and Lab values would slip two columns to the left of their headings.
        std::fprintf(out, "0\t0\t");
        std::fprintf(out, "%d\t%s\t%s\t%s\t\n", int(rec.Quality), FormatDoubleC("%g", rec.Lab[0]).c_str(),
                     FormatDoubleC("%g", rec.Lab[1]).c_str(), FormatDoubleC("%g", rec.Lab[2]).c_str());
    }
    ArchiveClose(ar);
    std::fclose(out);
    return 1;
}

int ExportCustomFormulas(const std::string& archive, const CProductRec* product, const std::string& customDir)
{
    if (!product)
        return 0;
    ARCHIVE* ar = ArchiveOpen(archive);
    if (!ar)
        return 0;
    std::string dir = customDir;
    std::error_code ec;
    fs::create_directories(plat::FindPath(dir), ec);
    dir = plat::FindPath(dir);
    if (!dir.empty() && dir.back() != '/')
        dir += '/';
    COLORREC rec;
    while (ArchiveReadNext(ar, &rec)) {
        CFormulaRec f;
        // Written as a formula of today's form, so the import takes it back.
        f.m_nVersion = 2;
        f.m_Color = rec;
        // The copy carries no extra block, so it must not announce bytes that follow it.
        // ArchiveReadNext has already noted the original size and skips the block itself.
        f.m_Color.ExtraData = 0;
        f.m_nProduct = product->m_nIndex;
        f.m_strProduct = product->m_strDescr;
        f.m_dUnit = product->m_dUnit;
        f.m_dFraction = product->m_dFraction;
        f.m_bWeight = product->m_bWeight;
        f.m_strPack = FormatDoubleC("%g", rec.BaseQuantity / 1000.0) + " " + RecText(rec.BaseUnit);
        std::string file = MakeUniqueFileName(product->m_strCode.c_str(), RecText(rec.Code).c_str(), dir);
        if (!file.empty())
            f.WriteCustomFile(file); // a file that fails is skipped
    }
    ArchiveClose(ar);
    return 1;
}

int ExportColorArchive(const std::string& binDir, const std::string& subfolder, const std::string& name,
                       const std::string& descrSep)
{
    // The parts are joined without adding separators, so binDir and subfolder have to bring their
    // own slashes.
    std::string base = plat::FindPath(binDir + plat::ToSlashes(subfolder)) + name;
    ARCHIVE* ar = ArchiveOpen(base + ".BIN");
    if (!ar)
        return 0;
    std::FILE* out = std::fopen((base + ".TXT").c_str(), "wb");
    if (!out) {
        ArchiveClose(ar);
        return 0;
    }
    const std::string& sep = descrSep;
    COLORREC rec;
    while (ArchiveReadNext(ar, &rec)) {
        // Only the first character of the separator is used: with "-", code 101 and name Rosso
        // give "101-Rosso;". Without a separator the name is left out.
        if (sep.empty())
            std::fprintf(out, "%s;", rec.Code);
        else
            std::fprintf(out, "%s%c%s;", rec.Code, sep[0], rec.Name);
        // The block has to be read before the next ArchiveReadNext, which skips whatever is left
        // of it. A range of 400 to 700 in steps of 10 gives 31 values ahead of L, a and b; a block
        // that cannot be read or parsed gives none, and the line holds just the code field and
        // Lab.
        if (rec.Flags & COLORREC_FLAG_EXTRA) {
            std::vector<BYTE> block(rec.ExtraData);
            int first, last, step;
            std::vector<double> values;
            if (!block.empty() && ArchiveReadExtra(ar, block.data(), DWORD(block.size())) &&
                ParseSpectreBlock(block, first, last, step, values))
                for (double v : values)
                    std::fprintf(out, "%s;", FormatDoubleC("%.2f", v).c_str());
        }
        std::fprintf(out, "%s;%s;%s;\n", FormatDoubleC("%g", rec.Lab[0]).c_str(),
                     FormatDoubleC("%g", rec.Lab[1]).c_str(), FormatDoubleC("%g", rec.Lab[2]).c_str());
    }
    ArchiveClose(ar);
    std::fclose(out);
    return 1;
}
