/*
 * Searches the combinations of a job's colorants for recipes that reproduce a standard spectrum,
 * then turns the ranked candidates into one dispensable formula. Create must succeed before
 * CalcoloRicettaPOS runs. The search stores its candidates as records in CORRFILE.DTF and keeps
 * their numbers as text in Classifica, so the final phase reads them back from disk. That phase
 * fits them to the product's bases and cans, recomputes them with dispensed amounts, picks one by
 * quality and price and writes FORMULA.DAT. BaseIndex, FormulaPOS and the engine packs are shared
 * working state that the phases overwrite, so the order of calls matters.
 */
#include "matchcalc/FirstMatch.h"

#include "matchcalc/EnginePacks.h"
#include "matchcalc/JobFiles.h"
#include "matchcalc/Math/Delta.h"
#include "matchcalc/Math_Tinvar/Calric.h"
#include "matchcalc/Math_Tinvar/K2Storage.h"
#include "matchcalc/Math_Tinvar/paintfx.h"
#include "matchcalc/RecipePrice.h"
#include "matchcalc/RecipeUnits.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>

using namespace mc;

namespace {

constexpr const char* kCorrFile = "CORRFILE.DTF";
constexpr int kRankedRows = 60;

// A density under 0.01 counts as 1.0, so weight / density stays finite and the volume then equals
// the weight.
double SafeDensity(double d)
{
    return d < 0.01 ? 1.0 : d;
}

// Used as a divisor for paste shares, so a factor of zero or less becomes 1.0 and leaves the share
// unchanged.
double SafeFactor(double f)
{
    return f > 0.0 ? f : 1.0;
}

std::string Fmt(const char* fmt, double v)
{
    char buf[64];
    std::snprintf(buf, sizeof buf, fmt, v);
    return buf;
}

} // namespace

FirstMatch::FirstMatch(TSCalRic* pack, sProdotto* product, std::int16_t limitsMode, FirstMatchObserver* observer)
    : Pack(pack), Product(product), LimitsMode(limitsMode), observer_(observer)
{
}

FirstMatch::~FirstMatch()
{
    FreeIlluminantTables(NumIlluminants, Illuminants);
}

// The caller must stop on false, because JobSetUp divides by the WlStep that is taken from the
// base record here. An unreadable status isn't a failure: the default status takes its place.
bool FirstMatch::Create()
{
    ResetEnginePacks();
    FormulaPOS = TSImit_Formula{};
    FormulaFinalePOS = TSImit_Formula{};
    PaintStatus ps;
    if (!ps.GetPaintStatus(&Status)) {
        Status = PaintGlobalStatus{};
        ps.PaintDefaultStatus(&Status);
    }
    StandardStep = Status.StandardStep;
    std::fill(std::begin(StandardCopy), std::end(StandardCopy), 0.0);
    // From 400 to 700 nm a step of 10 gives 300 / 10 + 1 = 31 values and a step of 20 gives 16;
    // the rest of StandardCopy stays zero.
    const int n = StandardStep == 10 ? 31 : 16;
    for (int i = 0; i < n; ++i)
        StandardCopy[i] = Status.StandardSpectrum[size_t(i)];
    BaseIndex = Pack->BaseIndex;
    CanIndex = Pack->CanIndex;
    PaintColorFile cf;
    if (!cf.OpenColorFile(std::string(Pack->ColorFileName)) || !cf.GetRecordBase(&BaseRecord) ||
        !BaseRecord.RangeValid())
        return false;
    cf.CloseColorFile();
    WlStep = BaseRecord.SpectrumStep;
    return true;
}

// Sets up what the search relies on: wavelength grid, illuminants, options from the parameter
// files, and the standard resampled to the base record's step. BuildPacks copies NumWavelengths
// values per row, so it can't run before this.
void FirstMatch::JobSetUp()
{
    InitMathLib(400, 700, std::int16_t(WlStep));
    NumWavelengths = std::int16_t(300 / WlStep + 1);
    // Tables from an earlier run have to go while NumIlluminants still holds their count; the next
    // call sets both anew.
    FreeIlluminantTables(NumIlluminants, Illuminants);
    Carica_Tristimolo_Illuminanti(NumIlluminants, Illuminants, Status.Observer, Status.IlluminantOrder.data());
    OutputType = 0;
    if (auto v = ReadParameter("getinfo.dat", "TipoOutput"))
        OutputType = std::int32_t(ParseLong(*v));
    auto cr = ReadParameter("Config.dat", "CR");
    auto sp = ReadParameter("Config.dat", "SPESSORE");
    // Contrast ratio and film thickness count as a pair; with just one of them in Config.dat the
    // pack keeps its own values.
    if (cr && sp) {
        Pack->HidingGiven = 1;
        Pack->ContrastRatio = ParseDouble(*cr);
        Pack->FilmThickness = ParseDouble(*sp);
    }
    TheoreticalQuality = false;
    if (auto q = ReadParameter("Config.dat", "QUALITA_TEORICA")) {
        std::string s = *q;
        for (char& ch : s)
            ch = char(std::toupper(static_cast<unsigned char>(ch)));
        TheoreticalQuality = s == "YES";
    }
    StratchSpettro(std::int16_t(WlStep), Pack->StandardSpectrum, std::int16_t(StandardStep), StandardCopy);

    // A target darker than anything the colorant data hold is lifted toward
    // what they can reach.
    double s = 200.0;
    int jmin = 0;
    for (int j = 0; j < NumWavelengths; ++j)
        if (Pack->StandardSpectrum[j] < s) {
            s = Pack->StandardSpectrum[j];
            jmin = j;
        }
    double c = 100.0;
    for (int i = 0; i < Pack->NumColorants; ++i) {
        const TSKes& t = Pack->Colorants[i];
        for (int r = 0; r <= t.NumLevels + 1 && r < 8; ++r)
            c = std::min(c, t.Reflectance[size_t(r)][size_t(jmin)]);
    }
    // The lift pivots on 30, and s equal to 30 is excluded because it would divide by zero. With s
    // = 2 and c = 4, f is 2 / -28: the darkest point gains 2 and lands on 4, a point at 16 gains
    // 1, and points above 30 get a negative d and stay as they are.
    if (s < c && s != 30.0) {
        const double f = (c - s) / (s - 30.0);
        for (int j = 0; j < NumWavelengths; ++j) {
            const double d = (Pack->StandardSpectrum[j] - 30.0) * f;
            if (d > 0)
                Pack->StandardSpectrum[j] += d;
        }
    }
}

// Translates one combination into engine packs: colours go to Colors in combination order, a
// white-kind colorant goes to DefaultColor as the substrate. LoadQuantitaUnitarie and
// SostituisciKSPseudoTitanio walk the combination in the same order, so a change of order here has
// to be made there too.
void FirstMatch::BuildPacks(const std::int16_t* comb, int& whites, int& colors)
{
    const int k = Pack->NumComponents;
    whites = 0;
    colors = 0;
    for (int i = 0; i < k; ++i) {
        const TSKes& t = Pack->Colorants[comb[i]];
        if (t.ColorantKind == 1) {
            FillWhite(DefaultColor, t, NumWavelengths, true);
            ++whites;
        } else {
            FillColor(Colors[colors++], t, NumWavelengths, true);
        }
    }
    if (whites == 0) {
        // The last colorant is the substrate, with all its levels.
        const TSKes& t = Pack->Colorants[comb[k - 1]];
        FillColor(DefaultColor, t, NumWavelengths, false, false);
        // The loop has already put the last component in Colors as well; lowering the count keeps
        // it from being both a colour and the substrate.
        colors = k - 1;
    }
}

// Reorders the solver's values to colours first, then the white kind from conc[k - 1]. For white,
// red, blue the result is conc[0] for red, conc[1] for blue and conc[2] for white. Without a white
// kind the first loop fills the k entries by itself.
void FirstMatch::LoadQuantitaUnitarie(double* unit, const double* conc, const std::int16_t* comb) const
{
    const int k = Pack->NumComponents;
    int slot = 0, m = 0;
    for (int i = 0; i < k; ++i)
        if (Pack->Colorants[comb[i]].ColorantKind != 1)
            unit[slot++] = conc[m++];
    for (int i = 0; i < k; ++i)
        if (Pack->Colorants[comb[i]].ColorantKind == 1)
            unit[slot++] = conc[k - 1];
}

// Returns true when the candidate breaks a limit and has to be dropped. Limits are percentages, so
// a fraction of 0.02 is compared as 2.0 and fails a MinConc of 3; a limit of zero or less counts
// as not set. White-kind colorants aren't limited and don't advance m, which matches the order of
// unit.
bool FirstMatch::CheckLimiteMinMax(const double* unit, const std::int16_t* comb) const
{
    const int k = Pack->NumComponents;
    int m = 0;
    for (int i = 0; i < k; ++i) {
        const TSKes& t = Pack->Colorants[comb[i]];
        if (t.ColorantKind == 1)
            continue;
        const double q = unit[m++] * 100.0;
        if ((t.MinConc > 0 && q < t.MinConc) || (t.MaxConc > 0 && q > t.MaxConc))
            return true;
    }
    return false;
}

