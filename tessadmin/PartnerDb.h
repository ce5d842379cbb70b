// The partner colour database the conversion reads: one reader interface
// over its tables, rows with fields found by name without regard to case.
// A real Jet file is read with libmdb, read-only; tests and benchmarks use
// rows held in memory. Texts are Windows-1252, as the kit holds them.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

struct PartnerValue {
    enum Kind { Text, Number } kind = Text;
    bool null = true;
    std::string text; // the value as text (numbers in their general form, with a point)
    double number = 0;

    static PartnerValue Null() { return {}; }
    static PartnerValue FromText(std::string t);
    static PartnerValue FromNumber(double n);
};

class PartnerRow {
public:
    PartnerRow() = default;
    explicit PartnerRow(std::shared_ptr<const std::vector<std::string>> names) : names_(std::move(names)) {}

    bool Has(const std::string& field) const { return Index(field) >= 0; }
    // Null for a missing field.
    PartnerValue Get(const std::string& field) const;
    // The value as text; "" for null or a missing field.
    std::string Text(const std::string& field) const;
    bool IsNull(const std::string& field) const { return Get(field).null; }
    // A whole number (a text or a number without a fraction); false when
    // missing, null or not one.
    bool WholeNumber(const std::string& field, long& value) const;

    std::vector<PartnerValue> values;

private:
    int Index(const std::string& field) const;
    std::shared_ptr<const std::vector<std::string>> names_;
};

struct PartnerTable {
    std::shared_ptr<std::vector<std::string>> fields = std::make_shared<std::vector<std::string>>();
    std::vector<PartnerRow> rows;
    bool HasField(const std::string& name) const;
};

class PartnerDatabase {
public:
    virtual ~PartnerDatabase() = default;

    // The rows of a table in the order of one field (nulls first, numbers
    // by value, texts without regard to case; equal keys keep their order).
    // False with the reason when the table or the field is missing.
    bool Select(const std::string& table, const std::string& orderBy, std::vector<PartnerRow>& rows,
                std::string& error);
    // The packing values ("CodiceLattaggio" of "Latt_Prodotti") of the
    // product whose "CodiceProdotto" equals `productCode`: the code is a
    // value to compare, never part of a query text.
    bool Packings(const std::string& productCode, std::vector<PartnerValue>& values, std::string& error);

protected:
    // A whole table, or false with the reason.
    virtual bool ReadTable(const std::string& name, PartnerTable& table, std::string& error) = 0;

private:
    bool Table(const std::string& name, const PartnerTable*& table, std::string& error);
    std::map<std::string, PartnerTable> tables_;
    bool packingsIndexed_ = false;
    std::map<std::string, std::vector<PartnerValue>> packings_;
};

// Rows held in memory, for tests and benchmarks.
class MemoryPartnerDatabase : public PartnerDatabase {
public:
    // Adds a table with its field names; rows follow with AddRow.
    void AddTable(const std::string& name, const std::vector<std::string>& fields);
    void AddRow(const std::string& table, std::vector<PartnerValue> values);

protected:
    bool ReadTable(const std::string& name, PartnerTable& table, std::string& error) override;

private:
    std::map<std::string, PartnerTable> data_;
};

// True when the file starts as a Jet database does.
bool IsJetDatabase(const std::string& path);

// Opens a partner database file read-only. `password` is the database's
// password setting: the reader needs none to read a Jet file, and it is
// never put into an error text. Null with the engine's reason in `error`
// and, when asked, its number in `number` (as the Jet engine numbers them:
// 3024 no such file, 3343 not a database, 3049 damaged).
std::unique_ptr<PartnerDatabase> OpenPartnerDatabase(const std::string& path, const std::string& password,
                                                     std::string& error, int* number = nullptr);
