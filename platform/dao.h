// Databases with the table-and-recordset interface the program was written
// against, kept in SQLite files. A database file keeps its name (Prices.mdb)
// and its tables, columns, types, sizes and defaults; the engine is SQLite.
//
// Column types are kept as declared types that this layer reads back:
//   LONG, SHORT, DOUBLE, BIT (yes/no), DATETIME, TEXT(n), MEMO, and the
//   counter "INTEGER PRIMARY KEY AUTOINCREMENT" (a long assigned on insert).
// Every value reaches SQLite as a bound parameter; names of tables and
// columns come from the program and are quoted as identifiers.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace dao {

// A database error: the engine's code and description, as the error log
// writes them.
class CDaoException : public std::runtime_error {
public:
    CDaoException(long code, const std::string& description)
        : std::runtime_error(description), m_nCode(code), m_strDescription(description)
    {
    }
    long m_nCode;
    std::string m_strDescription;
};

// A date and time, local, to the second. Zero (all fields 0) is the empty
// date.
struct COleDateTime {
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    static COleDateTime GetCurrentTime();
    // "YYYY-MM-DD HH:MM:SS"; false (date unchanged) for any other text.
    bool ParseDateTime(const std::string& text);
    std::string Format() const;
    bool operator==(const COleDateTime&) const = default;
};

enum class FieldType { Boolean, Short, Long, Double, Date, Text, Memo };

// One column as created and as read back.
struct CDaoFieldInfo {
    std::string m_strName;
    FieldType m_nType = FieldType::Long;
    long m_lSize = 0;         // declared size of a text; 0 for others
    bool m_bCounter = false;  // assigned by the database on insert
    std::string m_strDefault; // default value as an expression ("0", "Now()")
    bool m_bAllowZeroLength = true;
};

struct CDaoTableDefInfo {
    std::string m_strName;
    std::vector<CDaoFieldInfo> m_Fields;
};

// A value of one field.
class COleVariant {
public:
    enum Type { Null, Bool, Short, Long, Double, Date, Text };
    COleVariant() = default;
    static COleVariant FromLong(long v);
    static COleVariant FromShort(short v);
    static COleVariant FromDouble(double v);
    static COleVariant FromBool(bool v);
    static COleVariant FromText(std::string v);
    static COleVariant FromDate(const COleDateTime& v);

    Type m_type = Null;
    long m_l = 0; // Long, Short, Bool
    double m_d = 0;
    std::string m_s;
    COleDateTime m_date;
};

class CDaoRecordset;

class CDaoDatabase {
public:
    CDaoDatabase() = default;
    virtual ~CDaoDatabase();
    CDaoDatabase(const CDaoDatabase&) = delete;
    CDaoDatabase& operator=(const CDaoDatabase&) = delete;

    // Opens an existing database file (never creates one). Throws on a
    // missing, locked or damaged file.
    virtual void Open(const std::string& path, bool exclusive = false, bool readOnly = false,
                      const std::string& connect = {});
    virtual void Close();
    bool IsOpen() const { return m_db != nullptr; }
    bool CanUpdate() const { return m_db && !m_bReadOnly; }
    const std::string& GetName() const { return m_strName; }

    // Creates a new database file with the given tables. Throws when the file
    // exists or a table cannot be made (the partial file is removed).
    static void Create(const std::string& path, const std::vector<CDaoTableDefInfo>& tables);
    // Writes a compacted copy of `source` to `target`, which must not exist;
    // the copy is on the disk when this returns.
    static void CompactDatabase(const std::string& source, const std::string& target);

    // A statement from the program with its values bound to the ? marks.
    void Execute(const std::string& sql, const std::vector<COleVariant>& params = {});
    // One value of the first row of a query; Null when there is no row.
    COleVariant QueryValue(const std::string& sql, const std::vector<COleVariant>& params = {});

    void BeginTrans();
    void CommitTrans();
    void Rollback();
    bool InTransaction() const { return m_nTrans > 0; }

    // The columns of a table as declared; throws when there is no such table.
    CDaoTableDefInfo GetTableDefInfo(const std::string& table);
    bool TableExists(const std::string& table);

    sqlite3* Handle() const { return m_db; }
    void Check(int rc, const char* what) const;
    // A prepared statement for the text, kept for reuse while the database
    // is open (reset and unbound when handed out again).
    sqlite3_stmt* Statement(const std::string& sql) const;

protected:
    sqlite3* m_db = nullptr;
    std::string m_strName;
    // Table layouts read so far; a statement that may change the schema
    // forgets them.
    std::vector<CDaoTableDefInfo> m_TableCache;
    // Prepared statements by their text, and the texts in the order they
    // came (the oldest goes when the cache is full).
    mutable std::unordered_map<std::string, sqlite3_stmt*> m_Statements;
    mutable std::deque<std::string> m_StatementOrder;
    void ForgetStatements();
    bool m_bReadOnly = false;
    int m_nTrans = 0;
};

