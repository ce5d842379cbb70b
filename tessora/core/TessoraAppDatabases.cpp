// The price and measurement databases and the data update: products,
// colorants, databases created and seeded when missing, the supplier's price
// and measurement files, and the colour and formula archives.
#include "tessora/core/TessoraApp.h"

#include "tessora/core/ArchiveBuild.h"
#include "tessora/core/ArchiveExport.h"
#include "tessora/core/DaoDatabaseEx.h"
#include "tessora/core/DaoRecordsetEx.h"
#include "tessora/core/DatabaseFiles.h"
#include "tessora/core/FileUtils.h"
#include "tessora/core/Measure.h"
#include "tessora/core/PriceFile.h"
#include "tessora/core/ProfileValues.h"
#include "tessora/core/TextUtils.h"

#include "platform/atomicfile.h"
#include "platform/nocase.h"
#include "platform/paths.h"
#include "platform/profile.h"
#include "platform/prompt.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string_view>
#include <unordered_set>

namespace fs = std::filesystem;
using dao::CDaoException;
using dao::COleVariant;
using dao::FieldType;

namespace {

std::string FormatWithPath(const std::string& format, const std::string& path)
{
    std::string out = format;
    size_t p = out.find("%s");
    if (p == std::string::npos)
        return out.empty() ? path : out + " " + path;
    return out.replace(p, 2, path);
}

// The price lookups go by group, base, code and size; without an index a
// large price list makes every import line scan the whole table.
void EnsurePriceIndex(CDaoDatabaseEx& db)
{
    db.Execute("CREATE INDEX IF NOT EXISTS PricesLookup ON Prices (\"Group\", Base, Code, Size)");
}

// Creates a missing database; a file that exists but did not open is never
// replaced.
void CreateDatabase(CTessoraApp& app, CDaoDatabaseEx& db, const std::vector<dao::CDaoTableDefInfo>& tables)
{
    if (FileExists(db.m_strPath)) {
        plat::MessageBox(FormatWithPath(app.GetText(471), db.m_strPath), {}, MB_ICONEXCLAMATION);
        return;
    }
    try {
        dao::CDaoDatabase::Create(db.m_strPath, tables);
        if (db.Open())
            db.Compact();
        db.Close();
    } catch (const CDaoException& e) {
        db.LogError("CreateDatabase", db.m_strPath.c_str(), &e);
        plat::MessageBox(FormatWithPath(app.GetText(470), db.m_strPath), {}, MB_ICONEXCLAMATION);
    }
}

void EnsureVersionRow(CDaoDatabaseEx& db, const char* where)
{
    CDaoRecordsetEx rs(&db);
    try {
        rs.Open(dao::dbOpenTable, "Main");
        if (rs.IsEOF()) {
            rs.AddNew();
            rs.SetFieldValue("Version", 1L);
            rs.Update();
        }
        rs.Close();
    } catch (const CDaoException& e) {
        db.LogError(where, "Main", &e);
        rs.CancelUpdate();
        rs.Close();
    }
}

// Lines of at most 1,023 characters, without their line end.
bool ReadLine1023(std::FILE* f, std::string& line)
{
    char buf[1024];
    if (!std::fgets(buf, sizeof buf, f))
        return false;
    line = buf;
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
        line.pop_back();
    return true;
}

bool HasSwitch(const std::string& cmd, const char* word, std::string* rest = nullptr)
{
    size_t p = cmd.find(word);
    if (p == std::string::npos)
        return false;
    if (rest)
        *rest = cmd.substr(p + std::strlen(word));
    return true;
}

// The titles (case folded) of the files of a folder, names that begin with
// a point left out.
std::set<std::string> FileTitlesIn(const std::string& folder)
{
    std::set<std::string> titles;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(plat::FindPath(folder), ec))
        if (e.is_regular_file(ec) && e.path().filename().string()[0] != '.')
            titles.insert(plat::FoldCase(e.path().stem().string()));
    return titles;
}

// Removes the files of a folder whose title is one of `titles`.
void DeleteFilesTitled(const std::string& folder, const std::set<std::string>& titles)
{
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(plat::FindPath(folder), ec))
        if (e.is_regular_file(ec) && e.path().filename().string()[0] != '.' &&
            titles.count(plat::FoldCase(e.path().stem().string())))
            fs::remove(e.path(), ec);
}

// A rebuild removes the archives (and their indexes) that the update folder
// holds the source of, so that they are built anew, and the bases list,
// written again from the archives. An archive with no source there (one a
// package brought built) cannot be built again and is kept.
void DeleteRebuiltArchives(CTessoraApp& app)
{
    for (const char* sub : {"COLORS/", "IMPORT/"})
        DeleteFilesTitled(app.m_strBinDir + sub, FileTitlesIn(app.m_strUpdateDir + sub));
    const std::string formulas = app.m_strUpdateDir + "FORMULAS/";
    std::set<std::string> products = {plat::FoldCase(fs::path(app.m_strBasesFile).stem().string())};
    for (int p = 0; p < app.GetProductCount(); ++p) {
        const CProductRec* prod = app.GetProduct(p);
        std::vector<std::string> names;
        if (prod->m_strFile.empty())
            names.push_back(prod->m_strCode + ".TXT");
        else
            names.resize(size_t(std::max(0, SplitFields(prod->m_strFile, names, 16, ';', true))));
        for (const auto& n : names)
            if (!n.empty() && plat::PathExists(formulas + n)) {
                products.insert(plat::FoldCase(prod->m_strCode));
                break;
            }
    }
    DeleteFilesTitled(app.m_strBinDir, products);
}

} // namespace