// Counts the product's coloured bases in the combination. BaseIndex covers the white bases from 0,
// then the transparent base at NumWhiteBases, then the coloured ones: with three white bases,
// index 5 means coloured base 5 - 3 - 1 = 1. When a coloured base is selected it alone is counted,
// otherwise the whole list is.
std::int16_t FirstMatch::QuanteBasiColorateInPermut(const std::int16_t* comb) const
{
    const int k = Pack->NumComponents;
    const int nw = Product->NumWhiteBases;
    int count = 0;
    for (int i = 0; i < k; ++i) {
        const int number = Pack->Colorants[comb[i]].ColorantNumber;
        if (BaseIndex > nw) {
            const int j = BaseIndex - nw - 1;
            if (j < 10 && number == Product->ColouredBaseColorant[size_t(j)])
                ++count;
        } else {
            for (int j = 0; j < Product->NumColouredBases; ++j)
                if (number == Product->ColouredBaseColorant[size_t(j)])
                    ++count;
        }
    }
    return std::int16_t(count);
}

int FirstMatch::RankPosition(double de, double met) const
{
    const int n = int(std::min<size_t>(Classifica.size(), kRankedRows));
    for (int r = 0; r < n; ++r) {
        const double rde = std::atof(Classifica[size_t(r)][1].c_str());
        const double rmet = std::atof(Classifica[size_t(r)][2].c_str());
        if (de < 0.03) {
            if ((rmet > met && rde <= 0.03) || rde > 0.03)
                return r;
        } else if (rde > de) {
            return r;
        }
    }
    return n;
}

// Returns 2 when FORMULA.DAT exists at the end, otherwise 1. A combination first passes the tests
// on its components, then the solver, the concentration limits and the residual limit; survivors
// are stored and ranked before the final phase picks one.
int FirstMatch::CalcoloRicettaPOS()
{
    std::fill(std::begin(ActualBestTeo), std::end(ActualBestTeo), 0.0);
    JobSetUp();
    const int k = Pack->NumComponents;
    const long total = combin(Pack->NumColorants, std::int16_t(k));
    WriteTotPerm(total < 0 ? 0 : total);
    const bool pseudo = PseudoTitanioPresente();
    if (pseudo)
        AllocaStrutturaPseudoTitanio();

    std::int32_t count = 0;
    long tested = 0;
    // Record numbers start again at 1 for each run, so records left from an earlier job have to
    // go.
    DeleteWorkFile(kCorrFile);
    std::int16_t comb[16] = {};
    // -1 starts the enumeration and 1 ends it. comb and state carry permut's position between
    // calls, so nothing else in the loop may change them.
    std::int16_t state = -1;
    TSImit_Formula candidate;
    const double maxResidual = Status.MaxResidual;
    while (total > 0) {
        // A stop leaves the loop but not the method: candidates found so far still go through the
        // final phase.
        if (StopEvent) {
            FinishedEvent = true;
            break;
        }
        permut(Pack->NumColorants, std::int16_t(k), comb, state);
        if (state == 1)
            break;
        if (tested < total)
            ++tested;
        if (tested % 10 == 0) {
            if (ActualBestTeo[0] > 0)
                WriteActPerm(tested, ActualBestTeo, NumWavelengths);
            if (observer_)
                observer_->Tested(tested, total);
        }
        int whites = 0, colors = 0;
        BuildPacks(comb, whites, colors);
        // Two white-kind colorants would leave the solver a pack short.
        if (whites >= 2)
            continue;
        const std::int16_t c = QuanteBasiColorateInPermut(comb);
        // Without a selection a recipe may contain at most one coloured base; with a coloured base
        // selected it must contain exactly that one.
        if ((Pack->UseSelection == 0 && c > 1) || (BaseIndex > Product->NumWhiteBases && c != 1))
            continue;
        PDefaultColor = &DefaultColor;
        for (int i = 0; i < kK2MaxColorants; ++i)
            PColors[i] = &Colors[i];
        // Has to follow BuildPacks, because it overwrites packs that were filled there.
        if (c == 1)
            SostituisciKSPseudoTitanio(comb, whites);
        if (K2_InitFormulationCalc(std::int16_t(Status.MetamerismWeight), Illuminants, Pack->StandardSpectrum,
                                   PDefaultColor, BaseRecord.Saunder1, BaseRecord.Saunder2, 1.0, 1.0) != 0)
            continue;
        double conc[kK2MaxColorants] = {};
        const double de = PaintCalric(Pack->TrialSpectrum, std::int16_t(k - 1), conc, PColors);
        double unit[kK2MaxColorants] = {};
        LoadQuantitaUnitarie(unit, conc, comb);
        if (CheckLimiteMinMax(unit, comb))
            continue;
        // Written as a negated range so that a residual that isn't a number is dropped along with
        // negative ones and those at or above the limit.
        if (!(de >= 0 && de < maxResidual))
            continue;
        // Only a candidate that can be read back is ranked.
        if (!Charge_Ric_Struct(count + 1, &candidate, conc, comb))
            continue;
        // Raised after the record was written, so a failed write gets its number reused and the
        // numbers stay without gaps.
        ++count;
        std::array<std::string, 3> texts = {std::to_string(count), Fmt("%.2f", de),
                                            Fmt("%.2f", candidate.MetaDistance)};
        const int p = RankPosition(de, candidate.MetaDistance);
        Classifica.insert(Classifica.begin() + p, texts);
        if (observer_)
            observer_->RowInserted(p, texts);
        if (p == 0)
            for (int w = 0; w < NumWavelengths; ++w)
                ActualBestTeo[w] = Pack->TrialSpectrum[w];
    }
    if (observer_)
        observer_->Tested(tested, total);

    int event = 1;
    if (count > 0) {
        WriteActPerm(total, ActualBestTeo, NumWavelengths);
        if (CalcolaRicettaFinalePOS()) {
            DigitalizzaRicettaPOS(&FormulaFinalePOS);
            DisplayFormulaPOS(&FormulaFinalePOS);
            if (WorkFileExists("FORMULA.DAT"))
                event = 2;
        }
    }
    if (pseudo)
        DeallocaStrutturaPseudoTitanio();
    return event;
}

// Compares standard and predicted spectrum under each illuminant. MetaDistance is the length of
// the change in components 1 to 3 between the first two illuminants: differences (1, 0, 0) and (1,
// 0.3, 0.4) give sqrt(0.09 + 0.16) = 0.5. With fewer than two illuminants it is 0.
void FirstMatch::FillDeltas(TSImit_Formula* f) const
{
    f->NumIlluminants = NumIlluminants;
    for (int i = 0; i < 8; ++i)
        for (int v = 0; v < 6; ++v)
            f->IllumDelta[i][v] = 0.0;
    for (int i = 0; i < NumIlluminants && i < 8; ++i) {
        DeltaCielab(f->StdSpectrum, f->TheoSpectrum, *Illuminants[i], f->IllumDelta[i], 0);
        GetIllumDesc(std::int16_t(i), f->IllumName[i]);
    }
    double d = 0.0;
    for (int v = 1; v <= 3; ++v)
        d += (f->IllumDelta[0][v] - f->IllumDelta[1][v]) * (f->IllumDelta[0][v] - f->IllumDelta[1][v]);
    f->MetaDistance = NumIlluminants >= 2 ? std::sqrt(d) : 0.0;
    f->MetamerismIndex = Cal_IMS(f->StdSpectrum, f->TheoSpectrum);
}