// A statement run many times (an import): values bound by position (from
// 1), reset when it goes. It comes from the database's cache, or, held, is
// prepared for this object alone and stays valid whatever else runs on the
// database meanwhile (the cache may drop its statements).
class CDaoStatement {
public:
    CDaoStatement(CDaoDatabase& db, const std::string& sql, bool held = false);
    ~CDaoStatement();
    CDaoStatement(const CDaoStatement&) = delete;
    CDaoStatement& operator=(const CDaoStatement&) = delete;

    void Bind(int i, long v);
    void Bind(int i, double v);
    void Bind(int i, const char* text); // null binds an empty text
    void Bind(int i, std::string_view text);
    // Runs the statement to its next row: true when a row came.
    bool Step();
    std::int64_t ColumnInt64(int col) const;
    // Rows the last finished statement changed.
    int Changes() const;
    // Ready for the next values (bindings cleared).
    void Reset();
    // Ready to run again with the values bound so far (cheaper where every
    // value is bound anew each time).
    void Rewind();

private:
    CDaoDatabase& m_db;
    sqlite3_stmt* m_s;
    bool m_bHeld;
};

enum OpenType { dbOpenTable = 1, dbOpenDynaset = 2, dbOpenSnapshot = 4 };

// A set of rows of one table (table and dynaset types) that can be walked,
// read and changed by field name, or the rows of a free query (snapshot,
// read-only).
class CDaoRecordset {
public:
    explicit CDaoRecordset(CDaoDatabase* db = nullptr);
    virtual ~CDaoRecordset();
    CDaoRecordset(const CDaoRecordset&) = delete;
    CDaoRecordset& operator=(const CDaoRecordset&) = delete;

    // The table name ("Prices" or "[Prices]") or, for a snapshot, a SELECT
    // with ? marks; the filter (a condition with ? marks) and its values, and
    // the sort columns apply to table and dynaset types.
    virtual void Open(int openType = -1, const std::string& source = {});
    virtual void Close();
    bool IsOpen() const { return m_bOpen; }
    virtual std::string GetDefaultSQL() { return {}; }

    std::string m_strFilter;
    std::vector<COleVariant> m_FilterParams;
    std::string m_strSort; // column names separated by commas
    int m_nDefaultType = dbOpenDynaset;
    CDaoDatabase* m_pDatabase = nullptr;

    bool IsEOF() const;
    bool IsBOF() const;
    void MoveFirst();
    void MoveNext();
    void MovePrev();
    void MoveLast();
    long GetRecordCount() const;
    // Moves to the first row whose field equals the value; false (position
    // unchanged) when none.
    bool FindFirst(const std::string& field, const COleVariant& value);

    COleVariant GetFieldValue(const std::string& field);
    void SetFieldValue(const std::string& field, const COleVariant& value);
    const CDaoFieldInfo& GetFieldInfo(const std::string& field) const;
    const std::vector<CDaoFieldInfo>& GetFields() const { return m_Fields; }

    void AddNew();
    void Edit();
    void Update();
    void CancelUpdate();
    void Delete();
    bool CanUpdate() const;
    // The counter of the row that the last Update added (0 when none).
    long GetLastInsertedId() const { return m_lLastInserted; }

private:
    void Require(bool cond, const char* what) const;
    void LoadCurrent();
    // Reads the row ids of a table or dynaset set when first needed.
    void LoadKeys() const;
    int FieldIndex(const std::string& field) const;

    bool m_bOpen = false;
    int m_nOpenType = dbOpenDynaset;
    std::string m_strTable;
    std::string m_strLastSource;
    std::vector<CDaoFieldInfo> m_Fields;
    mutable std::vector<std::int64_t> m_Keys;     // rowids of table and dynaset rows
    mutable bool m_bKeysPending = false;          // not read yet: m_Keys holds only rows added since
    std::string m_strKeysSql;
    std::vector<COleVariant> m_KeysParams;
    std::vector<std::vector<COleVariant>> m_Rows; // snapshot rows
    mutable std::vector<bool> m_Deleted;
    mutable long m_nPos = 0;
    std::vector<COleVariant> m_Current;
    bool m_bCurrentLoaded = false;
    enum { EditNone, EditAdd, EditEdit } m_nEditMode = EditNone;
    std::vector<COleVariant> m_Buffer;
    std::vector<bool> m_Dirty;
    long m_lLastInserted = 0;
};

} // namespace dao
