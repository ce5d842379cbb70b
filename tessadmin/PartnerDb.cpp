#include "tessadmin/PartnerDb.h"

#include "tessadmin/KitHelpers.h"

#include "platform/codepage.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <strings.h>

#ifdef TESSADMIN_HAVE_LIBMDB
#include <mdbtools.h>
#endif

namespace {

std::string Key(const std::string& name)
{
    std::string k = name;
    for (char& c : k)
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    return k;
}

std::string NumberText(double n)
{
    char buf[64];
    auto r = std::to_chars(buf, buf + sizeof buf, n);
    return std::string(buf, r.ptr);
}

int Compare(const PartnerValue& a, const PartnerValue& b)
{
    if (a.null || b.null)
        return int(!a.null) - int(!b.null);
    if (a.kind == PartnerValue::Number && b.kind == PartnerValue::Number)
        return a.number < b.number ? -1 : a.number > b.number ? 1 : 0;
    return strcasecmp(a.text.c_str(), b.text.c_str());
}

} // namespace

PartnerValue PartnerValue::FromText(std::string t)
{
    PartnerValue v;
    v.null = false;
    v.kind = Text;
    v.text = std::move(t);
    return v;
}

PartnerValue PartnerValue::FromNumber(double n)
{
    PartnerValue v;
    v.null = false;
    v.kind = Number;
    v.number = n;
    v.text = NumberText(n);
    return v;
}

int PartnerRow::Index(const std::string& field) const
{
    if (!names_)
        return -1;
    for (size_t i = 0; i < names_->size(); ++i)
        if (strcasecmp((*names_)[i].c_str(), field.c_str()) == 0)
            return int(i);
    return -1;
}

PartnerValue PartnerRow::Get(const std::string& field) const
{
    const int i = Index(field);
    return i >= 0 && size_t(i) < values.size() ? values[size_t(i)] : PartnerValue::Null();
}

std::string PartnerRow::Text(const std::string& field) const
{
    const PartnerValue v = Get(field);
    return v.null ? std::string() : v.text;
}

bool PartnerRow::WholeNumber(const std::string& field, long& value) const
{
    const PartnerValue v = Get(field);
    if (v.null)
        return false;
    if (v.kind == PartnerValue::Number) {
        if (!std::isfinite(v.number) || v.number != std::floor(v.number) || std::fabs(v.number) > 2e9)
            return false;
        value = long(v.number);
        return true;
    }
    const char* b = v.text.c_str();
    const char* e = b + v.text.size();
    while (b < e && *b == ' ')
        ++b;
    while (e > b && e[-1] == ' ')
        --e;
    auto r = std::from_chars(b, e, value);
    return r.ec == std::errc() && r.ptr == e && b != e;
}

bool PartnerTable::HasField(const std::string& name) const
{
    for (const std::string& f : *fields)
        if (strcasecmp(f.c_str(), name.c_str()) == 0)
            return true;
    return false;
}

bool PartnerDatabase::Table(const std::string& name, const PartnerTable*& table, std::string& error)
{
    auto it = tables_.find(Key(name));
    if (it == tables_.end()) {
        PartnerTable t;
        if (!ReadTable(name, t, error))
            return false;
        it = tables_.emplace(Key(name), std::move(t)).first;
    }
    table = &it->second;
    return true;
}

bool PartnerDatabase::Select(const std::string& table, const std::string& orderBy, std::vector<PartnerRow>& rows,
                             std::string& error)
{
    rows.clear();
    const PartnerTable* t = nullptr;
    if (!Table(table, t, error))
        return false;
    if (!t->HasField(orderBy)) {
        error = "The table " + table + " has no field " + orderBy;
        return false;
    }
    rows = t->rows;
    std::stable_sort(rows.begin(), rows.end(), [&](const PartnerRow& a, const PartnerRow& b) {
        return Compare(a.Get(orderBy), b.Get(orderBy)) < 0;
    });
    return true;
}

bool PartnerDatabase::Packings(const std::string& productCode, std::vector<PartnerValue>& values, std::string& error)
{
    values.clear();
    if (!packingsIndexed_) {
        const PartnerTable* t = nullptr;
        if (!Table("Latt_Prodotti", t, error))
            return false;
        for (const char* field : {"CodiceProdotto", "CodiceLattaggio"})
            if (!t->HasField(field)) {
                error = std::string("The table Latt_Prodotti has no field ") + field;
                return false;
            }
        // One pass over the table: each product's packings in row order.
        for (const PartnerRow& r : t->rows) {
            const PartnerValue code = r.Get("CodiceProdotto");
            if (!code.null)
                packings_[code.text].push_back(r.Get("CodiceLattaggio"));
        }
        packingsIndexed_ = true;
    }
    auto it = packings_.find(productCode);
    if (it != packings_.end())
        values = it->second;
    return true;
}

void MemoryPartnerDatabase::AddTable(const std::string& name, const std::vector<std::string>& fields)
{
    PartnerTable& t = data_[Key(name)];
    *t.fields = fields;
}

