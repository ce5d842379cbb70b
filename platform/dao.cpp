/*
 * Provides databases, recordsets and variant values in the DAO manner on top of SQLite. A database
 * owns the connection, a cache of prepared statements keyed by their text, a cache of table
 * definitions and the depth of nested transactions. Recordsets run their SQL through it: a
 * snapshot copies its rows into memory at opening, while a table set keeps row ids and fetches the
 * current row when it is asked for. Edits gather in a buffer, which Update turns into a single
 * INSERT or UPDATE. Failing SQLite codes become a CDaoException, mainly through Check.
 */
#include "platform/dao.h"

#include "platform/clock.h"
#include "platform/nocase.h"

#include <sqlite3.h>

#include <algorithm>
#include <map>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <set>

namespace dao {

namespace {

std::string Upper(std::string s)
{
    for (char& c : s)
        c = char(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

// Inner quotes are doubled so that the name stays a single SQL identifier: a"b becomes "a""b".
std::string QuoteName(const std::string& name)
{
    std::string out = "\"";
    for (char c : name) {
        if (c == '"')
            out += '"';
        out += c;
    }
    return out + "\"";
}

// "[Color]" and "Color" name the same table.
std::string StripBrackets(std::string s)
{
    // Blanks go first at both ends, since brackets are looked for only as the very first and last
    // characters: " [Color] " gives Color.
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back())))
        s.pop_back();
    size_t b = s.find_first_not_of(" \t");
    s = b == std::string::npos ? std::string() : s.substr(b);
    if (s.size() >= 2 && s.front() == '[' && s.back() == ']')
        s = s.substr(1, s.size() - 2);
    return s;
}

// Reads back the declarations DeclType writes, along with a few other spellings. A type it does
// not know counts as Long.
void ParseDeclType(const std::string& decl, CDaoFieldInfo& f)
{
    std::string t = Upper(decl);
    f.m_lSize = 0;
    if (t.rfind("TEXT", 0) == 0 || t.rfind("VARCHAR", 0) == 0) {
        f.m_nType = FieldType::Text;
        f.m_lSize = 255;
        size_t p = t.find('(');
        // atol stops at the closing parenthesis, so TEXT(40) gives 40, while a bare TEXT keeps the
        // 255 set above.
        if (p != std::string::npos)
            f.m_lSize = std::atol(t.c_str() + p + 1);
    } else if (t == "MEMO")
        f.m_nType = FieldType::Memo;
    else if (t == "SHORT")
        f.m_nType = FieldType::Short;
    else if (t == "BIT")
        f.m_nType = FieldType::Boolean;
    else if (t == "DOUBLE" || t == "REAL")
        f.m_nType = FieldType::Double;
    else if (t == "DATETIME")
        f.m_nType = FieldType::Date;
    else
        f.m_nType = FieldType::Long; // LONG, INTEGER (counter)
}

std::string DeclType(const CDaoFieldInfo& f)
{
    // SQLite makes a column an alias of the rowid only when it is declared INTEGER PRIMARY KEY;
    // LONG would not do. AUTOINCREMENT keeps the ids of deleted rows from being given out again.
    if (f.m_bCounter)
        return "INTEGER PRIMARY KEY AUTOINCREMENT";
    switch (f.m_nType) {
    case FieldType::Boolean:
        return "BIT";
    case FieldType::Short:
        return "SHORT";
    case FieldType::Long:
        return "LONG";
    case FieldType::Double:
        return "DOUBLE";
    case FieldType::Date:
        return "DATETIME";
    case FieldType::Text:
        return "TEXT(" + std::to_string(f.m_lSize > 0 ? f.m_lSize : 255) + ")";
    case FieldType::Memo:
        return "MEMO";
    }
    return "LONG";
}

// Defaults are fixed expressions of the schema, never operator input.
std::string DefaultClause(const CDaoFieldInfo& f)
{
    if (f.m_strDefault.empty() || f.m_bCounter)
        return {};
    std::string d = Upper(f.m_strDefault);
    // The stored default has the same form COleDateTime::Format writes, so ParseDateTime can read
    // it back.
    if (d == "NOW()")
        return " DEFAULT (strftime('%Y-%m-%d %H:%M:%S','now','localtime'))";
    // Only digits, dots and minus signs may enter the SQL unquoted. Other text throws, upon which
    // Create removes its unfinished file.
    bool numeric = !d.empty() && d.find_first_not_of("0123456789.-") == std::string::npos;
    if (!numeric)
        throw CDaoException(SQLITE_MISUSE, "Unsupported default value " + f.m_strDefault);
    return " DEFAULT " + f.m_strDefault;
}

// A statement from the database's cache: reset, never finalized, after use.
struct Stmt {
    sqlite3_stmt* s = nullptr;
    ~Stmt()
    {
        // The reset ends the statement's read, which would otherwise keep a lock on the file;
        // clearing lets go of the bound values.
        if (s) {
            sqlite3_reset(s);
            sqlite3_clear_bindings(s);
        }
    }
};

void Bind(const CDaoDatabase& db, sqlite3_stmt* s, int i, const COleVariant& v)
{
    int rc = SQLITE_OK;
    switch (v.m_type) {
    case COleVariant::Null:
        rc = sqlite3_bind_null(s, i);
        break;
    case COleVariant::Bool:
    case COleVariant::Short:
    case COleVariant::Long:
        rc = sqlite3_bind_int64(s, i, v.m_l);
        break;
    case COleVariant::Double:
        rc = sqlite3_bind_double(s, i, v.m_d);
        break;
    case COleVariant::Text:
        rc = sqlite3_bind_text(s, i, v.m_s.data(), int(v.m_s.size()), SQLITE_TRANSIENT);
        break;
    case COleVariant::Date: {
        // Dates are stored as text with the year first and fixed widths, so for four-digit years
        // comparing or sorting the text in SQL follows time.
        std::string t = v.m_date.Format();
        // The local string ends with this block, before the statement is stepped, so SQLite must
        // take its own copy.
        rc = sqlite3_bind_text(s, i, t.data(), int(t.size()), SQLITE_TRANSIENT);
        break;
    }
    }
    db.Check(rc, "bind");
}

void Prepare(const CDaoDatabase& db, Stmt& st, const std::string& sql, const std::vector<COleVariant>& params)
{
    if (!db.Handle())
        throw CDaoException(SQLITE_MISUSE, "Database is not open");
    // The guard owns the statement before any value is bound, so a Bind that throws still leaves
    // it reset. Parameters count from 1 in SQLite and from 0 in the vector.
    st.s = db.Statement(sql);
    for (size_t i = 0; i < params.size(); ++i)
        Bind(db, st.s, int(i + 1), params[i]);
}

// The value of a column as the field's type gives it; a stored value of
// another kind (a damaged or foreign file) arrives as what it is.
COleVariant ColumnValue(sqlite3_stmt* s, int col, const CDaoFieldInfo* f)
{
    // The storage class must be read before the value is: SQLite may convert the column in place
    // when asked for text.
    int t = sqlite3_column_type(s, col);
    if (t == SQLITE_NULL)
        return {};
    // Without a declared field the stored kind decides the type.
    FieldType ft = f ? f->m_nType
                     : (t == SQLITE_INTEGER ? FieldType::Long
                        : t == SQLITE_FLOAT ? FieldType::Double
                                            : FieldType::Text);
    // An integer that does not fit its field's type is widened to Double, not cut: 70000 in a
    // Short field arrives as 70000.0.
    if (t == SQLITE_INTEGER) {
        std::int64_t v = sqlite3_column_int64(s, col);
        if (ft == FieldType::Double)
            return COleVariant::FromDouble(double(v));
        if (ft == FieldType::Short && v >= INT16_MIN && v <= INT16_MAX)
            return COleVariant::FromShort(short(v));
        if (ft == FieldType::Boolean)
            return COleVariant::FromBool(v != 0);
        if (ft == FieldType::Long && v >= INT32_MIN && v <= INT32_MAX)
            return COleVariant::FromLong(long(v));
        return COleVariant::FromDouble(double(v));
    }
    if (t == SQLITE_FLOAT)
        return COleVariant::FromDouble(sqlite3_column_double(s, col));
    // The text is fetched before its length, so that the byte count is that of the UTF-8 form.
    const char* p = reinterpret_cast<const char*>(sqlite3_column_text(s, col));
    std::string text(p ? p : "", size_t(sqlite3_column_bytes(s, col)));
    // Text that is no valid date falls through and is returned as Text, so the stored content is
    // not lost.
    if (ft == FieldType::Date) {
        COleDateTime d;
        if (d.ParseDateTime(text))
            return COleVariant::FromDate(d);
    }
    return COleVariant::FromText(std::move(text));
}

} // namespace

