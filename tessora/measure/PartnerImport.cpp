#include "tessora/measure/PartnerImport.h"

#include "tessora/core/ArchiveExport.h"
#include "tessora/core/ColorArchive.h"
#include "tessora/core/ProfileValues.h"
#include "tessora/core/TessoraApp.h"
#include "tessora/core/TextFormat.h"
#include "tessora/core/TextUtils.h"
#include "tessora/measure/CalcFiles.h"

#include "platform/atomicfile.h"
#include "platform/paths.h"
#include "platform/prompt.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace partner {

namespace {

bool StartsWith(const std::string& s, const char* prefix)
{
    return s.rfind(prefix, 0) == 0;
}

std::vector<std::string> Tokens(const std::string& s)
{
    std::vector<std::string> out;
    std::string cur;
    for (char c : s) {
        if (c == ';' || c == '\t' || c == '\r' || c == '\n') {
            if (!IsBlank(cur))
                out.push_back(TrimString(cur));
            cur.clear();
        } else {
            cur += c;
        }
    }
    if (!IsBlank(cur))
        out.push_back(TrimString(cur));
    return out;
}

} // namespace

double ExportQuantity(const std::string& text)
{
    double v = StrToDouble(text);
    if (!std::isfinite(v))
        return 0;
    return v < 150 ? v * 1000 : v;
}

std::string LitresText(double thousandths)
{
    char buf[64];
    std::snprintf(buf, sizeof buf, "%g", thousandths / 1000);
    return buf;
}

std::string OneColumn(std::string s)
{
    for (char& c : s)
        if (c == '\t' || c == '\r' || c == '\n')
            c = ' ';
    return s;
}

std::vector<Block> ParseExport(std::string_view text)
{
    std::vector<Block> blocks;
    std::vector<std::string> lines = calcfiles::SplitLines(text, 1023);
    size_t i = 0;
    while (i < lines.size()) {
        if (!StartsWith(lines[i], "PRODOTTO=")) {
            ++i;
            continue;
        }
        Block b;
        std::vector<std::string> f;
        SplitFields(lines[i].substr(9), f, 64, ';', false);
        ++i;
        b.key = f[0];
        b.code = b.key.substr(0, b.key.find_first_of(" ;"));
        if (b.code.empty()) {
            blocks.push_back(std::move(b));
            continue;
        }
        if (f[1].size() >= 5 && f[1].find('/') != std::string::npos) {
            std::string rest = f[1].substr(1);
            size_t slash = rest.find('/');
            b.calcGroup = rest.substr(0, slash);
            std::string prod = rest.substr(slash + 1);
            b.calcProduct = prod.substr(0, prod.find(')'));
        }
        b.unit = f[2];
        b.fraction = f[3];
        b.unitText = f[4] == "VOLUME" ? "L" : "KG";
        if (i >= lines.size()) {
            b.cut = true;
            blocks.push_back(std::move(b));
            break;
        }
        if (StartsWith(lines[i], "COLORANTI=")) {
            b.colorants = Tokens(lines[i].substr(10));
            ++i;
            if (i >= lines.size()) {
                b.cut = true;
                blocks.push_back(std::move(b));
                break;
            }
            if (StartsWith(lines[i], "PEZZATURE=")) {
                b.hasSizes = true;
                for (const std::string& t : Tokens(lines[i].substr(10))) {
                    std::string s = LitresText(ExportQuantity(t));
                    b.sizes.push_back(s);
                }
                ++i;
            }
        }
        for (; i < lines.size() && !StartsWith(lines[i], "PRODOTTO="); ++i) {
            ColorLine c;
            SplitFields(lines[i], c.fields, 64, ';', false);
            if (c.fields[0].empty())
                continue;
            b.colors.push_back(std::move(c));
        }
        blocks.push_back(std::move(b));
    }
    return blocks;
}

} // namespace partner

namespace {

const char* const kProdHeader =
    "COD\tCOD_VC\tDESCR\tFLAGS\tCONFEZIONI\t\t\t\t\tfiller\t\t\t\t\tFORMULAZIONE\t\t\t\t\tGRUPPO\tUM_"
    "DESCR\tUM\tFRAZIONE"
    "\tFILE\tPOSIZ_COLORANTI\tCOL_PERC\tCATEGORIA\tMARCHIO";

} // namespace