BOOL CTessoraApp::SetPrice(const char* code, const char* base, long size, int group, double price, int list)
{
    if (IsBlankOrControl(code) && IsBlankOrControl(base))
        return FALSE;
    if (!m_pPriceDb || !m_pPriceDb->IsOpen())
        return FALSE;
    if (list == -1)
        list = int(GetPrivateProfileInt("Options", "CurPricelist", 0, m_strIniFile.c_str()));
    if (list < 0 || list > 11)
        list = 0;
    CDaoRecordsetEx rs(m_pPriceDb.get());
    std::string filter = "\"Group\"=?";
    rs.m_FilterParams = {COleVariant::FromLong(group)};
    if (!IsBlankOrControl(code)) {
        filter += " AND Code=?";
        rs.m_FilterParams.push_back(COleVariant::FromText(code));
    }
    if (!IsBlankOrControl(base)) {
        filter += " AND Base=?";
        rs.m_FilterParams.push_back(COleVariant::FromText(base));
    }
    // Size 0 is a size of its own (the colorants' rows): matched always.
    filter += " AND Size=?";
    rs.m_FilterParams.push_back(COleVariant::FromLong(size));
    rs.m_strFilter = filter;
    try {
        rs.Open(dao::dbOpenDynaset, "Prices");
        if (rs.IsEOF()) {
            rs.AddNew();
            rs.SetFieldValue("Code", IsBlankOrControl(code) ? "" : code);
            rs.SetFieldValue("Base", IsBlankOrControl(base) ? "" : base);
            rs.SetFieldValue("Size", size);
            rs.SetFieldValue("Group", long(group));
        } else
            rs.Edit();
        rs.SetFieldValue(("Price" + std::to_string(list + 1)).c_str(), price);
        rs.Update();
        rs.Close();
        return TRUE;
    } catch (const CDaoException& e) {
        char name[300];
        std::snprintf(name, sizeof name, "%.100s#%.100s#%ld#%d", code ? code : "", base ? base : "", size, group);
        m_pPriceDb->LogError("SetPrice", name, &e);
        rs.CancelUpdate();
        rs.Close();
        return FALSE;
    }
}

void CTessoraApp::CloseDatabases()
{
    if (m_pPriceDb)
        m_pPriceDb->Close();
    if (m_pMeasureDb)
        m_pMeasureDb->Close();
}

