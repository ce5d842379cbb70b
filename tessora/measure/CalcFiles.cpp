/*
 * Builds the job texts for a matching calculator and turns its answer texts into product lists,
 * formulas and notes. The builders return strings and the readers take text already loaded, so
 * reading, writing and their order stay with the caller. Amounts come in through
 * CalcAmountToFormula and go out through FormulaToCalcAmount; both depend on the divisor and unit
 * size that ApplyProductInfo stores in the product, so that must run first. BuildMatchData writes
 * the string that ParseMatchData reads back for a correction, so the two must keep the same field
 * order.
 */
#include "tessora/measure/CalcFiles.h"

#include "tessora/core/FormulaRec.h"
#include "tessora/core/MatchRequest.h"
#include "tessora/core/ProductRec.h"
#include "tessora/core/TextUtils.h"
#include "tessora/core/Spectre.h"

#include "platform/nocase.h"

#include <algorithm>
#include <charconv>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

namespace calcfiles {

namespace {

// The text is bounded by the buffer: at most 63 characters and the ending null are written,
// whatever the value.
std::string Fmt(const char* format, double v)
{
    char buf[64];
    std::snprintf(buf, sizeof buf, format, v);
    return buf;
}

std::string Upper(std::string s)
{
    // toupper is undefined for negative values, which a plain char may hold for bytes above 127;
    // hence the cast.
    for (char& c : s)
        c = char(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

bool StartsWith(std::string_view s, std::string_view prefix)
{
    // substr stops at the end of a short line, which then just compares unequal.
    return s.substr(0, prefix.size()) == prefix;
}

// The text after the first "=", or false when there is none.
bool ValueOf(const std::string& line, std::string& value)
{
    // Only the first "=" splits: "A=b=c" gives "b=c". The caller's value is left as it was when
    // there is none.
    size_t eq = line.find('=');
    if (eq == std::string::npos)
        return false;
    value = line.substr(eq + 1);
    return true;
}

std::string FirstWord(const std::string& s, const char* ends = " \t\r\n")
{
    // Without an end character find_first_of gives npos and the whole text is returned. A text
    // that begins with one gives an empty word, which callers use to skip a line.
    return s.substr(0, s.find_first_of(ends));
}

// A value of a file as a truncated quantity, 0 for anything below 0 or not
// a number.
// What INFO.DAT may name: the divisor of the calculator's unit (96, 192 or
// 384 in practice) and the size of that unit in cc (an ounce is about 30).
constexpr int kMaxUnitDivisor = 100000;
constexpr double kMinUnitSize = 0.001, kMaxUnitSize = 100000;

// The leading number of an INFO.DAT value (a comma for the point, text
// after it ignored, none: 0); false for one past the range of a double
// ("1e400", which the plain conversion read as 0).
bool InfoNumber(const std::string& text, double& value)
{
    // A blank text makes find_first_not_of return npos; the min turns that into the size, since
    // substr throws for a start past the end.
    std::string t = text.substr(std::min(text.find_first_not_of(" \t"), text.size()));
    if (auto comma = t.find(','); comma != std::string::npos)
        t[comma] = '.';
    // from_chars takes neither a leading plus nor a decimal comma, so " +29,57" is turned into
    // "29.57" before it is read.
    if (!t.empty() && t[0] == '+')
        t.erase(0, 1);
    value = 0;
    const auto read = std::from_chars(t.data(), t.data() + t.size(), value);
    // Text without a number counts as success, with the 0 set above.
    if (read.ec == std::errc::invalid_argument)
        return true;
    // from_chars also reads "inf" and "nan" without an error, so the result must be checked for
    // being finite.
    return read.ec == std::errc() && std::isfinite(value);
}

// Truncates and saturates: 12.9 gives 12, -3 gives 0 and 5e9 gives 4294967295. Both ends are
// tested before the cast, because converting a double outside the integer's range is undefined.
DWORD ToQuantity(double v)
{
    // Written as a negated comparison so that NaN, which compares false with everything, gives 0
    // as well.
    if (!(v > 0))
        return 0;
    if (v >= double(std::numeric_limits<DWORD>::max()))
        return std::numeric_limits<DWORD>::max();
    return DWORD(v);
}

} // namespace

// ---- Job files ------------------------------------------------------------

std::string GetInfoText(int kind, bool weight)
{
    std::string s = "GETINFO=" + std::to_string(kind) + "\n";
    if (weight)
        s += "TIPOOUTPUT=1;\n";
    return s;
}

std::string ProdText(const std::string& group, const std::string& product)
{
    // Both texts pass through StrToInt, so "3" is written as "03". Two int values of up to 11
    // characters each fit the buffer with their keys.
    char buf[64];
    std::snprintf(buf, sizeof buf, "GRUPPO=%02d\nPRODOTTO=%02d\n", StrToInt(group), StrToInt(product));
    return buf;
}

std::string PezText(int sizeIndex)
{
    return "PEZZATURA=" + std::to_string(sizeIndex) + ",";
}

std::string TipoCalcText()
{
    return "TIPOCALCOLO=1";
}

std::string ActBaseText(const CMatchRequest& request)
{
    // BaseIndex counts only when BaseFixed is set; otherwise -1 is written, whatever the index
    // holds.
    return "ACTUALBASE=" + std::to_string(request.BaseFixed ? request.BaseIndex : -1) + ",";
}

std::string ActColText(const std::vector<int>& indexes)
{
    // The list ends with -1: indexes 0 and 3 give "ACTUALCOLORS=0,3,-1," and an empty list gives
    // "ACTUALCOLORS=-1,".
    std::string s = "ACTUALCOLORS=";
    for (int i : indexes)
        s += std::to_string(i) + ",";
    return s + "-1,";
}

std::string ActQuantText(const std::vector<double>& amounts, bool weight)
{
    // Weight amounts keep two decimals, others are cut to whole numbers, so 12.9 becomes "12,".
    // Adding 0.0 turns the negative zero that trunc makes of -0.4 into a plain 0, and an amount
    // that is not finite is written as 0.
    std::string s = "QUANTITA=";
    // Written from the value itself: a conversion to an integer type of an
    // amount past its range has no defined result.
    for (double a : amounts)
        s += weight ? Fmt("%.2f,", a) : Fmt("%.0f,", std::isfinite(a) ? std::trunc(a) + 0.0 : 0.0);
    return s + "-1,";
}

std::string SpectreText(const double* values, int count)
{
    std::string s = "SPETTRO=";
    for (int i = 0; i < count; ++i)
        s += Fmt("%.2f,", values[i]);
    return s + "-1,";
}

SPECTRE* SampleForCalculator(const SPECTRE* sample)
{
    // A negative count marks a spectre that cannot be used.
    if (!sample || SpectreCount(sample) < 0)
        return nullptr;
    SPECTRE* out = nullptr;
    if (sample->first == 400 && sample->last == 700 && (sample->step == 10 || sample->step == 20)) {
        if (SpectreAlloc(&out, 400, 700, sample->step) != 0)
            return nullptr;
        // The number of values follows from the step: 31 for a step of 10, 16 for a step of 20.
        std::copy_n(SpectreValues(sample), (700 - 400) / sample->step + 1, SpectreValues(out));
        return out;
    }
    if (SpectreResample(&out, sample, 400, 700, 10) != 0)
        return nullptr;
    return out;
}

std::string BuildMatchData(const CMatchRequest& request, int colorantCount, const SPECTRE* spectre)
{
    if (!spectre || SpectreCount(spectre) < 0)
        return {};
    std::vector<int> indexes;
    // The limit of 32 is the one ParseMatchData applies when it reads the indexes back.
    for (int i = 0; i < std::min(colorantCount, 32); ++i)
        if (request.Colorants[i])
            indexes.push_back(i);
    // Base 2, size 0, colorants 1 and 4 and a sample by 20 give "1;2;0;2;1;4;400;700;20;" and then
    // 16 values. The leading 1 is the mark ParseMatchData asks for.
    std::string s = "1;" + std::to_string(request.BaseIndex) + ";" + std::to_string(request.SizeIndex) + ";" +
                    std::to_string(indexes.size()) + ";";
    for (int i : indexes)
        s += std::to_string(i) + ";";
    s += std::to_string(spectre->first) + ";" + std::to_string(spectre->last) + ";" + std::to_string(spectre->step) +
         ";";
    long long n = SpectreCount(spectre);
    for (long long i = 0; i < n; ++i)
        s += Fmt("%.02f;", SpectreValues(spectre)[i]);
    return s;
}

int ParseMatchData(const std::string& text, const CProductRec& product, MatchData& out)
{
    // Cleared first, then filled field by field: after a result other than 0 it may be partly
    // filled and must not be used.
    out = MatchData();
    if (IsBlank(text))
        return -17;
    std::string head = text.substr(0, 512);
    std::vector<std::string> fields;
    size_t pos = 0;
    while (pos <= head.size()) {
        size_t end = head.find(';', pos);
        if (end == std::string::npos) {
            fields.push_back(TrimString(head.substr(pos)));
            break;
        }
        fields.push_back(TrimString(head.substr(pos, end - pos)));
        pos = end + 1;
    }
    // The data ends with ";": its last, empty field is no field.
    if (fields.size() > 1 && fields.back().empty())
        fields.pop_back();
    // The fullest data BuildMatchData makes from a sample by 10 has 4 + 32 + 3 + 31 = 70 fields,
    // within this limit.
    if (fields.size() > 72)
        return -18;
    size_t next = 0;
    // Reading past the last field gives an empty string instead of an index outside the vector.
    // That string is static because a reference to it is returned.
    auto take = [&]() -> const std::string& {
        static const std::string none;
        return next < fields.size() ? fields[next++] : (++next, none);
    };
    if (StrToInt(take()) != 1)
        return -18;
    out.baseIndex = StrToInt(take());
    out.sizeIndex = StrToInt(take());
    int n = StrToInt(take());
    // A base of -1 is accepted, as the choice left to the calculator; a size must always be in the
    // list. The fixed limits of 32 and 8 hold even if a product's count were larger.
    if (out.baseIndex < -1 || out.baseIndex >= std::min(product.CalcBaseCount, 32))
        return -18;
    if (out.sizeIndex < 0 || out.sizeIndex >= std::min(product.CalcSizeCount, 8))
        return -18;
    if (n < 0 || n > 32)
        return -18;
    for (int i = 0; i < n; ++i) {
        int c = StrToInt(take());
        if (c < 0 || c >= std::min(product.CalcColorantCount, 32))
            return -18;
        out.colorants.push_back(c);
    }
    out.first = StrToInt(take());
    out.last = StrToInt(take());
    out.step = StrToInt(take());
    // This must come before the loop below, which would never end with a step of 0.
    if (out.step <= 0 || out.first != 400 || out.last != 700)
        return -18;
    for (int nm = out.first; nm <= out.last; nm += out.step)
        out.values.push_back(StrToDouble(take()));
    return 0;
}

// ---- Answer files ---------------------------------------------------------

CalcError ParseErrorDat(std::string_view text)
{
    CalcError e;
    std::vector<std::string> lines = SplitLines(text);
    std::string value;
    // Lines are known by their place, not by their key: the first gives the code, the second the
    // detail. "X=5" and then "Y=No base" give 5 and "\n(No base)".
    if (!lines.empty() && ValueOf(lines[0], value) && !IsBlank(value))
        e.code = StrToInt(value);
    if (lines.size() > 1 && ValueOf(lines[1], value) && !IsBlank(value))
        e.detail = "\n(" + value + ")";
    return e;
}

int ApplyProductList(std::string_view text, std::vector<CProductRec*>& products)
{
    int named = 0;
    for (const std::string& line : SplitLines(text)) {
        std::vector<std::string> f;
        if (SplitFields(line, f, 5, ';', false) < 4)
            continue;
        // The code is the first word of the fourth field; the first two fields are the
        // calculator's numbers for that product.
        std::string code = FirstWord(f[3], " ");
        if (code.empty())
            continue;
        // Null entries are passed over. If two lines name the same product, the later one wins and
        // both are counted.
        for (CProductRec* p : products) {
            if (p && plat::EqualsNoCase(p->m_strCode, code)) {
                p->CalcGroup() = f[0];
                p->CalcProduct() = f[1];
                ++named;
                break;
            }
        }
    }
    return named;
}

bool ApplyProductInfo(std::string_view text, CProductRec& product)
{
    bool usable = true;
    // These values stay when the text has no UM or OUNCE line: the product's own fraction, and 0
    // for a unit the calculator did not name.
    product.CalcUnitDivisor = int(product.m_dFraction);
    product.CalcUnitSize = 0;
    // A heading line switches the section, and the lines after it are read by that section until
    // the next heading. Unit lines count only before the first heading.
    enum { None, Sizes, Bases, Colorants } section = None;
    for (const std::string& line : SplitLines(text)) {
        if (StartsWith(line, "PEZZATURE")) {
            section = Sizes;
            continue;
        }
        if (StartsWith(line, "BASI")) {
            section = Bases;
            continue;
        }
        if (StartsWith(line, "COLORANTI")) {
            section = Colorants;
            continue;
        }
        std::string value;
        if (!ValueOf(line, value))
            continue;
        switch (section) {
        case None:
            // A unit the amounts cannot be counted in (none, negative, past
            // any real measure) would write absurd or undefined amounts into
            // the calculator's files: the information is refused whole.
            if (StartsWith(line, "UM")) {
                product.CalcUnitDivisor = StrToInt(value);
                // Once false, usable stays false, even if a later line is good. Reading goes on,
                // so the lists may be filled although the result is false; the caller has to empty
                // them.
                usable = usable && product.CalcUnitDivisor >= 1 && product.CalcUnitDivisor <= kMaxUnitDivisor;
            } else if (StartsWith(line, "OUNCE")) {
                // A size of 0 is accepted and means that no unit size is given; only other values
                // must lie within the limits.
                double size = 0;
                usable = usable && InfoNumber(value, size) &&
                         (size == 0 || (size >= kMinUnitSize && size <= kMaxUnitSize));
                product.CalcUnitSize = usable ? size : 0;
            }
            break;
        case Sizes: {
            if (product.CalcSizeCount >= 8)
                break;
            // The marks decide the scale: "500 ML" is taken as 500, while "2.5" without CC, GR or
            // ML is multiplied by 1000 to 2500.
            std::string upper = Upper(line);
            std::string v = Upper(value);
            DWORD size;
            if (v.find("CC") != std::string::npos || v.find("GR") != std::string::npos ||
                v.find("ML") != std::string::npos)
                size = DWORD(std::max(StrToInt(v), 0));
            else
                size = ToQuantity(StrToDouble(v) * 1000);
            // Only the first size sets the unit, and the whole line is searched, key included.
            if (product.CalcSizeCount == 0)
                product.CalcSizeUnit =
                    upper.find("KG") != std::string::npos || upper.find("GR") != std::string::npos ? "KG" : "L";
            product.CalcSizes[product.CalcSizeCount++] = size;
            break;
        }
        case Bases: {
            if (product.CalcBaseCount >= 32)
                break;
            std::string name = Upper(value);
            // Drops everything up to and including "BASE ", so "Base A" is stored as "A".
            if (size_t p = name.find("BASE "); p != std::string::npos)
                name = name.substr(p + 5);
            while (!name.empty() && IsSpaceChar(name.back()))
                name.pop_back();
            product.CalcBases[product.CalcBaseCount++] = name;
            break;
        }
        case Colorants:
            if (product.CalcColorantCount >= 32)
                break;
            product.CalcColorants[product.CalcColorantCount++] = Upper(FirstWord(value));
            break;
        }
    }
    return usable;
}

bool ParseTotPerm(std::string_view text, long& total)
{
    // The total is written only on success; on false the caller's variable keeps its value.
    std::vector<std::string> lines = SplitLines(text, 511);
    std::string value;
    if (lines.empty() || !ValueOf(lines[0], value))
        return false;
    total = StrToInt(value);
    return true;
}

void ParseActPerm(std::string_view text, bool& haveDone, long& done, bool& haveCurve, double curve[31])
{
    // The flags are the only sign of what was set: done and curve are left untouched while their
    // flag is false.
    haveDone = haveCurve = false;
    std::vector<std::string> lines = SplitLines(text);
    std::string value;
    if (!lines.empty() && ValueOf(lines[0], value)) {
        haveDone = true;
        done = StrToInt(value);
    }
    if (lines.size() > 1 && ValueOf(lines[1], value)) {
        haveCurve = true;
        std::vector<std::string> f;
        SplitFields(value, f, 31, ';', false);
        // The fixed indexes rely on SplitFields leaving 31 entries even for a shorter line.
        for (int i = 0; i < 31; ++i)
            curve[i] = StrToDouble(f[size_t(i)]);
    }
}

DWORD CalcAmountToFormula(const std::string& amount, const CProductRec& product)
{
    // By weight the unit divisor plays no part: 2.5 with a fraction of 100 and a unit of 1 gives
    // 250 steps.
    if (product.m_bWeight) {
        if (product.m_dUnit == 0)
            return 0;
        return ToQuantity(std::round(StrToDouble(amount) * product.m_dFraction / product.m_dUnit));
    }
    // A calculator without a unit divisor counts in the product's fraction.
    double divisor = product.CalcUnitDivisor > 0 ? product.CalcUnitDivisor : product.m_dFraction;
    // Guards the divisions below against 0, and against NaN, which a plain comparison with 0 would
    // let through.
    if (!(divisor > 0))
        return 0;
    // Counts of the calculator's unit, to cc, to the product's steps.
    if (product.CalcUnitSize > 0 && product.m_dUnit > 0)
        return ToQuantity(std::round(double(StrToInt(amount)) * product.CalcUnitSize / divisor * product.m_dFraction /
                                     product.m_dUnit));
    // Without a unit size both sides count the same unit: 96 of 192 parts at a fraction of 48 give
    // 24. This path cuts a remainder, where the one with a size rounds.
    return ToQuantity(double(StrToInt(amount)) * product.m_dFraction / divisor);
}

double FormulaToCalcAmount(double quantity, const CProductRec& product)
{
    // Without a usable fraction there is nothing to convert by, and the quantity goes out as it
    // is.
    if (!(product.m_dFraction > 0))
        return quantity;
    if (product.m_bWeight)
        return quantity * product.m_dUnit / product.m_dFraction;
    // The way back from cc: 24 steps at a fraction of 48 and a unit of 30 are 15 cc, which is 96
    // for a unit of 30 cc divided by 192.
    if (product.CalcUnitSize > 0 && product.m_dUnit > 0)
        return std::round(quantity * product.m_dUnit / product.m_dFraction / product.CalcUnitSize *
                          product.CalcUnitDivisor);
    return std::trunc(quantity * product.CalcUnitDivisor / product.m_dFraction);
}

int ApplyFormulaDat(std::string_view text, int mode, const CProductRec& product, CMatchRequest& request,
                    CFormulaRec& formula, const std::string& deltaText, const std::string& metText)
{
    // The caller prepares the formula: cleared for a first match, still holding its colorants for
    // a correction, where new amounts are added to them.
    COLORREC& rec = formula.m_Color;
    int filled = 0;
    auto addNote = [&](const std::string& label, const std::string& value) {
        char num[64];
        std::snprintf(num, sizeof num, "%.02f", StrToDouble(value));
        // Notes are joined with CR LF, so a second one goes on its own line after the first.
        formula.m_strNote =
            (formula.m_strNote.empty() ? std::string() : formula.m_strNote + "\r\n") + label + ": " + num;
    };
    for (const std::string& line : SplitLines(text)) {
        std::string value;
        if (!ValueOf(line, value))
            continue;
        // Keys are whole: a colorant whose code begins like a key ("METAL")
        // is still a colorant.
        std::string key = TrimString(line.substr(0, line.find('=')));
        // These must be skipped by name, because any key not recognised here is taken for a
        // colorant code.
        if (key == "QUALITA" || key == "NUMERO PIGMENTI")
            continue;
        if (key == "BASE USATA") {
            int b = StrToInt(value);
            // An index outside the list of 32 is ignored, and the base stays what it was.
            if (b >= 0 && b < 32) {
                SetRecText(rec.Base, product.CalcBases[b]);
                if (mode == 2)
                    SetRecText(request.Correction.Base, product.CalcBases[b]);
                request.BaseIndex = b;
            }
            continue;
        }
        if (key == "MAX_SIZE") {
            request.MaxSize = StrToDouble(value);
            // "1000;CC" gives the size 1000 and the unit "CC"; without a ";" the unit is not
            // touched.
            if (size_t p = value.find(';'); p != std::string::npos) {
                std::string unit = value.substr(p + 1);
                std::erase_if(unit, [](char c) { return c == '\r' || c == '\n'; });
                request.SizeUnit = unit;
            }
            continue;
        }
        if (key == "ACT_SIZE") {
            request.ActSize = StrToDouble(value);
            continue;
        }
        if (key == "DELTAE") {
            addNote(deltaText, value);
            continue;
        }
        if (key == "MET") {
            addNote(metText, value);
            continue;
        }
        std::string code = FirstWord(Upper(key), " ");
        if (code.empty())
            continue;
        DWORD amount = CalcAmountToFormula(value, product);
        // What follows the first comma is a second amount, used only by a correction and kept in
        // its own record.
        size_t comma = value.find(',');
        bool hasSecond = comma != std::string::npos;
        DWORD second = hasSecond ? CalcAmountToFormula(value.substr(comma + 1), product) : 0;
        if (mode != 2) {
            // A first match keeps the first five colorants and passes over any further ones
            // without an error.
            if (filled < 5) {
                SetRecText(rec.Dye[filled], code);
                rec.Quantity[filled] = amount;
                ++filled;
            }
            continue;
        }
        // A colorant already in the formula keeps its slot and its amount grows; only a new one
        // looks for a blank slot.
        int slot = -1;
        for (int i = 0; i < 5 && slot < 0; ++i)
            if (std::strncmp(rec.Dye[i], code.c_str(), 32) == 0)
                slot = i;
        if (slot >= 0) {
            rec.Quantity[slot] += amount;
            if (hasSecond)
                request.Correction.Quantity[slot] += second;
            continue;
        }
        for (int i = 0; i < 5 && slot < 0; ++i)
            if (IsBlank(rec.Dye[i]))
                slot = i;
        // All five slots are taken. The lines before this one have already changed the formula, so
        // after -213 it is only partly corrected.
        if (slot < 0)
            return -213;
        SetRecText(rec.Dye[slot], code);
        rec.Quantity[slot] = amount;
        if (hasSecond) {
            SetRecText(request.Correction.Dye[slot], code);
            request.Correction.Quantity[slot] = second;
        }
    }
    return 0;
}

std::vector<std::string> BasesOfProduct(std::string_view basesDat, const std::string& productCode)
{
    std::vector<std::string> bases;
    for (const std::string& line : SplitLines(basesDat)) {
        std::vector<std::string> f;
        if (SplitFields(line, f, 2, '\t', false) < 2 || f[1].empty())
            continue;
        // Product codes match without regard to case, but bases are compared exactly; each is kept
        // once, in the order of the file.
        if (plat::EqualsNoCase(f[0], productCode) && std::find(bases.begin(), bases.end(), f[1]) == bases.end())
            bases.push_back(f[1]);
    }
    return bases;
}

// ---- Outside matching program ---------------------------------------------

std::string SfmBytes(const SPECTRE* sample)
{
    SPECTRE* s = nullptr;
    if (!sample || SpectreCount(sample) < 0 || SpectreResample(&s, sample, 400, 700, 10) != 0)
        return {};
    std::string out;
    // Lowest byte first, so the 1 written below becomes the bytes 01 00 00 00.
    auto put = [&out](unsigned v, int bytes) {
        for (int i = 0; i < bytes; ++i)
            out.push_back(char((v >> (8 * i)) & 0xFF));
    };
    put(1, 4);
    for (int i = 0; i < 31; ++i) {
        double v = SpectreValues(s)[i] * 100;
        // A value of 45.678 becomes 4567, stored as D7 11. It is clamped before the cast, which
        // would be undefined for a value out of range, and one that is not finite becomes 0.
        long q = std::isfinite(v) ? long(std::clamp(v, -32768.0, 32767.0)) : 0;
        put(unsigned(q) & 0xFFFF, 2);
    }
    // The resampled copy belongs to this function, and only the bytes leave it.
    SpectreFree(&s);
    return out;
}

bool ParseOlvaroDat(std::string_view text, OlvaroAnswer& out)
{
    out = OlvaroAnswer();
    std::vector<std::string> lines = SplitLines(text);
    if (lines.empty())
        return false;
    std::vector<std::string> f;
    SplitFields(lines[0], f, 8, ';', false);
    // A negative count becomes 0, so no lines are read.
    out.count = std::max(StrToInt(f[1]), 0);
    out.size = StrToDouble(f[3]);
    // Stops at the announced count or at the end of the text, so there may be fewer lines than
    // count says; go by the size of the vector.
    for (size_t i = 1; i < lines.size() && int(out.lines.size()) < out.count; ++i) {
        SplitFields(lines[i], f, 8, ';', false);
        OlvaroLine l;
        l.code = FirstWord(f[2]);
        l.amount = StrToDouble(f[3]);
        out.lines.push_back(l);
    }
    return true;
}

std::string ExternalNote(const std::string& resultLine, const std::string& deltaText, const std::string& metText)
{
    std::vector<std::string> f;
    SplitFields(resultLine, f, 8, ';', false);
    char buf[96];
    // Values of 120 and 85 come out as "=1.2 " and "=0.85", each after its label.
    std::snprintf(buf, sizeof buf, "=%g ", StrToDouble(f[3]) / 100);
    std::string s = deltaText + buf + metText;
    std::snprintf(buf, sizeof buf, "=%g", StrToDouble(f[4]) / 100);
    return s + buf;
}

} // namespace calcfiles