// ---- values ----------------------------------------------------------------

COleDateTime COleDateTime::GetCurrentTime()
{
    // Taken from the program's clock, so a time fixed by SetClock shows here too. The tm counts
    // years from 1900 and months from 0.
    std::tm t = plat::LocalNow();
    return {t.tm_year + 1900, t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec};
}

bool COleDateTime::ParseDateTime(const std::string& text)
{
    // Parsed into a separate value, so a failed parse leaves this one as it was.
    COleDateTime d;
    char tail = 0;
    // Six matches are a date with a time, three a date alone. The last %c catches a character
    // after the seconds: "2024-01-02 03:04:05x" makes seven matches and is refused.
    int n = std::sscanf(text.c_str(), "%4d-%2d-%2d %2d:%2d:%2d%c", &d.year, &d.month, &d.day, &d.hour, &d.minute,
                        &d.second, &tail);
    if (n != 6 && n != 3)
        return false;
    if (n == 3)
        d.hour = d.minute = d.second = 0;
    if (d.month < 1 || d.month > 12 || d.day < 1 || d.day > 31 || d.hour > 23 || d.minute > 59 || d.second > 59 ||
        d.hour < 0 || d.minute < 0 || d.second < 0)
        return false;
    *this = d;
    return true;
}

std::string COleDateTime::Format() const
{
    char buf[40];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d", year, month, day, hour, minute, second);
    return buf;
}

COleVariant COleVariant::FromLong(long v)
{
    COleVariant r;
    r.m_type = Long;
    r.m_l = v;
    return r;
}
COleVariant COleVariant::FromShort(short v)
{
    COleVariant r;
    r.m_type = Short;
    r.m_l = v;
    return r;
}
COleVariant COleVariant::FromBool(bool v)
{
    COleVariant r;
    r.m_type = Bool;
    // Flags share m_l with Short and Long, so Bind and the numeric comparisons treat the three
    // alike.
    r.m_l = v ? 1 : 0;
    return r;
}
COleVariant COleVariant::FromDouble(double v)
{
    COleVariant r;
    r.m_type = Double;
    r.m_d = v;
    return r;
}
COleVariant COleVariant::FromText(std::string v)
{
    COleVariant r;
    r.m_type = Text;
    r.m_s = std::move(v);
    return r;
}
COleVariant COleVariant::FromDate(const COleDateTime& v)
{
    COleVariant r;
    r.m_type = Date;
    r.m_date = v;
    return r;
}

// ---- database --------------------------------------------------------------

CDaoDatabase::~CDaoDatabase()
{
    ForgetStatements();
    // Held statements may still be alive here. With sqlite3_close_v2 the connection then lingers
    // until the last of them is finalized.
    if (m_db)
        sqlite3_close_v2(m_db);
}