namespace {

void SeedPrices(CTessoraApp& app, CDaoDatabaseEx& db)
{
    // The seeded rows go in one transaction: row by row, every row would be
    // a commit of its own that waits for the disk. Rows stored before a
    // failure are kept, as they were row by row.
    bool inTrans = false;
    try {
        db.BeginTrans();
        inTrans = true;
    } catch (const CDaoException& e) {
        db.LogError("UpdatePrice", "Prices", &e);
    }
    EnsureVersionRow(db, "UpdatePrice");
    CDaoRecordsetEx rs(&db);
    try {
        EnsurePriceIndex(db);
        rs.Open(dao::dbOpenTable, "Prices");
        // Every group that has colorants, not only those up to the first gap.
        std::set<int> groups;
        for (int i = 0; i < app.GetColorantCount(); ++i)
            groups.insert(app.GetColorant(i)->m_nGroup);
        for (int g : groups) {
            std::string system = app.GetColorGroupName(g);
            for (int i = 0; i < app.GetColorantCount(); ++i) {
                const CColorantRec* c = app.GetColorant(i);
                if (c->m_nGroup != g)
                    continue;
                rs.AddNew();
                rs.SetFieldValue("Code", "");
                rs.SetFieldValue("Product", app.GetText(71).c_str());
                rs.SetFieldValue("Base", c->m_strCode.c_str());
                rs.SetFieldValue("Size", 0L);
                rs.SetFieldValue("Group", long(g));
                rs.SetFieldValue("System", system.c_str());
                rs.Update();
            }
            std::FILE* f = std::fopen(plat::FindPath(app.m_strBasesFile).c_str(), "rb");
            if (!f)
                continue;
            for (int p = 0; p < app.GetProductCount(); ++p) {
                const CProductRec* prod = app.GetProduct(p);
                if (prod->m_nGroup != g)
                    continue;
                std::vector<std::string> bases;
                std::rewind(f);
                std::string line;
                while (ReadLine1023(f, line)) {
                    std::vector<std::string> fld;
                    if (SplitFields(line, fld, 2, '\t', false) >= 2 && plat::EqualsNoCase(fld[0], prod->m_strCode) &&
                        !IsBlankOrControl(fld[1]))
                        bases.push_back(fld[1]);
                }
                for (const auto& b : bases)
                    for (const auto& sz : prod->m_strSizes) {
                        if (sz.empty())
                            continue;
                        rs.AddNew();
                        rs.SetFieldValue("Code", prod->m_strCode.c_str());
                        rs.SetFieldValue("Product", prod->m_strDescr.c_str());
                        rs.SetFieldValue("Base", b.c_str());
                        rs.SetFieldValue("Size", long(StrToDouble(sz) * 1000));
                        rs.SetFieldValue("Group", long(g));
                        rs.SetFieldValue("System", system.c_str());
                        rs.Update();
                    }
            }
            std::fclose(f);
        }
        rs.Close();
    } catch (const CDaoException& e) {
        db.LogError("UpdatePrice", "Prices", &e);
        rs.CancelUpdate();
        rs.Close();
    }
    if (inTrans)
        try {
            db.CommitTrans();
        } catch (const CDaoException& e) {
            db.LogError("UpdatePrice", "Prices", &e);
            try {
                db.Rollback();
            } catch (const CDaoException&) {
            }
        }
}

// An import rolled back (a locked or damaged database): said once, with the
// file that stays for the next update.
void TellImportUndone(const CTessoraApp& app, const std::string& path, const std::string& why)
{
    TellOperator(
        app, 3764,
        "%s could not be imported (%s). Nothing was lost: the file was kept and will be imported again at the next "
        "update.",
        {path, why});
}

// The known products and colorants by group and code (case folded), and
// the products' can sizes (× 1000) and bases (from BASES.DAT).
struct PriceKeys {
    struct Cans {
        std::set<long> sizes;
        std::set<std::string> bases;
    };
    std::set<std::pair<int, std::string>> products, colorants;
    std::map<std::pair<int, std::string>, Cans> cans;
    explicit PriceKeys(CTessoraApp& app)
    {
        std::map<std::string, std::set<std::string>> bases;
        std::string list;
        if (plat::ReadWholeFile(plat::FindPath(app.m_strBasesFile), list))
            for (const std::string& line : SplitLines(list)) {
                std::vector<std::string> fld;
                if (SplitFields(line, fld, 2, '\t', false) >= 2 && !IsBlankOrControl(fld[1]))
                    bases[plat::FoldCase(TrimString(fld[0]))].insert(plat::FoldCase(TrimString(fld[1])));
            }
        for (int i = 0; i < app.GetProductCount(); ++i) {
            const CProductRec* prod = app.GetProduct(i);
            const std::pair<int, std::string> key{prod->m_nGroup, plat::FoldCase(prod->m_strCode)};
            products.insert(key);
            Cans& c = cans[key];
            for (const auto& size : prod->m_strSizes)
                if (!IsBlankOrControl(size)) {
                    // As the seeded rows have it, and rounded.
                    c.sizes.insert(long(StrToDouble(size) * 1000));
                    c.sizes.insert(std::lround(StrToDouble(size) * 1000));
                }
            auto b = bases.find(key.second);
            if (b != bases.end())
                c.bases = b->second;
        }
        for (int i = 0; i < app.GetColorantCount(); ++i)
            colorants.insert({app.GetColorant(i)->m_nGroup, plat::FoldCase(app.GetColorant(i)->m_strCode)});
    }
    bool Known(const std::vector<std::string>& fld, int group) const
    {
        return IsBlankOrControl(fld[0]) ? colorants.count({group, plat::FoldCase(fld[1])}) != 0
                                        : products.count({group, plat::FoldCase(fld[0])}) != 0;
    }
    // A product's price is for one of its cans: a base it has (or none, for
    // every base) and a size it comes in (or 0, a price of its own). A
    // product whose bases or sizes are not known yet is not held to them.
    std::string CanFault(const std::vector<std::string>& fld, int group, long size) const
    {
        if (IsBlankOrControl(fld[0]))
            return {};
        auto it = cans.find({group, plat::FoldCase(fld[0])});
        if (it == cans.end())
            return {};
        if (size != 0 && !it->second.sizes.empty() && !it->second.sizes.count(size))
            return "the product " + fld[0].substr(0, 64) + " has no can of size " + fld[2].substr(0, 20);
        if (!IsBlankOrControl(fld[1]) && !it->second.bases.empty() &&
            !it->second.bases.count(plat::FoldCase(TrimString(fld[1]))))
            return "the product " + fld[0].substr(0, 64) + " has no base " + fld[1].substr(0, 64);
        return {};
    }
};

// Every line of the list is checked before the tables are touched: a list
// that is cut short, holds no price, or has a line that would not be stored
// is refused whole. False with the line number (0 for the whole file) and
// the fault. `start` receives where the names line begins (after a UTF-8
// byte order mark).
bool CheckPriceList(std::FILE* f, const PriceKeys& keys, int& badLine, std::string& why, long& start)
{
    badLine = 0;
    start = 0;
    std::string data;
    char chunk[65536];
    for (size_t n; (n = std::fread(chunk, 1, sizeof chunk, f)) > 0;)
        data.append(chunk, n);
    const bool readError = std::ferror(f) != 0;
    std::rewind(f);
    if (readError) {
        why = "the file cannot be read";
        return false;
    }
    // Unicode text: every other byte of its Latin letters is a NUL.
    if (data.size() >= 2 && ((data[0] == '\xFF' && data[1] == '\xFE') || (data[0] == '\xFE' && data[1] == '\xFF') ||
                             ((data[0] == '\0') != (data[1] == '\0')))) {
        why = "the file is UTF-16 (Unicode) text; it must be saved as ANSI (Windows-1252) text";
        return false;
    }
    if (data.compare(0, 3, "\xEF\xBB\xBF") == 0)
        start = 3;
    if (data.size() <= size_t(start) || (data.back() != '\n' && data.back() != '\r')) {
        why = "the file is empty or its last line is cut short";
        return false;
    }
    bool lines = false, priced = false;
    auto known = [&keys](const std::vector<std::string>& fld, int group) { return keys.Known(fld, group); };
    auto cans = [&keys](const std::vector<std::string>& fld, int group, long size) {
        return keys.CanFault(fld, group, size);
    };
    size_t at = size_t(start);
    for (int number = 1; at < data.size(); ++number) {
        // Lines end at LF, as the import reads them: 1,023 bytes at most,
        // the LF included.
        size_t end = data.find('\n', at);
        end = end == std::string::npos ? data.size() : end + 1;
        std::string line = data.substr(at, end - at);
        at = end;
        if (line.size() > 1023) {
            badLine = number;
            why = "the line is longer than 1,023 characters";
            return false;
        }
        while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
            line.pop_back();
        if (number == 1) {
            // The names line: a price line here is a list that lost its
            // names, and its first prices would become them.
            bool asPrice = false;
            if (line.find('\0') != std::string::npos)
                why = "a NUL byte at column " + std::to_string(line.find('\0') + 1);
            else if (PriceLineFault(line, known, asPrice, cans).empty() && asPrice)
                why = "the first line holds prices where the names of the price lists belong";
            if (!why.empty()) {
                badLine = number;
                why += ": " + line.substr(0, 80);
                return false;
            }
            continue;
        }
        if (line.find('\0') == std::string::npos && IsBlankOrControl(line))
            continue;
        lines = true;
        why = PriceLineFault(line, known, priced, cans);
        if (!why.empty()) {
            badLine = number;
            std::string shown = line.substr(0, 80);
            std::replace(shown.begin(), shown.end(), '\0', ' ');
            why += ": " + shown;
            return false;
        }
    }
    if (!lines || !priced) {
        why = lines ? "no line holds a price" : "the file holds no price line";
        return false;
    }
    return true;
}

// Stores the twelve prices of one line of PRICES.DAT in one row, as twelve
// SetPrice calls would: the first row (in table order) of the group, code,
// base and size gets them, a blank code or base matching any; without one a
// row is added. The statements are prepared once for the whole file, and
// the insert, run for nearly every line, is held throughout.
class PriceRowWriter {
public:
    explicit PriceRowWriter(CDaoDatabaseEx& db) : db_(db), insert_(db, InsertSql(), true)
    {
        for (int i = 1; i <= 12; ++i)
            update_ += (i > 1 ? ", \"Price" : "\"Price") + std::to_string(i) + "\"=?";
        update_ = "UPDATE \"Prices\" SET " + update_ + " WHERE rowid=?";
        for (int v = 0; v < 4; ++v)
            find_[v] = std::string("SELECT rowid FROM \"Prices\" WHERE \"Group\"=?") + (v & 1 ? " AND Code=?" : "") +
                       (v & 2 ? " AND Base=?" : "") + " AND Size=? ORDER BY rowid LIMIT 1";
    }

