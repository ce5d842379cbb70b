// CFormulaRec's way in and out of the custom-formula database.
#include "tessora/core/FormulaRec.h"

#include "tessora/core/CustomDbFormula.h"
#include "tessora/core/DaoDatabaseEx.h"

// Both directions build a short-lived record set on the database and group, pass it this formula
// to fill or store, and close it before handing back its answer unchanged.
BOOL CFormulaRec::ReadFromDb(CDaoDatabaseEx* db, int group, long id)
{
    CCustomDbFormula rs(db, group);
    BOOL ok = rs.ReadFormula(id, this);
    rs.Close();
    return ok;
}

long CFormulaRec::WriteToDb(CDaoDatabaseEx* db, int group, long id, const char* originalFile)
{
    CCustomDbFormula rs(db, group);
    long newId = rs.WriteFormula(id, this, originalFile);
    rs.Close();
    return newId;
}
