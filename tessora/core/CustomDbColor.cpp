/*
 * Reads, writes and deletes the colour of one formula across two tables. The formula id selects
 * the colour row, whose IDColor in turn is the key under which CCustomDbDyes keeps the colorants,
 * so each operation needs that key before it can pass to the second table. Database exceptions are
 * caught here, logged and reported as FALSE.
 */
#include "tessora/core/CustomDbColor.h"

#include "tessora/core/CustomDbDyes.h"

using dao::CDaoException;
using dao::COleVariant;

// Fills the record in place and leaves Size alone. FALSE can also come from the colorant step,
// when the colour fields have already been overwritten, so a caller should not use the record
// after a failure.
BOOL CCustomDbColor::ReadColor(long formulaId, COLORREC* rec)
{
    if (!rec)
        return FALSE;
    try {
        m_strFilter = "IDFormula=?";
        m_FilterParams = {COleVariant::FromLong(formulaId)};
        Open();
        if (IsEOF()) {
            Close();
            return FALSE;
        }
        rec->Quality = DWORD(ReadLong("Quality"));
        rec->Lab[0] = ReadDouble("Lab_L");
        rec->Lab[1] = ReadDouble("Lab_a");
        rec->Lab[2] = ReadDouble("Lab_b");
        rec->LCH[0] = ReadDouble("LCH_L");
        rec->LCH[1] = ReadDouble("LCH_C");
        rec->LCH[2] = ReadDouble("LCH_H");
        SetRecText(rec->Code, ReadText("Code"));
        SetRecText(rec->Name, ReadText("Name"));
        SetRecText(rec->Base, ReadText("Base"));
        SetRecText(rec->BaseUnit, ReadText("BaseUnit"));
        rec->BaseQuantity = DWORD(ReadLong("BaseQuantity"));
        rec->Flags = DWORD(ReadLong("Flags"));
        rec->ExtraData = DWORD(ReadLong("ExtraData"));
        // Taken while the row is still open, since the colorants are looked up by it after Close.
        long colorId = ReadLong("IDColor");
        Close();
        CCustomDbDyes dyes(m_pDatabase, m_nGroup);
        return dyes.ReadDyes(colorId, rec);
    } catch (const CDaoException& e) {
        LogError("CCustomDbColor::ReadColor", e);
        return FALSE;
    }
}

BOOL CCustomDbColor::WriteColor(long formulaId, const COLORREC* rec)
{
    if (!rec)
        return FALSE;
    try {
        m_strFilter = "IDFormula=?";
        m_FilterParams = {COleVariant::FromLong(formulaId)};
        Open();
        bool found = !IsEOF();
        // The 0 only holds the place for a new row, whose key is not known until Update has stored
        // it.
        long colorId = found ? ReadLong("IDColor") : 0;
        if (found)
            Edit();
        else
            AddNew();
        SetFieldValue("IDFormula", COleVariant::FromLong(formulaId));
        SetFieldValue("Quality", COleVariant::FromLong(long(rec->Quality)));
        SetFieldValue("Lab_L", COleVariant::FromDouble(rec->Lab[0]));
        SetFieldValue("Lab_a", COleVariant::FromDouble(rec->Lab[1]));
        SetFieldValue("Lab_b", COleVariant::FromDouble(rec->Lab[2]));
        SetFieldValue("LCH_L", COleVariant::FromDouble(rec->LCH[0]));
        SetFieldValue("LCH_C", COleVariant::FromDouble(rec->LCH[1]));
        SetFieldValue("LCH_H", COleVariant::FromDouble(rec->LCH[2]));
        SetFieldValue("Code", COleVariant::FromText(RecText(rec->Code)));
        SetFieldValue("Name", COleVariant::FromText(RecText(rec->Name)));
        SetFieldValue("Base", COleVariant::FromText(RecText(rec->Base)));
        SetFieldValue("BaseUnit", COleVariant::FromText(RecText(rec->BaseUnit)));
        SetFieldValue("BaseQuantity", COleVariant::FromLong(long(rec->BaseQuantity)));
        // Property 20 is bit 31, so where long has 32 bits the flags may be stored as a negative
        // number. The DWORD conversion in ReadColor restores the same bits.
        SetFieldValue("Flags", COleVariant::FromLong(long(rec->Flags)));
        SetFieldValue("ExtraData", COleVariant::FromLong(long(rec->ExtraData)));
        Update();
        // The key the database gave the new row, not whatever row is last.
        if (!found)
            colorId = GetLastInsertedId();
        Close();
        CCustomDbDyes dyes(m_pDatabase, m_nGroup);
        // By now the colour row has been updated, so FALSE from here concerns the colorants alone.
        return dyes.WriteDyes(colorId, rec);
    } catch (const CDaoException& e) {
        LogError("CCustomDbColor::WriteColor", e);
        return FALSE;
    }
}

BOOL CCustomDbColor::DeleteColor(long formulaId)
{
    try {
        m_strFilter = "IDFormula=?";
        m_FilterParams = {COleVariant::FromLong(formulaId)};
        Open();
        if (IsEOF()) {
            Close();
            return FALSE;
        }
        long colorId = ReadLong("IDColor");
        CCustomDbDyes dyes(m_pDatabase, m_nGroup);
        // Colorants go first: if that fails, the colour row stays, and with it the IDColor by
        // which they can still be found.
        if (!dyes.DeleteDyes(colorId)) {
            Close();
            return FALSE;
        }
        Delete();
        Close();
        return TRUE;
    } catch (const CDaoException& e) {
        LogError("CCustomDbColor::DeleteColor", e);
        return FALSE;
    }
}