    void Put(const char* code, const char* base, long size, int group, const double (&price)[12])
    {
        const bool hasCode = !IsBlankOrControl(code), hasBase = !IsBlankOrControl(base);
        if (!hasCode && !hasBase)
            return;
        // The table holds only the rows this import added: a line whose keys
        // none of them had matches no row and needs no search. The keys are
        // kept as hashes: one that two keys share costs a search, no more.
        const std::string_view codeKey = hasCode ? code : "", baseKey = hasBase ? base : "";
        const bool maybe = seen_.count(Key(hasCode, hasBase, group, size, codeKey, baseKey)) != 0;
        try {
            if (!maybe) {
                Insert(codeKey, baseKey, size, group, price);
                return;
            }
            dao::CDaoStatement find(db_, find_[(hasCode ? 1 : 0) | (hasBase ? 2 : 0)]);
            int n = 1;
            find.Bind(n++, long(group));
            if (hasCode)
                find.Bind(n++, code);
            if (hasBase)
                find.Bind(n++, base);
            find.Bind(n++, size);
            if (find.Step()) {
                const std::int64_t row = find.ColumnInt64(0);
                find.Reset();
                dao::CDaoStatement update(db_, update_);
                for (int i = 0; i < 12; ++i)
                    update.Bind(i + 1, price[i]);
                update.Bind(13, long(row));
                update.Step();
            } else {
                find.Reset();
                Insert(codeKey, baseKey, size, group, price);
            }
        } catch (const CDaoException& e) {
            // The database gave up (full, damaged, locked): it may already
            // have undone the transaction, so no further row may go in.
            insert_.Reset();
            char name[300];
            std::snprintf(name, sizeof name, "%.100s#%.100s#%ld#%d", code ? code : "", base ? base : "", size, group);
            db_.LogError("SetPrice", name, &e);
            throw;
        }
    }

private:
    static std::string InsertSql()
    {
        std::string prices, marks;
        for (int i = 1; i <= 12; ++i) {
            prices += ", \"Price" + std::to_string(i) + "\"";
            marks += ", ?";
        }
        return "INSERT INTO \"Prices\" (\"Code\", \"Base\", \"Size\", \"Group\"" + prices + ") VALUES (?, ?, ?, ?" +
               marks + ")";
    }

    // The key a search by code and/or base would match on.
    static std::uint64_t Key(bool byCode, bool byBase, int group, long size, std::string_view code,
                             std::string_view base)
    {
        std::uint64_t h = 1469598103934665603ULL; // FNV-1a
        auto mix = [&h](unsigned char b) { h = (h ^ b) * 1099511628211ULL; };
        auto mixNumber = [&mix](std::uint64_t v) {
            for (int i = 0; i < 8; ++i, v >>= 8)
                mix((unsigned char)v);
        };
        mix((byCode ? 1 : 0) | (byBase ? 2 : 0));
        mixNumber(std::uint64_t(std::int64_t(group)));
        mixNumber(std::uint64_t(std::int64_t(size)));
        if (byCode) {
            for (char c : code)
                mix((unsigned char)c);
            mix(0);
        }
        if (byBase)
            for (char c : base)
                mix((unsigned char)c);
        return h;
    }