// Gives the one cached statement for this exact text. A second request for the same text resets it
// under whoever is still stepping through it, so code that needs a statement of its own opens a
// held CDaoStatement.
sqlite3_stmt* CDaoDatabase::Statement(const std::string& sql) const
{
    if (auto it = m_Statements.find(sql); it != m_Statements.end()) {
        sqlite3_reset(it->second);
        sqlite3_clear_bindings(it->second);
        return it->second;
    }
    sqlite3_stmt* stmt = nullptr;
    // Check throws before the cache is touched, so SQL that fails to prepare neither enters the
    // cache nor pushes another entry out.
    Check(sqlite3_prepare_v2(m_db, sql.c_str(), int(sql.size()), &stmt, nullptr), "prepare");
    if (m_Statements.size() >= 64) { // a small cache: the oldest goes
        // Age counts from preparation, not from last use: the 65th text drops the first one
        // prepared. The queue and the map must hold the same texts, or this lookup would find
        // nothing.
        auto oldest = m_Statements.find(m_StatementOrder.front());
        sqlite3_finalize(oldest->second);
        m_Statements.erase(oldest);
        m_StatementOrder.pop_front();
    }
    m_Statements.emplace(sql, stmt);
    m_StatementOrder.push_back(sql);
    return stmt;
}

void CDaoDatabase::ForgetStatements()
{
    // Every handle given out from the cache is dead after this.
    for (auto& [text, stmt] : m_Statements)
        sqlite3_finalize(stmt);
    m_Statements.clear();
    m_StatementOrder.clear();
}

void CDaoDatabase::Check(int rc, const char* what) const
{
    // ROW and DONE are normal results of a step, not errors.
    if (rc == SQLITE_OK || rc == SQLITE_ROW || rc == SQLITE_DONE)
        return;
    // The connection keeps the message of its latest call only, so Check has to follow directly on
    // the call whose code it judges.
    std::string msg = m_db ? sqlite3_errmsg(m_db) : sqlite3_errstr(rc);
    throw CDaoException(rc, std::string(what) + ": " + msg);
}

namespace {

// PRAGMA quick_check once for each path, size and time of change seen; the
// first fault found otherwise. Only the last state that passed is kept for
// a path: a file changed and opened again and again does not grow the list.
bool QuickCheckPassed(sqlite3* db, const std::string& path, std::string& fault)
{
    static std::mutex lock;
    // Shared by all databases of the process, hence the mutex around each access.
    static std::map<std::string, std::string> passed; // path: size and time of change
    std::error_code ec;
    std::string state;
    // The state stays empty for a database in memory, which is therefore checked at every opening.
    if (path != ":memory:" && !path.empty()) {
        const auto size = std::filesystem::file_size(path, ec);
        const auto time = std::filesystem::last_write_time(path, ec);
        if (!ec)
            state = std::to_string(size) + '\n' + std::to_string(time.time_since_epoch().count());
    }
    if (!state.empty()) {
        std::lock_guard<std::mutex> hold(lock);
        if (auto at = passed.find(path); at != passed.end() && at->second == state)
            return true;
    }
    sqlite3_stmt* stmt = nullptr;
    // The argument 1 stops the check at its first fault. An intact database answers with a single
    // row, "ok".
    int rc = sqlite3_prepare_v2(db, "PRAGMA quick_check(1)", -1, &stmt, nullptr);
    if (rc == SQLITE_OK)
        rc = sqlite3_step(stmt);
    if (rc == SQLITE_ROW) {
        const unsigned char* text = sqlite3_column_text(stmt, 0);
        // Copied into the string now, as the text belongs to the statement finalized below.
        fault = text ? reinterpret_cast<const char*>(text) : "";
    } else
        fault = sqlite3_errmsg(db);
    sqlite3_finalize(stmt);
    if (rc == SQLITE_BUSY || rc == SQLITE_LOCKED)
        return true; // held by another writer: not damage, and checked next time
    if (fault != "ok")
        return false;
    // The state was taken before the check ran. If the file changed meanwhile, the next opening
    // sees another state and checks again.
    if (!state.empty()) {
        std::lock_guard<std::mutex> hold(lock);
        passed[path] = state;
    }
    return true;
}

} // namespace

void CDaoDatabase::Open(const std::string& path, bool /*exclusive*/, bool readOnly, const std::string& /*connect*/)
{
    // The old database is closed first and the new handle stays local until every check has
    // passed, so a failed Open leaves this object closed.
    Close();
    sqlite3* db = nullptr;
    // Without the CREATE flag a missing file is an error instead of a new empty database.
    // FULLMUTEX lets SQLite serialize calls on the connection from several threads.
    int flags = (readOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE) | SQLITE_OPEN_FULLMUTEX;
    int rc = sqlite3_open_v2(path.c_str(), &db, flags, nullptr);
    if (rc != SQLITE_OK) {
        // SQLite usually returns a handle even when opening fails; it carries the message and must
        // still be closed.
        std::string msg = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
        sqlite3_close_v2(db);
        throw CDaoException(rc, "Could not open " + path + ": " + msg);
    }
    // A locked file is retried for up to two seconds before a call returns SQLITE_BUSY.
    sqlite3_busy_timeout(db, 2000);
    // A damaged or foreign file shows itself only on the first read.
    rc = sqlite3_exec(db, "SELECT count(*) FROM sqlite_master", nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK) {
        std::string msg = sqlite3_errmsg(db);
        sqlite3_close_v2(db);
        throw CDaoException(rc, "Could not open " + path + ": " + msg);
    }
    // Damage past the table list shows only where a row is read, as wrong
    // or missing rows: the pages are checked once for each state of the
    // file this process sees.
    std::string damage;
    if (!QuickCheckPassed(db, path, damage)) {
        sqlite3_close_v2(db);
        throw CDaoException(SQLITE_CORRUPT, "Could not open " + path + ": the database is damaged (" + damage + ")");
    }
    m_db = db;
    m_TableCache.clear();
    m_strName = path;
    m_bReadOnly = readOnly;
    m_nTrans = 0;
}