// Paste shares, quantities and units from the fractions.
static void Requantify(TSImit_Formula* f, TSCalRic* pack, double ounce)
{
    // Dividing by the paste factor turns a colorant fraction into a share of paste. Fractions 0.2
    // and 0.8 with factors 0.5 and 1.0 give 0.4 and 0.8, which normalise to 33.3 and 66.7 percent.
    const int k = f->NumColorants;
    double s = 0.0;
    for (int j = 0; j < k; ++j) {
        f->PastePercent[j] = f->Fraction[j] / SafeFactor(f->PasteFactor[j]);
        s += f->PastePercent[j];
    }
    for (int j = 0; j < k; ++j) {
        f->PastePercent[j] = s > 0 ? f->PastePercent[j] / s * 100.0 : 0.0;
        f->Density[j] = SafeDensity(f->Density[j]);
    }
    f->BaseDensity = SafeDensity(f->BaseDensity);
    if (pack->ByVolume == 0) {
        for (int j = 0; j < k; ++j) {
            f->Weight[j] = f->PastePercent[j] / 100.0 * pack->TotalQuantity;
            f->Volume[j] = f->Weight[j] / f->Density[j];
        }
    } else {
        // The total of 0.1 cancels out, since just the volume ratios matter here. Equal shares
        // with densities 1 and 2 give volumes 0.05 and 0.025; a TotalVolume of 900 scales them to
        // 600 and 300, and both weights become 600.
        double sv = 0.0;
        for (int j = 0; j < k; ++j) {
            f->Weight[j] = f->PastePercent[j] / 100.0 * 0.1;
            f->Volume[j] = f->Weight[j] / f->Density[j];
            sv += f->Volume[j];
        }
        double sw = 0.0;
        for (int j = 0; j < k; ++j) {
            f->Volume[j] = sv > 0 ? f->Volume[j] * pack->TotalVolume / sv : 0.0;
            f->Weight[j] = f->Volume[j] * f->Density[j];
            sw += f->Weight[j];
        }
        // The total weight follows from the volumes and goes back into the shared pack, from which
        // Charge_Ric_Struct and Charge_POS_Struct take it afterwards.
        pack->TotalQuantity = sw;
        f->TotalWeight = sw;
    }
    SetRecipeUnits(f, ounce);
}

// Turns a solver result into a complete recipe with quantities, colour differences, filler share
// and price, and stores it as record `number`. On false the search doesn't rank the candidate.
bool FirstMatch::Charge_Ric_Struct(std::int32_t number, TSImit_Formula* f, const double* conc,
                                   const std::int16_t* comb)
{
    const int k = Pack->NumComponents;
    f->NumColorants = std::int16_t(k);
    f->TotalWeight = Pack->TotalQuantity;
    std::copy(std::begin(Pack->ColorFileName), std::end(Pack->ColorFileName), f->ColorFileName);
    f->ColorFileName[39] = '\0';
    SetText(f->StandardName, Status.StandardName);
    SetText(f->StatusName, Status.StatusName);
    f->StatusNumber = Status.StatusNumber;
    f->CalcTime = std::int32_t(std::time(nullptr));
    f->WlFirst = Status.StandardStart;
    f->WlLast = Status.StandardEnd;
    f->WlStep = std::int16_t(WlStep);
    SetText(f->BaseName, BaseRecord.BaseName);
    f->BaseDensity = BaseRecord.BaseDensity;
    f->BasePrice = BaseRecord.BasePrice;
    f->ExtraWord = Pack->ExtraWord;
    f->ExtraValue = Pack->ExtraValue;
    f->SpecialSlot = -1;

    int slot = 0, m = 0;
    auto put = [&](int i, double fraction) {
        const TSKes& t = Pack->Colorants[comb[i]];
        f->ColorantCode[slot] = t.ColorantNumber;
        SetText(f->ColorantName[slot], t.ColorantName);
        f->ColorantKind[slot] = t.ColorantKind;
        f->PasteFactor[slot] = t.PasteFactor;
        f->Density[slot] = t.Density;
        f->ColorantUnitPrice[slot] = t.Price;
        f->CodeNumber[slot] = std::int16_t(std::atoi(t.CodeText.c_str()));
        f->Fraction[slot] = fraction;
        if (Pack->SpecialColorantFlag && comb[i] == Pack->SpecialColorant)
            f->SpecialSlot = std::int16_t(slot);
        ++slot;
    };
    // Colours take the first slots and the white kind the last, so slot k - 1 is the substrate
    // with or without a white kind. The fractions below and Calcola_Pigment_Loading count on that
    // order.
    for (int i = 0; i < k; ++i)
        if (Pack->Colorants[comb[i]].ColorantKind != 1)
            put(i, conc[m++]);
    for (int i = 0; i < k; ++i)
        if (Pack->Colorants[comb[i]].ColorantKind == 1)
            put(i, conc[k - 1]);

    // The last slot gets what the others leave of 1, whatever the solver gave for it. If the
    // others exceed 1 they are scaled down: 0.7 and 0.5 become 0.583 and 0.417, and the substrate
    // gets 0.
    double s = 0.0;
    for (int j = 0; j < k - 1; ++j)
        s += f->Fraction[j];
    if (s > 1.0) {
        for (int j = 0; j < k - 1; ++j)
            f->Fraction[j] /= s;
        s = 1.0;
    }
    f->Fraction[k - 1] = 1.0 - s;
    Requantify(f, Pack, Status.OunceSize);
    // Read after Requantify, which changes TotalQuantity when the job is by volume.
    f->TotalWeight = Pack->TotalQuantity;
    f->TotalVolume = Pack->TotalVolume;
    f->ByVolume = Pack->ByVolume;

    for (int w = 0; w < kMathMaxWl; ++w) {
        f->StdSpectrum[w] = w < NumWavelengths ? Pack->StandardSpectrum[w] : 0.0;
        f->TheoSpectrum[w] = w < NumWavelengths ? Pack->TrialSpectrum[w] : 0.0;
    }
    FillDeltas(f);

    double loading = 0.0;
    Calcola_Pigment_Loading(f, loading);
    // A loading of 0.12 gives 12 percent and a filler of 88; a result outside the range is
    // recorded as no loading, with filler 0.
    const double p = loading * 100.0;
    if (p > 0.01 && p < 100.0) {
        f->HasPigmentLoading = 1;
        f->FillerPercent = 100.0 - p;
    } else {
        f->HasPigmentLoading = 0;
        f->FillerPercent = 0.0;
    }
    // Needs FillerPercent from above and may change fractions and quantities, so the price has to
    // come after it.
    ApplicaFattoreSbiancante(f);
    PriceCandidate(f);

    // Record n lives at (n - 1) records from the start, whatever happened to
    // earlier writes.
    const std::string path = WorkPath(kCorrFile);
    // This mode keeps the records already written; w+b would empty the file and is the fallback
    // for when it can't be opened, as before the first candidate.
    std::FILE* file = std::fopen(path.c_str(), "r+b");
    if (!file)
        file = std::fopen(path.c_str(), "w+b");
    if (!file)
        return false;
    const Bytes b = f->Encode();
    bool ok = std::fseek(file, long(number - 1) * long(TSImitFormulaSize), SEEK_SET) == 0 &&
              std::fwrite(b.data(), 1, b.size(), file) == b.size();
    // Buffered data may reach the disk only at fclose, so a failed close counts as a failed write.
    // The call stands first in the condition so that the file is closed even when ok is already
    // false.
    ok = std::fclose(file) == 0 && ok;
    return ok;
}

// Reads back what Charge_Ric_Struct stored, with record 1 at offset 0. On failure f keeps its old
// contents.
bool FirstMatch::Get_Ric_Struct(std::int32_t number, TSImit_Formula* f) const
{
    if (number < 1)
        return false;
    std::FILE* file = std::fopen(WorkPath(kCorrFile).c_str(), "rb");
    if (!file)
        return false;
    Bytes b(TSImitFormulaSize);
    const bool ok = ReadAt(file, (long long)(number - 1) * TSImitFormulaSize, b);
    std::fclose(file);
    if (ok)
        f->Decode(b);
    return ok;
}

// Has the engine look for the pigment loading that reaches the pack's contrast ratio at its film
// thickness over the base's two backgrounds. The result stays 0 when none of the recipe's colours
// is found in the pack.
void FirstMatch::Calcola_Pigment_Loading(const TSImit_Formula* f, double& loading)
{
    loading = 0.0;
    // Without a contrast ratio to reach there is no loading to look for.
    if (!Pack->HidingGiven)
        return;
    std::vector<ColPack_K2> packs(8);
    int m = 0;
    for (int s = 0; s < f->NumColorants && m < 8; ++s) {
        if (f->ColorantKind[s] == 1)
            continue;
        for (int i = 0; i < Pack->NumColorants && m < 8; ++i) {
            const TSKes& t = Pack->Colorants[i];
            if (t.ColorantNumber != f->ColorantCode[s])
                continue;
            ColPack_K2& p = packs[size_t(m++)];
            FillColor(p, t, NumWavelengths, false);
            for (int w = 0; w < NumWavelengths; ++w) {
                p.FilmK[w] = t.FilmK[size_t(w)];
                p.FilmS[w] = t.FilmS[size_t(w)];
                p.FilmBaseK[w] = BaseRecord.FilmBaseK[size_t(w)];
                p.FilmBaseS[w] = BaseRecord.FilmBaseS[size_t(w)];
            }
        }
    }
    if (m == 0)
        return;
    double weights[8] = {};
    // Fractions are taken by position, which relies on the colour slots standing before the white
    // one.
    for (int i = 0; i < m; ++i)
        weights[i] = f->Fraction[i];
    double b1[kMathMaxWl] = {}, b2[kMathMaxWl] = {};
    saunderson(BaseRecord.BackgroundSpectrum1.data(), b1, BaseRecord.Saunder1, BaseRecord.Saunder2);
    saunderson(BaseRecord.BackgroundSpectrum2.data(), b2, BaseRecord.Saunder1, BaseRecord.Saunder2);
    const ColPack_K2* ptr[8] = {};
    for (int i = 0; i < m; ++i)
        ptr[i] = &packs[size_t(i)];
    double x[8] = {0.01};
    double out = 0.0;
    PaintCalcolaPigmentLoading(b1, b2, x, 1, ptr, Illuminants, BaseRecord.Saunder1, BaseRecord.Saunder2,
                               Pack->FilmThickness, Pack->ContrastRatio, std::int16_t(m), weights, out);
    loading = out;
}

