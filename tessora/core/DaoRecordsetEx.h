// A recordset read and written by field name with typed values; its errors
// go to the log of its database.
#pragma once

#include "platform/dao.h"
#include "platform/wintypes.h"

#include <string>

class CDaoDatabaseEx;

class CDaoRecordsetEx : public dao::CDaoRecordset {
public:
    explicit CDaoRecordsetEx(dao::CDaoDatabase* db);

    // Each resets the variable (when given) first; TRUE when the field holds
    // that type or nothing, FALSE for another type or a database error.
    BOOL GetFieldValue(const char* field, dao::COleDateTime* value);
    BOOL GetFieldValue(const char* field, std::string* value);
    BOOL GetFieldValue(const char* field, short* value);
    BOOL GetFieldValue(const char* field, long* value);
    BOOL GetFieldValue(const char* field, double* value);

    BOOL SetFieldValue(const char* field, const dao::COleDateTime& value);
    // Cut to the field's declared size.
    BOOL SetFieldValue(const char* field, const char* value);
    BOOL SetFieldValue(const char* field, long value);
    BOOL SetFieldValue(const char* field, double value);

    void LogError(const char* where, const char* name, const dao::CDaoException* e) const;

    using dao::CDaoRecordset::GetFieldValue;
    using dao::CDaoRecordset::SetFieldValue;

private:
    template <class T> BOOL Get(const char* field, T* value, dao::COleVariant::Type type);
};