void MemoryPartnerDatabase::AddRow(const std::string& table, std::vector<PartnerValue> values)
{
    PartnerTable& t = data_[Key(table)];
    PartnerRow row(t.fields);
    row.values = std::move(values);
    t.rows.push_back(std::move(row));
}

bool MemoryPartnerDatabase::ReadTable(const std::string& name, PartnerTable& table, std::string& error)
{
    auto it = data_.find(Key(name));
    if (it == data_.end()) {
        error = "No table " + name;
        return false;
    }
    table = it->second;
    return true;
}

bool IsJetDatabase(const std::string& path)
{
    char head[19] = {};
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f)
        return false;
    const size_t got = std::fread(head, 1, sizeof head, f);
    std::fclose(f);
    return got == sizeof head && head[0] == 0 && head[1] == 1 && head[2] == 0 && head[3] == 0 &&
           (std::memcmp(head + 4, "Standard Jet DB", 15) == 0 || std::memcmp(head + 4, "Standard ACE DB", 15) == 0);
}

#ifdef TESSADMIN_HAVE_LIBMDB
namespace {

class JetPartnerDatabase : public PartnerDatabase {
public:
    explicit JetPartnerDatabase(MdbHandle* mdb) : mdb_(mdb) {}
    ~JetPartnerDatabase() override { mdb_close(mdb_); }

protected:
    bool ReadTable(const std::string& name, PartnerTable& table, std::string& error) override
    {
        MdbTableDef* t = mdb_read_table_by_name(mdb_, const_cast<char*>(name.c_str()), MDB_TABLE);
        if (!t) {
            error = "No table " + name + " in the database";
            return false;
        }
        if (!mdb_read_columns(t)) {
            mdb_free_tabledef(t);
            error = "The table " + name + " cannot be read";
            return false;
        }
        const unsigned n = t->num_cols;
        std::vector<std::vector<char>> buffers(n, std::vector<char>(MDB_BIND_SIZE + 1));
        std::vector<int> lengths(n, 0);
        std::vector<bool> numeric(n, false);
        for (unsigned i = 0; i < n; ++i) {
            auto* col = static_cast<MdbColumn*>(g_ptr_array_index(t->columns, i));
            table.fields->push_back(plat::Utf8ToCp1252(col->name));
            switch (col->col_type) {
            case MDB_BYTE:
            case MDB_INT:
            case MDB_LONGINT:
            case MDB_FLOAT:
            case MDB_DOUBLE:
            case MDB_MONEY:
            case MDB_NUMERIC:
            case MDB_BOOL:
                numeric[i] = true;
                break;
            default:
                break;
            }
            mdb_bind_column(t, int(i + 1), buffers[i].data(), &lengths[i]);
        }
        mdb_rewind_table(t);
        while (mdb_fetch_row(t)) {
            PartnerRow row(table.fields);
            row.values.reserve(n);
            for (unsigned i = 0; i < n; ++i) {
                if (lengths[i] <= 0) {
                    row.values.push_back(PartnerValue::Null());
                    continue;
                }
                std::string text(buffers[i].data(), size_t(std::min(lengths[i], int(MDB_BIND_SIZE))));
                if (numeric[i]) {
                    // Written by the library in the process's number form.
                    for (char& c : text)
                        if (c == ',')
                            c = '.';
                    row.values.push_back(PartnerValue::FromNumber(TextToDouble(text)));
                } else {
                    row.values.push_back(PartnerValue::FromText(plat::Utf8ToCp1252(text)));
                }
            }
            table.rows.push_back(std::move(row));
        }
        mdb_free_tabledef(t);
        return true;
    }

private:
    MdbHandle* mdb_;
};

} // namespace
#endif

std::unique_ptr<PartnerDatabase> OpenPartnerDatabase(const std::string& path, const std::string& password,
                                                     std::string& error, int* number)
{
    int unused = 0;
    int& code = number ? *number : unused;
    code = 0;
    (void)password; // a Jet file's password guards only its own engine
    error.clear();
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) {
        error = "The file cannot be opened: " + path;
        code = 3024;
        return nullptr;
    }
    std::fclose(f);
    if (!IsJetDatabase(path)) {
        error = "The file is not a database: " + path;
        code = 3343;
        return nullptr;
    }
#ifdef TESSADMIN_HAVE_LIBMDB
    MdbHandle* mdb = mdb_open(path.c_str(), MDB_NOFLAGS);
    if (!mdb) {
        error = "The database cannot be read: " + path;
        code = 3049;
        return nullptr;
    }
    if (!mdb_read_catalog(mdb, MDB_TABLE)) {
        mdb_close(mdb);
        error = "The database's table list cannot be read: " + path;
        code = 3049;
        return nullptr;
    }
    return std::make_unique<JetPartnerDatabase>(mdb);
#else
    error = "Jet databases cannot be read in this build: " + path;
    code = 3343;
    return nullptr;
#endif
}
