#include "platform/jetread.h"

#include "platform/codepage.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <strings.h>

#ifdef TESSORA_HAVE_LIBMDB
#include <mdbtools.h>
#endif

namespace plat {

bool IsJetFile(const std::string& path)
{
    char head[19] = {};
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f)
        return false;
    const size_t got = std::fread(head, 1, sizeof head, f);
    std::fclose(f);
    return got == sizeof head && head[0] == 0 && head[1] == 1 && head[2] == 0 && head[3] == 0 &&
           (std::memcmp(head + 4, "Standard Jet DB", 15) == 0 || std::memcmp(head + 4, "Standard ACE DB", 15) == 0);
}

int JetTable::Field(const std::string& name) const
{
    for (size_t i = 0; i < fields.size(); ++i)
        if (strcasecmp(fields[i].c_str(), name.c_str()) == 0)
            return int(i);
    return -1;
}

JetDatabase::~JetDatabase()
{
#ifdef TESSORA_HAVE_LIBMDB
    if (mdb_)
        mdb_close(static_cast<MdbHandle*>(mdb_));
#endif
}

bool JetDatabase::Open(const std::string& path, std::string& error)
{
    if (!IsJetFile(path)) {
        error = "not a Jet database: " + path;
        return false;
    }
#ifdef TESSORA_HAVE_LIBMDB
    MdbHandle* mdb = mdb_open(path.c_str(), MDB_NOFLAGS);
    if (!mdb) {
        error = "the database cannot be read: " + path;
        return false;
    }
    mdb_set_date_fmt(mdb, "%Y-%m-%d %H:%M:%S");
    if (!mdb_read_catalog(mdb, MDB_TABLE)) {
        mdb_close(mdb);
        error = "the table list cannot be read: " + path;
        return false;
    }
    if (mdb_)
        mdb_close(static_cast<MdbHandle*>(mdb_));
    mdb_ = mdb;
    path_ = path;
    return true;
#else
    error = "Jet databases cannot be read in this build: " + path;
    return false;
#endif
}

bool JetDatabase::Read(const std::string& table, JetTable& out, std::string& error)
{
    out = {};
#ifdef TESSORA_HAVE_LIBMDB
    if (!mdb_) {
        error = "no database is open";
        return false;
    }
    MdbTableDef* t = mdb_read_table_by_name(static_cast<MdbHandle*>(mdb_), const_cast<char*>(table.c_str()), MDB_TABLE);
    if (!t) {
        error = "no table " + table + " in " + path_;
        return false;
    }
    if (!mdb_read_columns(t)) {
        mdb_free_tabledef(t);
        error = "the table " + table + " cannot be read";
        return false;
    }
    const unsigned n = t->num_cols;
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
    while (mdb_fetch_row(t)) {
        std::vector<std::optional<std::string>> row(n);
        for (unsigned i = 0; i < n; ++i) {
            if (lengths[i] <= 0)
                continue;
            std::string text(buffers[i].data(), size_t(std::min(lengths[i], int(MDB_BIND_SIZE))));
            if (out.numeric[i]) {
                // Written by the library in the process's number form.
                for (char& c : text)
                    if (c == ',')
                        c = '.';
                row[i] = text;
            } else
                row[i] = Utf8ToCp1252(text);
        }
        out.rows.push_back(std::move(row));
    }
    mdb_free_tabledef(t);
    return true;
#else
    (void)table;
    error = "Jet databases cannot be read in this build";
    return false;
#endif
}

bool ReadJetTable(const std::string& path, const std::string& table, JetTable& out, std::string& error)
{
    out = {};
    JetDatabase db;
    return db.Open(path, error) && db.Read(table, out, error);
}

} // namespace plat
