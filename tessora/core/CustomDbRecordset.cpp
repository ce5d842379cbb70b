/*
 * Gives the Custom.mdb recordsets their shared path, error logging and typed field access, and
 * creates the database file. Fields can be read in two ways: the GetFieldValue overloads answer
 * FALSE on a mismatch and catch database errors, while the Read functions throw, so that a caller
 * can read a whole row inside one try block. The tables laid out in CreateDatabase must keep the
 * names that the derived classes open and the fields they read and write.
 */
#include "tessora/core/CustomDbRecordset.h"

#include "tessora/core/TessoraApp.h"

#include <cstdio>

using dao::CDaoException;
using dao::COleVariant;

CCustomDbRecordset::CCustomDbRecordset(dao::CDaoDatabase* db, int group) : dao::CDaoRecordset(db), m_nGroup(group)
{
    // An Open without arguments thus gives an updatable dynaset, which Edit, AddNew and Delete
    // need.
    m_nDefaultType = dao::dbOpenDynaset;
}

std::string CCustomDbRecordset::GetDefaultDBName() const
{
    CTessoraApp* app = TheApp();
    // Without an application object the folder is empty, and the name is relative to the current
    // directory.
    return (app ? app->GetCustomDir(m_nGroup) : std::string()) + "Custom.mdb";
}

void CCustomDbRecordset::LogError(const char* where, const CDaoException& e)
{
    DbErrorInfo info;
    info.hasRecord = true;
    info.code = e.m_nCode;
    info.description = e.m_strDescription;
    // Code running without the application object, such as a tool, still gets its errors on
    // stderr.
    if (CTessoraApp* app = TheApp())
        app->LogDbError(where, &info);
    else
        std::fprintf(stderr, "%s\t%s\n", where, DbErrorText(&info).c_str());
}

BOOL CCustomDbRecordset::GetFieldValue(const char* field, std::string* value)
{
    if (value)
        value->clear();
    try {
        COleVariant v = dao::CDaoRecordset::GetFieldValue(field);
        if (v.m_type != COleVariant::Text)
            return FALSE;
        if (value)
            *value = v.m_s;
        return TRUE;
    } catch (const CDaoException& e) {
        // The field name becomes part of the place logged, so the line tells which column failed.
        LogError(("CCustomDbRecordset::GetFieldValue - " + std::string(field)).c_str(), e);
        return FALSE;
    }
}

BOOL CCustomDbRecordset::GetFieldValue(const char* field, long* value)
{
    if (value)
        *value = 0;
    try {
        COleVariant v = dao::CDaoRecordset::GetFieldValue(field);
        // Stricter than ReadLong: a Short or Bool field answers FALSE here and leaves 0 in the
        // variable, without a log line.
        if (v.m_type != COleVariant::Long)
            return FALSE;
        if (value)
            *value = v.m_l;
        return TRUE;
    } catch (const CDaoException& e) {
        LogError(("CCustomDbRecordset::GetFieldValue - " + std::string(field)).c_str(), e);
        return FALSE;
    }
}

long CCustomDbRecordset::ReadLong(const char* field)
{
    COleVariant v = dao::CDaoRecordset::GetFieldValue(field);
    switch (v.m_type) {
    case COleVariant::Null: return 0;
    case COleVariant::Long:
    // Short and Bool values are kept in the same member as Long, so one return serves all three.
    case COleVariant::Short:
    case COleVariant::Bool: return v.m_l;
    // Thrown as the database's own exception type, so the handler around a caller's reads catches
    // a wrong type along with the database errors.
    default: throw CDaoException(13, std::string("Data type conversion error: ") + field);
    }
}

double CCustomDbRecordset::ReadDouble(const char* field)
{
    COleVariant v = dao::CDaoRecordset::GetFieldValue(field);
    switch (v.m_type) {
    case COleVariant::Null: return 0;
    case COleVariant::Double: return v.m_d;
    // Whole numbers are widened, so a stored 3 reads as 3.0; a Bool or a text throws.
    case COleVariant::Long:
    case COleVariant::Short: return double(v.m_l);
    default: throw CDaoException(13, std::string("Data type conversion error: ") + field);
    }
}

std::string CCustomDbRecordset::ReadText(const char* field)
{
    COleVariant v = dao::CDaoRecordset::GetFieldValue(field);
    if (v.m_type == COleVariant::Null)
        return {};
    if (v.m_type != COleVariant::Text)
        throw CDaoException(13, std::string("Data type conversion error: ") + field);
    return v.m_s;
}

BOOL CCustomDbRecordset::CreateDatabase(const std::string& path)
{
    using dao::CDaoFieldInfo;
    using dao::FieldType;
    auto lng = [](const char* n) { return CDaoFieldInfo{n, FieldType::Long, 0, false, "0", true}; };
    auto dbl = [](const char* n) { return CDaoFieldInfo{n, FieldType::Double, 0, false, "0", true}; };
    auto txt = [](const char* n) { return CDaoFieldInfo{n, FieldType::Text, 255, false, "", true}; };
    // The database numbers these rows itself. WriteFormula sets no IDFormula and asks for the last
    // inserted id instead.
    auto counter = [](const char* n) { return CDaoFieldInfo{n, FieldType::Long, 0, true, "", true}; };
    // Color.IDFormula points to a Formula row and Dyes.IDColor to a Color row. Both are plain
    // numbers with no relation declared here, so the recordset classes have to write and delete
    // the linked rows together.
    std::vector<dao::CDaoTableDefInfo> tables = {
        {"Formula",
         {counter("IDFormula"), lng("Version"), dbl("Unit"), dbl("Fraction"),
          CDaoFieldInfo{"Weight", FieldType::Boolean, 0, false, "0", true}, txt("ProdCode"), txt("Product"), txt("Tin"),
          txt("Customer"), txt("Date"), txt("Note"), lng("Algorithm"), txt("MatchData"), txt("OriginalFile")}},
        {"Color",
         {counter("IDColor"), lng("IDFormula"), lng("Quality"), dbl("Lab_L"), dbl("Lab_a"), dbl("Lab_b"), dbl("LCH_L"),
          dbl("LCH_C"), dbl("LCH_H"), txt("Code"), txt("Name"), txt("Base"), txt("BaseUnit"), lng("BaseQuantity"),
          lng("Flags"), lng("ExtraData")}},
        {"Dyes", {lng("IDColor"), txt("Dye"), lng("Quantity")}},
        {"Main", {lng("Version"), lng("Colors"), lng("Dyes"), lng("Formulas")}},
    };
    try {
        dao::CDaoDatabase::Create(path, tables);
        dao::CDaoDatabase db;
        db.Open(path);
        // VerifyVersion accepts only a first row with Version 1; without this row a new database
        // would be refused.
        db.Execute("INSERT INTO Main (Version) VALUES (?)", {COleVariant::FromLong(1)});
        db.Close();
        return TRUE;
    } catch (const CDaoException& e) {
        LogError("CCustomDbRecordset::CreateDatabase", e);
        return FALSE;
    }
}
