// dBASE III tables: read by column position, written for tests and
// exports; deleted rows are flagged. Over shapelib's DBF functions.
#pragma once

#include <memory>
#include <string>
#include <vector>

namespace plat {

class DbaseTable {
public:
    enum class FieldKind { Text, Integer, Double, Logical, Date, Other };
    struct Field {
        std::string name;
        FieldKind kind = FieldKind::Text;
        int width = 0, decimals = 0;
    };

    DbaseTable();
    ~DbaseTable();
    DbaseTable(const DbaseTable&) = delete;
    DbaseTable& operator=(const DbaseTable&) = delete;

    // Opens a table for reading. False, with Error() telling why, for a
    // missing file or a header that does not describe the file.
    bool Open(const std::string& path);
    // The same, the values to be written in place (WriteText, WriteDouble).
    bool OpenForUpdate(const std::string& path);
    // Creates a new table with the given columns (replacing a file).
    bool Create(const std::string& path, const std::vector<Field>& fields);
    void Close();
    const std::string& Error() const { return error_; }

    int FieldCount() const;
    int RecordCount() const;
    Field GetField(int i) const;
    bool IsDeleted(int row) const;
    // True when the value is empty (null).
    bool IsNull(int row, int col) const;
    // The value as text (trimmed) and as a whole number; empty and 0 when
    // null or out of range.
    std::string Text(int row, int col) const;
    long Integer(int row, int col) const;
    // The value as a number; false when null or no number.
    bool Number(int row, int col, double& value) const;

    // Writing: a new row gets the next number.
    bool WriteText(int row, int col, const std::string& value);
    bool WriteInteger(int row, int col, long value);
    bool WriteDouble(int row, int col, double value);
    // The column of that name (case ignored), -1 when none.
    int FindField(const std::string& name) const;
    bool WriteNull(int row, int col);
    bool MarkDeleted(int row, bool deleted);

private:
    bool OpenMode(const std::string& path, bool update);
    struct Impl;
    std::unique_ptr<Impl> d_;
    std::string error_;
};

} // namespace plat
