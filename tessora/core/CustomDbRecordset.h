// The recordsets of the shop's custom-formula database Custom.mdb: one
// formula is a Formula row, one Color row and up to five Dyes rows; Main
// holds the database version. This is their common base.
#pragma once

#include "platform/dao.h"
#include "platform/wintypes.h"

#include <string>

class CCustomDbRecordset : public dao::CDaoRecordset {
public:
    CCustomDbRecordset(dao::CDaoDatabase* db, int group);

    // The group's custom-formula folder + "Custom.mdb".
    std::string GetDefaultDBName() const;

    // TRUE only when the field holds a text (a long); a null field is a
    // mismatch. The variable is reset first.
    BOOL GetFieldValue(const char* field, std::string* value);
    BOOL GetFieldValue(const char* field, long* value);
    using dao::CDaoRecordset::GetFieldValue;

    // Makes an empty Custom.mdb with the four tables and version row 1.
    static BOOL CreateDatabase(const std::string& path);

protected:
    // One line in the program's database error log.
    static void LogError(const char* where, const dao::CDaoException& e);
    // Reads a field, null as 0 or empty; throws for another type.
    long ReadLong(const char* field);
    double ReadDouble(const char* field);
    std::string ReadText(const char* field);

    int m_nGroup;
};