    void Insert(std::string_view code, std::string_view base, long size, int group, const double (&price)[12])
    {
        insert_.Bind(1, code);
        insert_.Bind(2, base);
        insert_.Bind(3, size);
        insert_.Bind(4, long(group));
        for (int i = 0; i < 12; ++i)
            insert_.Bind(5 + i, price[i]);
        insert_.Step();
        insert_.Rewind(); // every value is bound again for the next row
        seen_.insert(Key(true, true, group, size, code, base));
        seen_.insert(Key(true, false, group, size, code, base));
        seen_.insert(Key(false, true, group, size, code, base));
    }

    CDaoDatabaseEx& db_;
    dao::CDaoStatement insert_;
    std::string update_, find_[4];
    // The keys of the rows added so far, as the searches match them.
    std::unordered_set<std::uint64_t> seen_ = std::unordered_set<std::uint64_t>(1 << 16);
};

// PRICES.DAT replaces the price tables in one transaction; the file is
// deleted only after the commit, so a failed import loses nothing.
void ImportPrices(CTessoraApp& app, CDaoDatabaseEx& db)
{
    std::string path = app.m_strDatabaseDir + "PRICES.DAT";
    if (!plat::PathExists(path))
        return;
    std::FILE* f = std::fopen(plat::FindPath(path).c_str(), "rb");
    if (!f)
        return;
    // A list that would empty or zero the shop's prices, or store only some
    // of its lines, is refused and kept; the tables stay as they are.
    const PriceKeys keys(app);
    int badLine = 0;
    std::string why;
    long start = 0;
    if (!CheckPriceList(f, keys, badLine, why, start)) {
        std::fclose(f);
        TellOperator(app, 3760,
                     "The price list %s was not imported and was kept; the prices stay as they were. Line %s: %s.",
                     {plat::FindPath(path), badLine > 0 ? std::to_string(badLine) : std::string("-"), why});
        return;
    }
    bool committed = false;
    try {
        EnsurePriceIndex(db);
        db.BeginTrans();
        db.Execute("DELETE FROM Main");
        db.Execute("DELETE FROM Prices");
        std::string line;
        std::vector<std::string> fld;
        std::fseek(f, start, SEEK_SET); // past a byte order mark
        if (ReadLine1023(f, line) && SplitFields(line, fld, 16, '\t', false) > 0) {
            CDaoRecordsetEx rs(&db);
            try {
                rs.Open(dao::dbOpenTable, "Main");
                rs.AddNew();
                rs.SetFieldValue("Version", 1L);
                for (size_t i = 0; i < 12 && i < fld.size(); ++i)
                    rs.SetFieldValue(("Desc" + std::to_string(i + 1)).c_str(), fld[i].c_str());
                rs.Update();
                rs.Close();
            } catch (const CDaoException& e) {
                // The whole list or nothing: the names are part of it.
                db.LogError("UpdatePrice", "Main", &e);
                rs.CancelUpdate();
                rs.Close();
                throw;
            }
        }
        PriceRowWriter rows(db);
        while (ReadLine1023(f, line)) {
            if (SplitFields(line, fld, 16, '\t', false) <= 0)
                continue;
            fld.resize(16);
            int group = StrToInt(fld[3]);
            if (!keys.Known(fld, group))
                continue;
            double price[12];
            for (size_t list = 0; list < 12; ++list)
                price[list] = ParseDecimal(fld[4 + list]);
            rows.Put(fld[0].c_str(), fld[1].c_str(), StrToInt(fld[2]), group, price);
        }
        if (std::ferror(f))
            throw CDaoException(0, "Read error in " + path);
        db.CommitTrans();
        committed = true;
    } catch (const CDaoException& e) {
        db.LogError("UpdatePrice", "Prices", &e);
        if (db.InTransaction())
            try {
                db.Rollback();
            } catch (const CDaoException&) {
            }
        TellImportUndone(app, plat::FindPath(path), e.m_strDescription);
    }
    std::fclose(f);
    if (committed) {
        std::error_code ec;
        fs::remove(plat::FindPath(app.m_strDatabaseDir + "PRICES.BAK"), ec);
        fs::remove(plat::FindPath(path), ec);
    }
}

} // namespace

void ImportPriceList(CTessoraApp& app, CDaoDatabaseEx& db)
{
    if (db.IsOpen())
        ImportPrices(app, db);
}