// With a filler share over 90 percent, raises the other components at the expense of the
// completion colorant. At 95 percent and a coefficient of 1 the factor is 1 + (0.5 * 1 * 20) / 100
// = 1.10, so the others grow by a tenth and the completion colorant takes the rest. Recipes
// without that colorant, or with less filler, stay unchanged.
void FirstMatch::ApplicaFattoreSbiancante(TSImit_Formula* f)
{
    int w = -1;
    for (int s = 0; s < f->NumColorants; ++s)
        if (f->ColorantCode[s] == Product->CompletionColorant)
            w = s;
    if (!(f->FillerPercent > 90.0) || w < 0)
        return;
    const double coef = Product->WhiteningCoefficient;
    const double factor = 1.0 + ((f->FillerPercent - 90.0) / 10.0 * coef * 20.0) / 100.0;
    int last = -1;
    double old = 0.0, s = 0.0;
    for (int j = 0; j < f->NumColorants; ++j) {
        if (j == w)
            continue;
        if (f->Fraction[j] > 0) {
            last = j;
            old = f->Fraction[j];
        }
        f->Fraction[j] *= factor;
        s += f->Fraction[j];
    }
    if (s <= 1.0) {
        f->Fraction[w] = 1.0 - s;
    } else {
        // The others alone exceed 1, so the completion colorant drops out and they are normalised;
        // their sum can't be zero here.
        f->Fraction[w] = 0.0;
        double all = 0.0;
        for (int j = 0; j < f->NumColorants; ++j)
            all += f->Fraction[j];
        for (int j = 0; j < f->NumColorants; ++j)
            f->Fraction[j] /= all;
        // Normalising undid part of the growth, so the filler share is worked back from what is
        // left of it: 0.50 becoming 0.525 is 5 percent, and 5 * 10 / 20 + 90 = 92.5.
        if (last >= 0 && old > 0 && coef != 0.0) {
            f->FillerPercent = ((f->Fraction[last] / old - 1.0) * 100.0 * 10.0) / (coef * 20.0) + 90.0;
            if (f->FillerPercent > 98.0)
                f->FillerPercent = 98.0;
        }
    }
    Requantify(f, Pack, Status.OunceSize);
}

// ----- pseudo-titanium lists ------------------------------------------------

bool FirstMatch::PseudoTitanioPresente()
{
    // One flagged base whose file opens is enough; the lists themselves are loaded by
    // AllocaStrutturaPseudoTitanio.
    for (int b = 0; b < Product->NumColouredBases && b < 10; ++b) {
        if (Product->PseudoTitaniumFlag[size_t(b)] != 1 || Product->PseudoTitaniumFile[size_t(b)].empty())
            continue;
        PaintColorFile cf;
        if (cf.OpenColorFile(Product->PseudoTitaniumFile[size_t(b)]))
            return true;
    }
    return false;
}

// Reads a colour file into memory in the order of its colorant list. The parallel white lists
// depend on that order, because their first entry stands for the base.
static bool LoadList(const std::string& name, std::vector<TSKes>& list)
{
    PaintColorFile cf;
    if (!cf.OpenColorFile(name))
        return false;
    const std::int32_t n = cf.NumberOfColorant();
    std::vector<std::int32_t> numbers(size_t(std::max(n, 0)));
    cf.GetListOfColorant(numbers.data());
    list.assign(numbers.size(), TSKes{});
    for (size_t i = 0; i < numbers.size(); ++i)
        cf.GetColorant(&list[i], numbers[i]);
    return true;
}

// The first file that can't be loaded ends the loading. Lists read before it stay in use, and
// SostituisciKSPseudoTitanio passes over bases without the loaded flag.
bool FirstMatch::AllocaStrutturaPseudoTitanio()
{
    for (int b = 0; b < 10; ++b) {
        memPackBC_[b].clear();
        memPackBCLoaded_[b] = false;
    }
    for (int b = 0; b < Product->NumColouredBases && b < 10; ++b) {
        if (Product->PseudoTitaniumFlag[size_t(b)] != 1 || Product->PseudoTitaniumFile[size_t(b)].empty())
            continue;
        if (!LoadList(Product->PseudoTitaniumFile[size_t(b)], memPackBC_[b]))
            return false;
        memPackBCLoaded_[b] = true;
    }
    return true;
}

void FirstMatch::DeallocaStrutturaPseudoTitanio()
{
    for (int b = 0; b < 10; ++b) {
        memPackBC_[b].clear();
        memPackBCLoaded_[b] = false;
    }
}

// Overrides the packs of BuildPacks with rows from the colour file that belongs to the recipe's
// coloured base, without a strength factor. Nothing changes if that base has no loaded list, and a
// component the list lacks keeps its earlier pack.
void FirstMatch::SostituisciKSPseudoTitanio(const std::int16_t* comb, int whites)
{
    const int k = Pack->NumComponents;
    int cb = -1;
    for (int i = 0; i < k; ++i)
        for (int j = 0; j < Product->NumColouredBases && j < 10; ++j)
            if (Product->ColouredBaseColorant[size_t(j)] == Pack->Colorants[comb[i]].ColorantNumber) {
                cb = j;
                break;
            }
    if (cb < 0 || !memPackBCLoaded_[cb] || Product->PseudoTitaniumFlag[size_t(cb)] != 1 ||
        Product->PseudoTitaniumFile[size_t(cb)].empty())
        return;
    const std::vector<TSKes>& list = memPackBC_[cb];
    int map[8];
    // Components are matched by name, not by colorant number, so the names in both files have to
    // agree.
    for (int i = 0; i < k; ++i) {
        map[i] = -1;
        for (size_t r = 0; r < list.size(); ++r)
            if (list[r].ColorantName == Pack->Colorants[comb[i]].ColorantName) {
                map[i] = int(r);
                break;
            }
    }
    if (whites <= 0) {
        for (int i = 0; i < k - 1; ++i)
            if (map[i] >= 0)
                FillColor(Colors[i], list[size_t(map[i])], NumWavelengths, false);
        if (map[k - 1] >= 0)
            FillColor(DefaultColor, list[size_t(map[k - 1])], NumWavelengths, false);
        return;
    }
    int m = 0;
    for (int i = 0; i < k; ++i) {
        const bool white = Pack->Colorants[comb[i]].ColorantKind == 1;
        if (map[i] >= 0) {
            if (white)
                FillColor(DefaultColor, list[size_t(map[i])], NumWavelengths, false);
            else
                FillColor(Colors[m], list[size_t(map[i])], NumWavelengths, false);
        }
        // Counts an unmatched colour too, so m keeps pointing at the slot that BuildPacks gave
        // this component.
        if (!white)
            ++m;
    }
}

// ----- final phase ----------------------------------------------------------

bool FirstMatch::CalcolaRicettaFinalePOS()
{
    // The parallel lists have to stay loaded through ranking and base choice, as both re-solve
    // recipes on white bases with them.
    AllocaStrutturaBaseBiancaParallela();
    bool result = false;
    std::int32_t row = -1;
    if (!Classifica.empty() && DigitalizzaClassifica(row) && row >= 0) {
        const std::int32_t r = std::atoi(Classifica[size_t(row)][0].c_str());
        // A candidate that cannot be read back is no formula.
        if (Get_Ric_Struct(r, &FormulaPOS) && Get_Ric_Struct(r, &FormulaFinalePOS)) {
            // Applied to the formula being finished but not to FormulaPOS, which keeps the
            // candidate as found; RicettaDiCompletamento takes its proportions from there.
            if (FormulaFinalePOS.MetamerismIndex > 0.4)
                MetamericOptimization(&FormulaFinalePOS);
            for (TSImit_Formula* f : {&FormulaPOS, &FormulaFinalePOS}) {
                f->BaseIndex = BaseIndex;
                f->CanIndex = CanIndex;
                f->GroupIndex = Pack->GroupIndex;
                f->ProductIndex = Pack->ProductIndex;
            }
            result = SceltaAutomaticaBase(&FormulaFinalePOS);
        }
    }
    DeallocaStrutturaBaseBiancaParallela();
    return result;
}

