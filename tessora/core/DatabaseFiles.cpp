/*
 * Decides what lies under a database's name, moves files out of the way and merges another file's
 * rows into an open database. EnsureCustomDatabase drives the whole path: classify, set aside,
 * create, MergeDatabaseFile, TellBringIn. A merge reads whole source tables into memory through
 * ReadSource, then writes them inside one transaction. What has to survive between runs is on
 * disk: the .bringin note, written by SetAsideForBringIn, read by PendingBringIn and removed by
 * BringInDone. A merge may be repeated, because rows are looked up before they are added.
 */
#include "tessora/core/DatabaseFiles.h"

#include "tessora/core/CustomDbRecordset.h"
#include "tessora/core/FormatText.h"
#include "tessora/core/Measure.h"
#include "tessora/core/TessoraApp.h"

#include "platform/atomicfile.h"
#include "platform/jetread.h"
#include "platform/nocase.h"
#include "platform/prompt.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>

namespace fs = std::filesystem;
using dao::CDaoException;
using dao::CDaoFieldInfo;
using dao::COleVariant;
using dao::FieldType;

DbFileState ClassifyDatabaseFile(const std::string& path)
{
    std::error_code ec;
    if (!fs::is_regular_file(path, ec))
        return fs::exists(path, ec) ? DbFileState::Unusable : DbFileState::Missing;
    if (plat::IsJetFile(path))
        return DbFileState::Jet;
    char head[16] = {};
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f)
        return DbFileState::Ours; // unreadable now (a lock): never set aside
    size_t got = std::fread(head, 1, sizeof head, f);
    std::fclose(f);
    // The signature is 15 characters and the literal's closing zero makes 16, so the comparison
    // covers the zero byte too. A file shorter than 16 bytes fails the length test and ends as
    // Unusable.
    if (got == sizeof head && std::memcmp(head, "SQLite format 3", 16) == 0)
        return DbFileState::Ours;
    return DbFileState::Unusable;
}

std::string SetAsideFile(const std::string& path, const std::string& suffix)
{
    std::error_code ec;
    // With suffix .unusable the names tried are Custom.mdb.unusable, then Custom.mdb.unusable2, up
    // to 999. A taken name is passed over because the rename could replace the file already there.
    for (int n = 1; n < 1000; ++n) {
        std::string to = path + suffix + (n == 1 ? std::string() : std::to_string(n));
        if (fs::exists(to, ec))
            continue;
        fs::rename(path, to, ec);
        return ec ? std::string() : to;
    }
    return {};
}

// The free name is picked before anything is written, since the note must hold it. The note gets
// the bare file name, so the folder may be moved between two starts.
std::string SetAsideForBringIn(const std::string& path)
{
    std::error_code ec;
    std::string to;
    for (int n = 1; n < 1000 && to.empty(); ++n) {
        std::string name = path + ".old" + (n == 1 ? std::string() : std::to_string(n));
        if (!fs::exists(name, ec))
            to = name;
    }
    // The note first: a stop between the two leaves a note naming a file
    // that is not there yet, which counts as none.
    if (to.empty() || !plat::WriteFileAtomic(path + ".bringin", fs::path(to).filename().string() + "\n"))
        return {};
    fs::rename(path, to, ec);
    // The old file is still in its place, so the note is taken back.
    if (ec) {
        fs::remove(path + ".bringin", ec);
        return {};
    }
    return to;
}

std::string PendingBringIn(const std::string& path)
{
    std::string note;
    if (!plat::ReadWholeFile(path + ".bringin", note))
        return {};
    while (!note.empty() && (note.back() == '\n' || note.back() == '\r'))
        note.pop_back();
    // Only a file beside the database, by its name.
    if (note.empty() || note.find('/') != std::string::npos || note == "." || note == "..")
        return {};
    std::string old = (fs::path(path).parent_path() / note).string();
    std::error_code ec;
    return fs::is_regular_file(old, ec) ? old : std::string();
}

void BringInDone(const std::string& path)
{
    std::error_code ec;
    // A failed removal is ignored: the next start would merge the old file again, and Insert would
    // find its rows already there.
    fs::remove(path + ".bringin", ec);
}

bool DatabaseKindOf(const std::string& fileName, DbKind& kind)
{
    const std::pair<const char*, DbKind> names[] = {
        {"Prices.mdb", DbKind::Prices}, {"Measure.mdb", DbKind::Measure}, {"Custom.mdb", DbKind::Custom}};
    for (const auto& [name, k] : names)
        if (plat::EqualsNoCase(fileName, name)) {
            kind = k;
            return true;
        }
    return false;
}