void CDaoDatabase::Close()
{
    if (!m_db)
        return;
    // Unfinished work is discarded. The result is ignored, since SQLite may already have ended the
    // transaction by itself.
    if (m_nTrans > 0)
        sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
    m_nTrans = 0;
    m_TableCache.clear();
    // Cached statements are finalized while the connection still exists; they would otherwise keep
    // it alive after the close.
    ForgetStatements();
    int rc = sqlite3_close_v2(m_db);
    // The handle is forgotten before the throw, so that a later Close or the destructor does not
    // close it a second time.
    m_db = nullptr;
    if (rc != SQLITE_OK)
        throw CDaoException(rc, "Could not close " + m_strName);
}

void CDaoDatabase::Create(const std::string& path, const std::vector<CDaoTableDefInfo>& tables)
{
    std::error_code ec;
    // Refusing an existing path also protects it from the failure branch below, which deletes the
    // file at that path.
    if (std::filesystem::exists(path, ec))
        throw CDaoException(SQLITE_CANTOPEN, "Database " + path + " already exists");
    sqlite3* db = nullptr;
    int rc = sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    // The message arrives as a string of its own, so closing the connection does not destroy it.
    // The file is removed only after the close, and through the error_code form, so that a failed
    // removal does not replace the real cause.
    auto fail = [&](const std::string& msg) {
        sqlite3_close_v2(db);
        std::filesystem::remove(path, ec);
        throw CDaoException(rc, "Could not create " + path + ": " + msg);
    };
    if (rc != SQLITE_OK)
        fail(db ? sqlite3_errmsg(db) : sqlite3_errstr(rc));
    // One script in one transaction, so that all tables appear or none. A table Color might add
    // CREATE TABLE "Color" ("Id" INTEGER PRIMARY KEY AUTOINCREMENT, "Name" TEXT(40) CHECK
    // (length("Name") > 0));
    std::string sql = "BEGIN;";
    for (const auto& t : tables) {
        sql += "CREATE TABLE " + QuoteName(t.m_strName) + " (";
        for (size_t i = 0; i < t.m_Fields.size(); ++i) {
            const auto& f = t.m_Fields[i];
            if (i)
                sql += ", ";
            sql += QuoteName(f.m_strName) + " " + DeclType(f);
            try {
                sql += DefaultClause(f);
            } catch (const CDaoException& e) {
                fail(e.m_strDescription);
            }
            // NULL still passes this check: length(NULL) > 0 is NULL, and SQLite rejects a row
            // only when a CHECK is false.
            if (f.m_nType == FieldType::Text && !f.m_bAllowZeroLength)
                sql += " CHECK (length(" + QuoteName(f.m_strName) + ") > 0)";
        }
        sql += ");";
    }
    sql += "COMMIT;";
    rc = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK)
        fail(sqlite3_errmsg(db));
    sqlite3_close_v2(db);
}

void CDaoDatabase::CompactDatabase(const std::string& source, const std::string& target)
{
    CDaoDatabase db;
    db.Open(source, false, true);
    // The copy is a new file that nothing reads before it is finished: a
    // journal of its writes, synced again and again, guards nothing. It is
    // written without waiting on the disk, then flushed once whole.
    db.Execute("PRAGMA synchronous=OFF");
    // VACUUM INTO refuses a target that already exists and is not empty.
    db.Execute("VACUUM INTO ?", {COleVariant::FromText(target)});
    db.Close();
    // Through the library's own file layer, as its other syncs go.
    sqlite3* copy = nullptr;
    // The target is opened again merely to reach its file handle; no SQL runs on it.
    int rc = sqlite3_open_v2(target.c_str(), &copy, SQLITE_OPEN_READWRITE, nullptr);
    sqlite3_file* file = nullptr;
    if (rc == SQLITE_OK)
        rc = sqlite3_file_control(copy, "main", SQLITE_FCNTL_FILE_POINTER, &file);
    // A null pMethods means the file handle is not open, so there is nothing to call.
    if (rc == SQLITE_OK && file && file->pMethods)
        rc = file->pMethods->xSync(file, SQLITE_SYNC_FULL);
    sqlite3_close_v2(copy);
    if (rc != SQLITE_OK)
        throw CDaoException(rc, "Could not flush " + target);
}

void CDaoDatabase::Execute(const std::string& sql, const std::vector<COleVariant>& params)
{
    // Twelve characters cover the longest word looked for, ROLLBACK. The SQL must begin with its
    // keyword: with a leading blank the caches would not be cleared.
    std::string head = Upper(sql.substr(0, 12));
    // A rollback can undo a table change made inside the transaction, so remembered definitions
    // may no longer be true after it either.
    if (head.rfind("CREATE", 0) == 0 || head.rfind("DROP", 0) == 0 || head.rfind("ALTER", 0) == 0 ||
        head.rfind("ROLLBACK", 0) == 0)
        m_TableCache.clear();
    // This finalizes the cached handles, so a CDaoStatement that took one must not be stepped
    // across a schema change. Held statements keep theirs.
    if (head.rfind("CREATE", 0) == 0 || head.rfind("DROP", 0) == 0 || head.rfind("ALTER", 0) == 0)
        ForgetStatements();
    Stmt st;
    Prepare(*this, st, sql, params);
    int rc;
    // Rows are stepped over and dropped, so a statement that returns some still runs to its end.
    while ((rc = sqlite3_step(st.s)) == SQLITE_ROW) {
    }
    Check(rc, "execute");
}

COleVariant CDaoDatabase::QueryValue(const std::string& sql, const std::vector<COleVariant>& params)
{
    Stmt st;
    Prepare(*this, st, sql, params);
    int rc = sqlite3_step(st.s);
    Check(rc, "query");
    // No row gives a Null value, which the caller cannot tell from a stored NULL.
    if (rc != SQLITE_ROW)
        return {};
    // Only a plain table column has a declared type. For an expression such as count(*) it is
    // null, and the stored kind decides.
    const char* decl = sqlite3_column_decltype(st.s, 0);
    if (!decl)
        return ColumnValue(st.s, 0, nullptr);
    CDaoFieldInfo f;
    ParseDeclType(decl, f);
    return ColumnValue(st.s, 0, &f);
}