const CanRecord* FirstMatch::CurrentCan() const
{
    return Product->CanOf(BaseIndex, CanIndex);
}

void FirstMatch::SetUnits(TSImit_Formula* f) const
{
    SetRecipeUnits(f, Status.OunceSize);
}

// Fits the recipe to a product base and leaves the choice in BaseIndex. Without a selection, a
// recipe containing a coloured base goes to that one; otherwise the white bases are tried from
// index 0, the first that fits wins, and the transparent base is the last resort. Trials that can
// fail run on a copy, so f is unchanged on false.
bool FirstMatch::SceltaAutomaticaBase(TSImit_Formula* f)
{
    const int nw = Product->NumWhiteBases;
    TSImit_Formula scratch = *f;
    BaseIndex = Pack->BaseIndex;
    auto accept = [&](TSImit_Formula& from) {
        if (&from != f)
            *f = from;
        f->BaseIndex = BaseIndex;
        return true;
    };
    if (Pack->UseSelection == 0 || Pack->BaseIndex == -1) {
        if (IsRicettaConBaseColorata(&scratch)) {
            if (CalcolaRicettaSuBaseColorata(&scratch, BaseIndex))
                return accept(scratch);
        } else {
            for (std::int16_t b = 0; b < nw; ++b) {
                // A failed trial may have changed colorant codes, densities and quantities, so
                // each base starts from the original recipe.
                scratch = *f;
                BaseIndex = b;
                if (CalcolaRicettaSuBaseBianca(&scratch, b))
                    return accept(scratch);
            }
            BaseIndex = std::int16_t(nw);
            if (CanIndex >= 0 && CanIndex <= 5 && Product->WhiteBaseCan[size_t(nw)][size_t(CanIndex)].Nominal > 0) {
                CalcolaRicettaSuBaseTrasp(f);
                return accept(*f);
            }
        }
    }
    if (Pack->UseSelection == 1) {
        if (BaseIndex >= 0 && BaseIndex < nw) {
            if (CalcolaRicettaSuBaseBianca(&scratch, BaseIndex))
                return accept(scratch);
        } else if (BaseIndex == nw) {
            if (CanIndex >= 0 && CanIndex <= 5 && Product->WhiteBaseCan[size_t(nw)][size_t(CanIndex)].Nominal > 0) {
                CalcolaRicettaSuBaseTrasp(f);
                return accept(*f);
            }
        } else if (BaseIndex > nw) {
            if (CalcolaRicettaSuBaseColorata(&scratch, BaseIndex))
                return accept(scratch);
        }
    }
    return false;
}

// Besides answering, sets BaseIndex to the coloured base found: with three white bases, entry 1
// gives 3 + 1 + 1 = 5. On false BaseIndex is untouched.
bool FirstMatch::IsRicettaConBaseColorata(const TSImit_Formula* f)
{
    for (int i = 0; i < f->NumColorants; ++i)
        for (int j = 0; j < Product->NumColouredBases && j < 10; ++j)
            if (f->ColorantCode[i] == Product->ColouredBaseColorant[size_t(j)]) {
                BaseIndex = std::int16_t(Product->NumWhiteBases + 1 + j);
                return true;
            }
    return false;
}

// The can already holds the transparent base, so the recipe is scaled into the space left over.
// With a nominal of 900 and a maximum of 1000, a recipe of 1000 gets the factor 0.1 and fills 100.
// An empty recipe is left as it is.
void FirstMatch::CalcolaRicettaSuBaseTrasp(TSImit_Formula* f)
{
    const CanRecord& can = Product->WhiteBaseCan[size_t(Product->NumWhiteBases)][size_t(CanIndex)];
    const bool byWeight = Product->VolumeProduct == 0;
    const double freeSpace = can.MaxTotal - can.Nominal;
    double s = 0.0;
    for (int i = 0; i < f->NumColorants; ++i)
        s += byWeight ? f->Weight[i] : f->Volume[i];
    if (!(s > 0))
        return;
    double factor = freeSpace / s;
    // A known filler share sets the amount instead, if it fits. At 94 percent filler p is 6, below
    // 100 / 900 = 11.1 percent, so 54 go into the 900 and the factor is 0.054. With p above 11.1
    // the free space remains the limit.
    if (f->FillerPercent >= 0.01) {
        const double p = 100.0 - f->FillerPercent;
        if (!(p > freeSpace / can.Nominal * 100.0))
            factor = (p * can.Nominal / 100.0) / s;
    }
    for (int i = 0; i < f->NumColorants; ++i) {
        f->Density[i] = SafeDensity(f->Density[i]);
        if (byWeight) {
            f->Weight[i] *= factor;
            f->Volume[i] = f->Weight[i] / f->Density[i];
        } else {
            f->Volume[i] *= factor;
            f->Weight[i] = f->Volume[i] * f->Density[i];
        }
    }
    SetUnits(f);
}

bool FirstMatch::CalcolaRicettaSuBaseColorata(TSImit_Formula* f, std::int16_t base)
{
    return CheckVincoliBaseColorata(f, base);
}

// Scales the recipe so that its base slot holds the can's nominal quantity;
// the total after scaling.
static double ScaleToNominal(TSImit_Formula* f, int slot, double nominal, bool byWeight)
{
    double total = 0.0;
    // Callers turn down a base slot with a volume under 10, which keeps this divisor away from
    // zero. A slot of 500 and a nominal of 800 scale the whole recipe by 1.6, so its proportions
    // stay the same.
    const double g = byWeight ? nominal / f->Weight[slot] : nominal / f->Volume[slot];
    for (int i = 0; i < f->NumColorants; ++i) {
        f->Density[i] = SafeDensity(f->Density[i]);
        if (byWeight) {
            f->Weight[i] *= g;
            f->Volume[i] = f->Weight[i] / f->Density[i];
            total += f->Weight[i];
        } else {
            f->Volume[i] *= g;
            f->Weight[i] = f->Volume[i] * f->Density[i];
            total += f->Volume[i];
        }
    }
    return total;
}

// Accepts the recipe if it holds a volume of at least 10 of the coloured base and, in LimitsMode
// 1, if the scaled total lies within the can's limits. A total below MinTotal is a rejection in
// that mode, whereas CheckVincoli tops a white base up.
bool FirstMatch::CheckVincoliBaseColorata(TSImit_Formula* f, std::int16_t base)
{
    const int j = base - Product->NumWhiteBases - 1;
    if (j < 0 || j >= Product->NumColouredBases || CanIndex < 0 || CanIndex > 5)
        return false;
    int slot = -1;
    for (int i = 0; i < f->NumColorants; ++i)
        if (f->ColorantCode[i] == Product->ColouredBaseColorant[size_t(j)])
            slot = i;
    if (slot < 0 || f->Volume[slot] < 10.0)
        return false;
    const CanRecord& can = Product->ColouredBaseCan[size_t(j)][size_t(CanIndex)];
    const double total = ScaleToNominal(f, slot, can.Nominal, Product->VolumeProduct == 0);
    if (LimitsMode == 1 && (total > can.MaxTotal || total < can.MinTotal))
        return false;
    // Set before CalcolaPrezzo, which prices with the current BaseIndex.
    BaseIndex = base;
    SetUnits(f);
    CalcolaPrezzo(f);
    return true;
}

// Fits the recipe to the current white base, so the caller must have set BaseIndex. An overfull
// can is a rejection in LimitsMode 1 alone, but a total under MinTotal is topped up whatever the
// mode: 900 against a minimum of 950 calls for 50 more.
bool FirstMatch::CheckVincoli(TSImit_Formula* f)
{
    const int b = BaseIndex;
    if (b < 0 || b >= Product->NumWhiteBases || CanIndex < 0 || CanIndex > 5)
        return false;
    int slot = -1;
    for (int i = 0; i < f->NumColorants; ++i)
        if (f->ColorantCode[i] == Product->WhiteBaseColorant[size_t(b)])
            slot = i;
    if (slot < 0 || f->Volume[slot] < 10.0)
        return false;
    const CanRecord& can = Product->WhiteBaseCan[size_t(b)][size_t(CanIndex)];
    const double total = ScaleToNominal(f, slot, can.Nominal, Product->VolumeProduct == 0);
    if (total > can.MaxTotal && LimitsMode == 1)
        return false;
    if (total < can.MinTotal)
        RicettaDiCompletamento(f, total);
    SetUnits(f);
    return true;
}