namespace {

CDaoFieldInfo LongField(const std::string& n)
{
    return {n, FieldType::Long, 0, false, "0", true};
}
CDaoFieldInfo DoubleField(const std::string& n)
{
    return {n, FieldType::Double, 0, false, "0", true};
}
CDaoFieldInfo TextField(const std::string& n, long size)
{
    return {n, FieldType::Text, size, false, "", true};
}

} // namespace

// MergePrices builds the same Desc1 to Desc12 names and matches source columns by name, so
// renaming a field here would drop that column from later merges.
std::vector<dao::CDaoTableDefInfo> PriceTables()
{
    dao::CDaoTableDefInfo main{"Main", {LongField("Version")}};
    for (int i = 1; i <= 12; ++i)
        main.m_Fields.push_back(TextField("Desc" + std::to_string(i), 64));
    dao::CDaoTableDefInfo prices{"Prices",
                                 {TextField("Code", 64), TextField("Product", 64), TextField("Base", 64),
                                  LongField("Size"), LongField("Group"), TextField("System", 64)}};
    for (int i = 1; i <= 12; ++i)
        prices.m_Fields.push_back(DoubleField("Price" + std::to_string(i)));
    return {main, prices};
}

void CreateDatabaseOfKind(DbKind kind, const std::string& path)
{
    if (kind == DbKind::Custom) {
        if (!CCustomDbRecordset::CreateDatabase(path))
            throw CDaoException(0, "the database could not be created: " + path);
        return;
    }
    dao::CDaoDatabase::Create(path, kind == DbKind::Prices ? PriceTables() : MeasureTables());
    dao::CDaoDatabase db;
    db.Open(path);
    db.Execute("INSERT INTO Main (Version) VALUES (1)");
    db.Close();
}

