// The Dyes table of Custom.mdb: one row per colorant of a colour.
#pragma once

#include "tessora/core/ColorRec.h"
#include "tessora/core/CustomDbRecordset.h"

class CCustomDbDyes : public CCustomDbRecordset {
public:
    using CCustomDbRecordset::CCustomDbRecordset;
    std::string GetDefaultSQL() override { return "[Dyes]"; }

    // All five slots are cleared, then filled from at most five rows.
    BOOL ReadDyes(long colorId, COLORREC* rec);
    // Replaces the colour's rows by one per slot with a non-blank code.
    BOOL WriteDyes(long colorId, const COLORREC* rec);
    BOOL DeleteDyes(long colorId);
};
