/*
 * Lets callers read and write recordset fields through return codes instead of exceptions. The
 * typed readers go through one template that clears the output, fetches the variant from the base
 * class and copies it out when the type matches. The writers wrap the value in a variant and hand
 * it to the base class. A CDaoException on either path goes to LogError, and the caller sees
 * FALSE.
 */
#include "tessora/core/DaoRecordsetEx.h"

#include "tessora/core/DaoDatabaseEx.h"

using dao::COleVariant;
using dao::CDaoException;

CDaoRecordsetEx::CDaoRecordsetEx(dao::CDaoDatabase* db) : dao::CDaoRecordset(db)
{
    m_nDefaultType = dao::dbOpenDynaset;
}

namespace {
void Store(const COleVariant& v, dao::COleDateTime* out) { *out = v.m_date; }
void Store(const COleVariant& v, std::string* out) { *out = v.m_s; }
void Store(const COleVariant& v, short* out) { *out = short(v.m_l); }
void Store(const COleVariant& v, long* out) { *out = v.m_l; }
void Store(const COleVariant& v, double* out) { *out = v.m_d; }
} // namespace

// The type test is exact, with no widening: a Long read into a short gives FALSE and leaves 0, and
// nothing is logged, as no exception was raised.
template <class T> BOOL CDaoRecordsetEx::Get(const char* field, T* value, COleVariant::Type type)
{
    if (value)
        *value = T{};
    try {
        COleVariant v = dao::CDaoRecordset::GetFieldValue(field);
        // Null counts as success, so the caller cannot tell it from a stored zero or empty text.
        if (v.m_type == COleVariant::Null)
            return TRUE;
        if (v.m_type != type)
            return FALSE;
        if (value)
            Store(v, value);
        return TRUE;
    } catch (const CDaoException& e) {
        LogError("GetFieldValue", field, &e);
        return FALSE;
    }
}

BOOL CDaoRecordsetEx::GetFieldValue(const char* field, dao::COleDateTime* value)
{
    return Get(field, value, COleVariant::Date);
}
BOOL CDaoRecordsetEx::GetFieldValue(const char* field, std::string* value)
{
    return Get(field, value, COleVariant::Text);
}
BOOL CDaoRecordsetEx::GetFieldValue(const char* field, short* value)
{
    return Get(field, value, COleVariant::Short);
}
BOOL CDaoRecordsetEx::GetFieldValue(const char* field, long* value)
{
    return Get(field, value, COleVariant::Long);
}
BOOL CDaoRecordsetEx::GetFieldValue(const char* field, double* value)
{
    return Get(field, value, COleVariant::Double);
}

BOOL CDaoRecordsetEx::SetFieldValue(const char* field, const dao::COleDateTime& value)
{
    try {
        dao::CDaoRecordset::SetFieldValue(field, COleVariant::FromDate(value));
        return TRUE;
    } catch (const CDaoException& e) {
        LogError("SetFieldValue", field, &e);
        return FALSE;
    }
}

BOOL CDaoRecordsetEx::SetFieldValue(const char* field, const char* value)
{
    try {
        // A null pointer is stored as empty text, not as Null.
        std::string text = value ? value : "";
        const dao::CDaoFieldInfo& info = GetFieldInfo(field);
        // A size of 0 means no cut. With size 5, "Magenta" is stored as "Magen".
        if (info.m_nType == dao::FieldType::Text && info.m_lSize > 0 && long(text.size()) > info.m_lSize)
            text.resize(size_t(info.m_lSize));
        dao::CDaoRecordset::SetFieldValue(field, COleVariant::FromText(text));
        return TRUE;
    } catch (const CDaoException& e) {
        LogError("SetFieldValue", field, &e);
        return FALSE;
    }
}

BOOL CDaoRecordsetEx::SetFieldValue(const char* field, long value)
{
    try {
        dao::CDaoRecordset::SetFieldValue(field, COleVariant::FromLong(value));
        return TRUE;
    } catch (const CDaoException& e) {
        LogError("SetFieldValue", field, &e);
        return FALSE;
    }
}

BOOL CDaoRecordsetEx::SetFieldValue(const char* field, double value)
{
    try {
        dao::CDaoRecordset::SetFieldValue(field, COleVariant::FromDouble(value));
        return TRUE;
    } catch (const CDaoException& e) {
        LogError("SetFieldValue", field, &e);
        return FALSE;
    }
}

void CDaoRecordsetEx::LogError(const char* where, const char* name, const CDaoException* e) const
{
    // On a database that is not a CDaoDatabaseEx the cast gives null and the error goes unlogged;
    // the caller still gets FALSE.
    if (auto* db = dynamic_cast<CDaoDatabaseEx*>(m_pDatabase))
        db->LogError(where, name, e);
}
