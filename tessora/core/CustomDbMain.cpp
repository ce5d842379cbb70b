/*
 * Checks whether Custom.mdb has the expected version; a database error is logged and counts as no.
 */
#include "tessora/core/CustomDbMain.h"

BOOL CCustomDbMain::VerifyVersion()
{
    try {
        Open();
        BOOL ok = !IsEOF() && ReadLong("Version") == 1;
        Close();
        return ok;
    } catch (const dao::CDaoException& e) {
        LogError("CCustomDbMain::VerifyVersion", e);
        return FALSE;
    }
}