namespace {

// Needed for names that are also SQL keywords: the Prices field Group would break a statement
// unquoted.
std::string Quote(const std::string& name)
{
    return "\"" + name + "\"";
}

// The rows of one source table, as values of our fields of the same names.
struct SourceTable {
    // False means a readable file without this table. The merges refuse that for Prices, Measures
    // and Formula, and take it as no rows for the others.
    bool found = false;
    std::vector<std::string> fields; // our field names the source has
    // Value i of a row belongs to fields[i]; ReadSource fills both in the same order, and Get and
    // Insert rely on it.
    std::vector<std::vector<COleVariant>> rows;
    int Field(const std::string& name) const
    {
        for (size_t i = 0; i < fields.size(); ++i)
            if (plat::EqualsNoCase(fields[i], name))
                return int(i);
        return -1;
    }
    // A field the source lacks gives the same default variant that ReadSource stores for a null
    // Jet value, so callers handle both alike.
    COleVariant Get(const std::vector<COleVariant>& row, const std::string& name) const
    {
        int i = Field(name);
        return i < 0 ? COleVariant() : row[size_t(i)];
    }
};

// Jet values arrive as text and are converted by our field's type, not the source's. Text with no
// leading number becomes 0 in a numeric field, and a date that does not parse becomes a default
// variant.
COleVariant FromText(const std::string& text, const dao::CDaoFieldInfo& f)
{
    switch (f.m_nType) {
    case FieldType::Boolean:
        return COleVariant::FromBool(std::strtod(text.c_str(), nullptr) != 0 || plat::EqualsNoCase(text, "true"));
    case FieldType::Short:
    case FieldType::Long:
        // Going through a double accepts a fraction and rounds half away from zero: 2.5 becomes 3
        // and -2.5 becomes -3, where a plain cast would give 2 and -2.
        return COleVariant::FromLong(long(std::llround(std::strtod(text.c_str(), nullptr))));
    case FieldType::Double:
        return COleVariant::FromDouble(std::strtod(text.c_str(), nullptr));
    case FieldType::Date: {
        dao::COleDateTime d;
        return d.ParseDateTime(text) ? COleVariant::FromDate(d) : COleVariant();
    }
    case FieldType::Text:
        return COleVariant::FromText(f.m_lSize > 0 ? text.substr(0, size_t(f.m_lSize)) : text);
    case FieldType::Memo:
        return COleVariant::FromText(text);
    }
    return {};
}

// A source file that no later reading can take in (damaged, short): told
// apart from a reading that may succeed another time.
struct DamagedSource : CDaoException {
    using CDaoException::CDaoException;
};

// Has three outcomes: true, with found telling whether the table exists; false, with the reason in
// why, for a failure that may pass; and a thrown DamagedSource for a damaged Jet file. The columns
// kept are those both sides have, matched by name without regard to case.
bool ReadSource(const std::string& path, bool jet, const std::string& table, const dao::CDaoTableDefInfo& ours,
                SourceTable& out, std::string& why)
{
    out = {};
    if (jet) {
        plat::JetTable t;
        std::string error;
        plat::JetFault fault = plat::JetFault::None;
        if (!plat::ReadJetTable(path, table, t, error, &fault)) {
            // A missing table is the caller's business; an unreadable file is not.
            if (fault == plat::JetFault::NoTable)
                return true;
            if (fault == plat::JetFault::Damaged)
                throw DamagedSource(0, error);
            why = error;
            return false;
        }
        out.found = true;
        std::vector<std::pair<int, const dao::CDaoFieldInfo*>> map;
        for (const auto& f : ours.m_Fields)
            if (int i = t.Field(f.m_strName); i >= 0) {
                out.fields.push_back(f.m_strName);
                map.push_back({i, &f});
            }
        for (const auto& r : t.rows) {
            std::vector<COleVariant> row;
            row.reserve(map.size());
            for (const auto& [i, f] : map)
                row.push_back(r[size_t(i)] ? FromText(*r[size_t(i)], *f) : COleVariant());
            out.rows.push_back(std::move(row));
        }
        return true;
    }
    try {
        dao::CDaoDatabase src;
        src.Open(path, false, true);
        if (!src.TableExists(table))
            return true;
        out.found = true;
        dao::CDaoTableDefInfo theirs = src.GetTableDefInfo(table);
        for (const auto& f : ours.m_Fields)
            for (const auto& g : theirs.m_Fields)
                if (plat::EqualsNoCase(f.m_strName, g.m_strName))
                    out.fields.push_back(g.m_strName);
        dao::CDaoRecordset rs(&src);
        rs.Open(dao::dbOpenSnapshot, "SELECT * FROM " + Quote(table));
        while (!rs.IsEOF()) {
            std::vector<COleVariant> row;
            row.reserve(out.fields.size());
            // A file of our own kind goes through no conversion: values are taken as stored, under
            // the source's spelling of the name.
            for (const auto& f : out.fields)
                row.push_back(rs.GetFieldValue(f));
            out.rows.push_back(std::move(row));
            rs.MoveNext();
        }
        rs.Close();
        src.Close();
        return true;
    } catch (const CDaoException& e) {
        why = e.m_strDescription;
        return false;
    }
}

// Inserts the row's fields but those left out; the new row's key.
long Insert(dao::CDaoDatabase& db, const std::string& table, const SourceTable& t, const std::vector<COleVariant>& row,
            const std::map<std::string, COleVariant>& replace, const std::vector<std::string>& leaveOut)
{
    std::string names, marks;
    std::vector<COleVariant> values;
    values.reserve(t.fields.size() + replace.size());
    auto add = [&](const std::string& name, const COleVariant& v) {
        names += (names.empty() ? "" : ", ") + Quote(name);
        marks += marks.empty() ? "?" : ", ?";
        values.push_back(v);
    };
    for (size_t i = 0; i < t.fields.size(); ++i) {
        bool skip = false;
        for (const auto& l : leaveOut)
            skip = skip || plat::EqualsNoCase(l, t.fields[i]);
        for (const auto& [name, v] : replace)
            skip = skip || plat::EqualsNoCase(name, t.fields[i]);
        // A Null is left out of the insert, so the column takes its default, and it is left out of
        // the comparison below too.
        if (!skip && row[i].m_type != COleVariant::Null)
            add(t.fields[i], row[i]);
    }
    for (const auto& [name, v] : replace)
        add(name, v);
    if (values.empty())
        return 0;
    // The same file taken in twice (an update run again) adds nothing twice:
    // a row equal in every field given is the row already there.
    std::string same;
    // Turns the column list into a condition: "Code", "Base" becomes "Code" IS ? AND "Base" IS ?.
    // The first pass finds the comma at 6, takes six characters and moves p to 8. IS also matches
    // Null with Null, which = does not.
    for (size_t i = 0, p = 0; i < values.size(); ++i) {
        size_t q = names.find(", ", p);
        same += (i ? " AND " : "") + names.substr(p, q == std::string::npos ? std::string::npos : q - p) + " IS ?";
        p = q == std::string::npos ? names.size() : q + 2;
    }
    COleVariant existing = db.QueryValue("SELECT rowid FROM " + Quote(table) + " WHERE " + same + " LIMIT 1", values);
    // The key found is returned as if the row were new, so MergeCustom links colours and colorants
    // to the existing parent. Two equal rows within one source also end as one.
    if (existing.m_type != COleVariant::Null)
        return existing.m_l;
    db.Execute("INSERT INTO " + Quote(table) + " (" + names + ") VALUES (" + marks + ")", values);
    return db.QueryValue("SELECT last_insert_rowid()").m_l;
}

// Tells the caller how far a merge is, every few hundred rows.
struct MergeSteps {
    const std::function<void(long, long)>& step;
    long total = 0, done = 0;
    void Row()
    {
        // The count runs before the row is handled, so the last report comes before the last row
        // is written and before the commit. With a total of 600 the reports are at 256, 512 and
        // 600.
        if (step && (++done % 256 == 0 || done == total))
            step(done, total);
    }
};

// MergePrices looks rows up with =, which does not match Null, so missing key parts become empty
// text or 0 before both lookup and insert.
COleVariant TextOrEmpty(const COleVariant& v)
{
    return v.m_type == COleVariant::Null ? COleVariant::FromText("") : v;
}
COleVariant LongOrZero(const COleVariant& v)
{
    return v.m_type == COleVariant::Null ? COleVariant::FromLong(0) : v;
}

// Both tables are read before the first write. A source without Main still gives its prices. When
// a key occurs twice in the source, the later row updates the one just inserted, so its non-null
// values win.
void MergePrices(const std::string& path, bool jet, dao::CDaoDatabase& into, MergeSteps& steps)
{
    std::string why;
    SourceTable main, prices;
    if (!ReadSource(path, jet, "Main", into.GetTableDefInfo("Main"), main, why) ||
        !ReadSource(path, jet, "Prices", into.GetTableDefInfo("Prices"), prices, why))
        throw CDaoException(0, why);
    if (!prices.found)
        throw CDaoException(0, "the file has no table Prices");
    const char* keys[] = {"Code", "Base", "Size", "Group"};
    steps.total = long(prices.rows.size());
    for (const auto& row : prices.rows) {
        steps.Row();
        std::vector<COleVariant> key = {TextOrEmpty(prices.Get(row, "Code")), TextOrEmpty(prices.Get(row, "Base")),
                                        LongOrZero(prices.Get(row, "Size")), LongOrZero(prices.Get(row, "Group"))};
        auto blank = [](const COleVariant& v) { return v.m_type == COleVariant::Text && v.m_s.empty(); };
        if (blank(key[0]) && blank(key[1]))
            continue; // neither a product nor a colorant: a price of nothing
        COleVariant id =
            into.QueryValue("SELECT rowid FROM Prices WHERE Code=? AND Base=? AND Size=? AND \"Group\"=? LIMIT 1", key);
        if (id.m_type == COleVariant::Null) {
            std::map<std::string, COleVariant> replace;
            // keys and key run in the same order. The filled-in values replace the source's, so a
            // later merge finds this row by the same key.
            for (size_t k = 0; k < 4; ++k)
                replace[keys[k]] = key[k];
            Insert(into, "Prices", prices, row, replace, {});
            continue;
        }
        std::string set;
        std::vector<COleVariant> values;
        for (size_t i = 0; i < prices.fields.size(); ++i) {
            bool isKey = false;
            for (const char* k : keys)
                isKey = isKey || plat::EqualsNoCase(k, prices.fields[i]);
            // A Null in the source leaves our value as it is; the key fields already match.
            if (isKey || row[i].m_type == COleVariant::Null)
                continue;
            set += (set.empty() ? "" : ", ") + Quote(prices.fields[i]) + "=?";
            values.push_back(row[i]);
        }
        // With nothing to set, the UPDATE would have an empty SET list and fail.
        if (set.empty())
            continue;
        values.push_back(id);
        into.Execute("UPDATE Prices SET " + set + " WHERE rowid=?", values);
    }
    if (main.found && !main.rows.empty()) {
        // Without a row in Main the updates below would change nothing.
        if (into.QueryValue("SELECT count(*) FROM Main").m_l == 0)
            into.Execute("INSERT INTO Main (Version) VALUES (1)");
        // Names come from the first source row alone. With our Desc1 filled and Desc2 blank, the
        // source's Desc2 is taken and its Desc1 is not.
        const auto& row = main.rows.front();
        for (int n = 1; n <= 12; ++n) {
            std::string f = "Desc" + std::to_string(n);
            COleVariant v = main.Get(row, f);
            if (v.m_type == COleVariant::Text && !v.m_s.empty())
                into.Execute("UPDATE Main SET " + Quote(f) + "=? WHERE coalesce(" + Quote(f) + ", '')=''", {v});
        }
    }
}

void MergeMeasures(const std::string& path, bool jet, dao::CDaoDatabase& into, MergeSteps& steps)
{
    std::string why;
    SourceTable t;
    if (!ReadSource(path, jet, "Measures", into.GetTableDefInfo("Measures"), t, why))
        throw CDaoException(0, why);
    if (!t.found)
        throw CDaoException(0, "the file has no table Measures");
    steps.total = long(t.rows.size());
    for (const auto& row : t.rows) {
        steps.Row();
        // IdMeas is not copied, so a source number cannot collide with one of ours. It also stays
        // out of Insert's comparison, where a differing number would make the same measurement
        // look new.
        Insert(into, "Measures", t, row, {}, {"IdMeas"});
    }
}

void MergeCustom(const std::string& path, bool jet, dao::CDaoDatabase& into, MergeSteps& steps)
{
    std::string why;
    SourceTable formulas, colors, dyes;
    if (!ReadSource(path, jet, "Formula", into.GetTableDefInfo("Formula"), formulas, why) ||
        !ReadSource(path, jet, "Color", into.GetTableDefInfo("Color"), colors, why) ||
        !ReadSource(path, jet, "Dyes", into.GetTableDefInfo("Dyes"), dyes, why))
        throw CDaoException(0, why);
    if (!formulas.found)
        throw CDaoException(0, "the file has no table Formula");
    // Maps source keys to ours. Formulas go in first, then colours, then colorants, because a
    // child needs its parent's new key: if source formula 7 is stored as 42, a colour with
    // IDFormula 7 is written with 42.
    std::map<long, long> formulaIds, colorIds;
    steps.total = long(formulas.rows.size() + colors.rows.size() + dyes.rows.size());
    for (const auto& row : formulas.rows) {
        steps.Row();
        long id = Insert(into, "Formula", formulas, row, {}, {"IDFormula"});
        formulaIds[LongOrZero(formulas.Get(row, "IDFormula")).m_l] = id;
    }
    for (const auto& row : colors.rows) {
        steps.Row();
        auto f = formulaIds.find(LongOrZero(colors.Get(row, "IDFormula")).m_l);
        if (f == formulaIds.end())
            continue; // a colour of no formula: nothing can show it
        long id = Insert(into, "Color", colors, row, {{"IDFormula", COleVariant::FromLong(f->second)}}, {"IDColor"});
        colorIds[LongOrZero(colors.Get(row, "IDColor")).m_l] = id;
    }
    for (const auto& row : dyes.rows) {
        steps.Row();
        auto c = colorIds.find(LongOrZero(dyes.Get(row, "IDColor")).m_l);
        // A colorant whose colour was skipped is dropped too. IDColor needs no leaving out, since
        // Insert skips a source field that replace supplies.
        if (c != colorIds.end())
            Insert(into, "Dyes", dyes, row, {{"IDColor", COleVariant::FromLong(c->second)}}, {});
    }
}

} // namespace