namespace {

// Each file is written in one transaction and deleted only when every
// measurement it holds was stored or refused. A refused row (its values do
// not fit its range or are not numbers, or no wavelength of it has a
// column) is logged with its reason and kept whole in a file beside the log
// (CMeasure::RefusedFile) to be mended and taken in again, and the operator
// is told once how many were left out and where they are. A row the
// database holds already is not stored again.
void ImportMeasures(CTessoraApp& app, CDaoDatabaseEx& db)
{
    struct Source {
        const char* name;
        long type;
    } sources[] = {{"MEASURE.DAT", 0}, {"SAMPLE.DAT", 1}};
    std::string work = plat::WithTrailingSlash(app.m_strWorkDir);
    int refused = 0;
    std::string refusedFiles;
    for (const auto& s : sources) {
        std::string path = work + s.name;
        if (!plat::PathExists(path))
            continue;
        std::FILE* f = std::fopen(plat::FindPath(path).c_str(), "rb");
        if (!f)
            continue;
        bool ok = true;
        std::string why;
        std::vector<std::pair<std::string, std::string>> refusals; // the row, why
        std::string refusedRows;
        try {
            db.BeginTrans();
            CMeasure m;
            CMeasureSaver saver(db);
            std::string line;
            for (int number = 1; CMeasure::ReadRow(f, line); ++number) {
                if (IsBlankOrControl(line))
                    continue;
                auto refuse = [&](const std::string& reason) {
                    char name[200];
                    std::snprintf(name, sizeof name, "%s line %d: %.150s", s.name, number, m.Desc.c_str());
                    refusals.push_back({name, reason + "; row left out"});
                    refusedRows += line + "\r\n";
                };
                m.Desc.clear();
                if (line.size() > CMeasure::kMaxRow) {
                    refuse("longer than " + std::to_string(CMeasure::kMaxRow) + " characters");
                    continue;
                }
                std::string fault = CMeasure::SpectreTextFault(line);
                if (!m.ParseText(line, TRUE)) {
                    if (fault.empty())
                        fault = CMeasure::LabTextFault(line);
                    refuse(fault.empty() ? "not a measurement with a range of at least two wavelengths" : fault);
                    continue;
                }
                if (!fault.empty()) {
                    refuse(fault);
                    continue;
                }
                // Only 400 to 700 nm has columns: the rest of a wider curve
                // is left out; a curve with nothing there is refused.
                if (m.HasSpectre() && !m.ClipToColumns()) {
                    refuse("no wavelength of " + std::to_string(m.m_nFirst) + "-" + std::to_string(m.m_nLast) + "/" +
                           std::to_string(m.m_nStep) + " nm has a column of 400-700 nm by 10");
                    continue;
                }
                m.Type = s.type;
                saver.Save(m); // stored, or taken in before
            }
            db.CommitTrans();
        } catch (const CDaoException& e) {
            db.LogError("UpdateMeasure", s.name, &e);
            ok = false;
            why = e.m_strDescription;
            if (db.InTransaction())
                try {
                    db.Rollback();
                } catch (const CDaoException&) {
                }
        }
        std::fclose(f);
        // The refused rows are kept before the file goes; where they cannot
        // be, the file stays (its stored rows are not stored twice).
        if (ok && !refusedRows.empty()) {
            const std::string keep = CMeasure::RefusedFile(db.m_strErrorLog, s.name);
            std::string kept;
            plat::ReadWholeFile(keep, kept);
            // A row kept from an earlier take-in of the same file is kept once.
            std::string rows;
            for (size_t at = 0; at < refusedRows.size();) {
                const size_t end = refusedRows.find("\r\n", at) + 2;
                const std::string row = refusedRows.substr(at, end - at);
                if (("\n" + kept).find("\n" + row) == std::string::npos && rows.find(row) == std::string::npos)
                    rows += row;
                at = end;
            }
            if (!plat::WriteFileAtomic(keep, kept + rows)) {
                ok = false;
                why = "the refused rows could not be written to " + keep;
            } else
                refusedFiles += (refusedFiles.empty() ? "" : ", ") + keep;
        }
        if (!ok)
            TellImportUndone(app, plat::FindPath(path), why);
        if (ok) {
            for (const auto& [name, reason] : refusals) {
                dao::CDaoException left(0, reason);
                db.LogError("UpdateMeasure", name.c_str(), &left);
            }
            refused += int(refusals.size());
            std::error_code ec;
            fs::remove(plat::FindPath(path), ec);
            fs::remove(plat::FindPath(path + ".BAK"), ec);
        }
    }
    if (refused > 0)
        TellOperator(app, 3771,
                     "%s measurement rows were not stored: their values did not fit their wavelengths. Each is "
                     "listed with its reason in %s. The rows are kept in %s: mended and put back in the work "
                     "folder under their file's name, they are taken in at the next update.",
                     {std::to_string(refused), db.m_strErrorLog, refusedFiles});
}

// A file under a database's name that cannot be ours: an empty or foreign
// file is set aside (kept) so that a new database is made in its place; the
// old program's Jet file is set aside too, and its path is returned so that
// its rows are brought into the new database.
std::string SetAsideInPlace(const CTessoraApp& app, const std::string& path)
{
    std::string pending = PendingBringIn(path);
    std::error_code ec;
    if (!pending.empty() && fs::is_regular_file(path, ec) && fs::file_size(path, ec) == 0) {
        // The new database of a bring-in stopped while it was made: nothing
        // in it, nor in its journal, and it is made again.
        fs::remove(path, ec);
        fs::remove(path + "-journal", ec);
        return pending;
    }
    switch (ClassifyDatabaseFile(path)) {
    case DbFileState::Unusable: {
        std::string aside = SetAsideFile(path, ".unusable");
        if (!aside.empty())
            TellOperator(app, 3761,
                         "The file %s was empty or not a database. It was kept as %s and a new database was made.",
                         {path, aside});
        return pending;
    }
    case DbFileState::Jet:
        return SetAsideForBringIn(path);
    default:
        return pending;
    }
}

// A database of ours with no table at all is what a creation cut short
// leaves: it holds nothing, and is made again.
void DropEmptyDatabase(CDaoDatabaseEx& db)
{
    bool empty = false;
    try {
        empty = db.QueryValue("SELECT count(*) FROM sqlite_master").m_l == 0;
    } catch (const CDaoException&) {
    }
    if (!empty)
        return;
    db.Close();
    std::error_code ec;
    fs::remove(db.m_strPath, ec);
}

// The update's wait dialog follows the rows while they come in, then goes
// back to where the update was.
void BringInOld(const CTessoraApp& app, DbKind kind, CDaoDatabaseEx& db, const std::string& old,
                const std::function<void(int, int)>& progress)
{
    if (old.empty())
        return;
    std::string why = "the new database could not be opened";
    long shown = 0;
    auto step = [&](long done, long total) {
        if (total != shown)
            progress(1, int(std::min<long>(total, INT_MAX)));
        shown = total;
        progress(2, int(std::min<long>(done, INT_MAX)));
    };
    bool damaged = false;
    const bool done = db.IsOpen() && MergeDatabaseFile(kind, old, db, why, step, &damaged);
    if (shown > 0) {
        progress(1, app.GetProductCount() + 5);
        progress(2, 3);
    }
    TellBringIn(app, db.m_strPath, old, done, why, damaged);
}

} // namespace

