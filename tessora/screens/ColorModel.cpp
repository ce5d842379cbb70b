/*
 * Turns a formula, a machine and a product into values for display and into the record that is
 * dispensed. NewDispenseRecord makes a record for a can and MakeDispenseRecord fills in its
 * quantities; ListRows and ZeroDoseColorants then read it slot by slot, so it has to be filled
 * from the same formula first. Rescaling runs RescaleRows, RescaleCompute and RescaleApply in that
 * order on one set of rows. Nothing is kept between calls, but colorants are looked up in the
 * running application, and without one every colorant counts as unknown.
 */
#include "tessora/screens/ColorModel.h"

#include "tessora/core/ColorantRec.h"
#include "tessora/core/FormatText.h"
#include "tessora/core/ProductRec.h"
#include "tessora/core/TessoraApp.h"
#include "tessora/core/TextUtils.h"
#include "tessora/core/TokenString.h"
#include "tessora/widgets/CanisterEntry.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <strings.h>

namespace {

std::string Printf(const char* format, double v)
{
    return FormatDoubleC(format, v);
}

std::string PrintInt(const char* format, long long v)
{
    char buf[64];
    std::snprintf(buf, sizeof buf, format, v);
    return buf;
}

// Case is ignored. An empty first code matches nothing, not even another empty one, so blank
// formula slots are never paired with each other or with a canister.
bool SameCode(const char* a, const char* b)
{
    return a[0] && strcasecmp(a, b) == 0;
}

const CColorantRec* Colorant(const char* code)
{
    const CTessoraApp* app = TheApp();
    return app && code[0] ? app->FindColorant(code) : nullptr;
}

// The stored formula's quantity of a colorant (first slot of that code).
DWORD StoredQuantity(const CFormulaRec& stored, const char* code)
{
    for (int j = 0; j < 5; ++j)
        if (SameCode(stored.m_Color.Dye[j], code))
            return stored.m_Color.Quantity[j];
    // A colorant missing from the stored formula counts as 0, so a correction that introduces it
    // dispenses its whole amount.
    return 0;
}

} // namespace

bool MachineView::Has(const char* letters) const
{
    return m_strFlags.find_first_of(letters) != std::string::npos;
}

int CanisterMulDiv(int a, int b, int c)
{
    return WinMulDiv(a, b, c);
}

// Edges are computed from the full width rather than by adding up a rounded button width, so
// neighbours share an edge and the sixteenth ends exactly at 630. Canister 0 spans 10 to 49 (620 /
// 16 = 38.75, rounded to 39) and canister 1 starts at 49. Counts outside 0 to 32 are clamped.
std::vector<CanisterPlace> LayoutCanisters(int count, bool tall)
{
    const int W = 620, H = 195;
    count = std::clamp(count, 0, kMaxCanisters);
    std::vector<CanisterPlace> out;
    const bool twoRows = count > 16;
    for (int i = 0; i < count; ++i) {
        int k = i < 16 ? i : i - 16;
        CanisterPlace p;
        p.canister.left = 10 + CanisterMulDiv(k, W, 16);
        p.canister.right = 10 + CanisterMulDiv(k + 1, W, 16);
        if (!twoRows) {
            p.canister.top = 120;
            p.canister.bottom = tall ? 315 : 295;
            p.caption = tall ? PixRect{0, H - 20, W / 16, H} : PixRect{0, H - 50, W / 16, H - 30};
        } else {
            if (i < 16) {
                p.canister.top = 120;
                // H / 2 is 97, so an editable first row ends at 197 and its quantity buttons fill
                // 197 to 217, right down to the second row's top. A tall first row reaches 217
                // itself.
                p.canister.bottom = 120 + H / 2 - (tall ? 0 : 20);
            } else {
                p.canister.top = 120 + H / 2 + (tall ? 0 : 0);
                p.canister.bottom = tall ? 315 : 295;
            }
            p.caption = tall ? PixRect{0, H / 2 - 20, W / 16, H / 2} : PixRect{0, H / 2 - 40, W / 16, H / 2 - 20};
        }
        p.quantity = {p.canister.left, p.canister.bottom, p.canister.right, p.canister.bottom + 20};
        out.push_back(p);
    }
    return out;
}

