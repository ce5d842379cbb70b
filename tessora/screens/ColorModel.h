// What the colour page shows, decided apart from its widgets: the canister
// layout, the dispense record, the canister amounts and the unit line, the
// can buttons, the colorant list's columns and rows, the tool tips and the
// arithmetic of the page's dialogs. The page (ColorChild.h) only copies
// these answers onto its controls, so all of it is tested without a window.
#pragma once

#include "tessora/core/ColorRec.h"
#include "tessora/core/FormulaRec.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

class CColorantRec;
class CProductRec;

// The current machine as the page sees it: the configured values and the
// capabilities the machine layer answers. The member names follow the
// machine class so that the quantity formatter takes either.
struct MachineView {
    int index = -1; // in the application's machine list
    std::string m_strDescr;
    std::string m_strFlags;
    double m_dUnit = 1.0;
    double m_dFraction = 1.0;
    BOOL m_bWeight = FALSE;
    int m_nSpecial = 0;
    int m_nCutL = 25;
    int m_nCutH = 75;
    int m_nGroup = 0;
    bool unitFree = false;
    bool canDispense = false;
    bool balance = false;
    bool canDispenseFormula = false;
    bool wantsResultMessage = true;

    bool Has(const char* letters) const;
    bool HasFlagD() const { return Has("Dd"); }
    bool HasFlagY() const { return Has("Yy"); }
    bool HasFlagDY() const { return Has("DYdy"); }
    bool HasFlagsYI() const { return HasFlagY() && Has("Ii"); }
};

using TextFn = std::function<std::string(int)>;

struct PixRect {
    int left = 0, top = 0, right = 0, bottom = 0;
    bool operator==(const PixRect&) const = default;
};

// ----- Canister layout -------------------------------------------------------

struct CanisterPlace {
    PixRect canister;
    PixRect quantity; // the quantity button under it
    PixRect caption;  // inside the canister button
};

constexpr int kMaxCanisters = 32;

// The canister drawing's MulDiv (WinMulDiv): rounded half away from zero,
// -1 for a zero divisor.
int CanisterMulDiv(int a, int b, int c);

// Places of `count` canister buttons (at most 32): one row up to 16, two
// rows beyond. `tall`: a colour that cannot be edited (no quantity buttons).
std::vector<CanisterPlace> LayoutCanisters(int count, bool tall);

// ----- Dispense record -------------------------------------------------------

// Fills `rec` from the formula for rec's base quantity (the dispense can)
// and the machine (none: the formula's own units). With `stored`, the
// formula is a correction of it: only what is added goes into the record.
void MakeDispenseRecord(const CFormulaRec& formula, COLORREC& rec, const MachineView* machine,
                        const CFormulaRec* stored);

// The colorants of the formula (with `stored`, of what the correction adds)
// that have a quantity but come to 0 in the dispense record `rec`: the
// machine's units are too coarse for them.
std::vector<std::string> ZeroDoseColorants(const CFormulaRec& formula, const COLORREC& rec, const CFormulaRec* stored);

// A fresh dispense record of the formula's colour for the can `size`.
COLORREC NewDispenseRecord(const CFormulaRec& formula, DWORD size);

// ----- Canister amounts and the unit line --------------------------------------

struct CanisterState {
    bool used = false;
    bool checked = false;
    double level = 0;
    double storedLevel = 0;
    bool quantityEnabled = false;
    std::string caption;  // of the quantity button
    int formulaSlot = -1; // the formula's slot of this colorant
};

struct CanisterView {
    std::vector<CanisterState> canisters; // one per used canister
    double scale = 0;
    std::string unitLine;
    bool keepUnitLine = false; // leave the line as it was
};

// `group`: the codes on the canisters, in order. `machineUnits`: the page
// shows quantities in the machine's units (FormulaUnit 0).
CanisterView ShowCanisterQuantities(const CFormulaRec& formula, const std::vector<const CColorantRec*>& group,
                                    const MachineView* machine, bool machineUnits, const CFormulaRec* stored,
                                    const TextFn& text);