// Tops the recipe up with more of the original candidate, whose proportions are in FormulaPOS.
// With 50 missing and candidate weights of 100, 300 and 600, the shares are 5, 15 and 30. The base
// colorant gets none, so its slot stays at the can's nominal quantity.
void FirstMatch::RicettaDiCompletamento(TSImit_Formula* f, double total)
{
    const CanRecord& can = Product->WhiteBaseCan[size_t(BaseIndex)][size_t(CanIndex)];
    const bool byWeight = Product->VolumeProduct == 0;
    const double d = can.MinTotal - total;
    const TSImit_Formula& pos = FormulaPOS;
    double s = 0.0;
    for (int k = 0; k < pos.NumColorants; ++k)
        s += pos.Weight[k];
    double a[ImitSlots] = {};
    for (int k = 0; k < pos.NumColorants; ++k)
        a[k] = s > 0 ? pos.Weight[k] * d / s : 0.0;
    const int white = Product->WhiteBaseColorant[size_t(BaseIndex)];
    const int cc = Product->CompletionColorant;
    for (int i = 0; i < f->NumColorants; ++i)
        for (int k = 0; k < pos.NumColorants; ++k)
            if (f->ColorantCode[i] == pos.ColorantCode[k] && f->ColorantCode[i] != white) {
                if (byWeight)
                    f->Weight[i] += a[k];
                else
                    f->Volume[i] += a[k];
            }
    bool has = false;
    for (int i = 0; i < f->NumColorants; ++i)
        if (f->ColorantCode[i] == cc)
            has = true;
    // A completion colorant already in the recipe got its share above; a
    // missing one is appended with the candidate's share of it.
    if (!has && f->NumColorants < ImitSlots) {
        const int n = f->NumColorants++;
        f->ColorantCode[n] = std::int16_t(cc);
        f->ColorantKind[n] = 1;
        f->Weight[n] = f->Volume[n] = 0.0;
        f->Density[n] = 1.0;
        f->PasteFactor[n] = 1.0;
        f->ColorantUnitPrice[n] = 0.0;
        f->CodeNumber[n] = 0;
        SetText(f->ColorantName[n], "");
        for (int k = 0; k < pos.NumColorants; ++k) {
            if (pos.ColorantCode[k] != cc)
                continue;
            if (byWeight)
                f->Weight[n] += a[k];
            else
                f->Volume[n] += a[k];
            f->Density[n] = SafeDensity(pos.Density[k]);
            f->PasteFactor[n] = pos.PasteFactor[k];
            f->ColorantUnitPrice[n] = pos.ColorantUnitPrice[k];
            f->CodeNumber[n] = pos.CodeNumber[k];
            std::copy(std::begin(pos.ColorantName[k]), std::end(pos.ColorantName[k]), f->ColorantName[n]);
        }
    }
    // The additions went into one of the two quantities, so the other has to follow before units
    // and price are taken.
    for (int i = 0; i < f->NumColorants; ++i) {
        f->Density[i] = SafeDensity(f->Density[i]);
        if (byWeight)
            f->Volume[i] = f->Weight[i] / f->Density[i];
        else
            f->Weight[i] = f->Volume[i] * f->Density[i];
    }
    SetUnits(f);
    CalcolaPrezzo(f);
}

// Solves the recipe anew with the given white base in place of its white-kind component, since the
// fractions depend on the substrate. CheckVincoli reads the member BaseIndex and not `base`, so
// both must agree at the call. On false f may already be partly changed, which is why callers pass
// a copy.
bool FirstMatch::CalcolaRicettaSuBaseBianca(TSImit_Formula* f, std::int16_t base)
{
    if (base < 0 || base >= Product->NumWhiteBases)
        return false;
    PaintColorFile cf;
    if (!cf.OpenColorFile(Product->ColorFile))
        return false;
    const std::int16_t white = Product->WhiteBaseColorant[size_t(base)];
    int m = 0;
    bool haveBase = false;
    for (int i = 0; i < f->NumColorants; ++i) {
        TSKes rec;
        if (f->ColorantKind[i] == 1) {
            // A colorant the file lacks fails this base.
            if (!cf.GetColorant(&rec, white))
                return false;
            // The override has to come before FillWhite, which copies row 0 into the pack.
            if (parallelLoaded_[base])
                SostituisciKSBaseBiancaParallela(&rec, base, true);
            FillWhite(DefaultColor, rec, NumWavelengths, true);
            f->ColorantCode[i] = white;
            SetText(f->ColorantName[i], rec.ColorantName);
            f->Density[i] = rec.Density;
            f->PasteFactor[i] = rec.PasteFactor;
            f->ColorantUnitPrice[i] = rec.Price;
            f->CodeNumber[i] = 0;
            haveBase = true;
        } else {
            if (m >= kK2MaxColorants - 1 || !cf.GetColorant(&rec, f->ColorantCode[i]))
                return false;
            if (parallelLoaded_[base])
                SostituisciKSBaseBiancaParallela(&rec, base, false);
            FillColor(Colors[m++], rec, NumWavelengths, true);
        }
    }
    cf.CloseColorFile();
    // Without a white-kind component there is nothing to put the white base in.
    if (!haveBase || m < 1)
        return false;
    PDefaultColor = &DefaultColor;
    for (int i = 0; i < kK2MaxColorants; ++i)
        PColors[i] = &Colors[i];
    if (K2_InitFormulationCalc(std::int16_t(Status.MetamerismWeight), Illuminants, Pack->StandardSpectrum,
                               PDefaultColor, BaseRecord.Saunder1, BaseRecord.Saunder2, 1.0, 1.0) != 0)
        return false;
    double x[kK2MaxColorants] = {};
    const double residual = PaintCalric(Pack->TrialSpectrum, std::int16_t(m), x, PColors);
    if (!(residual >= 0 && residual < Status.MaxResidual))
        return false;
    Charge_POS_Struct(f, x);
    return CheckVincoli(f);
}

// Rebuilds quantities, spectra, differences and price in place, from the solver's x and the kinds,
// densities and paste factors that f already holds.
void FirstMatch::Charge_POS_Struct(TSImit_Formula* f, const double* x)
{
    const int k = Pack->NumComponents;
    f->NumColorants = std::int16_t(k);
    f->TotalWeight = Pack->TotalQuantity;
    std::copy(std::begin(Pack->ColorFileName), std::end(Pack->ColorFileName), f->ColorFileName);
    f->ColorFileName[39] = '\0';
    SetText(f->StatusName, Status.StatusName);
    f->StatusNumber = Status.StatusNumber;
    SetText(f->StandardName, Status.StandardName);
    f->CalcTime = std::int32_t(std::time(nullptr));
    f->WlFirst = Status.StandardStart;
    f->WlLast = Status.StandardEnd;
    f->WlStep = std::int16_t(WlStep);
    f->HasPigmentLoading = Pack->HasPigmentLoading;
    f->FillerPercent = Pack->FillerPercent;
    SetText(f->BaseName, BaseRecord.BaseName);
    f->BaseDensity = BaseRecord.BaseDensity;
    f->BasePrice = BaseRecord.BasePrice;
    f->SpecialSlot = -1;
    f->TotalVolume = Pack->TotalVolume;
    // The quantities below are computed by weight from TotalQuantity, even for a job given by
    // volume.
    f->ByVolume = 0;

    int m = 0;
    // Colours take the solver's values in slot order. Charge_Ric_Struct put the white kind last,
    // so its value is replaced by the remainder below.
    for (int i = 0; i < k; ++i)
        f->Fraction[i] = f->ColorantKind[i] == 1 ? x[k - 1] : x[m++];
    double s = 0.0;
    for (int i = 0; i < k - 1; ++i)
        s += f->Fraction[i];
    if (s > 1.0) {
        for (int i = 0; i < k - 1; ++i)
            f->Fraction[i] /= s;
        s = 1.0;
    }
    f->Fraction[k - 1] = 1.0 - s;
    double sp = 0.0;
    for (int i = 0; i < k; ++i) {
        f->PastePercent[i] = f->Fraction[i] / SafeFactor(f->PasteFactor[i]);
        sp += f->PastePercent[i];
    }
    for (int i = 0; i < k; ++i) {
        f->PastePercent[i] = sp > 0 ? f->PastePercent[i] / sp * 100.0 : 0.0;
        f->Density[i] = SafeDensity(f->Density[i]);
        f->Weight[i] = f->PastePercent[i] / 100.0 * Pack->TotalQuantity;
        f->Volume[i] = f->Weight[i] / f->Density[i];
    }
    SetUnits(f);
    for (int w = 0; w < kMathMaxWl; ++w) {
        f->StdSpectrum[w] = w < NumWavelengths ? Pack->StandardSpectrum[w] : 0.0;
        f->TheoSpectrum[w] = w < NumWavelengths ? Pack->TrialSpectrum[w] : 0.0;
    }
    FillDeltas(f);
    CalcolaPrezzo(f);
}

