// The Formula table of Custom.mdb, and the whole formula (with its colour and
// colorants) read, written and deleted through it.
#pragma once

#include "tessora/core/CustomDbRecordset.h"

class CFormulaRec;

class CCustomDbFormula : public CCustomDbRecordset {
public:
    using CCustomDbRecordset::CCustomDbRecordset;
    std::string GetDefaultSQL() override { return "[Formula]"; }

    // FALSE (formula untouched) when there is no row or its Version is not
    // 1 or 2.
    BOOL ReadFormula(long id, CFormulaRec* formula);
    // Edits formula `id` or, for 0 or an unknown id, adds one; Formula, Color
    // and Dyes are written in one transaction. The formula's id, 0 on failure
    // (nothing then changed).
    long WriteFormula(long id, const CFormulaRec* formula, const char* originalFile);
    // Deletes colour, colorants and the formula row together; FALSE when the
    // formula has no colour row.
    BOOL DeleteFormula(long id);
};
