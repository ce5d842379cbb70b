// A formula as the program handles it between screens, the custom-formula
// database and the matching links, with the conversions of colorant
// quantities between can sizes, unit systems and weight or volume, and the
// text of one quantity in a machine's units.
//
// A quantity q counts steps of a unit system (unit, fraction): q stands for
// q x unit / fraction cc, or grams when the system counts weights.
#pragma once

#include "tessora/core/ColorRec.h"

#include <string>

class CDaoDatabaseEx;

// What the quantity text needs of a machine: its flag letters and units.
struct MachineUnits {
    bool flagD = false;  // Y units with a half step
    bool flagY = false;  // ounce and Y columns
    bool flagYI = false; // Y and I: fractions as numbers
    double unit = 1.0, fraction = 1.0;
    bool weight = false;
    int cutL = 25, cutH = 75, special = 0;
};

// Rounds a positive value the way every conversion does: + 0.499999, cut.
DWORD RoundQuantity(double v);

class CFormulaRec {
public:
    CFormulaRec() = default;
    CFormulaRec(const CFormulaRec&) = default;
    CFormulaRec& operator=(const CFormulaRec&) = default;
    ~CFormulaRec() = default;

    void CopyTo(CFormulaRec& dest) const { dest = *this; }
    // Back to the constructor values; the pack text stays.
    void Clear();
    // True when no slot has both a colorant code and a non-zero quantity.
    BOOL IsEmpty() const;

    // The formula's quantities for another can size and unit system. FALSE
    // when a divisor is 0 (target unit, this fraction, the base quantity, a
    // density needed for a weight/volume change) or when a colorant of the
    // formula is not in the colorant list; that slot gets 0 and its bit (1
    // for slot 0) is set in `missing`.
    BOOL ConvertDyes(double targetBase, double targetUnit, double targetFraction, BOOL targetWeight, DWORD out[5],
                     BOOL* loss = nullptr, DWORD* missing = nullptr) const;
    // TRUE when every quantity converts to the target and back unchanged
    // (weight and volume not considered).
    BOOL CheckConversion(double targetBase, double targetUnit, double targetFraction) const;
    // The same for another can size in this formula's own units.
    BOOL CheckConversion(double targetBase) const { return CheckConversion(targetBase, m_dUnit, m_dFraction); }

    // The display text of one colorant quantity: by the machine's unit mode,
    // or without one as weight ("%.2f" g), hundredths or whole steps.
    std::string FormatQuantity(DWORD q, BOOL asDecimal, const MachineUnits* machine) const;
    void FormatQuantity(std::string& out, DWORD q, BOOL asDecimal, const MachineUnits* machine) const
    {
        out = FormatQuantity(q, asDecimal, machine);
    }
    // Any machine class with the flag tests and unit members of a dispenser.
    template <class Machine> std::string FormatQuantity(DWORD q, BOOL asDecimal, const Machine* machine) const
    {
        if (!machine)
            return FormatQuantity(q, asDecimal, static_cast<const MachineUnits*>(nullptr));
        MachineUnits u;
        u.flagD = machine->HasFlagD();
        u.flagY = machine->HasFlagY();
        u.flagYI = machine->HasFlagsYI();
        u.unit = machine->m_dUnit;
        u.fraction = machine->m_dFraction;
        u.weight = machine->m_bWeight != 0;
        u.cutL = machine->m_nCutL;
        u.cutH = machine->m_nCutH;
        u.special = machine->m_nSpecial;
        return FormatQuantity(q, asDecimal, &u);
    }
    template <class Machine> void FormatQuantity(std::string& out, DWORD q, BOOL asDecimal, const Machine* machine) const
    {
        out = FormatQuantity(q, asDecimal, machine);
    }

    // Custom-formula database (defined with that database).
    BOOL ReadFromDb(CDaoDatabaseEx* db, int group, long id);
    long WriteToDb(CDaoDatabaseEx* db, int group, long id, const char* originalFile);

    // Custom formula file (INI style, sections [Tessora] and [Formula]).
    // Writing fails when any key cannot be written; reading
    // refuses a version other than 1 or 2 and leaves colorant places beyond
    // the file's as they were.
    BOOL WriteCustomFile(const std::string& file) const;
    BOOL ReadCustomFile(const std::string& file);

    // What the can of the record costs (PriceEngine.cpp): the base at the
    // record's quantity, priced at the nearest size (`foundSize`), the
    // colorants, and the price line the screens show under a formula.
    double GetBasePrice(const COLORREC* rec, long* foundSize) const;
    double GetDyesPrice(const COLORREC* rec) const;
    std::string FormatPrices(const COLORREC* rec) const;

    int m_nVersion = 0;
    COLORREC m_Color{};
    int m_nProduct = -1; // index into the product list
    double m_dUnit = 1.0;
    double m_dFraction = 1.0;
    BOOL m_bWeight = FALSE;
    std::string m_strProduct; // product description
    std::string m_strPack;    // can description
    std::string m_strCustomer;
    std::string m_strDate;
    std::string m_strNote;
    int m_nAlgorithm = 0;
    std::string m_strMatchData;
};

// One quantity from one unit system to another, through the density for a
// weight/volume change. FALSE (result untouched) when the target unit, the
// source fraction or a needed density is 0.
BOOL ConvertQuantity(DWORD q, double srcUnit, double srcFraction, BOOL srcWeight, DWORD* result, double dstUnit,
                     double dstFraction, BOOL dstWeight, double density, BOOL* loss = nullptr);
// The form that also names the source base quantity, which plays no part in
// converting one quantity.
BOOL ConvertQuantity(DWORD q, double srcBase, double srcUnit, double srcFraction, BOOL srcWeight, DWORD* result,
                     double dstUnit, double dstFraction, BOOL dstWeight, double density, BOOL* loss);

// Whole steps of size s, then the rest in twos and ones. FALSE for q 0 (all
// zero) or a step size that is not above 0.
BOOL SplitUnits(DWORD q, double s, int* whole, int* pairs, int* odd);
// Whole units of d, then 2^(n-2)-step parts, then one bit each for the
// smaller binary steps. FALSE (parts zero) for d 0 or n below 2.
BOOL SplitBinaryFraction(DWORD q, int d, int n, int* parts);
// A quantity in hundredths of a step into units of 48 steps, the remainder
// and a half step decided by the low and high cuts.
BOOL SplitYUnits(DWORD q, int cutL, int cutH, int* units, int* remainder, int* half);
