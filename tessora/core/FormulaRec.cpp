/*
 * Converts formula quantities between unit systems and between weight and volume, and formats
 * quantities for display. Quantities are whole steps, so conversions round through RoundQuantity,
 * and a loss is found by converting the result back and comparing it with the start. The split
 * functions break a count into parts, from which FormatQuantity builds the machine forms.
 */
#include "tessora/core/FormulaRec.h"

#include "tessora/core/ColorantRec.h"
#include "tessora/core/TessoraApp.h"
#include "tessora/core/TextUtils.h"

#include <cmath>
#include <cstdio>

// The negated test also sends NaN to 0, and the upper limit comes before the cast because casting
// a double out of range is undefined. An exact half goes down: 2.5 gives 2, while 2.6 gives 3.
DWORD RoundQuantity(double v)
{
    if (!(v > 0))
        return 0;
    if (v >= 4294967295.0)
        return 0xFFFFFFFFu;
    return DWORD(v + 0.499999);
}

// The pack outlives the reset: it is moved out first, because assigning a fresh record would wipe
// it.
void CFormulaRec::Clear()
{
    std::string pack = std::move(m_strPack);
    *this = CFormulaRec();
    m_strPack = std::move(pack);
}

// A slot counts only with both a name and a quantity.
BOOL CFormulaRec::IsEmpty() const
{
    for (int i = 0; i < 5; ++i)
        if (m_Color.Dye[i][0] && m_Color.Quantity[i])
            return FALSE;
    return TRUE;
}

namespace {
enum class Change { None, WeightToVolume, VolumeToWeight };

// Density matters only when exactly one side is a weight; otherwise the ratio alone converts.
Change ChangeOf(BOOL srcWeight, BOOL dstWeight)
{
    if (srcWeight && !dstWeight)
        return Change::WeightToVolume;
    if (dstWeight && !srcWeight)
        return Change::VolumeToWeight;
    return Change::None;
}

DWORD Forward(DWORD q, double ratio, Change c, double density)
{
    switch (c) {
    case Change::WeightToVolume:
        return RoundQuantity(q * ratio / density);
    case Change::VolumeToWeight:
        return RoundQuantity(q * ratio * density);
    default:
        return RoundQuantity(q * ratio);
    }
}

// The inverse of Forward, rounded the same way. A change to one needs the matching change to the
// other, or the loss checks report wrongly.
DWORD Back(DWORD r, double ratio, Change c, double density)
{
    switch (c) {
    case Change::WeightToVolume:
        return RoundQuantity(r * density / ratio);
    case Change::VolumeToWeight:
        return RoundQuantity(r / (ratio * density));
    default:
        return RoundQuantity(r / ratio);
    }
}
} // namespace

BOOL ConvertQuantity(DWORD q, double srcUnit, double srcFraction, BOOL srcWeight, DWORD* result, double dstUnit,
                     double dstFraction, BOOL dstWeight, double density, BOOL* loss)
{
    // These values are divisors. On FALSE neither *result nor *loss has been touched.
    if (dstUnit == 0 || srcFraction == 0)
        return FALSE;
    const Change c = ChangeOf(srcWeight, dstWeight);
    if (c != Change::None && density == 0)
        return FALSE;
    if (loss)
        *loss = FALSE;
    // The size of one source step times the target steps in one unit. With both units 1, going
    // from fraction 192 to 48 gives 0.25: 10 steps become 2.5, rounded to 2, and 2 converts back
    // to 8, so a loss is reported.
    const double ratio = (srcUnit / srcFraction) * (dstFraction / dstUnit);
    const DWORD r = Forward(q, ratio, c, density);
    if (result)
        *result = r;
    if (loss && Back(r, ratio, c, density) != q)
        *loss = TRUE;
    return TRUE;
}

// The base argument has no effect; the overload above does the work.
BOOL ConvertQuantity(DWORD q, double /*srcBase*/, double srcUnit, double srcFraction, BOOL srcWeight, DWORD* result,
                     double dstUnit, double dstFraction, BOOL dstWeight, double density, BOOL* loss)
{
    return ConvertQuantity(q, srcUnit, srcFraction, srcWeight, result, dstUnit, dstFraction, dstWeight, density,
                           loss);
}