bool MergeDatabaseFile(DbKind kind, const std::string& source, dao::CDaoDatabase& into, std::string& why,
                       const std::function<void(long, long)>& step, bool* sourceDamaged)
{
    if (sourceDamaged)
        *sourceDamaged = false;
    MergeSteps steps{step};
    DbFileState state = ClassifyDatabaseFile(source);
    if (state != DbFileState::Ours && state != DbFileState::Jet) {
        why = "not a database";
        return false;
    }
    if (!into.IsOpen()) {
        why = "our database is not open";
        return false;
    }
    bool jet = state == DbFileState::Jet;
    try {
        // The indexes below are created inside the transaction as well, so rolling back a failed
        // merge removes the new ones too.
        into.BeginTrans();
        // Each row taken in is first looked for among ours: without an index
        // that is a scan of the whole table for every row (8,000
        // measurements took 17 s), with one a few rows.
        const std::pair<const char*, const char*> lookups[] = {
            {"Measures", "\"Date\""}, {"Formula", "\"Date\""}, {"Color", "\"IDFormula\""}, {"Dyes", "\"IDColor\""}};
        for (const auto& [table, column] : lookups)
            if (into.TableExists(table))
                into.Execute(std::string("CREATE INDEX IF NOT EXISTS \"") + table + "Lookup\" ON \"" + table + "\" (" +
                             column + ")");
        if (kind == DbKind::Prices)
            MergePrices(source, jet, into, steps);
        else if (kind == DbKind::Measure)
            MergeMeasures(source, jet, into, steps);
        else
            MergeCustom(source, jet, into, steps);
        into.CommitTrans();
        return true;
    } catch (const CDaoException& e) {
        if (sourceDamaged && dynamic_cast<const DamagedSource*>(&e))
            *sourceDamaged = true;
        why = e.m_strDescription;
        // BeginTrans itself may be what failed, leaving nothing to undo. A failing rollback is
        // swallowed because why already holds the first reason.
        if (into.InTransaction())
            try {
                into.Rollback();
            } catch (const CDaoException&) {
            }
        return false;
    }
}

