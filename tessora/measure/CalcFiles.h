// The files the main program exchanges with the matching calculator
// (MatchCalc) and with the outside matching program: what goes into each job
// file, and pure readers of every answer file. Nothing here touches the disk
// or the screen, so each reader can be tried on any bytes (fuzz/).
#pragma once

#include "chroma/ovChroma.h"
#include "platform/wintypes.h"
#include "tessora/core/TextUtils.h"

#include <string>
#include <string_view>
#include <vector>

class CProductRec;
class CFormulaRec;
class CMatchRequest;

namespace calcfiles {

// Lines of a text as the links read them: LF or CR LF, each cut to `max`
// characters (a longer line is cut, never read as two).
inline std::vector<std::string> SplitLines(std::string_view text, size_t max = 1023)
{
    return ::SplitLines(text, max);
}

// ---- Job files ------------------------------------------------------------

// "GETINFO=%d\n", with "TIPOOUTPUT=1;\n" for weight products.
std::string GetInfoText(int kind, bool weight);
// "GRUPPO=%02d\nPRODOTTO=%02d\n".
std::string ProdText(const std::string& group, const std::string& product);
std::string PezText(int sizeIndex);
std::string TipoCalcText();
// -1 when the base is left to the calculator.
std::string ActBaseText(const CMatchRequest& request);
std::string ActColText(const std::vector<int>& indexes);
std::string ActQuantText(const std::vector<double>& amounts, bool weight);
// "SPETTRO=" and "%.2f," per value, "-1,".
std::string SpectreText(const double* values, int count);

// The sample as the calculator takes it: 400-700 nm by 10 or 20 as it is,
// anything else resampled to 400-700 by 10. Null when it cannot be.
// The caller frees the result (SpectreFree).
SPECTRE* SampleForCalculator(const SPECTRE* sample);

// The formula's match data after a calculator match: "1", base, size, N,
// the N colorant indexes, first, last, step and the values, each ended by
// ";". Empty without a spectre.
std::string BuildMatchData(const CMatchRequest& request, int colorantCount, const SPECTRE* spectre);

// A correction's view of stored match data.
struct MatchData {
    int baseIndex = 0, sizeIndex = 0;
    std::vector<int> colorants;
    int first = 0, last = 0, step = 0;
    std::vector<double> values; // one per wavelength first..last by step
};
// 0, -17 for empty match data, -18 when it is not a calculator's (first
// field not 1, more than 72 fields, indexes outside the product's lists, a
// step of 0 or less, a range that is not 400-700 nm).
int ParseMatchData(const std::string& text, const CProductRec& product, MatchData& out);

// ---- Answer files ---------------------------------------------------------

struct CalcError {
    int code = 0;
    std::string detail; // "\n(text)" or empty
};
// ERROR.DAT; a missing file reads as no error.
CalcError ParseErrorDat(std::string_view text);

// INFO.DAT of a product list: sets CalcGroup and CalcProduct of the products
// it names (first match of the code, ignoring case). The number of lines
// that named a product.
int ApplyProductList(std::string_view text, std::vector<CProductRec*>& products);

// INFO.DAT of one product's information into its calculator lists (which
// the caller has emptied). False when its unit (UM, OUNCE) is out of range:
// the information cannot be used.
bool ApplyProductInfo(std::string_view text, CProductRec& product);

// TOTPERM.DAT: true with the total when its line has "=".
bool ParseTotPerm(std::string_view text, long& total);
// ACTPERM.DAT: `haveDone` and `haveCurve` tell which lines were usable; the
// curve is 31 values over 400-700 nm by 10.
void ParseActPerm(std::string_view text, bool& haveDone, long& done, bool& haveCurve, double curve[31]);

// FORMULA.DAT into the formula (mode 1 first match, 2 correction), the
// request and its Correction record. Texts 191 and 248 name the DELTAE and
// MET lines of the note. 0, or -213 when a correction names a sixth colorant.
int ApplyFormulaDat(std::string_view text, int mode, const CProductRec& product, CMatchRequest& request,
                    CFormulaRec& formula, const std::string& deltaText, const std::string& metText);

// An amount of the calculator in formula units: grams for a weight product;
// otherwise counts of 1/CalcUnitDivisor of the calculator's unit, which is
// CalcUnitSize cc when the calculator names it, else the product's unit.
DWORD CalcAmountToFormula(const std::string& amount, const CProductRec& product);

// A formula quantity as the calculator's amount (its inverse, for ACTQUANT.DAT).
double FormulaToCalcAmount(double quantity, const CProductRec& product);

// The bases of a product from BASES.DAT (tab list: product code, base).
std::vector<std::string> BasesOfProduct(std::string_view basesDat, const std::string& productCode);

// ---- Outside matching program ---------------------------------------------

// SFM.DAT: 1, then 31 reflectances x 100 as signed 16-bit values (clamped),
// little-endian: 66 bytes. Empty when the sample cannot be resampled.
std::string SfmBytes(const SPECTRE* sample);

struct OlvaroLine {
    std::string code;
    double amount = 0;
};
struct OlvaroAnswer {
    int count = 0;   // lines announced
    double size = 0; // batch size S
    std::vector<OlvaroLine> lines;
};
// OLVARO.DAT; false when there is not even a first line.
bool ParseOlvaroDat(std::string_view text, OlvaroAnswer& out);

// The program's result line: fields 4 and 5 over 100 into the note.
std::string ExternalNote(const std::string& resultLine, const std::string& deltaText, const std::string& metText);

} // namespace calcfiles