COLORREC NewDispenseRecord(const CFormulaRec& formula, DWORD size)
{
    COLORREC rec = formula.m_Color;
    rec.BaseQuantity = size;
    return rec;
}

// Subtracts any stored amounts in a copy of the formula, then lets ConvertDyes turn the rest into
// quantities for rec.BaseQuantity, which must be set before the call. With a stored formula
// rec.Dye is not written, so rec must already hold the codes in the formula's slots, as a record
// from NewDispenseRecord does.
void MakeDispenseRecord(const CFormulaRec& formula, COLORREC& rec, const MachineView* machine,
                        const CFormulaRec* stored)
{
    std::memcpy(rec.Code, formula.m_Color.Code, sizeof rec.Code);
    rec.Code[sizeof rec.Code - 1] = 0;
    std::memcpy(rec.Base, formula.m_Color.Base, sizeof rec.Base);
    rec.Base[sizeof rec.Base - 1] = 0;
    CFormulaRec work = formula;
    if (stored) {
        // Only what the correction adds is dispensed. A stored amount larger
        // than the formula's (after a rescale) adds nothing rather than a
        // wrapped-around dose.
        for (int i = 0; i < 5; ++i) {
            DWORD s = StoredQuantity(*stored, work.m_Color.Dye[i]);
            work.m_Color.Quantity[i] = work.m_Color.Quantity[i] > s ? work.m_Color.Quantity[i] - s : 0;
        }
    } else {
        std::memcpy(rec.Dye, formula.m_Color.Dye, sizeof rec.Dye);
    }
    DWORD out[5] = {0, 0, 0, 0, 0};
    if (!machine) {
        work.ConvertDyes(rec.BaseQuantity, work.m_dUnit, work.m_dFraction, work.m_bWeight, out);
    } else if (machine->unitFree) {
        // A fraction 100 times finer makes each quantity count hundredths of the machine's step.
        // Flag 2 records this for ListRows; if flag and conversion disagreed, amounts would be
        // shown off by a factor of 100.
        work.ConvertDyes(rec.BaseQuantity, machine->m_dUnit, machine->m_dFraction * 100, machine->m_bWeight, out);
        rec.Flags |= 2;
    } else {
        work.ConvertDyes(rec.BaseQuantity, machine->m_dUnit, machine->m_dFraction, machine->m_bWeight, out);
        rec.Flags &= ~DWORD(2);
    }
    // A colorant the list does not know converts to nothing.
    for (int i = 0; i < 5; ++i)
        rec.Quantity[i] = Colorant(work.m_Color.Dye[i]) ? out[i] : 0;
}

// Repeats the subtraction of MakeDispenseRecord to learn what each slot needed, then compares that
// with rec. Unknown colorants are passed over, since their zero comes from the missing list entry
// and not from the units.
std::vector<std::string> ZeroDoseColorants(const CFormulaRec& formula, const COLORREC& rec, const CFormulaRec* stored)
{
    std::vector<std::string> out;
    for (int i = 0; i < 5; ++i) {
        const char* code = formula.m_Color.Dye[i];
        if (!code[0] || !Colorant(code))
            continue;
        DWORD q = formula.m_Color.Quantity[i];
        if (stored) {
            const DWORD s = StoredQuantity(*stored, code);
            q = q > s ? q - s : 0;
        }
        if (q > 0 && rec.Quantity[i] == 0)
            out.push_back(RecText(formula.m_Color.Dye[i]));
    }
    return out;
}

