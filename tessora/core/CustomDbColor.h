// The Color table of Custom.mdb: the colour record of one formula.
#pragma once

#include "tessora/core/ColorRec.h"
#include "tessora/core/CustomDbRecordset.h"

class CCustomDbColor : public CCustomDbRecordset {
public:
    using CCustomDbRecordset::CCustomDbRecordset;
    std::string GetDefaultSQL() override { return "[Color]"; }

    BOOL ReadColor(long formulaId, COLORREC* rec);
    // Edits the formula's colour row or adds one, then its colorants.
    BOOL WriteColor(long formulaId, const COLORREC* rec);
    // The first colour row of the formula with its colorants; FALSE when none.
    BOOL DeleteColor(long formulaId);
};