void CDaoDatabase::BeginTrans()
{
    // Only the outermost level is a real transaction; inner ones are savepoints. They can share
    // one name because RELEASE and ROLLBACK TO act on the most recent savepoint of that name. The
    // depth grows only once the statement has succeeded.
    Execute(m_nTrans == 0 ? "BEGIN" : "SAVEPOINT nested");
    ++m_nTrans;
}

void CDaoDatabase::CommitTrans()
{
    if (m_nTrans == 0)
        throw CDaoException(SQLITE_MISUSE, "No transaction");
    // A failing COMMIT, for instance on a busy file, throws before the count drops, so the
    // transaction can be committed again or rolled back.
    Execute(m_nTrans == 1 ? "COMMIT" : "RELEASE nested");
    --m_nTrans;
}

void CDaoDatabase::Rollback()
{
    if (m_nTrans == 0)
        throw CDaoException(SQLITE_MISUSE, "No transaction");
    // A full disk, an I/O error or a lack of memory makes SQLite undo the
    // whole transaction itself: there is nothing left to roll back, and
    // what follows must not believe it still runs inside one.
    if (m_db && sqlite3_get_autocommit(m_db)) {
        // All levels end at once, so a later CommitTrans of an outer level throws instead of
        // seeming to commit.
        m_nTrans = 0;
        return;
    }
    if (m_nTrans == 1)
        Execute("ROLLBACK");
    else {
        // ROLLBACK TO undoes the changes but leaves the savepoint on the stack. The RELEASE takes
        // it off, so that the next one down becomes the innermost again.
        Execute("ROLLBACK TO nested");
        Execute("RELEASE nested");
    }
    --m_nTrans;
}

bool CDaoDatabase::TableExists(const std::string& table)
{
    COleVariant v = QueryValue("SELECT count(*) FROM sqlite_master WHERE type='table' AND name=? COLLATE NOCASE",
                               {COleVariant::FromText(table)});
    // The count has no declared type and comes back as Long, so it is found in m_l.
    return v.m_l > 0;
}

CDaoTableDefInfo CDaoDatabase::GetTableDefInfo(const std::string& table)
{
    // The name is compared exactly, so another spelling of the same table merely adds a second
    // entry.
    for (const auto& t : m_TableCache)
        if (t.m_strName == table)
            return t;
    Stmt st;
    Prepare(*this, st, "SELECT name, type, dflt_value, pk FROM pragma_table_info(?)", {COleVariant::FromText(table)});
    CDaoTableDefInfo info;
    info.m_strName = table;
    int rc;
    while ((rc = sqlite3_step(st.s)) == SQLITE_ROW) {
        CDaoFieldInfo f;
        auto text = [&](int c) {
            const char* p = reinterpret_cast<const char*>(sqlite3_column_text(st.s, c));
            return std::string(p ? p : "");
        };
        f.m_strName = text(0);
        ParseDeclType(text(1), f);
        f.m_strDefault = text(2);
        // SQLite reports the type without its constraints, so a counter shows as INTEGER with the
        // key flag set. A LONG primary key is no counter.
        f.m_bCounter = sqlite3_column_int(st.s, 3) != 0 && Upper(text(1)) == "INTEGER";
        info.m_Fields.push_back(f);
    }
    Check(rc, "table info");
    if (info.m_Fields.empty())
        throw CDaoException(SQLITE_ERROR, "No table " + table);
    m_TableCache.push_back(info);
    return info;
}

// ---- statement -------------------------------------------------------------

CDaoStatement::CDaoStatement(CDaoDatabase& db, const std::string& sql, bool held)
    : m_db(db), m_s(nullptr), m_bHeld(held)
{
    if (!db.Handle())
        throw CDaoException(SQLITE_MISUSE, "Database is not open");
    // A cached statement is shared with other users of the same text and may be finalized by the
    // cache. A held one belongs to this object alone, so neither a full cache nor a schema change
    // takes it away.
    if (!held)
        m_s = db.Statement(sql);
    else {
        const int rc = sqlite3_prepare_v2(db.Handle(), sql.c_str(), int(sql.size()), &m_s, nullptr);
        if (rc != SQLITE_OK) {
            // Check throws out of the constructor and the destructor then does not run, so
            // cleaning up happens here.
            sqlite3_finalize(m_s);
            m_s = nullptr;
            db.Check(rc, "prepare");
        }
    }
}

CDaoStatement::~CDaoStatement()
{
    if (m_bHeld)
        sqlite3_finalize(m_s); // a closed database finishes closing here
    // One of the cache may already be gone with it (schema changes).
    else if (m_s && m_db.Handle())
        sqlite3_reset(m_s);
}

void CDaoStatement::Bind(int i, long v)
{
    m_db.Check(sqlite3_bind_int64(m_s, i, v), "bind");
}

void CDaoStatement::Bind(int i, double v)
{
    m_db.Check(sqlite3_bind_double(m_s, i, v), "bind");
}

void CDaoStatement::Bind(int i, const char* text)
{
    // Here the text ends at its first NUL, and a null pointer counts as empty text. The
    // string_view form passes a length instead.
    m_db.Check(sqlite3_bind_text(m_s, i, text ? text : "", -1, SQLITE_TRANSIENT), "bind");
}

void CDaoStatement::Bind(int i, std::string_view text)
{
    // A null pointer would bind NULL, not an empty text.
    m_db.Check(sqlite3_bind_text(m_s, i, text.data() ? text.data() : "", int(text.size()), SQLITE_TRANSIENT), "bind");
}