// The order of the checks matters: weight wins whatever the unit is, and a plain 1/1 unit gives an
// empty string. With unit 30 and fraction 48, text 222 receives 48 and the step size 0.625. A zero
// fraction gives a step of 0 instead of a division.
std::string UnitsText(double unit, double fraction, bool weight, const TextFn& text)
{
    if (weight)
        return text(224);
    if (unit == 1 && fraction == 1)
        return {};
    if (unit >= 25 && unit <= 40)
        return FormatText(text(222), {fraction, fraction != 0 ? unit / fraction : 0.0});
    return FormatText(text(223), {unit, fraction, fraction != 0 ? unit / fraction : 0.0});
}

// Builds one state per entry of group, in the same order, so a null entry still takes its place as
// an unused canister. With a stored formula, level remains the whole amount, storedLevel is the
// part already there and the caption gives the difference. The scale is the largest level of all
// canisters, which keeps them comparable.
CanisterView ShowCanisterQuantities(const CFormulaRec& formula, const std::vector<const CColorantRec*>& group,
                                    const MachineView* machine, bool machineUnits, const CFormulaRec* stored,
                                    const TextFn& text)
{
    CanisterView v;
    const bool inMachine = machineUnits && machine;
    DWORD shown[5];
    for (int i = 0; i < 5; ++i)
        shown[i] = formula.m_Color.Quantity[i];
    if (inMachine) {
        DWORD out[5] = {0, 0, 0, 0, 0};
        formula.ConvertDyes(formula.m_Color.BaseQuantity, machine->m_dUnit, machine->m_dFraction, machine->m_bWeight,
                            out);
        std::copy(out, out + 5, shown);
    }
    const double unit = inMachine ? machine->m_dUnit : formula.m_dUnit;
    const double fraction = inMachine ? machine->m_dFraction : formula.m_dFraction;
    const bool weight = inMachine ? machine->m_bWeight != 0 : formula.m_bWeight != 0;
    const char* plus = stored ? "+" : "";
    for (const CColorantRec* col : group) {
        CanisterState s;
        s.used = col != nullptr;
        if (col) {
            for (int i = 0; i < 5; ++i) {
                if (!SameCode(formula.m_Color.Dye[i], col->m_strCode.c_str()))
                    continue;
                s.formulaSlot = i;
                s.checked = true;
                s.quantityEnabled = true;
                s.level = shown[i];
                if (weight && fraction != 0)
                    s.caption = plus + Printf("%.01f", shown[i] * unit / fraction);
                else
                    s.caption = plus + PrintInt("%lld", (long long)shown[i]);
                if (stored) {
                    DWORD st = StoredQuantity(*stored, formula.m_Color.Dye[i]);
                    DWORD own = formula.m_Color.Quantity[i];
                    DWORD added = own > st ? own - st : 0;
                    double storedShown = st;
                    bool converted = false;
                    if (inMachine) {
                        DWORD a = 0, b = 0;
                        // Both parts are converted or neither is. If one fails, added and
                        // storedShown stay in the formula's units, and u, f and w below follow the
                        // converted flag so that the caption uses matching units.
                        if (ConvertQuantity(added, formula.m_dUnit, formula.m_dFraction, formula.m_bWeight, &a,
                                            machine->m_dUnit, machine->m_dFraction, machine->m_bWeight,
                                            col->m_dDensity) &&
                            ConvertQuantity(st, formula.m_dUnit, formula.m_dFraction, formula.m_bWeight, &b,
                                            machine->m_dUnit, machine->m_dFraction, machine->m_bWeight,
                                            col->m_dDensity)) {
                            added = a;
                            storedShown = b;
                            converted = true;
                        }
                    }
                    s.storedLevel = storedShown;
                    const double u = converted ? machine->m_dUnit : formula.m_dUnit;
                    const double f = converted ? machine->m_dFraction : formula.m_dFraction;
                    const bool w = converted ? machine->m_bWeight != 0 : formula.m_bWeight != 0;
                    if (st > 0) {
                        if (w && f != 0)
                            s.caption = "+" + Printf("%.01f", added * u / f);
                        else
                            s.caption = PrintInt("%+lld", (long long)added);
                    }
                }
                break;
            }
        }
        v.scale = std::max({v.scale, s.level, s.storedLevel});
        v.canisters.push_back(s);
    }
    // The unit line.
    if (inMachine) {
        std::string mt = UnitsText(machine->m_dUnit, machine->m_dFraction, machine->m_bWeight, text);
        const double fu = formula.m_dUnit, ff = formula.m_dFraction;
        // Identical units need the machine's text alone; otherwise the formula's unit picks the
        // text. The bool conversions let two different nonzero BOOL values compare equal. A volume
        // formula in 1/1 units sets keepUnitLine, because an empty unitLine alone could not tell
        // the caller to leave the line.
        if (fu == machine->m_dUnit && ff == machine->m_dFraction && bool(formula.m_bWeight) == bool(machine->m_bWeight))
            v.unitLine = mt;
        else if (formula.m_bWeight)
            v.unitLine = (fu == 1 && ff == 1) ? FormatText(text(276), {mt}) : FormatText(text(275), {mt, fu, ff});
        else if (fu == 1 && ff == 1)
            v.keepUnitLine = true;
        else if (fu >= 25 && fu <= 40)
            v.unitLine = FormatText(text(277), {mt, ff});
        else
            v.unitLine = FormatText(text(278), {mt, fu, ff});
    } else {
        v.unitLine = UnitsText(formula.m_dUnit, formula.m_dFraction, formula.m_bWeight, text);
    }
    return v;
}