// Loads a colour list for the white bases that name one. The first failure ends the loading, and
// bases without a list go on with the product's own colour file.
bool FirstMatch::AllocaStrutturaBaseBiancaParallela()
{
    for (int b = 0; b < 10; ++b) {
        parallel_[b].clear();
        parallelLoaded_[b] = false;
    }
    for (int b = 0; b < Product->NumWhiteBases && b < 10; ++b) {
        if (Product->ParallelColorFile[size_t(b)].empty())
            continue;
        if (!LoadList(Product->ParallelColorFile[size_t(b)], parallel_[b]))
            return false;
        parallelLoaded_[b] = true;
    }
    return true;
}

void FirstMatch::DeallocaStrutturaBaseBiancaParallela()
{
    for (int b = 0; b < 10; ++b) {
        parallel_[b].clear();
        parallelLoaded_[b] = false;
    }
}

// Replaces row 0 of K and S and leaves the record's tint rows and strength factor as they are. The
// base takes the list's first entry; other colorants are looked up by name and stay unchanged if
// the list lacks them.
void FirstMatch::SostituisciKSBaseBiancaParallela(TSKes* rec, std::int16_t base, bool isBase) const
{
    if (base < 0 || base >= 10 || !parallelLoaded_[base] || parallel_[base].empty())
        return;
    const TSKes* src = nullptr;
    if (isBase) {
        src = &parallel_[base][0];
    } else {
        for (const TSKes& t : parallel_[base])
            if (t.ColorantName == rec->ColorantName) {
                src = &t;
                break;
            }
    }
    if (src) {
        rec->K[0] = src->K[0];
        rec->S[0] = src->S[0];
    }
}

// ----- digitising and ranking -----------------------------------------------

void FirstMatch::Evaluate(TSImit_Formula* f, const double* refl)
{
    const double* target = Pack->StandardSpectrum;
    const double m = Cal_IMS(target, refl);
    double d[6] = {};
    DeltaCielab(target, refl, *Illuminants[0], d, 0);
    const double w = Status.MetamerismWeight / 100.0;
    // Lower is better. With a weight of 30, a Cal_IMS value of 0.5, and 0.3 and 0.4 for DV_C and
    // DV_H, the index is 0.3 * 0.5 + 0.7 * 0.5 = 0.50. The theoretical option takes DV_E under the
    // first illuminant instead.
    f->QualityIndex = TheoreticalQuality ? d[DV_E] : w * m + (1.0 - w) * std::sqrt(d[DV_C] * d[DV_C] + d[DV_H] * d[DV_H]);
    for (int i = 0; i < kMathMaxWl; ++i)
        f->TheoSpectrum[i] = i < NumWavelengths ? refl[i] : 0.0;
    // Every illuminant is compared as measured: no strength-gap reduction.
    for (int k = 0; k < NumIlluminants && k < 8; ++k)
        DeltaCielab(target, refl, *Illuminants[k], f->IllumDelta[k], 0);
}

bool FirstMatch::DigitalizzaRicettaPOS(TSImit_Formula* f)
{
    // Recomputes a white-base recipe with dispensed amounts and predicts its colour again. Base
    // and completion colorant keep their weights in the recipe. Transparent and coloured bases,
    // from index nw up, go to the other method. On false f may be partly changed, and the ranking
    // then drops the row.
    const int nw = Product->NumWhiteBases;
    if (BaseIndex >= nw)
        return DigitalizzaRicettaSuBaseTrasp(f);
    if (BaseIndex < 0 || NumIlluminants < 1)
        return false;
    const int unit = std::clamp<int>(Status.DispenseUnit, 0, 2);
    double dw[ImitSlots] = {}, dc[ImitSlots] = {};
    for (int i = 0; i < f->NumColorants; ++i) {
        if (f->ColorantCode[i] <= 0)
            continue;
        // Volume times density is the dispensed weight; times the paste factor it becomes the
        // colorant amount for the engine, the reverse of the division in Requantify.
        dw[i] = DispensedVolume(*f, i, unit, Status.OunceSize) * SafeDensity(f->Density[i]);
        dc[i] = dw[i] * f->PasteFactor[i];
    }
    int baseSlot = -1, compSlot = -1;
    for (int i = 0; i < f->NumColorants; ++i) {
        if (f->ColorantCode[i] == Product->WhiteBaseColorant[size_t(BaseIndex)])
            baseSlot = i;
        if (f->ColorantCode[i] == Product->CompletionColorant)
            compSlot = i;
    }
    if (baseSlot < 0)
        return false;
    for (int i = 0; i < f->NumColorants; ++i)
        if (f->ColorantCode[i] > 0 && i != baseSlot && i != compSlot)
            f->Weight[i] = dw[i];
    double sf = 0.0;
    for (int i = 0; i < f->NumColorants; ++i) {
        f->Fraction[i] = f->Weight[i] * f->PasteFactor[i];
        sf += f->Fraction[i];
    }
    if (sf > 0.1)
        for (int i = 0; i < f->NumColorants; ++i)
            f->Fraction[i] /= sf;

    PaintColorFile cf;
    if (!cf.OpenColorFile(Product->ColorFile))
        return false;
    const int nwl = WlStep == 10 ? 31 : 16;
    std::vector<TSKes> recs(size_t(f->NumColorants));
    for (int i = 0; i < f->NumColorants; ++i)
        if (f->ColorantCode[i] > 0 && !cf.GetColorant(&recs[size_t(i)], f->ColorantCode[i]))
            return false;
    cf.CloseColorFile();
    // The engine takes one substrate, so the completion colorant is folded into the base, weighted
    // by its scattering at 560 nm, which is index 16 or 8 depending on the step. With 100 of it,
    // s560 of 0.5 and a mean S of 1.0, the base grows by 50. This affects the calculation amounts,
    // not the recipe's weights.
    if (compSlot >= 0) {
        double mean = 0.0;
        for (int w = 0; w < nwl; ++w)
            mean += recs[size_t(baseSlot)].S[0][size_t(w)];
        mean /= nwl;
        const double s560 = recs[size_t(compSlot)].S[0][WlStep == 10 ? 16 : 8];
        if (mean > 0) {
            dw[baseSlot] += dw[compSlot] * (s560 / mean);
            dc[baseSlot] = dw[baseSlot] * f->PasteFactor[baseSlot];
        }
    }
    // The base's amount already contains the folded completion colorant, so counting that slot
    // again would make the concentrations too small.
    double sc = 0.0;
    for (int i = 0; i < f->NumColorants; ++i)
        if (f->ColorantCode[i] > 0 && i != compSlot)
            sc += dc[i];
    std::vector<ColPack_K2> packs(kK2MaxColorants + 1);
    ColPack_K2& sub = packs[kK2MaxColorants];
    const ColPack_K2* ptr[kK2MaxColorants] = {};
    double conc[kK2MaxColorants] = {};
    int n = 0;
    for (int i = 0; i < f->NumColorants; ++i) {
        if (f->ColorantCode[i] <= 0 || i == compSlot)
            continue;
        if (i == baseSlot) {
            FillWhite(sub, recs[size_t(i)], NumWavelengths, true);
            continue;
        }
        FillColor(packs[size_t(n)], recs[size_t(i)], NumWavelengths, true, false);
        ptr[n] = &packs[size_t(n)];
        conc[n] = sc > 0 ? dc[i] / sc : 0.0;
        ++n;
    }
    return EvaluateAndPrice(f, n, conc, ptr, &sub);
}

// The digitised recipe's reflectance against the standard, then its
// quality, volumes, units and price.
bool FirstMatch::EvaluateAndPrice(TSImit_Formula* f, int n, const double* conc, const ColPack_K2* const* ptr,
                                  const ColPack_K2* base)
{
    if (K2_InitFormulationCalc(std::int16_t(Status.MetamerismWeight), Illuminants, Pack->StandardSpectrum, base,
                               BaseRecord.Saunder1, BaseRecord.Saunder2, 1.0, 1.0) != 0)
        return false;
    double refl[kMathMaxWl] = {};
    double diff = 0.0;
    if (PaintCalcfx(std::int16_t(n), 0, 0, conc, diff, Pack->StandardSpectrum, refl, ptr, base, Illuminants, 0,
                    BaseRecord.Saunder1, BaseRecord.Saunder2, 1.0, 1.0, -1, nullptr, nullptr) != 0)
        return false;
    Evaluate(f, refl);
    // Digitising changed the weights, so the volumes have to follow before units and price are
    // taken.
    for (int i = 0; i < f->NumColorants; ++i)
        f->Volume[i] = f->Weight[i] / SafeDensity(f->Density[i]);
    SetUnits(f);
    CalcolaPrezzo(f);
    return true;
}