bool CDaoStatement::Step()
{
    // True means a row is ready and its columns may be read; false means the statement has
    // finished. Errors throw.
    const int rc = sqlite3_step(m_s);
    m_db.Check(rc, "execute");
    return rc == SQLITE_ROW;
}

std::int64_t CDaoStatement::ColumnInt64(int col) const
{
    return sqlite3_column_int64(m_s, col);
}

int CDaoStatement::Changes() const
{
    // The count belongs to the connection and tells of its latest INSERT, UPDATE or DELETE, so it
    // should be read before another statement changes rows.
    return sqlite3_changes(m_db.Handle());
}

void CDaoStatement::Reset()
{
    // After this every parameter is NULL until bound again, whereas Rewind keeps the values for
    // another run.
    sqlite3_reset(m_s);
    sqlite3_clear_bindings(m_s);
}

void CDaoStatement::Rewind()
{
    sqlite3_reset(m_s);
}

// ---- recordset -------------------------------------------------------------

CDaoRecordset::CDaoRecordset(CDaoDatabase* db) : m_pDatabase(db) {}

CDaoRecordset::~CDaoRecordset() = default;

void CDaoRecordset::Require(bool cond, const char* what) const
{
    if (!cond)
        throw CDaoException(SQLITE_MISUSE, what);
}

void CDaoRecordset::Open(int openType, const std::string& source)
{
    // Close leaves the filter, its parameters, the sort and the last source in place, so opening
    // again applies them anew.
    Close();
    Require(m_pDatabase && m_pDatabase->IsOpen(), "Database is not open");
    m_nOpenType = openType == -1 ? m_nDefaultType : openType;
    // Without a source: the class's default, else what it was last opened on.
    std::string src = !source.empty() ? source : !GetDefaultSQL().empty() ? GetDefaultSQL() : m_strLastSource;
    m_strLastSource = src;
    // SQL text makes a snapshot whatever type was asked for; it has to start with SELECT, without
    // a leading blank.
    if (m_nOpenType == dbOpenSnapshot || Upper(src).rfind("SELECT", 0) == 0) {
        m_nOpenType = dbOpenSnapshot;
        Stmt st;
        Prepare(*m_pDatabase, st, src, m_FilterParams);
        int n = sqlite3_column_count(st.s);
        for (int i = 0; i < n; ++i) {
            CDaoFieldInfo f;
            f.m_strName = sqlite3_column_name(st.s, i);
            const char* decl = sqlite3_column_decltype(st.s, i);
            if (decl)
                ParseDeclType(decl, f);
            m_Fields.push_back(f);
        }
        int rc;
        while ((rc = sqlite3_step(st.s)) == SQLITE_ROW) {
            std::vector<COleVariant> row;
            // A computed column has no declared type, so it passes no field and its values keep
            // their stored kind.
            for (int i = 0; i < n; ++i)
                row.push_back(ColumnValue(st.s, i, sqlite3_column_decltype(st.s, i) ? &m_Fields[size_t(i)] : nullptr));
            m_Rows.push_back(std::move(row));
        }
        m_pDatabase->Check(rc, "open");
        m_Deleted.assign(m_Rows.size(), false);
    } else {
        m_strTable = StripBrackets(src);
        m_Fields = m_pDatabase->GetTableDefInfo(m_strTable).m_Fields;
        // The filter and sort enter as SQL text, with values passed through m_FilterParams. A
        // filter Id>? and sort Name on Color give SELECT rowid FROM "Color" WHERE Id>? ORDER BY
        // Name, rowid. The final rowid gives rows with equal sort values a fixed order.
        std::string sql = "SELECT rowid FROM " + QuoteName(m_strTable);
        if (!m_strFilter.empty())
            sql += " WHERE " + m_strFilter;
        sql += " ORDER BY ";
        if (!m_strSort.empty())
            sql += m_strSort + ", ";
        sql += "rowid";
        // The row ids are read when the set is first walked or read, not
        // here: a set opened to add a row must not cost a pass over the
        // whole table. The statement is checked now, as before.
        Stmt st;
        Prepare(*m_pDatabase, st, sql, m_FilterParams);
        m_strKeysSql = sql;
        // Kept as a copy, so changing m_FilterParams after opening does not alter which rows are
        // read later.
        m_KeysParams = m_FilterParams;
        m_bKeysPending = true;
    }
    m_bOpen = true;
    m_nPos = 0;
}

void CDaoRecordset::LoadKeys() const
{
    if (!m_bKeysPending)
        return;
    // Rows this set added before its rows were read join its end, as they
    // did when the rows were read at opening.
    std::vector<std::int64_t> added;
    added.swap(m_Keys);
    // The sorted copy serves the search below, while the original list keeps the order of
    // insertion for the append.
    std::vector<std::int64_t> sortedAdded = added;
    std::sort(sortedAdded.begin(), sortedAdded.end());
    Stmt st;
    Prepare(*m_pDatabase, st, m_strKeysSql, m_KeysParams);
    int rc;
    while ((rc = sqlite3_step(st.s)) == SQLITE_ROW) {
        const std::int64_t id = sqlite3_column_int64(st.s, 0);
        // The query also finds the rows added here, at their sorted place. Skipping them avoids
        // duplicates: with 1, 2 and 3 in the table and 4 added, the set becomes 1, 2, 3, 4 even if
        // the sort would put 4 first.
        if (!std::binary_search(sortedAdded.begin(), sortedAdded.end(), id))
            m_Keys.push_back(id);
    }
    if (rc != SQLITE_DONE) {
        // The added ids are put back and the keys stay pending, so the next access can try again
        // after the throw.
        m_Keys = std::move(added);
        m_pDatabase->Check(rc, "open");
    }
    const bool none = m_Keys.empty();
    m_Keys.insert(m_Keys.end(), added.begin(), added.end());
    m_Deleted.assign(m_Keys.size(), false);
    // A set that was empty apart from its own additions stands at its end, as Update leaves it for
    // a set already read.
    m_nPos = none ? long(m_Keys.size()) : 0;
    m_bKeysPending = false;
}