DWORD ProductSize(const CProductRec& product, int n)
{
    if (n < 0 || n >= 5)
        return 0;
    const std::string& t = product.m_strSizes[n];
    double d = ParseDecimal(t) * 1000.0;
    // The range is checked before the cast, because converting a double that does not fit a DWORD
    // is undefined. A size of 0.75 gives 750, and ShowCanSizes skips sizes that come back as 0.
    if (!std::isfinite(d) || d <= 0 || d >= 4294967295.0)
        return 0;
    return DWORD(d);
}

bool MachineRestrictsSizes(const MachineView* machine)
{
    if (!machine)
        return false;
    return machine->HasFlagDY() || (!machine->unitFree && !machine->m_bWeight);
}

CanButtonsView ShowCanSizes(const CFormulaRec& formula, const COLORREC& rec, const CProductRec* product,
                            const MachineView* machine, bool editable, bool selectDefault)
{
    CanButtonsView v;
    const std::string unitText = RecText(rec.BaseUnit);
    auto caption = [&](DWORD size) { return Printf("%g", size / 1000.0) + " " + unitText; };
    const bool restricting = MachineRestrictsSizes(machine);
    double largest = 0;
    if (product) {
        for (int n = 0; n < 5; ++n) {
            DWORD size = ProductSize(*product, n);
            if (size == 0)
                continue;
            // The tests run from left to right, so CheckConversion decides only on a restricting
            // machine, for an E product without the weight flag and a can smaller than the
            // formula's base quantity. With a base quantity of 1000, a 2500 can is kept outright
            // while a 500 can has to pass.
            bool keep = !restricting || product->m_bWeight || product->m_strFlags.find('E') == std::string::npos ||
                        !(formula.m_Color.BaseQuantity > size) || formula.CheckConversion(size);
            if (!keep)
                continue;
            CanButtonsView::Size s;
            s.size = size;
            s.number = n;
            v.sizes.push_back(s);
            largest = std::max(largest, double(size));
        }
    }
    bool selected = false;
    for (auto& s : v.sizes)
        if (s.size == rec.BaseQuantity)
            selected = true;
    DWORD base = rec.BaseQuantity;
    // Applies to an R product when the record's can is none of the kept sizes. rec stays
    // untouched, so the caller has to act on makeDefault; the scale and check marks below already
    // use the new size through base.
    if (selectDefault && product && product->m_strFlags.find('R') != std::string::npos && !selected &&
        !v.sizes.empty()) {
        v.makeDefault = true;
        v.defaultSize = v.sizes.front().size;
        base = v.defaultSize;
    }
    v.scale = std::max(largest, double(base));
    if (v.scale == 0)
        v.scale = 1000;
    for (auto& s : v.sizes) {
        s.checked = s.size == base;
        s.caption = caption(s.size);
    }
    bool matches = std::any_of(v.sizes.begin(), v.sizes.end(), [&](const auto& s) { return s.size == base; });
    if (product && product->m_strFlags.find('X') != std::string::npos && !editable) {
        v.hideAll = true;
        return v;
    }
    if (!matches) {
        v.otherChecked = true;
        v.otherCaption = caption(base);
        v.otherLevel = base;
    }
    return v;
}