namespace partner {

bool ImportPartnerExport(CTessoraApp& app, const std::string& folder)
{
    const bool permanent = GetProfileInt("Darvest", "UpdatePermanent", 0, app.m_strIniFile) != 0;
    std::string dir = folder;
    if (dir.empty() || (dir.back() != '\\' && dir.back() != '/'))
        dir += "/";
    const std::string exportPath = plat::FindPath(plat::MapWindowsPath(dir + "EXPORT.TXT"));
    std::string text;
    if (!plat::ReadWholeFile(exportPath, text)) {
        plat::MessageBox(app.GetText(350), {}, MB_OK | MB_ICONEXCLAMATION);
        return false;
    }
    CTessoraApp::PlainWait wait(app);
    int imported = 0;
    bool complete = true;
    std::vector<std::string> skipped;
    const std::string cards = app.m_strBinDir + "COLORS/*.BIN";

    for (const Block& b : ParseExport(text)) {
        if (b.cut) {
            complete = false;
            break;
        }
        if (b.code.empty() || !plat::IsPlainFileName(b.code)) {
            plat::MessageBox(FormatChecked(app.GetText(352), {b.key}), {}, MB_OK | MB_ICONEXCLAMATION);
            complete = false;
            continue;
        }
        std::string unknown;
        for (const std::string& c : b.colorants)
            if (!app.FindColorant(c))
                unknown += " " + c;
        if (!unknown.empty()) {
            plat::MessageBox(app.GetText(371) + ":" + unknown, {}, MB_OK | MB_ICONEXCLAMATION);
            complete = false;
            continue;
        }
        CProductRec* product = nullptr;
        for (auto& p : app.m_Products)
            if (p->m_strCode == b.code) {
                product = p.get();
                break;
            }
        NewProductValues values;
        values.code = b.code;
        values.description = b.key;
        bool isNew = false;
        if (!product) {
            int answer = plat::DoModal("CNewProductDlg", [&app, &values] {
                return app.m_Hooks.newProductDlg ? app.m_Hooks.newProductDlg(values) : 2;
            });
            if (answer == 3) {
                complete = false;
                break;
            }
            if (answer != 1) {
                complete = false;
                continue;
            }
            values.code = OneColumn(TrimString(values.code));
            values.description = OneColumn(values.description);
            if (values.code.empty() || !plat::IsPlainFileName(values.code)) {
                plat::MessageBox(FormatChecked(app.GetText(352), {values.code}), {}, MB_OK | MB_ICONEXCLAMATION);
                complete = false;
                continue;
            }
            isNew = true;
        }
        const std::string code = isNew ? values.code : b.code;
        const std::string keyText = isNew ? values.description : b.key;
        const std::string target = permanent ? plat::FindPath(app.m_strUpdateDir + "FORMULAS/" + code + ".TXT")
                                             : plat::FindPath(app.m_strBinDir + code + ".BIN");
        if (permanent)
            std::filesystem::create_directories(plat::FindPath(app.m_strUpdateDir + "FORMULAS/"));
        std::vector<std::string> sizes = b.sizes;
        for (const ColorLine& line : b.colors) {
            const auto& f = line.fields;
            COLORREC rec{};
            rec.Size = COLORREC_SIZE;
            if (!ArchiveFindInFiles(cards, f[0].c_str(), &rec)) {
                rec = COLORREC{};
                rec.Size = COLORREC_SIZE;
                rec.Lab[0] = StrToDouble(f[4]);
                rec.Lab[1] = StrToDouble(f[5]);
                rec.Lab[2] = StrToDouble(f[6]);
                if (rec.Lab[0] != 0 || rec.Lab[1] != 0 || rec.Lab[2] != 0) {
                    LabValue in{rec.Lab[0], rec.Lab[1], rec.Lab[2]}, lch{};
                    ovLabToLCH(&lch, &in);
                    rec.LCH[0] = lch.L;
                    rec.LCH[1] = lch.a;
                    rec.LCH[2] = lch.b;
                }
                SetRecText(rec.Code, f[0]);
                SetRecText(rec.Name, f[0]);
            }
            rec.Flags &= ~COLORREC_FLAG_EXTRA;
            rec.ExtraData = 0;
            if (!f[1].empty())
                SetRecText(rec.Base, f[1]);
            SetRecText(rec.BaseUnit, isNew ? b.unitText : product->m_strUnitDescr);
            double q = ExportQuantity(f[2]);
            rec.BaseQuantity = q > 0 && q < 4e9 ? DWORD(q) : 0;
            if (isNew && !b.hasSizes) {
                std::string s = LitresText(rec.BaseQuantity);
                if (std::find(sizes.begin(), sizes.end(), s) == sizes.end())
                    sizes.push_back(s);
            }
            for (int k = 0; k < 5 && !f[size_t(7 + 2 * k)].empty(); ++k) {
                SetRecText(rec.Dye[k], f[size_t(7 + 2 * k)]);
                long qty = StrToInt(f[size_t(8 + 2 * k)]);
                rec.Quantity[k] = qty > 0 ? DWORD(qty) : 0;
            }
            if (!f[17].empty()) {
                skipped.push_back(FormatChecked(app.GetText(353), {code, keyText, f[0]}));
                continue;
            }
            BOOL ok = permanent ? WriteFormulaTabLine(target, rec, app.FormatColorFlags(&rec)) != 0
                                : ArchiveWriteRecord(target, rec);
            if (ok)
                ++imported;
            else
                skipped.push_back(FormatChecked(app.GetText(354), {code, keyText, f[0]}));
        }
        if (!isNew)
            continue;
        const std::string prodPath = plat::FindPath(app.m_strDatabaseDir + "PROD.DAT");
        std::string prod;
        if (!plat::ReadWholeFile(prodPath, prod))
            prod = kProdHeader;
        if (!prod.empty() && prod.back() != '\n')
            prod += "\r\n";
        if (sizes.empty()) {
            double def = GetProfileDouble("Options", "DefCan", 1000, app.Settings().ProfileFor("Options", "DefCan"));
            sizes.push_back(LitresText(def));
        }
        sizes.resize(std::max<size_t>(sizes.size(), 5));
        std::vector<std::string> row = {code, code, values.description, ""};
        for (int k = 0; k < 5; ++k)
            row.push_back(sizes[size_t(k)]);
        row.insert(row.end(), 5, "");
        row.push_back(OneColumn(b.calcGroup));
        row.push_back(OneColumn(b.calcProduct));
        row.insert(row.end(), 3, "");
        row.push_back(std::to_string(values.system));
        row.push_back(b.unitText);
        row.push_back(OneColumn(b.unit));
        row.push_back(OneColumn(b.fraction));
        row.insert(row.end(), 3, "");
        row.push_back(OneColumn(values.category));
        row.push_back(OneColumn(values.trademark));
        std::string joined;
        for (size_t k = 0; k < row.size(); ++k)
            joined += (k ? "\t" : "") + row[k];
        if (!plat::WriteFileAtomic(prodPath, prod + joined + "\r\n")) {
            plat::MessageBox("Error updating PROD.DAT", {}, MB_OK | MB_ICONSTOP);
            complete = false;
            continue;
        }
        app.LoadProducts();
    }
    // Blocks or colours left out: the file stays, so the operator can fix
    // and import again (what came in is replaced, not doubled).
    if (complete && skipped.empty()) {
        std::error_code ec;
        std::filesystem::remove(exportPath, ec);
    }
    if (imported > 0) {
        if (permanent)
            app.UpdateDatabases(FALSE);
        else
            app.WriteArchiveList();
    }
    if (!skipped.empty()) {
        std::string list;
        for (const std::string& s : skipped)
            list += s + "\n";
        std::string head = app.GetText(2902);
        plat::MessageBox((head.empty() ? std::string() : head + "\n\n") + list, {}, MB_OK | MB_ICONEXCLAMATION);
    }
    return true;
}

} // namespace partner