void CDaoRecordset::Close()
{
    m_bOpen = false;
    m_bKeysPending = false;
    m_strKeysSql.clear();
    m_KeysParams.clear();
    m_strTable.clear();
    m_Fields.clear();
    m_Keys.clear();
    m_Rows.clear();
    m_Deleted.clear();
    m_Current.clear();
    m_bCurrentLoaded = false;
    m_nEditMode = EditNone;
    m_nPos = 0;
}

long CDaoRecordset::GetRecordCount() const
{
    // On a table set the first count reads all row ids.
    LoadKeys();
    return long(std::count(m_Deleted.begin(), m_Deleted.end(), false));
}

bool CDaoRecordset::IsEOF() const
{
    LoadKeys();
    // Positions run from -1, before the first row, to m_Deleted.size(), past the last. Deleted
    // rows keep their slot and are skipped by the moves.
    return !m_bOpen || m_nPos >= long(m_Deleted.size());
}
bool CDaoRecordset::IsBOF() const
{
    LoadKeys();
    return !m_bOpen || m_nPos < 0 || m_Deleted.empty();
}

void CDaoRecordset::MoveFirst()
{
    Require(m_bOpen, "Recordset is not open");
    LoadKeys();
    m_nPos = 0;
    while (m_nPos < long(m_Deleted.size()) && m_Deleted[size_t(m_nPos)])
        ++m_nPos;
    m_bCurrentLoaded = false;
}

void CDaoRecordset::MoveNext()
{
    Require(m_bOpen && !IsEOF(), "No current record");
    // With three rows and the middle one deleted, the position goes from 0 to 2 and then to 3, the
    // end.
    do
        ++m_nPos;
    while (m_nPos < long(m_Deleted.size()) && m_Deleted[size_t(m_nPos)]);
    m_bCurrentLoaded = false;
}

void CDaoRecordset::MovePrev()
{
    // The keys come first because loading them sets the position tested next.
    LoadKeys();
    Require(m_bOpen && m_nPos >= 0, "No current record");
    do
        --m_nPos;
    while (m_nPos >= 0 && m_Deleted[size_t(m_nPos)]);
    m_bCurrentLoaded = false;
}

void CDaoRecordset::MoveLast()
{
    Require(m_bOpen, "Recordset is not open");
    LoadKeys();
    m_nPos = long(m_Deleted.size()) - 1;
    while (m_nPos >= 0 && m_Deleted[size_t(m_nPos)])
        --m_nPos;
    // With no row left the set stands at its end, not before its start.
    if (m_nPos < 0)
        m_nPos = long(m_Deleted.size());
    m_bCurrentLoaded = false;
}

int CDaoRecordset::FieldIndex(const std::string& field) const
{
    for (size_t i = 0; i < m_Fields.size(); ++i)
        if (plat::EqualsNoCase(m_Fields[i].m_strName, field)) // no copy of either name
            return int(i);
    throw CDaoException(SQLITE_ERROR, "Item not found in this collection: " + field);
}

const CDaoFieldInfo& CDaoRecordset::GetFieldInfo(const std::string& field) const
{
    return m_Fields[size_t(FieldIndex(field))];
}

void CDaoRecordset::LoadCurrent()
{
    // The row is kept until a move, an update or a deletion marks it stale.
    if (m_bCurrentLoaded)
        return;
    LoadKeys();
    Require(m_bOpen && m_nPos >= 0 && m_nPos < long(m_Deleted.size()) && !m_Deleted[size_t(m_nPos)],
            "No current record");
    if (m_nOpenType == dbOpenSnapshot) {
        m_Current = m_Rows[size_t(m_nPos)];
    } else {
        std::string sql = "SELECT ";
        for (size_t i = 0; i < m_Fields.size(); ++i)
            sql += (i ? ", " : "") + QuoteName(m_Fields[i].m_strName);
        sql += " FROM " + QuoteName(m_strTable) + " WHERE rowid=?";
        Stmt st;
        // The 0 only gives Prepare a value to bind. The next line binds the id over it as a 64-bit
        // integer, exact even where a Double would round, beyond 2^53.
        Prepare(*m_pDatabase, st, sql, {COleVariant::FromDouble(0)});
        sqlite3_bind_int64(st.s, 1, m_Keys[size_t(m_nPos)]);
        int rc = sqlite3_step(st.s);
        m_pDatabase->Check(rc, "read");
        // The row may have been deleted elsewhere since its id was read.
        Require(rc == SQLITE_ROW, "Record is deleted");
        m_Current.clear();
        for (size_t i = 0; i < m_Fields.size(); ++i)
            m_Current.push_back(ColumnValue(st.s, int(i), &m_Fields[i]));
    }
    m_bCurrentLoaded = true;
}

COleVariant CDaoRecordset::GetFieldValue(const std::string& field)
{
    int i = FieldIndex(field);
    // During an edit the buffer answers, so values just set are visible. After AddNew a field not
    // yet set reads as Null, not as the column's default.
    if (m_nEditMode != EditNone)
        return m_Buffer[size_t(i)];
    LoadCurrent();
    return m_Current[size_t(i)];
}