// Weight is tested first, then D before Y, so a machine with both flags gets a single column, not
// three.
ListLayout ListHeaders(const CFormulaRec& formula, const MachineView* machine, int column0, const TextFn& text)
{
    ListLayout l;
    auto byUnits = [&](double unit, double fraction, bool weight) {
        if (weight)
            return std::string("g");
        if (unit == 1 && fraction == 1)
            return text(528);
        if (unit >= 25 && unit <= 40)
            return Printf("1/%g", fraction);
        return Printf("%g", unit) + "/" + Printf("%g", fraction) + " " + text(99);
    };
    if (!machine)
        l.headers = {byUnits(formula.m_dUnit, formula.m_dFraction, formula.m_bWeight)};
    else if (machine->m_bWeight)
        l.headers = {"g"};
    else if (machine->HasFlagD())
        l.headers = {Printf("1/%g", machine->m_dFraction)};
    else if (!machine->HasFlagY())
        l.headers = {byUnits(machine->m_dUnit, machine->m_dFraction, false)};
    else
        l.headers = {"Y", (machine->m_dFraction == 192 && machine->m_nSpecial == 1) ? "96" : "48",
                     machine->HasFlagsYI() ? PrintInt("%lld", (long long)machine->m_dFraction) : text(111)};
    if (l.headers.size() == 1) {
        // Columns 0 and 1 share the first header rectangle, 235 wide (550 - 315), so column 1 gets
        // what column0 leaves. The three-column case does the same with 203 (518 - 315).
        l.widths = {column0, 235 - column0, 80 - 23};
        l.headerRects = {{315, 350, 550, 370}, {550, 350, 630, 370}};
    } else {
        l.widths = {column0, 203 - column0, 32, 32, l.headers[2] == text(111) ? 48 - 16 : 48 - 23};
        l.headerRects = {{315, 350, 518, 370}, {518, 350, 550, 370}, {550, 350, 582, 370}, {582, 350, 630, 370}};
    }
    return l;
}

// Codes come from the formula and quantities from rec, matched by slot. Unknown colorants get no
// row, so a row's index can differ from its slot.
std::vector<std::string> ListRows(const CFormulaRec& formula, const COLORREC& rec, const MachineView* machine)
{
    std::vector<std::string> rows;
    for (int i = 0; i < 5; ++i) {
        const CColorantRec* col = Colorant(formula.m_Color.Dye[i]);
        if (!col)
            continue;
        const BOOL hundredths = (rec.Flags & 2) ? TRUE : FALSE;
        std::string q =
            machine ? formula.FormatQuantity(rec.Quantity[i], hundredths, machine)
                    : formula.FormatQuantity(rec.Quantity[i], hundredths, static_cast<const MachineUnits*>(nullptr));
        rows.push_back(col->m_strCode + "\t" + col->m_strName + "\t" + q);
    }
    return rows;
}