void TellOperator(const CTessoraApp& app, int number, const char* fallback, const std::vector<std::string>& args)
{
    std::string templ = app.GetText(number);
    std::vector<TextArg> values(args.begin(), args.end());
    plat::MessageBox(FormatText(templ.empty() ? fallback : templ, values), {}, MB_OK | MB_ICONEXCLAMATION);
}

void TellBringIn(const CTessoraApp& app, const std::string& path, const std::string& old, bool done,
                 const std::string& why, bool damaged)
{
    // A file no reading can take in is said damaged once and set aside:
    // taken up at every start it would be announced at every start.
    std::string aside;
    // The file is moved inside the condition: if that fails, control falls through to the last
    // message and the note stays, so the next start tries again.
    if (!done && damaged && !(aside = SetAsideFile(old, ".damaged")).empty()) {
        BringInDone(path);
        TellOperator(app, 3778,
                     "The database %s of the old program is damaged and cannot be brought in (%s). It was set aside "
                     "as %s; its rows are not in %s.",
                     {old, why, aside, path});
        return;
    }
    if (done) {
        // The note goes before the message is shown, so a stop while it is on screen does not
        // bring the file in again.
        BringInDone(path);
        TellOperator(
            app, 3762,
            "The database %s of the old program was brought in: its rows were added and the file was kept as %s.",
            {path, old});
    } else
        TellOperator(app, 3772,
                     "The database %s of the old program could not be brought in yet (%s). It was kept and will be "
                     "brought in at the next start; until then its rows are not in %s.",
                     {old, why, path});
}