bool CDaoRecordset::FindFirst(const std::string& field, const COleVariant& value)
{
    Require(m_bOpen, "Recordset is not open");
    // Called for its exception alone: an unknown field must fail even when the set has no rows to
    // look at.
    FieldIndex(field);
    long keep = m_nPos;
    for (MoveFirst(); !IsEOF(); MoveNext()) {
        COleVariant v = GetFieldValue(field);
        bool same = false;
        // Text equals only text, byte for byte. Numbers are compared as doubles, so Long 5 matches
        // Double 5.0, and Null matches nothing.
        if (v.m_type == COleVariant::Text || value.m_type == COleVariant::Text)
            same = v.m_type == value.m_type && v.m_s == value.m_s;
        else if (v.m_type != COleVariant::Null && value.m_type != COleVariant::Null)
            same = (v.m_type == COleVariant::Double ? v.m_d : double(v.m_l)) ==
                   (value.m_type == COleVariant::Double ? value.m_d : double(value.m_l));
        if (same)
            return true;
    }
    // Without a match the set returns to the row it stood on; a match leaves it on the row found.
    m_nPos = keep;
    m_bCurrentLoaded = false;
    return false;
}

bool CDaoRecordset::CanUpdate() const
{
    return m_bOpen && m_nOpenType != dbOpenSnapshot && m_pDatabase && m_pDatabase->CanUpdate();
}

void CDaoRecordset::SetFieldValue(const std::string& field, const COleVariant& value)
{
    Require(m_nEditMode != EditNone, "Update without AddNew or Edit");
    int i = FieldIndex(field);
    m_Buffer[size_t(i)] = value;
    // The mark, not the value, decides what Update writes. A field set to Null is therefore stored
    // as NULL, while one never set in a new row takes its default.
    m_Dirty[size_t(i)] = true;
}

void CDaoRecordset::AddNew()
{
    Require(CanUpdate(), "Recordset is not updatable");
    // This does not read the keys, so adding to a large table stays cheap.
    m_Buffer.assign(m_Fields.size(), COleVariant());
    m_Dirty.assign(m_Fields.size(), false);
    m_nEditMode = EditAdd;
}

void CDaoRecordset::Edit()
{
    Require(CanUpdate(), "Recordset is not updatable");
    LoadCurrent();
    m_Buffer = m_Current;
    m_Dirty.assign(m_Fields.size(), false);
    m_nEditMode = EditEdit;
}

void CDaoRecordset::CancelUpdate()
{
    m_nEditMode = EditNone;
    m_Buffer.clear();
}

void CDaoRecordset::Update()
{
    Require(m_nEditMode != EditNone, "Update without AddNew or Edit");
    std::vector<COleVariant> params;
    std::string sql;
    if (m_nEditMode == EditAdd) {
        std::string names, marks;
        for (size_t i = 0; i < m_Fields.size(); ++i) {
            if (!m_Dirty[i])
                continue; // the column's default
            names += (names.empty() ? "" : ", ") + QuoteName(m_Fields[i].m_strName);
            marks += marks.empty() ? "?" : ", ?";
            params.push_back(m_Buffer[i]);
        }
        // SQL has no empty column list, so a row without any set field needs the DEFAULT VALUES
        // form. One set field gives INSERT INTO "Color" ("Name") VALUES (?).
        sql = "INSERT INTO " + QuoteName(m_strTable) +
              (names.empty() ? " DEFAULT VALUES" : " (" + names + ") VALUES (" + marks + ")");
    } else {
        std::string sets;
        for (size_t i = 0; i < m_Fields.size(); ++i) {
            if (!m_Dirty[i])
                continue;
            sets += (sets.empty() ? "" : ", ") + QuoteName(m_Fields[i].m_strName) + "=?";
            params.push_back(m_Buffer[i]);
        }
        // An edit that set nothing ends without touching the database.
        if (sets.empty()) {
            m_nEditMode = EditNone;
            return;
        }
        sql = "UPDATE " + QuoteName(m_strTable) + " SET " + sets + " WHERE rowid=?";
        // The row id must be the last parameter: with two changed fields there are three, and the
        // bind below addresses it as number 3, the size of the list.
        params.push_back(COleVariant::FromDouble(0));
    }
    Stmt st;
    Prepare(*m_pDatabase, st, sql, params);
    if (m_nEditMode == EditEdit)
        sqlite3_bind_int64(st.s, int(params.size()), m_Keys[size_t(m_nPos)]);
    // A failure throws with the edit mode and the buffer intact, so the caller can correct a value
    // and call again, or cancel.
    m_pDatabase->Check(sqlite3_step(st.s), "update");
    if (m_nEditMode == EditAdd) {
        // Read before anything else is inserted on this connection, which remembers one last row
        // id for all tables.
        std::int64_t id = sqlite3_last_insert_rowid(m_pDatabase->Handle());
        m_lLastInserted = long(id);
        // The new row joins the end of the set; the current row stays.
        m_Keys.push_back(id);
        // While the keys are pending, m_Deleted has no slots yet; LoadKeys sizes it and places the
        // new row.
        if (!m_bKeysPending) {
            m_Deleted.push_back(false);
            // At the end of three rows the position is 3; the fourth row would become current, so
            // it moves to 4. On row 2 nothing changes.
            if (m_nPos >= long(m_Deleted.size()) - 1)
                m_nPos = long(m_Deleted.size()); // was at the end: stay there
        }
    }
    m_nEditMode = EditNone;
    m_bCurrentLoaded = false;
}

void CDaoRecordset::Delete()
{
    Require(CanUpdate(), "Recordset is not updatable");
    LoadKeys();
    Require(m_nPos >= 0 && m_nPos < long(m_Deleted.size()) && !m_Deleted[size_t(m_nPos)], "No current record");
    Stmt st;
    Prepare(*m_pDatabase, st, "DELETE FROM " + QuoteName(m_strTable) + " WHERE rowid=?", {COleVariant::FromDouble(0)});
    sqlite3_bind_int64(st.s, 1, m_Keys[size_t(m_nPos)]);
    m_pDatabase->Check(sqlite3_step(st.s), "delete");
    // The slot stays, so the positions of the other rows hold. The set remains on the deleted row,
    // which can no longer be read, until a move takes it to a live one.
    m_Deleted[size_t(m_nPos)] = true;
    m_bCurrentLoaded = false;
}

} // namespace dao