// FALSE with *missing at 0 means unusable units or density, and `out` may then be partly filled.
// FALSE with bits set names the slots whose colorant was not found: 5 stands for slots 0 and 2.
BOOL CFormulaRec::ConvertDyes(double targetBase, double targetUnit, double targetFraction, BOOL targetWeight,
                              DWORD out[5], BOOL* loss, DWORD* missing) const
{
    if (missing)
        *missing = 0;
    if (targetUnit == 0 || m_dFraction == 0 || m_Color.BaseQuantity == 0)
        return FALSE;
    if (loss)
        *loss = FALSE;
    // The first factor scales the formula to the target base, so a target twice as large doubles
    // the quantities before the units are applied.
    const double ratio =
        (targetBase / double(m_Color.BaseQuantity)) * (m_dUnit / m_dFraction) * (targetFraction / targetUnit);
    const Change c = ChangeOf(m_bWeight, targetWeight);
    // Without an application object no colorant can be looked up, so each named slot is reported
    // as missing.
    const CTessoraApp* app = TheApp();
    double density[5] = {0, 0, 0, 0, 0};
    bool found[5] = {false, false, false, false, false};
    DWORD notFound = 0;
    for (int i = 0; i < 5; ++i) {
        const CColorantRec* col = app ? app->FindColorant(m_Color.Dye[i]) : nullptr;
        if (!col) {
            out[i] = 0;
            // An empty slot is no colorant; a named one that the list lacks
            // cannot be converted, and the formula must not go out without it.
            if (m_Color.Dye[i][0])
                notFound |= DWORD(1) << i;
            continue;
        }
        found[i] = true;
        density[i] = col->m_dDensity;
        if (c != Change::None && density[i] == 0)
            return FALSE;
        out[i] = Forward(m_Color.Quantity[i], ratio, c, density[i]);
    }
    if (loss) {
        // One slot that does not convert back is enough, so the search ends there. Slots without a
        // colorant were set to 0 and are passed over.
        for (int i = 0; i < 5 && !*loss; ++i)
            if (found[i] && Back(out[i], ratio, c, density[i]) != m_Color.Quantity[i])
                *loss = TRUE;
    }
    if (missing)
        *missing = notFound;
    return notFound ? FALSE : TRUE;
}

// The round trip of ConvertDyes without densities or the colorant list, so it does not cover a
// change between weight and volume.
BOOL CFormulaRec::CheckConversion(double targetBase, double targetUnit, double targetFraction) const
{
    if (targetUnit == 0 || m_dFraction == 0 || m_Color.BaseQuantity == 0)
        return FALSE;
    const double ratio =
        (targetBase / double(m_Color.BaseQuantity)) * (m_dUnit / m_dFraction) * (targetFraction / targetUnit);
    for (int i = 0; i < 5; ++i) {
        if (!m_Color.Dye[i][0])
            continue;
        const DWORD q = m_Color.Quantity[i];
        if (RoundQuantity(RoundQuantity(q * ratio) / ratio) != q)
            return FALSE;
    }
    return TRUE;
}

BOOL SplitUnits(DWORD q, double s, int* whole, int* pairs, int* odd)
{
    *whole = *pairs = *odd = 0;
    // The outputs are already zero here, and the negated test also catches a NaN step.
    if (q == 0 || !(s > 0))
        return FALSE;
    // Whole steps come first, then pairs from the rest: q = 50 and s = 15 give 3 whole, 2 pairs
    // and 1 odd.
    const double w = std::floor(q / s);
    const double r = q - w * s;
    const double p = std::floor(r / 2);
    // A tiny or endless step size gives counts no int holds: no split.
    constexpr double kIntMax = 2147483647.0;
    // Must come before the casts to int. Written as a negated range test, it turns NaN away as
    // well.
    if (!(w >= 0 && w <= kIntMax && p >= 0 && p <= kIntMax && r >= 0 && r <= kIntMax))
        return FALSE;
    *whole = int(w);
    *pairs = int(p);
    *odd = int(RoundQuantity(r - 2 * p));
    return TRUE;
}

BOOL SplitBinaryFraction(DWORD q, int d, int n, int* parts)
{
    if (d <= 0 || n < 2) {
        for (int i = 0; i < n; ++i)
            parts[i] = 0;
        return FALSE;
    }
    parts[0] = int(q / DWORD(d));
    const DWORD m = q % DWORD(d);
    // The remainder's high bits go into parts[1] and its lowest n - 2 bits into one part each.
    // With d = 192 and n = 4, 503 gives 2 and remainder 119, split into 29, 1 and 1, as 119 = 29 *
    // 4 + 2 + 1.
    parts[1] = int(m >> (n - 2));
    for (int i = 2; i < n; ++i)
        parts[i] = (m >> (n - 1 - i)) & 1 ? 1 : 0;
    return TRUE;
}