bool EnsureCustomDatabase(const CTessoraApp& app, const std::string& path)
{
    // Read before the switch because an earlier run may have been cut short: after the rename the
    // state is Missing, after the creation it is Ours, and in both the old file is still waiting.
    std::string old = PendingBringIn(path);
    switch (ClassifyDatabaseFile(path)) {
    case DbFileState::Ours:
        if (!old.empty())
            break;
        return true;
    case DbFileState::Missing:
        break;
    case DbFileState::Unusable: {
        std::string aside = SetAsideFile(path, ".unusable");
        if (aside.empty())
            return false;
        TellOperator(app, 3761,
                     "The file %s was empty or not a database. It was kept as %s and a new database was made.",
                     {path, aside});
        break;
    }
    case DbFileState::Jet:
        old = SetAsideForBringIn(path);
        if (old.empty())
            return false;
        break;
    }
    // Classified again because the switch may have moved the file away. An existing database of
    // ours is kept and the pending rows are merged into it.
    if (ClassifyDatabaseFile(path) != DbFileState::Ours && !CCustomDbRecordset::CreateDatabase(path))
        return false;
    if (old.empty())
        return true;
    std::string why;
    dao::CDaoDatabase db;
    try {
        db.Open(path);
    } catch (const CDaoException& e) {
        why = e.m_strDescription;
    }
    bool damaged = false;
    const bool done = db.IsOpen() && MergeDatabaseFile(DbKind::Custom, old, db, why, {}, &damaged);
    TellBringIn(app, path, old, done, why, damaged);
    // A failed merge still returns true: the new database has been made, and the old file waits
    // under its note or was set aside as damaged.
    return true;
}
