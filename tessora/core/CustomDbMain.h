// The Main table of Custom.mdb: the database version.
#pragma once

#include "tessora/core/CustomDbRecordset.h"

class CCustomDbMain : public CCustomDbRecordset {
public:
    using CCustomDbRecordset::CCustomDbRecordset;
    std::string GetDefaultSQL() override { return "[Main]"; }

    // TRUE when the first row's Version is 1; an empty table answers FALSE.
    BOOL VerifyVersion();
};
