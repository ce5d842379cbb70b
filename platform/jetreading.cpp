/*
 * Turns a Jet file's table list check, or one whole table, into a string of bytes and back. Answer
 * opens the file through libmdb, lets ReadTable copy the rows as text and packs the table or the
 * reason with Encode; Decode unpacks it at the other end, so those two have to change together.
 * Before libmdb follows a table definition, PageCheck reads the file on its own and checks the
 * maps the definition points to.
 */
#include "platform/jetreading.h"

#include "platform/codepage.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <mdbtools.h>
#include <optional>
#include <strings.h>
#include <vector>

namespace plat::jetreading {
namespace {

// Lowest byte first, whatever the machine: 300 goes out as 2C 01 00 00.
void PutU32(std::string& out, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out += char((v >> (8 * i)) & 0xFF);
}

// The length goes in front, so a text may hold zero bytes.
void PutText(std::string& out, const std::string& s)
{
    PutU32(out, std::uint32_t(s.size()));
    out += s;
}

// A cursor over an answer that must outlive it. Once a read comes up short, ok stays false. The
// position never passes the end, so the subtraction in.size() - at cannot wrap.
struct Reader {
    const std::string& in;
    size_t at = 0;
    bool ok = true;
    std::uint32_t U32()
    {
        if (in.size() - at < 4) {
            ok = false;
            return 0;
        }
        std::uint32_t v = 0;
        for (int i = 0; i < 4; ++i)
            v |= std::uint32_t(static_cast<unsigned char>(in[at + size_t(i)])) << (8 * i);
        at += 4;
        return v;
    }
    std::string Text()
    {
        const std::uint32_t n = U32();
        // Compared with what is left, not as at + n, which could overflow where size_t has 32
        // bits.
        if (!ok || in.size() - at < n) {
            ok = false;
            return {};
        }
        std::string s = in.substr(at, n);
        at += n;
        return s;
    }
};

// The pages libmdb follows without a look: a table definition's two page
// usage maps. A map of an unknown kind, or one pointing outside the file or
// at a page of another kind, makes it read out of bounds; such a table is
// refused here first.
class PageCheck {
public:
    explicit PageCheck(const std::string& path) : f_(std::fopen(path.c_str(), "rb"))
    {
        if (!f_)
            return;
        std::string head;
        // The page size is not known yet, so the first 2048 bytes are asked for by size. If this
        // fails, pages_ stays 0 and every later page is refused.
        if (Page(0, head, 2048) && head.size() > 0x14) {
            pageSize_ = head[0x14] == 0 ? 2048 : 4096;
            std::fseek(f_, 0, SEEK_END);
            // Only whole pages count: 10000 bytes at 4096 a page give 2.
            pages_ = std::uint32_t(std::ftell(f_) / long(pageSize_));
        }
    }
    ~PageCheck()
    {
        if (f_)
            std::fclose(f_);
    }
    PageCheck(const PageCheck&) = delete;
    PageCheck& operator=(const PageCheck&) = delete;

