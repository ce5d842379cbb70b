#include "tessora/machines/MachineDatabase.h"

#include "tessora/core/DaoDatabaseEx.h"
#include "tessora/core/DaoRecordsetEx.h"
#include "tessora/core/TextUtils.h"

#include <cstdio>
#include <cstring>

#ifdef TESSORA_HAVE_LIBMDB
#include <mdbtools.h>
#endif

namespace tecmec {

bool IsJetFile(const std::string& path)
{
    char head[20] = {};
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f)
        return false;
    size_t got = std::fread(head, 1, sizeof head, f);
    std::fclose(f);
    return got == sizeof head && head[0] == 0 && head[1] == 1 && head[2] == 0 && head[3] == 0 &&
           (std::memcmp(head + 4, "Standard Jet DB", 15) == 0 || std::memcmp(head + 4, "Standard ACE DB", 15) == 0);
}

namespace {

#ifdef TESSORA_HAVE_LIBMDB
bool ReadJet(const std::string& path, std::vector<TankRow>& rows, std::string& error)
{
    MdbHandle* mdb = mdb_open(path.c_str(), MDB_NOFLAGS);
    if (!mdb) {
        error = "Cannot open " + path;
        return false;
    }
    bool ok = false;
    if (mdb_read_catalog(mdb, MDB_TABLE)) {
        if (MdbTableDef* t = mdb_read_table_by_name(mdb, const_cast<char*>("SERBATOI"), MDB_TABLE)) {
            mdb_read_columns(t);
            mdb_rewind_table(t);
            static const char* const names[] = {"COL", "CAP", "ALL", "TNKQNT", "TNKCOD"};
            std::vector<std::vector<char>> values(5, std::vector<char>(MDB_BIND_SIZE));
            std::vector<int> lengths(5, 0);
            ok = true;
            for (int i = 0; i < 5 && ok; ++i)
                ok = mdb_bind_column_by_name(t, const_cast<char*>(names[i]), values[size_t(i)].data(),
                                             &lengths[size_t(i)]) > 0;
            if (!ok)
                error = "SERBATOI lacks a column";
            while (ok && mdb_fetch_row(t)) {
                auto text = [&](int i) {
                    return std::string(values[size_t(i)].data(), size_t(std::max(0, lengths[size_t(i)])));
                };
                TankRow r;
                r.col = TrimString(text(0));
                r.cap = StrToDouble(text(1));
                r.all = StrToDouble(text(2));
                r.qnt = StrToDouble(text(3));
                r.cod = std::atoi(text(4).c_str());
                rows.push_back(r);
            }
            mdb_free_tabledef(t);
        } else {
            error = "No table SERBATOI in " + path;
        }
    } else {
        error = "Cannot read the catalogue of " + path;
    }
    mdb_close(mdb);
    return ok;
}
#endif

} // namespace

bool ReadTanks(const std::string& path, const std::string& errorLog, std::vector<TankRow>& rows, std::string& error)
{
    rows.clear();
    if (IsJetFile(path)) {
#ifdef TESSORA_HAVE_LIBMDB
        std::vector<TankRow> read;
        if (!ReadJet(path, read, error))
            return false;
        rows = std::move(read);
        return true;
#else
        error = "Jet databases cannot be read in this build: " + path;
        return false;
#endif
    }
    CDaoDatabaseEx db;
    db.m_strPath = path;
    db.m_strErrorLog = errorLog;
    if (!db.Open(TRUE)) {
        error = "Cannot open " + path;
        return false;
    }
    std::vector<TankRow> read;
    try {
        CDaoRecordsetEx rs(&db);
        rs.Open(dao::dbOpenTable, "SERBATOI");
        while (!rs.IsEOF()) {
            TankRow r;
            r.col = TrimString(rs.GetFieldValue("COL").m_s);
            r.cap = rs.GetFieldValue("CAP").m_d;
            r.all = rs.GetFieldValue("ALL").m_d;
            r.qnt = rs.GetFieldValue("TNKQNT").m_d;
            r.cod = int(rs.GetFieldValue("TNKCOD").m_l);
            read.push_back(r);
            rs.MoveNext();
        }
    } catch (const dao::CDaoException& e) {
        db.LogError("Tecmec", "SyncroTanks", &e);
        error = e.m_strDescription;
        return false;
    }
    rows = std::move(read);
    return true;
}

} // namespace tecmec