BOOL CTessoraApp::UpdateDatabases(BOOL rebuild)
{
    auto progress = [this](int what, int value) {
        if (m_Hooks.updateProgress)
            m_Hooks.updateProgress(what, value);
    };
    progress(0, GetProductCount() + 5);
    struct EndWait {
        std::function<void(int, int)> f;
        ~EndWait()
        {
            if (f)
                f(3, 0);
        }
    } endWait{m_Hooks.updateProgress};

    progress(2, 1);
    if (!LoadProducts())
        return FALSE;
    progress(1, GetProductCount() + 5);
    progress(2, 2);
    if (LoadColorants() == 0)
        return FALSE;
    // After the lists: what is rebuilt depends on the products' sources, and
    // an update that stops here leaves the archives as they were.
    if (rebuild)
        DeleteRebuiltArchives(*this);
    progress(2, 3);

    std::string errorLog = plat::WithTrailingSlash(m_strWorkDir) + "dbExErrors.log";
    if (!m_pPriceDb)
        m_pPriceDb = std::make_shared<CDaoDatabaseEx>();
    CDaoDatabaseEx& prices = *m_pPriceDb;
    prices.m_strPath = plat::FindPath(m_strDatabaseDir + "Prices.mdb");
    prices.m_strErrorLog = plat::FindPath(errorLog);
    if (prices.IsOpen())
        prices.Close();
    std::string oldPrices = SetAsideInPlace(*this, prices.m_strPath);
    if (prices.Open())
        DropEmptyDatabase(prices);
    if (!prices.IsOpen()) {
        CreateDatabase(*this, prices, PriceTables());
        if (prices.Open())
            SeedPrices(*this, prices);
    } else if (!oldPrices.empty()) {
        // A bring-in stopped before its new database was seeded.
        bool seeded = true;
        try {
            seeded = prices.QueryValue("SELECT count(*) FROM Prices").m_l > 0;
        } catch (const CDaoException&) {
        }
        if (!seeded)
            SeedPrices(*this, prices);
    }
    // The supplier's list replaces the price tables: the old program's rows
    // come after it, or the list would take away what was just brought in.
    if (prices.Open())
        ImportPrices(*this, prices);
    BringInOld(*this, DbKind::Prices, prices, oldPrices, progress);

    if (!m_pMeasureDb)
        m_pMeasureDb = std::make_shared<CDaoDatabaseEx>();
    CDaoDatabaseEx& measures = *m_pMeasureDb;
    std::string customDir = GetCustomDir(-1);
    std::error_code ec;
    fs::create_directories(plat::FindPath(customDir), ec);
    measures.m_strPath = plat::FindPath(customDir + "Measure.mdb");
    measures.m_strErrorLog = prices.m_strErrorLog;
    if (measures.IsOpen())
        measures.Close();
    std::string oldMeasures = SetAsideInPlace(*this, measures.m_strPath);
    if (measures.Open())
        DropEmptyDatabase(measures);
    if (!measures.IsOpen()) {
        CreateDatabase(*this, measures, MeasureTables());
        if (measures.Open())
            EnsureVersionRow(measures, "UpdateMeasure");
    }
    BringInOld(*this, DbKind::Measure, measures, oldMeasures, progress);
    if (measures.IsOpen())
        ImportMeasures(*this, measures);
    progress(2, 4);

    // Colour archives. Each is put in place whole; their folders are
    // flushed once after the last: nothing before relies on one of them
    // being on the disk (a lost one is older than its source and is built
    // again).
    std::optional<plat::FolderFlushBatch> archivesInPlace(std::in_place);
    std::string cmd;
    for (const auto& a : m_args)
        cmd += (cmd.empty() ? "" : " ") + a;
    std::string typeText, prodCode;
    bool exportOn = HasSwitch(cmd, "/EXPORT");
    int exportType = HasSwitch(cmd, "/TYPE:", &typeText) ? StrToInt(typeText) : 0;
    bool oneProduct = HasSwitch(cmd, "/PROD:", &prodCode);
    std::string work = plat::WithTrailingSlash(m_strWorkDir);
    std::string logPath = plat::FindPath(work + "MAKEDB.LOG");
    std::FILE* log = std::fopen(logPath.c_str(), "w+b");
    fs::create_directories(plat::FindPath(m_strBinDir + "COLORS/"), ec);
    fs::create_directories(plat::FindPath(m_strBinDir + "IMPORT/"), ec);
    bool colorsRebuilt = false;
    for (const char* sub : {"COLORS", "IMPORT"}) {
        std::vector<fs::path> files;
        for (const auto& e : fs::directory_iterator(plat::FindPath(m_strUpdateDir + sub + "/"), ec))
            if (e.is_regular_file(ec) && e.path().filename().string()[0] != '.')
                files.push_back(e.path());
        std::sort(files.begin(), files.end());
        for (const auto& file : files) {
            std::string title = file.stem().string();
            std::string archive = plat::FindPath(m_strBinDir + sub + "/") + title + ".BIN";
            int built = BuildColorArchive(BUILD_ARCHIVE | BUILD_IF_OLDER, archive, file.string(), log, &m_Monitor);
            if (built && std::string(sub) == "COLORS")
                colorsRebuilt = true;
            if (exportOn && exportType == 2)
                ExportColorArchive(m_strBinDir, std::string(sub) + "/", title, ColorListSeparator(m_strIniFile));
        }
    }

    // Product archives.
    bool changed = false;
    std::string pattern = plat::FindPath(m_strBinDir + "COLORS/") + "*.BIN";
    std::string formulas = plat::FindPath(m_strUpdateDir + "FORMULAS/");
    for (int p = 0; p < GetProductCount(); ++p) {
        progress(2, 5 + p);
        const CProductRec* prod = GetProduct(p);
        std::vector<std::string> codes;
        for (int i = 0; i < CountColorantsOfGroup(prod->m_nGroup) && i < 64; ++i)
            codes.push_back(GetColorantOfGroup(prod->m_nGroup, i)->m_strCode);
        std::vector<const char*> list;
        for (const auto& c : codes)
            list.push_back(c.c_str());
        list.push_back(nullptr);
        const char* const* dyes = codes.empty() ? nullptr : list.data();
        std::string archive = plat::FindPath(m_strBinDir) + prod->m_strCode + ".BIN";
        if (prod->m_strFile.empty()) {
            std::string src = formulas + prod->m_strCode + ".TXT";
            if (ImportFormulaFile(colorsRebuilt ? BUILD_ARCHIVE : BUILD_ARCHIVE | BUILD_IF_OLDER, archive, src, log,
                                  pattern.c_str(), prod, dyes))
                changed = true;
        } else {
            std::vector<std::string> names;
            names.resize(size_t(std::max(0, SplitFields(prod->m_strFile, names, 16, ';', true))));
            bool due = colorsRebuilt;
            for (size_t i = 0; !due && i < names.size(); ++i)
                due = ImportFormulaFile(BUILD_IF_OLDER, archive, formulas + names[i], log, pattern.c_str(), prod,
                                        dyes) != 0;
            for (size_t i = 0; due && i < names.size(); ++i)
                if (ImportFormulaFile(i == 0 ? BUILD_ARCHIVE : BUILD_ARCHIVE | BUILD_APPEND, archive,
                                      formulas + names[i], log, pattern.c_str(), prod, dyes))
                    changed = true;
        }
        if (exportOn && (!oneProduct || plat::EqualsNoCase(prodCode, prod->m_strCode))) {
            if (exportType == 0)
                ExportProductTable(archive, plat::FindPath(m_strDatabaseDir) + prod->m_strCode + ".TXT");
            else if (exportType == 1)
                ExportCustomFormulas(archive, prod, GetCustomDir(prod->m_nGroup));
        }
    }
    archivesInPlace.reset();
    progress(2, GetProductCount() + 5);
    if (changed || !plat::PathExists(m_strBasesFile))
        WriteArchiveList();
    progress(2, GetProductCount() + 6);
    progress(3, 0);
    endWait.f = nullptr;

    if (log) {
        std::fflush(log);
        long size = (std::fseek(log, 0, SEEK_END) == 0) ? std::ftell(log) : 0;
        if (size > 0) {
            std::string text;
            if (size > 16384)
                text = GetText(238);
            else {
                std::rewind(log);
                std::string line;
                while (ReadLine1023(log, line))
                    text += line + "\r\n";
            }
            // The dialog belongs to the shell; without it (tests, tools) the
            // seam still hears of it.
            plat::DoModal("CErrorsDlg",
                          [this, &text] { return m_Hooks.showDataErrors ? m_Hooks.showDataErrors(text) : IDOK; });
        }
        std::fclose(log);
    }
    return TRUE;
}

BOOL CTessoraApp::CompactDatabase(const std::string& pathIn)
{
    std::string path = plat::FindPath(pathIn);
    std::string bak = path + ".bak";
    std::error_code ec;
    BOOL ok;
    {
        PlainWait wait(*this);
        fs::remove(bak, ec);
        fs::rename(path, bak, ec);
        if (ec)
            return FALSE;
        try {
            dao::CDaoDatabase::CompactDatabase(bak, path);
        } catch (const CDaoException& e) {
            DbErrorInfo info;
            info.hasRecord = true;
            info.code = e.m_nCode;
            info.description = e.m_strDescription;
            LogDbError("CTessoraApp::CompactDatabase", &info);
            // A compaction cut short leaves no half-written database behind.
            fs::remove(path, ec);
        }
        ok = fs::exists(path, ec) ? TRUE : FALSE;
    }
    if (!ok && fs::exists(bak, ec)) {
        fs::remove(path, ec);
        fs::rename(bak, path, ec);
    }
    return ok;
}
