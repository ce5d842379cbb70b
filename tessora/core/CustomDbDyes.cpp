/*
 * Keeps the colorants of a colour as rows of code and quantity sharing one IDColor, and maps them
 * to the five slots of a COLORREC. Writing replaces the whole set: the old rows are deleted, then
 * one row is added per used slot.
 */
#include "tessora/core/CustomDbDyes.h"

#include "tessora/core/FileUtils.h"
#include "tessora/core/ProfileValues.h"
#include "tessora/core/TextUtils.h"

using dao::CDaoException;
using dao::COleVariant;

BOOL CCustomDbDyes::ReadDyes(long colorId, COLORREC* rec)
{
    if (!rec)
        return FALSE;
    try {
        // Slots beyond the rows read would otherwise keep another formula's
        // colorants.
        for (int i = 0; i < 5; ++i) {
            SetRecText(rec->Dye[i], "");
            rec->Quantity[i] = 0;
        }
        m_strFilter = "IDColor=?";
        m_FilterParams = {COleVariant::FromLong(colorId)};
        Open();
        // Rows past the fifth are ignored, as the record has no slot for them.
        for (int i = 0; i < 5 && !IsEOF(); ++i, MoveNext()) {
            SetRecText(rec->Dye[i], ReadText("Dye"));
            rec->Quantity[i] = DWORD(ReadLong("Quantity"));
        }
        Close();
        return TRUE;
    } catch (const CDaoException& e) {
        LogError("CCustomDbDyes::ReadDyes", e);
        return FALSE;
    }
}

BOOL CCustomDbDyes::DeleteDyes(long colorId)
{
    try {
        m_strFilter = "IDColor=?";
        m_FilterParams = {COleVariant::FromLong(colorId)};
        Open();
        for (; !IsEOF(); MoveNext())
            Delete();
        Close();
        return TRUE;
    } catch (const CDaoException& e) {
        LogError("CCustomDbDyes::DeleteDyes", e);
        return FALSE;
    }
}

BOOL CCustomDbDyes::WriteDyes(long colorId, const COLORREC* rec)
{
    if (!rec)
        return FALSE;
    // Without this, saving a colour again would add its colorants to the earlier ones. If it
    // fails, nothing is added.
    if (!DeleteDyes(colorId))
        return FALSE;
    try {
        // The filter is the one DeleteDyes has just set on this object.
        Open();
        for (int i = 0; i < 5; ++i) {
            std::string code = RecText(rec->Dye[i]);
            // Blank slots get no row, so colorants in slots 0 and 2 become two rows, which
            // ReadDyes puts into slots 0 and 1.
            if (IsBlank(code))
                continue;
            AddNew();
            SetFieldValue("IDColor", COleVariant::FromLong(colorId));
            SetFieldValue("Dye", COleVariant::FromText(code));
            SetFieldValue("Quantity", COleVariant::FromLong(long(rec->Quantity[i])));
            Update();
        }
        Close();
        return TRUE;
    } catch (const CDaoException& e) {
        LogError("CCustomDbDyes::WriteDyes", e);
        return FALSE;
    }
}