    // True when the table definition at `page` has maps libmdb can follow.
    bool TableMaps(std::uint32_t page)
    {
        std::string tdef;
        if (!Page(page, tdef) || tdef[0] != '\x02')
            return false;
        // Two map pointers of four bytes stand side by side, at 35 and 39 or at 55 and 59.
        const size_t at = pageSize_ == 2048 ? 35 : 55;
        return Map(U32(tdef, at)) && Map(U32(tdef, at + 4));
    }

private:
    static std::uint32_t U32(const std::string& b, size_t at)
    {
        std::uint32_t v = 0;
        for (size_t i = 0; i < 4; ++i)
            v |= std::uint32_t(static_cast<unsigned char>(b[at + i])) << (8 * i);
        return v;
    }
    static unsigned U16(const std::string& b, size_t at)
    {
        return unsigned(static_cast<unsigned char>(b[at])) | unsigned(static_cast<unsigned char>(b[at + 1])) << 8;
    }
    bool Page(std::uint32_t n, std::string& out, size_t size = 0)
    {
        if (!size)
            size = pageSize_;
        // The page limit holds only for reads of the file's own page size. The constructor's first
        // read gets past it because pageSize_ starts at 4096, not 2048.
        if (!f_ || (size == pageSize_ && n >= pages_))
            return false;
        out.assign(size, '\0');
        return std::fseek(f_, long(n) * long(size), SEEK_SET) == 0 && std::fread(out.data(), 1, size, f_) == size;
    }
    // A map is a row of a data page: page number in the upper three bytes,
    // row in the lowest.
    bool Map(std::uint32_t pointer)
    {
        std::string data;
        // Pointer 0x00000501 means page 5, row 1.
        if (!Page(pointer >> 8, data) || data[0] != '\x01')
            return false;
        const size_t rows = pageSize_ == 2048 ? 8 : 12, row = pointer & 0xFF;
        // The row must exist and its two-byte entry must lie inside the page. With 4096-byte pages
        // the entries start at 14, so row 1 has its entry at 16.
        if (row >= U16(data, rows) || rows + 2 + 2 * row + 2 > pageSize_)
            return false;
        const unsigned start = U16(data, rows + 2 + 2 * row) & 0x1FFF;
        // Rows fill the page from its end downwards: row 0 ends with the page, each other row
        // where the one before it starts. The low 13 bits reach 8191, past either page size, hence
        // the check of end below.
        const unsigned end = row == 0 ? unsigned(pageSize_) : U16(data, rows + 2 + 2 * (row - 1)) & 0x1FFF;
        if (start < rows + 2 || start + 5 > end || end > pageSize_)
            return false;
        if (data[start] == '\0')
            return true;
        if (data[start] != '\1')
            return false;
        // After the kind byte come page numbers of four bytes each. Zero is an unused entry and is
        // skipped; any other must name a page inside the file that starts with 5.
        for (unsigned at = start + 1; at + 4 <= end; at += 4) {
            const std::uint32_t p = U32(data, at);
            std::string map;
            if (p && (!Page(p, map) || map[0] != '\x05'))
                return false;
        }
        return true;
    }

