/*
 * Opens a group's custom-formula database for a single read or write and closes it again, so no
 * connection outlives a call. Writing may create the database, reading does not.
 */
#include "tessora/screens/CustomSave.h"

#include "tessora/core/CustomDbRecordset.h"
#include "tessora/core/DaoDatabaseEx.h"
#include "tessora/core/DatabaseFiles.h"
#include "tessora/core/TessoraApp.h"

#include <filesystem>

namespace {

// With create false, a missing file ends the call before any folder or database is made. The error
// log goes to the work folder, not beside the database.
bool OpenGroupDb(CDaoDatabaseEx& db, int group, bool create)
{
    const CTessoraApp* app = TheApp();
    if (!app)
        return false;
    std::string dir = app->GetCustomDir(group);
    std::string path = dir + "Custom.mdb";
    std::error_code ec;
    if (!create && !std::filesystem::exists(path, ec))
        return false;
    // A missing, empty or foreign file becomes a new database (the old file
    // kept aside); the old program's Jet file is brought in.
    std::filesystem::create_directories(dir, ec);
    if (create && !EnsureCustomDatabase(*app, path))
        return false;
    db.m_strPath = path;
    db.m_strErrorLog = app->m_strWorkDir + "dbExErrors.log";
    return db.Open() != FALSE;
}

} // namespace

long WriteCustomFormula(CFormulaRec& formula, int group, long id)
{
    CDaoDatabaseEx db;
    if (!OpenGroupDb(db, group, true))
        return 0;
    // Id 0 as the result also covers a database that could not be opened.
    long out = formula.WriteToDb(&db, group, id, nullptr);
    db.Close();
    return out;
}

BOOL ReadCustomFormula(CFormulaRec& formula, int group, long id)
{
    CDaoDatabaseEx db;
    if (!OpenGroupDb(db, group, false))
        return FALSE;
    BOOL ok = formula.ReadFromDb(&db, group, id);
    db.Close();
    return ok;
}