// The unit line's machine text for a unit, fraction and weight flag.
std::string UnitsText(double unit, double fraction, bool weight, const TextFn& text);

// ----- Can buttons -------------------------------------------------------------

struct CanButtonsView {
    bool hideAll = false; // the "X" rule
    // Button 2400: the dispense can when it is none of the kept sizes.
    bool otherChecked = false;
    std::string otherCaption = "...";
    double otherLevel = 0;
    struct Size {
        DWORD size = 0;
        int number = 0; // the product's size number (0 to 4)
        std::string caption;
        bool checked = false;
    };
    std::vector<Size> sizes; // buttons 2401 on
    double scale = 1000;
    bool makeDefault = false; // the "R" rule picked the first size
    DWORD defaultSize = 0;
};

// The product's can size n in thousandths (0 when blank or not a number).
DWORD ProductSize(const CProductRec& product, int n);

bool MachineRestrictsSizes(const MachineView* machine);

CanButtonsView ShowCanSizes(const CFormulaRec& formula, const COLORREC& rec, const CProductRec* product,
                            const MachineView* machine, bool editable, bool selectDefault);

// ----- Colorant list -----------------------------------------------------------

struct ListLayout {
    std::vector<std::string> headers; // one or three quantity columns
    std::vector<int> widths;          // columns 0 to 4
    std::vector<PixRect> headerRects; // buttons 2501 on
};

ListLayout ListHeaders(const CFormulaRec& formula, const MachineView* machine, int column0, const TextFn& text);

std::vector<std::string> ListRows(const CFormulaRec& formula, const COLORREC& rec, const MachineView* machine);

// ----- Tool tips -----------------------------------------------------------------

std::string CanisterToolTip(const CColorantRec& colorant, bool correction, double stored, double added, double total,
                            const CFormulaRec& formula, const TextFn& text);

// ----- Dialog arithmetic ---------------------------------------------------------

// Can sizes offered by the other-size dialog, in thousandths.
std::vector<DWORD> OtherSizes(const std::string& unitText);
// The size typed in the other-size dialog in thousandths; 0 when refused.
DWORD ParseSizeText(const std::string& text);

// The bases of a product from BASES.DAT's text (code TAB base ...), runs of
// the same base listed once.
std::vector<std::string> ReadBases(const std::string& fileText, const std::string& productCode);

// The quantity dialog's result for the typed value and the unit entry
// `unitData` (0 grams, 1 whole units, else a fraction); nullopt when there
// is none (no unit, no density).
struct QuantityInput {
    bool weight = false;
    double unit = 1.0, fraction = 1.0, density = 0.0;
    bool addition = false;
    double previous = 0.0;
};
std::optional<double> QuantityResult(const QuantityInput& in, const std::string& typed, int unitData);
// A typed entry as a non-negative number; nullopt for no number, a value
// beyond 32 bits or not finite.
std::optional<double> ParseEntry(const std::string& typed);

// The rescale dialog's rows.
struct RescaleRow {
    int slot = -1; // the formula's slot
    std::string code, name;
    bool white = false;
    double density = 0;
    double quantity = 0; // formula units
    double grams = 0;    // -1 when the density gives none
    double newValue = 0;
};
std::vector<RescaleRow> RescaleRows(const CFormulaRec& formula);
// Recomputes the new values for `percent`, by weight or volume, with white
// compensation.
void RescaleCompute(std::vector<RescaleRow>& rows, int percent, bool byWeight, bool compensate);
// Writes the rows back into the formula; colorants the rows lack stay.
void RescaleApply(CFormulaRec& formula, const std::vector<RescaleRow>& rows, bool byWeight);

// Rounded half up as the page rounds quantities (+0.499999, truncated),
// clamped to what a quantity can hold; nullopt when not a number.
std::optional<DWORD> RoundToQuantity(double v);
