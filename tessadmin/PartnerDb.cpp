/*
 * Reads whole tables of a partner database once, keeps them in memory and answers sorted lists and
 * packing lookups from them. Select and Packings go through Table, which calls the virtual
 * ReadTable on the first use of a name and serves later calls from its cache. Two sources fill the
 * tables, a Jet file and rows held in memory. Each row shares its table's list of field names, so
 * a copied row can still be read by name on its own.
 */
#include "tessadmin/PartnerDb.h"

#include "tessadmin/KitHelpers.h"

#include "platform/codepage.h"
#include "platform/jetread.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <strings.h>

namespace {

// Lowers only A to Z, without the locale, so Windows-1252 letters above 127 stay as they are and
// must match exactly in a table name.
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

// Returns a negative, zero or positive result like strcmp.
int Compare(const PartnerValue& a, const PartnerValue& b)
{
    // A null against a value gives 0 - 1 = -1, so nulls sort first; two nulls give 0 and count as
    // equal.
    if (a.null || b.null)
        return int(!a.null) - int(!b.null);
    if (a.kind == PartnerValue::Number && b.kind == PartnerValue::Number)
        return a.number < b.number ? -1 : a.number > b.number ? 1 : 0;
    // A number against a text also ends here and is compared by its text form, so the number 10
    // comes before the text "9".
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

// Fills `text` as well, so Text(), mixed comparisons and the packing index can use a number
// without looking at its kind.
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
    // The size check covers a row with fewer values than its table has names; the fields beyond
    // its end read as null.
    return i >= 0 && size_t(i) < values.size() ? values[size_t(i)] : PartnerValue::Null();
}

std::string PartnerRow::Text(const std::string& field) const
{
    const PartnerValue v = Get(field);
    return v.null ? std::string() : v.text;
}

// Use `value` only after a true result: for the text "12.5" the parse stores 12 before the
// left-over ".5" makes the call fail.
bool PartnerRow::WholeNumber(const std::string& field, long& value) const
{
    const PartnerValue v = Get(field);
    if (v.null)
        return false;
    if (v.kind == PartnerValue::Number) {
        // The limit of 2e9 keeps the conversion below in range even where long has 32 bits; 3.5,
        // infinity and NaN are refused too.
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
    // The parse must use up all that is left after trimming blanks: " 12 " gives 12, while "12.0",
    // "+12" and a blank text fail.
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
    // A failed read is not cached, so the next call tries again. The pointer handed out stays
    // valid while other tables are added, because a std::map does not move its entries.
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
    // Without this check a misspelt field would read as null in each row, and the rows would come
    // back unsorted with no error.
    if (!t->HasField(orderBy)) {
        error = "The table " + table + " has no field " + orderBy;
        return false;
    }
    // Sorts a copy, so the cached table keeps its row order, which the packing index relies on.
    rows = t->rows;
    std::stable_sort(rows.begin(), rows.end(), [&](const PartnerRow& a, const PartnerRow& b) {
        return Compare(a.Get(orderBy), b.Get(orderBy)) < 0;
    });
    return true;
}

// Builds an index on the first call, so later products cost one map lookup instead of a pass over
// the table. An unknown product is no error: the result is true with an empty list.
bool PartnerDatabase::Packings(const std::string& productCode, std::vector<PartnerValue>& values, std::string& error)
{
    values.clear();
    if (!packingsIndexed_) {
        const PartnerTable* t = nullptr;
        if (!Table("Latt_Prodotti", t, error))
            return false;
        // Both fields are checked before the index is touched, so a failed call leaves it empty
        // and the next call can start again.
        for (const char* field : {"CodiceProdotto", "CodiceLattaggio"})
            if (!t->HasField(field)) {
                error = std::string("The table Latt_Prodotti has no field ") + field;
                return false;
            }
        // One pass over the table: each product's packings in row order.
        for (const PartnerRow& r : t->rows) {
            const PartnerValue code = r.Get("CodiceProdotto");
            // The key is the code's text, so a numeric code 12 is found as "12", and letter case
            // counts. Rows without a code are skipped, but a null packing is kept in the list.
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

// Values are matched to the field names by position. A table not added before is created without
// names, so its fields all read as null until AddTable names them. Rows added after the table was
// first read are not seen, because the base class works on its cached copy.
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
    return plat::IsJetFile(path);
}

namespace {

// A partner's Jet file through the platform's libmdb reader: number columns
// become numbers, texts stay in Windows-1252.
class JetPartnerDatabase : public PartnerDatabase {
public:
    plat::JetDatabase db;

protected:
    // Appends to `table`, which must come in empty, as Table passes it.
    bool ReadTable(const std::string& name, PartnerTable& table, std::string& error) override
    {
        plat::JetTable t;
        if (!db.Read(name, t, error))
            return false;
        for (const std::string& f : t.fields)
            table.fields->push_back(f);
        for (auto& values : t.rows) {
            PartnerRow row(table.fields);
            row.values.reserve(values.size());
            // The column decides the kind, not the cell: `numeric` is indexed by column. A
            // number's text is made anew from its value, and other texts are moved out of `t`,
            // which is not used again.
            for (size_t i = 0; i < values.size(); ++i) {
                if (!values[i])
                    row.values.push_back(PartnerValue::Null());
                else if (t.numeric[i])
                    row.values.push_back(PartnerValue::FromNumber(TextToDouble(*values[i])));
                else
                    row.values.push_back(PartnerValue::FromText(std::move(*values[i])));
            }
            table.rows.push_back(std::move(row));
        }
        return true;
    }
};

} // namespace

// The checks run from the outside in, so each failure gets its own number: opening the file, its
// format, then the reader. A file that exists but may not be read also gives 3024.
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
    auto jet = std::make_unique<JetPartnerDatabase>();
    if (!jet->db.Open(path, error)) {
        code = 3049;
        return nullptr;
    }
    return jet;
}