BOOL SplitYUnits(DWORD q, int cutL, int cutH, int* units, int* remainder, int* half)
{
    *units = *remainder = *half = 0;
    if (q == 0)
        return FALSE;
    // The last two digits become nothing, a half or a carry, depending on the cuts. With cuts of
    // 25 and 75, 4950 gives one unit of 48, remainder 1 and a half, while 4780 carries to 48 and
    // gives exactly one unit.
    const int h = int(q % 100);
    int s = int((q - DWORD(h)) / 100);
    if (h < cutL)
        *half = 0;
    else if (h < cutH)
        *half = 1;
    else {
        *half = 0;
        ++s;
    }
    *units = s / 48;
    *remainder = s % 48;
    return TRUE;
}

namespace {
std::string Format(const char* fmt, auto... args)
{
    char buf[128];
    std::snprintf(buf, sizeof buf, fmt, args...);
    return buf;
}
} // namespace

// The forms are tried in order: flagD, then flagY, then weight, then a plain number. Without a
// machine the record's own unit, fraction and weight flag apply.
std::string CFormulaRec::FormatQuantity(DWORD q, BOOL asDecimal, const MachineUnits* m) const
{
    if (m && m->flagD) {
        int units, rem, half;
        SplitYUnits(q, m->cutL, m->cutH, &units, &rem, &half);
        if (units == 0)
            return half ? Format("%d,5", rem) : Format("%d", rem);
        // This form has no place for a half next to units, so it counts as one more: 1 unit,
        // remainder 1 and a half print as "1Y+2".
        if (half)
            ++rem;
        return rem == 0 ? Format("%dY", units) : Format("%dY%+d", units, rem);
    }
    if (m && m->flagY) {
        // Only the whole fractions below are special; anything out of range
        // (1e10, inf, nan) is none of them.
        const int fraction = (m->fraction >= 1 && m->fraction <= 1e6) ? int(m->fraction) : 0;
        if (fraction == 192 && m->special == 1) {
            int p[4];
            SplitBinaryFraction(q, 192, 4, p);
            // Puts the remainder below 192 back together from its parts.
            int x = p[3] + 2 * p[2] + 4 * p[1];
            // z is the largest multiple of 8 within half the remainder, and the rest is shown in
            // halves. For q = 503, x = 119 gives z = 56 and a rest of 7, printed as 2, 56 and 3.5.
            // Below 65 with no whole part z stays 0, so q = 50 prints 0, 0 and 25.
            const int z = (p[0] == 0 && x < 65) ? 0 : 8 * ((x / 2) / 8);
            x -= 2 * z;
            return Format("%d\t%d\t", p[0], z) + FormatDoubleC("%g", x / 2.0);
        }
        if (fraction == 192) {
            static const char* const kQuarters[] = {"0", "1/4", "1/2", "3/4"};
            int p[4];
            SplitBinaryFraction(q, 192, 4, p);
            // The two low bits count quarters, so k stays within 0 to 3 and inside the table. For
            // q = 503 the output is 2, 29 and "3/4", or 3 with flagYI.
            const int k = p[3] + 2 * p[2];
            const std::string f = m->flagYI ? Format("%d", k) : std::string(kQuarters[k]);
            return Format("%d\t%d\t", p[0], p[1]) + f;
        }
        if (fraction == 384) {
            static const char* const kEighths[] = {"0", "1/8", "1/4", "3/8", "1/2", "5/8", "3/4", "7/8"};
            int p[5];
            SplitBinaryFraction(q, 384, 5, p);
            // Three low bits count eighths, 0 to 7: q = 397 leaves 13, which is one whole part of
            // 8 and "5/8".
            const int k = 4 * p[2] + 2 * p[3] + p[4];
            const std::string f = m->flagYI ? Format("%d", k) : std::string(kEighths[k]);
            return Format("%d\t%d\t", p[0], p[1]) + f;
        }
        int whole, pairs, odd;
        // A machine without a usable fraction shows the plain steps below.
        if (m->fraction > 0 && (SplitUnits(q, m->fraction, &whole, &pairs, &odd) || q == 0))
            return Format("%d\t%d\t%d", whole, pairs, odd);
    }
    const bool weight = m ? m->weight : m_bWeight != 0;
    if (weight) {
        const double unit = m ? m->unit : m_dUnit;
        const double fraction = m ? m->fraction : m_dFraction;
        const double w = q * unit / fraction;
        // Units from a damaged file can make the weight absurd: short, never
        // hundreds of digits.
        return FormatDoubleC(std::isfinite(w) && std::fabs(w) < 1e12 ? "%.2f" : "%g", w);
    }
    // Treats the quantity as hundredths: 1234 prints as 12.34.
    if (asDecimal)
        return FormatDoubleC("%.2f", q / 100.0);
    return Format("%u", unsigned(q));
}
