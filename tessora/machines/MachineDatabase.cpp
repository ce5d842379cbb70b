/*
 * Reads the tank table from one of two file formats, chosen by the file's content: a Jet file goes
 * through ReadJet, anything else through the recordset classes. Both ways collect into a local
 * vector that reaches the caller only after the last row, so a failure leaves the caller's list
 * empty.
 */
#include "tessora/machines/MachineDatabase.h"

#include "tessora/core/DaoDatabaseEx.h"
#include "tessora/core/DaoRecordsetEx.h"
#include "tessora/core/TextUtils.h"

#include "platform/jetread.h"

#include <cstdlib>

namespace tecmec {

bool IsJetFile(const std::string& path)
{
    return plat::IsJetFile(path);
}

namespace {

bool ReadJet(const std::string& path, std::vector<TankRow>& rows, std::string& error)
{
    plat::JetTable t;
    if (!plat::ReadJetTable(path, "SERBATOI", t, error))
        return false;
    static const char* const names[] = {"COL", "CAP", "ALL", "TNKQNT", "TNKCOD"};
    int at[5];
    // Columns are found once, before any row is read. The order of `names` is what text(0) to
    // text(4) rely on, so change both together.
    for (int i = 0; i < 5; ++i)
        if ((at[i] = t.Field(names[i])) < 0) {
            error = "SERBATOI lacks a column";
            return false;
        }
    for (const auto& values : t.rows) {
        // A null field reads as empty text, from which atoi makes canister number 0.
        auto text = [&](int i) { return values[size_t(at[i])].value_or(std::string()); };
        TankRow r;
        r.col = TrimString(text(0));
        r.cap = StrToDouble(text(1));
        r.all = StrToDouble(text(2));
        r.qnt = StrToDouble(text(3));
        r.cod = std::atoi(text(4).c_str());
        rows.push_back(r);
    }
    return true;
}

} // namespace

bool ReadTanks(const std::string& path, const std::string& errorLog, std::vector<TankRow>& rows, std::string& error)
{
    rows.clear();
    if (IsJetFile(path)) {
        std::vector<TankRow> read;
        if (!ReadJet(path, read, error))
            return false;
        rows = std::move(read);
        return true;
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
        // The recordset refers to db, so it lives in the inner scope: it is destroyed before the
        // handler logs through db and before db itself goes.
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