bool FirstMatch::DigitalizzaRicettaSuBaseTrasp(TSImit_Formula* f)
{
    // Here each slot with a colorant gets its dispensed weight, the substrate's too. The substrate
    // is the completion colorant, or the last slot if the recipe has none; the other slots, a
    // coloured base among them, become colour packs.
    if (NumIlluminants < 1 || f->NumColorants < 1)
        return false;
    const int unit = std::clamp<int>(Status.DispenseUnit, 0, 2);
    int sub = f->NumColorants - 1;
    for (int i = 0; i < f->NumColorants; ++i)
        if (f->ColorantCode[i] == Product->CompletionColorant)
            sub = i;
    double dc[ImitSlots] = {};
    double sc = 0.0;
    for (int i = 0; i < f->NumColorants; ++i) {
        if (f->ColorantCode[i] <= 0)
            continue;
        f->Weight[i] = DispensedVolume(*f, i, unit, Status.OunceSize) * SafeDensity(f->Density[i]);
        dc[i] = f->Weight[i] * f->PasteFactor[i];
        // The substrate counts in this total but isn't passed in conc, so the concentrations fall
        // short of 1 by its share.
        sc += dc[i];
    }
    PaintColorFile cf;
    if (!cf.OpenColorFile(Product->ColorFile))
        return false;
    std::vector<ColPack_K2> packs(kK2MaxColorants + 1);
    ColPack_K2& base = packs[kK2MaxColorants];
    const ColPack_K2* ptr[kK2MaxColorants] = {};
    double conc[kK2MaxColorants] = {};
    int n = 0;
    for (int i = 0; i < f->NumColorants; ++i) {
        if (f->ColorantCode[i] <= 0)
            continue;
        TSKes rec;
        if (!cf.GetColorant(&rec, f->ColorantCode[i]))
            return false;
        if (i == sub) {
            FillWhite(base, rec, NumWavelengths, false);
            continue;
        }
        FillColor(packs[size_t(n)], rec, NumWavelengths, false, false);
        ptr[n] = &packs[size_t(n)];
        conc[n] = sc > 0 ? dc[i] / sc : 0.0;
        ++n;
    }
    cf.CloseColorFile();
    return EvaluateAndPrice(f, n, conc, ptr, &base);
}

// Puts up to 60 ranked rows through base choice and digitising, so that they are judged by what
// would be dispensed and not by the search's difference. -1 marks a row that couldn't be read or
// fitted. If no row is usable, row becomes -1 while the return value is still true.
bool FirstMatch::DigitalizzaClassifica(std::int32_t& row)
{
    double quality[kRankedRows], price[kRankedRows];
    std::fill(std::begin(quality), std::end(quality), -1.0);
    std::fill(std::begin(price), std::end(price), -1.0);
    const int n = int(std::min<size_t>(Classifica.size(), kRankedRows));
    for (int r = 0; r < n; ++r) {
        const std::int32_t number = std::atoi(Classifica[size_t(r)][0].c_str());
        TSImit_Formula local;
        // FormulaPOS is loaded too because RicettaDiCompletamento reads the candidate's
        // proportions from it during the trial.
        if (!Get_Ric_Struct(number, &FormulaPOS) || !Get_Ric_Struct(number, &local))
            continue;
        local.BaseIndex = Pack->BaseIndex;
        local.CanIndex = CanIndex;
        local.GroupIndex = Pack->GroupIndex;
        local.ProductIndex = Pack->ProductIndex;
        if (SceltaAutomaticaBase(&local) && DigitalizzaRicettaPOS(&local)) {
            quality[r] = local.QualityIndex;
            price[r] = local.ColorantPrice;
        }
    }
    row = ChooseRankedRow(quality, price, n, Status.QualityThreshold, [&](int r) {
        TSImit_Formula f;
        return Get_Ric_Struct(std::atoi(Classifica[size_t(r)][0].c_str()), &f) && ClassTestPasses(f);
    });
    return true;
}

// Passes when the restriction values average no more than 1 per colorant: 0, 1 and 2 add up to 3
// for three colorants and pass, while 1, 1 and 2 fail. The completion colorant is left out of both
// sum and count.
bool FirstMatch::ClassTestPasses(const TSImit_Formula& f) const
{
    int sum = 0, count = 0;
    for (int i = 0; i < f.NumColorants; ++i) {
        if (f.ColorantCode[i] == Product->CompletionColorant)
            continue;
        ++count;
        for (int k = 0; k < Product->NumColorants && k < 30; ++k)
            if (Product->Colorant[size_t(k)] == f.ColorantCode[i])
                sum += Product->ColorantRestriction[size_t(k)];
    }
    return sum <= count;
}

int FirstMatch::ChooseRankedRow(const double* quality, const double* price, int n, double threshold,
                                const std::function<bool(int)>& classOk)
{
    int best = -1;
    for (int r = 0; r < n; ++r)
        if (quality[r] != -1.0 && quality[r] < 1000.0 && (best < 0 || quality[r] < quality[best]))
            best = r;
    auto cheapest = [&](bool withClass) {
        int pick = -1;
        for (int r = 0; r < n; ++r) {
            if (quality[r] == -1.0 || !(quality[r] < threshold) || !(price[r] > 0))
                continue;
            if (pick >= 0 && !(price[r] < price[pick]))
                continue;
            // Stands after the quality and price tests because the caller's test reads a record
            // from disk.
            if (withClass && !classOk(r))
                continue;
            pick = r;
        }
        return pick;
    };
    int first = cheapest(true);
    if (first < 0)
        first = cheapest(false);
    return first >= 0 ? first : best;
}

// Prices with the current BaseIndex and CanIndex, so both must fit the recipe before a call.
void FirstMatch::CalcolaPrezzo(TSImit_Formula* f) const
{
    PriceRecipe(f, *Product, BaseIndex, CanIndex);
}

// Lists the formula and writes FORMULA.DAT, whose existence tells CalcoloRicettaPOS that there is
// a result. Pricing runs on a copy because the caller's formula is const. Without a can for the
// current base nothing is written.
void FirstMatch::DisplayFormulaPOS(const TSImit_Formula* formula)
{
    TSImit_Formula f = *formula;
    const int nw = Product->NumWhiteBases;
    const int b = BaseIndex;
    std::string baseName;
    const int baseCode = BaseColorantCode(*Product, b);
    {
        PaintColorFile cf;
        if (cf.OpenColorFile(Product->ColorFile)) {
            TSKes rec;
            if (b >= 0 && b < nw) {
                if (cf.GetColorant(&rec, baseCode))
                    baseName = rec.ColorantName;
            } else if (b == nw) {
                char buf[80];
                std::snprintf(buf, sizeof buf, "%s (%.1f%%)", BaseRecord.BaseName.c_str(), f.FillerPercent);
                baseName = buf;
            } else if (b > nw && b - nw - 1 < Product->NumColouredBases) {
                if (cf.GetColorant(&rec, baseCode))
                    baseName = rec.ColorantName;
            }
            cf.CloseColorFile();
        }
    }
    const std::string quality = Fmt("%.2f", f.QualityIndex);
    CalcolaPrezzo(&f);
    FormulaRows.clear();
    const CanRecord* can = CurrentCan();
    if (!can)
        return;
    // Starts at the can's nominal content because the loop skips the base slot: 900 plus 54 of
    // colorants give an ACT_SIZE of 954.
    double filled = can->Nominal;
    const int unit = std::clamp<int>(Status.UnitIndex, 0, 2);
    for (int i = 0; i < f.NumColorants; ++i) {
        if (f.ColorantCode[i] <= 0 || f.ColorantCode[i] == baseCode || f.Weight[i] < 0.001)
            continue;
        FormulaRows.push_back({std::string(f.ColorantName[i]), Fmt("%.3f", f.Weight[i]), Fmt("%.3f", f.Volume[i]),
                               std::to_string(SlotUnits(f, i, unit))});
        filled += Product->VolumeProduct == 0 ? f.Weight[i] : f.Volume[i];
    }
    const char* unitWord = Product->VolumeProduct == 0 ? "gr" : "cc";
    TextOut out;
    if (!out.Create(WorkPath("FORMULA.DAT")))
        return;
    out.Printf("MAX_SIZE=%ld;%s\n", long(can->MaxSize), unitWord);
    out.Printf("ACT_SIZE=%.0f;%s\n", filled, unitWord);
    out.Printf("QUALITA=%s\n", quality.c_str());
    out.Printf("NUMERO PIGMENTI=%d\n", int(FormulaRows.size()));
    out.Printf("BASE USATA=%d,%s\n", b, baseName.c_str());
    // TipoOutput 1 in getinfo.dat selects weights; otherwise the line carries the amount in
    // dispensing units.
    for (const auto& row : FormulaRows)
        out.Printf("%s=%s\n", row[0].c_str(), OutputType == 1 ? row[1].c_str() : row[3].c_str());
    out.Printf("DELTAE=%.2f\n", f.IllumDelta[0][0]);
    out.Printf("MET=%.2f\n", f.MetaDistance);
    // A formula cut short must not reach the main program.
    if (!out.Close()) {
        out.Abandon();
        return;
    }
    if (observer_)
        observer_->FormulaListed(FormulaRows);
}