// The breakdown appears only for a correction with a total of at least 1. By weight, a stored 25
// with unit 1 and fraction 10 reads 2.50; otherwise the casts drop any decimals.
std::string CanisterToolTip(const CColorantRec& colorant, bool correction, double stored, double added, double total,
                            const CFormulaRec& formula, const TextFn& text)
{
    if (!correction || total < 1)
        return colorant.m_strName;
    if (formula.m_bWeight && formula.m_dFraction != 0) {
        double k = formula.m_dUnit / formula.m_dFraction;
        return colorant.m_strName + " - " + text(270) + ":" + Printf("%.02f", stored * k) + "  " + text(271) + ":" +
               Printf("%.02f", added * k) + "  " + text(272) + ":" + Printf("%.02f", total * k);
    }
    return colorant.m_strName + " - " + text(270) + ":" + PrintInt("%lld", (long long)stored) + "  " + text(271) + ":" +
           PrintInt("%lld", (long long)added) + "  " + text(272) + ":" + PrintInt("%lld", (long long)total);
}

std::vector<DWORD> OtherSizes(const std::string& unitText)
{
    if (strcasecmp(unitText.c_str(), "KG") == 0)
        return {500,  750,   1000,  1500,  1700,  1800,  2500,  3000,  4000,  5000, 7500,
                9000, 10000, 12000, 14000, 15000, 16000, 18000, 20000, 25000, 30000};
    return {250,  375,  500,  750,  1000,  1500,  1750,  2000,  2250,  2500,  3000,  3750,  4000,
            5000, 7500, 8250, 9000, 10000, 12000, 14000, 15000, 16000, 18000, 20000, 25000, 30000};
}

// A comma counts as a decimal point, so 1,5 reads as 1.5, but 1,234.5 becomes 1.234.5 and is
// refused because strtod must consume the whole text. Negative entries within the limit become 0
// instead of being refused.
std::optional<double> ParseEntry(const std::string& typed)
{
    std::string t = TrimString(typed);
    if (t.empty())
        return std::nullopt;
    for (char& c : t)
        if (c == ',')
            c = '.';
    char* end = nullptr;
    errno = 0;
    double v = std::strtod(t.c_str(), &end);
    if (end == t.c_str() || *end != 0 || !std::isfinite(v) || std::fabs(v) > 4294967295.0)
        return std::nullopt;
    return v < 0 ? 0.0 : v;
}

DWORD ParseSizeText(const std::string& text)
{
    std::optional<double> v = ParseEntry(text);
    if (!v)
        return 0;
    double d = *v * 1000.0;
    if (d < 1 || d >= 4294967295.0)
        return 0;
    return DWORD(d);
}

std::vector<std::string> ReadBases(const std::string& fileText, const std::string& productCode)
{
    std::vector<std::string> bases;
    // The empty first field of a blank line would otherwise match an empty product code.
    if (productCode.empty())
        return bases;
    for (const std::string& line : SplitLines(fileText, 1024)) { // a line reads at most 1,024 characters
        size_t tab = line.find('\t');
        std::string f0 = line.substr(0, tab);
        if (strcasecmp(TrimString(f0).c_str(), productCode.c_str()) != 0)
            continue;
        std::string f1;
        if (tab != std::string::npos) {
            size_t tab2 = line.find('\t', tab + 1);
            f1 = line.substr(tab + 1, tab2 == std::string::npos ? std::string::npos : tab2 - tab - 1);
        }
        // Compares with the last base taken, not with all of them: A, a, B, A gives A, B, A. Lines
        // of other products in between do not break a run.
        if (!bases.empty() && strcasecmp(bases.back().c_str(), f1.c_str()) == 0)
            continue;
        bases.push_back(f1);
    }
    return bases;
}

// The result is in the formula's own quantity and not yet rounded. For a volume formula with unit
// 30, fraction 48 and density 1.5, an entry of 15 gives 16 as grams (10 / 30 * 48), 24 for
// unitData 1 and 7.5 for unitData 96.
std::optional<double> QuantityResult(const QuantityInput& in, const std::string& typed, int unitData)
{
    std::optional<double> pv = ParseEntry(typed);
    if (!pv)
        return std::nullopt;
    const double v = *pv;
    const bool units = in.unit > 0 && in.fraction > 0;
    double r = 0;
    if (!in.weight) {
        if (!units)
            return std::nullopt;
        if (unitData == 0) {
            if (!(in.density > 0))
                return std::nullopt; // no density: no grams
            r = v / in.density / in.unit * in.fraction;
        } else if (unitData == 1) {
            r = v / in.unit * in.fraction;
        } else {
            r = v * in.fraction / unitData;
        }
    } else {
        if (unitData == 0)
            r = v;
        else if (!units)
            return std::nullopt;
        else if (unitData == 1)
            r = v / in.unit * in.fraction * in.density;
        else
            r = v * in.unit / unitData * in.density;
    }
    // The previous amount is added before the range check, so the sum is bounded too.
    if (in.addition)
        r += in.previous;
    if (!std::isfinite(r) || r > 4294967295.0)
        return std::nullopt;
    return r;
}