    std::FILE* f_;
    size_t pageSize_ = 4096;
    std::uint32_t pages_ = 0;
};

MdbHandle* OpenMdb(const std::string& path, std::string& error)
{
    // The table list is a table too (MSysObjects, page 2).
    if (!PageCheck(path).TableMaps(2)) {
        error = "the table list cannot be read: " + path;
        return nullptr;
    }
    MdbHandle* mdb = mdb_open(path.c_str(), MDB_NOFLAGS);
    if (!mdb) {
        error = "the database cannot be read: " + path;
        return nullptr;
    }
    // Set before a row is fetched, since dates are turned into text as they are read.
    mdb_set_date_fmt(mdb, "%Y-%m-%d %H:%M:%S");
    if (!mdb_read_catalog(mdb, MDB_TABLE)) {
        mdb_close(mdb);
        error = "the table list cannot be read: " + path;
        return nullptr;
    }
    // The caller owns the handle and closes it; on the failures above nothing is left open.
    return mdb;
}

bool ReadTable(MdbHandle* mdb, const std::string& path, const std::string& table, JetTable& out, std::string& error)
{
    MdbCatalogEntry* entry = nullptr;
    for (unsigned i = 0; !entry && i < mdb->num_catalog; ++i) {
        auto* e = static_cast<MdbCatalogEntry*>(g_ptr_array_index(mdb->catalog, i));
        if (e->object_type == MDB_TABLE && strcasecmp(e->object_name, table.c_str()) == 0)
            entry = e;
    }
    if (!entry) {
        // Decoded recognises a missing table by the first words of this text.
        error = "no table " + table + " in " + path;
        return false;
    }
    // Listed but unreadable is a damaged file, never a missing table.
    MdbTableDef* t = PageCheck(path).TableMaps(std::uint32_t(entry->table_pg)) ? mdb_read_table(entry) : nullptr;
    if (!t) {
        error = "the table " + table + " cannot be read: " + path;
        return false;
    }
    if (!mdb_read_columns(t)) {
        mdb_free_tabledef(t);
        error = "the table " + table + " cannot be read";
        return false;
    }
    const unsigned n = t->num_cols;
    // Binding hands libmdb the addresses of these buffers and lengths, so neither vector may grow
    // or move until the last row is fetched.
    std::vector<std::vector<char>> buffers(n, std::vector<char>(MDB_BIND_SIZE + 1));
    std::vector<int> lengths(n, 0);
    out.numeric.assign(n, false);
    for (unsigned i = 0; i < n; ++i) {
        auto* col = static_cast<MdbColumn*>(g_ptr_array_index(t->columns, i));
        out.fields.push_back(Utf8ToCp1252(col->name));
        switch (col->col_type) {
        case MDB_BYTE:
        case MDB_INT:
        case MDB_LONGINT:
        case MDB_FLOAT:
        case MDB_DOUBLE:
        case MDB_MONEY:
        case MDB_NUMERIC:
        case MDB_BOOL:
            out.numeric[i] = true;
            break;
        default:
            break;
        }
        mdb_bind_column(t, int(i + 1), buffers[i].data(), &lengths[i]);
    }
    mdb_rewind_table(t);
    // libmdb ends a table at the first page that is not one of its own (a
    // damaged page) with no more than a warning: the definition's row count
    // tells a whole table from a short one.
    const unsigned long declared = t->num_rows;
    while (mdb_fetch_row(t)) {
        std::vector<std::optional<std::string>> row(n);
        for (unsigned i = 0; i < n; ++i) {
            // The value stays nullopt, so an empty text comes back as a null too.
            if (lengths[i] <= 0)
                continue;
            std::string text(buffers[i].data(), size_t(std::min(lengths[i], int(MDB_BIND_SIZE))));
            if (out.numeric[i]) {
                // Written by the library in the process's number form.
                for (char& c : text)
                    if (c == ',')
                        c = '.';
                // "12,5" is kept as "12.5".
                row[i] = text;
            } else
                row[i] = Utf8ToCp1252(text);
        }
        out.rows.push_back(std::move(row));
    }
    mdb_free_tabledef(t);
    // With 10 rows declared and 7 read, the reading fails and the 7 are dropped, so a caller never
    // takes a part for the whole.
    if (out.rows.size() < declared) {
        error = "the table " + table + " is damaged: " + std::to_string(out.rows.size()) + " of its " +
                std::to_string(declared) + " rows can be read: " + path;
        out = {};
        return false;
    }
    return true;
}

// The child's answer: a byte for success, then the error or the table.
std::string Encode(bool ok, const std::string& error, const JetTable& t)
{
    std::string out(1, ok ? '\1' : '\0');
    if (!ok) {
        PutText(out, error);
        return out;
    }
    // One number field "A" with one row holding "5" takes 21 bytes: success 1, field count 4, name
    // 4 + 1, number flag 1, row count 4, value flag 1, text 4 + 1. With no table asked for,
    // success and two zero counts make 9.
    PutU32(out, std::uint32_t(t.fields.size()));
    for (size_t i = 0; i < t.fields.size(); ++i) {
        PutText(out, t.fields[i]);
        out += t.numeric[i] ? '\1' : '\0';
    }
    PutU32(out, std::uint32_t(t.rows.size()));
    for (const auto& row : t.rows)
        for (const auto& v : row) {
            out += v ? '\1' : '\0';
            if (v)
                PutText(out, *v);
        }
    return out;
}

} // namespace

bool Decode(const std::string& in, JetTable& t, std::string& error)
{
    Reader r{in};
    if (in.empty()) {
        r.ok = false;
    } else if (in[0] == '\0') {
        r.at = 1;
        // A reason that is itself cut short comes back empty, and the reading still counts as
        // failed.
        error = r.Text();
        return false;
    } else {
        r.at = 1;
        const std::uint32_t fields = r.U32();
        // The count is not believed on its own: the loop stops as soon as the bytes run out.
        for (std::uint32_t i = 0; r.ok && i < fields; ++i) {
            t.fields.push_back(r.Text());
            r.ok = r.ok && r.at < in.size();
            t.numeric.push_back(r.ok && in[r.at++] == '\1');
        }
        const std::uint32_t rows = r.U32();
        for (std::uint32_t k = 0; r.ok && k < rows; ++k) {
            std::vector<std::optional<std::string>> row(fields);
            for (std::uint32_t i = 0; r.ok && i < fields; ++i) {
                r.ok = r.at < in.size();
                if (r.ok && in[r.at++] == '\1')
                    row[i] = r.Text();
            }
            t.rows.push_back(std::move(row));
        }
        // Bytes left over fail the answer just as missing ones do.
        r.ok = r.ok && r.at == in.size();
    }
    if (!r.ok) {
        t = {};
        error = "the reading of the database was cut short";
    }
    return r.ok;
}

std::string Answer(const std::string& path, const std::string* table)
{
    JetTable t;
    std::string why;
    MdbHandle* mdb = OpenMdb(path, why);
    // With no table asked for, opening the file and its table list is the whole test.
    bool ok = mdb != nullptr;
    if (mdb && table)
        ok = ReadTable(mdb, path, *table, t, why);
    if (mdb)
        mdb_close(mdb);
    return Encode(ok, why, t);
}

} // namespace plat::jetreading