std::optional<DWORD> RoundToQuantity(double v)
{
    if (std::isnan(v))
        return std::nullopt;
    return RoundQuantity(v);
}

// Flag 2 means the formula holds hundredths, so 1250 is read as 12.5. A quantity of 24 with unit
// 30, fraction 48 and density 1.5 weighs 22.5 grams. Each row keeps its slot for RescaleApply,
// because unknown colorants get no row.
std::vector<RescaleRow> RescaleRows(const CFormulaRec& formula)
{
    std::vector<RescaleRow> rows;
    const bool hundredths = formula.m_Color.Flags & 2;
    for (int i = 0; i < 5; ++i) {
        const CColorantRec* col = Colorant(formula.m_Color.Dye[i]);
        if (!col)
            continue;
        RescaleRow r;
        r.slot = i;
        r.code = col->m_strCode;
        r.name = col->m_strName;
        r.white = col->m_bFlagW != 0;
        r.density = col->m_dDensity;
        r.quantity = formula.m_Color.Quantity[i] / (hundredths ? 100.0 : 1.0);
        r.grams = formula.m_dFraction != 0 ? r.quantity * formula.m_dUnit / formula.m_dFraction * r.density : 0;
        r.newValue = r.quantity;
        rows.push_back(r);
    }
    return rows;
}

void RescaleCompute(std::vector<RescaleRow>& rows, int percent, bool byWeight, bool compensate)
{
    double startSum = 0, otherNew = 0;
    for (auto& r : rows) {
        double start = byWeight ? r.grams : r.quantity;
        // Starts from the original amount, so trying several percentages does not accumulate.
        // Volumes become whole numbers and an exact half goes down: 7 at 50 percent is 3.5, and
        // 3.999999 floors to 3.
        r.newValue = byWeight ? start * percent / 100.0 : std::floor(start * percent / 100.0 + 0.499999);
        startSum += start;
        if (!r.white)
            otherNew += r.newValue;
    }
    if (!compensate)
        return;
    // White makes up the difference to the starting total. With white 80 and others 20 at 150
    // percent, the others become 30 and white 70. It stops at 0 when the others alone exceed the
    // total.
    for (auto& r : rows)
        if (r.white)
            r.newValue = std::max(0.0, startSum - otherNew);
}

// byWeight must be the same as in the last RescaleCompute, since nothing in the rows tells whether
// newValue holds grams or quantities.
void RescaleApply(CFormulaRec& formula, const std::vector<RescaleRow>& rows, bool byWeight)
{
    const bool hundredths = formula.m_Color.Flags & 2;
    for (const auto& r : rows) {
        if (r.slot < 0 || r.slot >= 5)
            continue;
        double q = r.newValue;
        if (byWeight) {
            // A colorant without density cannot be turned back from grams:
            // it keeps its quantity.
            if (!(r.density > 0) || formula.m_dUnit == 0)
                continue;
            // Undoes the gram formula of RescaleRows: 22.5 / 30 * 48 / 1.5 gives 24 again.
            q = r.newValue / formula.m_dUnit * formula.m_dFraction / r.density;
        }
        // Scaled before rounding so that two decimals survive: 12.34 is stored as 1234.
        if (hundredths)
            q *= 100;
        formula.m_Color.Quantity[r.slot] = RoundQuantity(q);
    }
}
