/*
 * Works out what to add to a finished paint batch so that it matches the standard colour, fits the
 * additions to the can and writes the result to FORMULA.DAT. Run loads job status and product, and
 * CalcoloDellaCorrezione prepares spectra, illuminants and component packs for PaintCalcorPOS,
 * whose fractions Charge_Cor_Struct turns into amounts. DisplayDatiRicettaPiena then writes them.
 * The steps share members such as LocProd, X, Rif and EngineIndex, so their order is fixed. The
 * engine numbers components differently from the input pack, and EngineIndex translates.
 */
#include "matchcalc/BatchCorrection.h"

#include "matchcalc/EnginePacks.h"
#include "matchcalc/JobFiles.h"
#include "matchcalc/Math/Delta.h"
#include "matchcalc/Math_Tinvar/Calcor.h"
#include "matchcalc/Math_Tinvar/K2Storage.h"
#include "matchcalc/Math_Tinvar/paintfx.h"
#include "matchcalc/RecipeUnits.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

using namespace mc;

namespace {

// Densities of 0.01 or less count as missing and become 1.0, so divisions by density do not blow
// up; weight and volume are then the same number.
double SafeDensity(double d)
{
    return d <= 0.01 ? 1.0 : d;
}

std::string Fmt(const char* fmt, double v)
{
    char buf[64];
    std::snprintf(buf, sizeof buf, fmt, v);
    return buf;
}

// Index of the S value at 560 nm on a 400-700 nm grid.
int Index560(int step)
{
    // (560 - 400) / 10 = 16 and (560 - 400) / 20 = 8. A step other than 10 is taken as 20.
    return step == 10 ? 16 : 8;
}

} // namespace

// The pack is not copied: the run writes into the caller's own. A negative foldedSlot means that
// no completion colorant was folded into the base.
BatchCorrection::BatchCorrection(TSCalRic* pack, std::int32_t foldedSlot, double batchVolume)
    : CalRic(pack), FoldedSlot(foldedSlot), BatchVolume(batchVolume)
{
}

BatchCorrection::~BatchCorrection()
{
    FreeIlluminantTables(NumIlluminants, Illuminants);
}

// Returns 0 or the error code, which is also passed to WriteErrorCode: 1 for the job status, 5 for
// the product, and 12 or 13 from the calculation.
int BatchCorrection::Run()
{
    PaintStatus ps;
    if (!ps.GetPaintStatus(&SStatus)) {
        WriteErrorCode(1);
        return 1;
    }
    // 0 lists dispenser units, and 1 lists weights. A missing parameter leaves 0.
    TipoOutput = 0;
    if (auto v = ReadParameter("getinfo.dat", "TipoOutput"))
        TipoOutput = std::int32_t(ParseLong(*v));
    // Without the product there are no bases, cans or completion colorant:
    // a correction on zeros would be wrong, not merely poor.
    PaintProdotti db;
    // A blank record (a database made afresh) names no colour file: it is
    // not the job's product.
    bool product = db.OpenGruppi() && db.GetGruppi(&LocProd, CalRic->GroupIndex, CalRic->ProductIndex) &&
                   LocProd.CountsValid() && !LocProd.ColorFile.empty() &&
                   LocProd.ColorFile == std::string(CalRic->ColorFileName);
    // Closed before the result is looked at, so both ways out leave the database closed.
    db.CloseGruppi();
    if (!product) {
        WriteErrorCode(5);
        return 5;
    }
    const int code = CalcoloDellaCorrezione();
    if (code != 0)
        WriteErrorCode(std::int16_t(code));
    return code;
}

// Returns 12 if the colour file or its base record cannot be used, and 13 if the calculation, the
// can limits or the output fail.
int BatchCorrection::CalcoloDellaCorrezione()
{
    {
        PaintColorFile cf;
        if (!cf.OpenColorFile(SStatus.ColorFileName) || !cf.GetRecordBase(&pigbase) || !pigbase.RangeValid())
            return 12;
    }
    InitMathLib(pigbase.SpectrumStart, pigbase.SpectrumEnd, pigbase.SpectrumStep);
    // Both ends count: 400 to 700 nm in steps of 10 gives 300 / 10 + 1 = 31 points, in steps of 20
    // it gives 16.
    NumWavelengths = (pigbase.SpectrumEnd - pigbase.SpectrumStart) / pigbase.SpectrumStep + 1;
    // Frees tables from an earlier call before the members are filled again.
    FreeIlluminantTables(NumIlluminants, Illuminants);
    if (Carica_Tristimolo_Illuminanti(NumIlluminants, Illuminants, SStatus.Observer, SStatus.IlluminantOrder.data()) ==
        -1)
        return 13;
    // Standard and batch may have been measured at different steps; both are brought to the step
    // of the colour file, on which the engine works.
    StratchSpettro(pigbase.SpectrumStep, SpettroStandard, SStatus.StandardStep, SStatus.StandardSpectrum.data());
    StratchSpettro(pigbase.SpectrumStep, SpettroBatch, SStatus.BatchStep, SStatus.BatchSpectrum.data());

    const int n = CalRic->NumComponents;
    // Upper bound of the fractions array below; the lower bound keeps the index n - 1 valid.
    if (n < 1 || n > kK2MaxColorants)
        return 13;
    ResetEnginePacks();
    const int nw = LocProd.NumWhiteBases;
    const int b = CalRic->BaseIndex;
    // BaseIndex counts the white bases first, then the transparent one at nw, then the coloured
    // ones. With three white bases, index 5 is a coloured base at 5 - 3 - 1 = 1. For the others
    // the value is -1.
    const int productBase = b > nw && b - nw - 1 < 10 ? LocProd.ColouredBaseColorant[size_t(b - nw - 1)] : -1;
    int baseRole = -1;
    for (int i = 0; i < n; ++i)
        if (CalRic->Colorants[i].ColorantKind == 1 && i != FoldedSlot) {
            baseRole = i; // the first white-kind component; others tint
            break;
        }
    double fractions[kK2MaxColorants] = {};
    int k = 0;
    // Gives a component the next free engine place, with its fraction and its EngineIndex entry.
    // The three must stay in step, since results are read back through EngineIndex.
    auto tint = [&](int i) {
        const TSKes& t = CalRic->Colorants[i];
        ColPack_K2& p = Colors[k];
        FillColor(p, t, NumWavelengths, false);
        p.PasteFactor = t.PasteFactor;
        p.IsProductBase = (productBase >= 0 && t.ColorantNumber == productBase) ? 1.0 : 0.0;
        fractions[k] = CalRic->Quantity[i];
        EngineIndex[i] = k++;
    };
    // The white base takes the engine's last place as DefaultColor, and the others close up before
    // it. With three components and the base first, components 1 and 2 go to places 0 and 1 and
    // component 0 goes to place 2.
    if (baseRole >= 0) {
        for (int i = 0; i < n; ++i)
            if (i != baseRole)
                tint(i);
        const TSKes& t = CalRic->Colorants[baseRole];
        FillWhite(DefaultColor, t, NumWavelengths, false);
        DefaultColor.PasteFactor = t.PasteFactor;
        DefaultColor.IsWhiteBase = 1;
        fractions[n - 1] = CalRic->Quantity[baseRole];
        EngineIndex[baseRole] = n - 1;
    } else {
        // Without a usable white component the last component fills the default place, so the
        // order stays as it came.
        for (int i = 0; i < n - 1; ++i)
            tint(i);
        const TSKes& t = CalRic->Colorants[n - 1];
        FillColor(DefaultColor, t, NumWavelengths, false, false);
        DefaultColor.PasteFactor = t.PasteFactor;
        fractions[n - 1] = CalRic->Quantity[n - 1];
        EngineIndex[n - 1] = n - 1;
    }
    // From here on Quantity is in engine order, while Colorants keeps its own. Reading both with
    // the same index would pair a colorant with another's amount.
    for (int i = 0; i < n; ++i)
        CalRic->Quantity[i] = fractions[i];

    // Fills TrialSpectrum with the predicted colour, X with the additions and Rif with the
    // complete recipe, both as fractions in engine order.
    const double r = PaintCalcorPOS(SpettroStandard, SpettroBatch, PColors, PDefaultColor, std::int16_t(n),
                                    CalRic->Quantity, 0, Illuminants, 1.0, 1.0, pigbase.Saunder1, pigbase.Saunder2,
                                    CalRic->TrialSpectrum, X, Rif);
    if (r == -1.0)
        return 13;
    // Cleared first, because slots that stay unfilled are recognised later by a colorant code of
    // 0.
    LastCorr = TSImit_Formula{};
    Charge_Cor_Struct(&LastCorr);
    // Set to false when the additions cannot be made to fit the can; nothing is written then.
    if (!fits_)
        return 13;
    return DisplayDatiRicettaPiena(&LastCorr) ? 0 : 13;
}

const CanRecord* BatchCorrection::BaseCan() const
{
    return LocProd.CanOf(CalRic->BaseIndex, CalRic->CanIndex);
}

// Fills the formula in fixed stages: slots, coloured base, colour figures, can limits, units.
// Later stages overwrite the amounts of earlier ones, so units and added volumes come last.
void BatchCorrection::Charge_Cor_Struct(TSImit_Formula* r)
{
    const int n = CalRic->NumComponents;
    const int nw = LocProd.NumWhiteBases;
    const int b = CalRic->BaseIndex;
    const double total = CalRic->TotalQuantity;
    const bool byWeight = LocProd.VolumeProduct == 0;
    fits_ = true;

    // 1. Slots: the colorants first, then the white-kind components but the
    // folded completion colorant.
    r->NumColorants = std::int16_t(n);
    r->BaseIndex = CalRic->BaseIndex;
    r->CanIndex = CalRic->CanIndex;
    std::copy(std::begin(CalRic->ColorFileName), std::end(CalRic->ColorFileName), r->ColorFileName);
    r->ColorFileName[39] = '\0';
    r->FillerPercent = CalRic->FillerPercent;
    int slot = 0;
    // Copies one component to the next slot. Total quantity turns its fractions into weights: a
    // batch fraction of 0.2 in 1000 gives 200.
    auto put = [&](int i) {
        const TSKes& t = CalRic->Colorants[i];
        const int e = EngineIndex[i];
        r->ColorantCode[slot] = t.ColorantNumber;
        SetText(r->ColorantName[slot], t.ColorantName);
        r->ColorantKind[slot] = t.ColorantKind;
        r->Density[slot] = SafeDensity(t.Density);
        r->PasteFactor[slot] = t.PasteFactor;
        r->ColorantUnitPrice[slot] = t.Price;
        r->BatchWeight[slot] = CalRic->Quantity[e] * total;
        r->AddWeight[slot] = X[e] * total;
        r->Weight[slot] = Rif[e] * total;
        ++slot;
    };
    for (int i = 0; i < n; ++i)
        if (CalRic->Colorants[i].ColorantKind != 1)
            put(i);
    for (int i = 0; i < n; ++i)
        if (CalRic->Colorants[i].ColorantKind == 1 && i != FoldedSlot)
            put(i);
    // The folded completion colorant is in the base; should the engine add
    // it all the same, that addition is white paste and must be listed.
    if (FoldedSlot >= 0 && FoldedSlot < n && slot < ImitSlots &&
        (X[EngineIndex[FoldedSlot]] > 0 || Rif[EngineIndex[FoldedSlot]] > 0))
        put(FoldedSlot);
    // Runs over empty slots too: their density of 0 becomes 1.0, so the volume is 0 and not an
    // invalid number.
    for (int j = 0; j < ImitSlots; ++j) {
        r->FinalWeight[j] = r->AddWeight[j] + r->BatchWeight[j];
        r->Volume[j] = r->Weight[j] / SafeDensity(r->Density[j]);
    }

    // Returns the last slot with this code, or -1. Codes of 0 or less mark no real colorant and do
    // not match.
    auto lastSlotOf = [&](int code) {
        int s = -1;
        for (int j = 0; j < r->NumColorants; ++j)
            if (r->ColorantCode[j] > 0 && r->ColorantCode[j] == code)
                s = j;
        return s;
    };
    // Scales the whole recipe so that slot s reaches the can's nominal content, by weight or by
    // volume as the product is sold. With 800 in the slot and 1000 nominal the factor is 1.25, and
    // a colorant of 40 becomes 50. Batch and added amounts stay as they are, and an empty slot
    // changes nothing.
    auto rescale = [&](int s, double nominal) {
        if (byWeight && r->Weight[s] > 0) {
            const double g = nominal / r->Weight[s];
            for (int j = 0; j < r->NumColorants; ++j) {
                r->Weight[j] *= g;
                r->Volume[j] = r->Weight[j] / SafeDensity(r->Density[j]);
            }
        } else if (!byWeight && r->Volume[s] > 0) {
            const double g = nominal / r->Volume[s];
            for (int j = 0; j < r->NumColorants; ++j) {
                r->Volume[j] *= g;
                r->Weight[j] = r->Volume[j] * SafeDensity(r->Density[j]);
            }
        }
    };

    const CanRecord* can = BaseCan();
    const bool colored = b > nw;
    bool ended = false;
    // 2. A coloured base cannot be topped up: keep it at its batch amount.
    if (colored && can) {
        const int code = LocProd.ColouredBaseColorant[size_t(b - nw - 1)];
        // Brings the base's final amount back to its batch amount. With 900 in the batch and 1000
        // final, f is 0.9; a colorant with 20 in the batch and 50 final then ends at 45, an
        // addition of 25.
        double f = 1.0;
        for (int j = 0; j < r->NumColorants; ++j)
            if (r->ColorantCode[j] == code && r->FinalWeight[j] > 0.01)
                f = r->BatchWeight[j] / r->FinalWeight[j];
        for (int j = 0; j < r->NumColorants; ++j) {
            r->FinalWeight[j] *= f;
            // What is in the batch cannot be taken out again, so a negative difference becomes no
            // addition.
            r->AddWeight[j] = std::max(0.0, r->FinalWeight[j] - r->BatchWeight[j]);
        }
        const int s = lastSlotOf(code);
        // If the coloured base is not among the slots there is nothing to scale against; the
        // colour figures and can checks are skipped, and just the units are worked out.
        if (s < 0)
            ended = true;
        else if (r->Volume[s] >= 10.0)
            rescale(s, can->Nominal);
    }

    if (!ended) {
        // 3. Colour of the predicted result.
        for (int w = 0; w < kMathMaxWl; ++w) {
            // Points beyond the grid are set to 0, so the arrays hold no stale values.
            r->StdSpectrum[w] = w < NumWavelengths ? SpettroStandard[w] : 0.0;
            r->TheoSpectrum[w] = w < NumWavelengths ? CalRic->TrialSpectrum[w] : 0.0;
        }
        r->NumIlluminants = NumIlluminants;
        for (int k = 0; k < NumIlluminants && k < 8; ++k) {
            DeltaCielab(r->StdSpectrum, r->TheoSpectrum, *Illuminants[k], r->IllumDelta[k], 0);
            GetIllumDesc(std::int16_t(k), r->IllumName[k]);
        }
        // Distance between the colour differences under the first and second illuminant, over
        // components 1 to 3. Differences of (1, 2, 0) and (1, 0, 0) give 2; with a single
        // illuminant it is 0.
        double d = 0.0;
        for (int v = 1; v <= 3; ++v)
            d += (r->IllumDelta[0][v] - r->IllumDelta[1][v]) * (r->IllumDelta[0][v] - r->IllumDelta[1][v]);
        r->MetaDistance = NumIlluminants >= 2 ? std::sqrt(d) : 0.0;
        r->MetamerismIndex = Cal_IMS(r->StdSpectrum, r->TheoSpectrum);
        // The weight is a percentage. At 25, with chroma and hue differences of 0.3 and 0.4 and a
        // metamerism index of 2, the result is 0.75 x 0.5 + 0.25 x 2 = 0.875. Lightness does not
        // enter.
        const double wgt = SStatus.MetamerismWeight / 100.0;
        r->QualityIndex = (1.0 - wgt) * std::sqrt(r->IllumDelta[0][DV_C] * r->IllumDelta[0][DV_C] +
                                                  r->IllumDelta[0][DV_H] * r->IllumDelta[0][DV_H]) +
                          wgt * r->MetamerismIndex;

        if (colored && can) {
            // Additions are scaled down just when they do not fit as computed.
            if (!CheckVincoliAggiunta_BC(r))
                fits_ = CheckVincoliAggiuntaRiproporzionata_BC(r);
        }
        if (b >= 0 && b < nw) {
            const int s = lastSlotOf(LocProd.WhiteBaseColorant[size_t(b)]);
            if (s >= 0 && can)
                rescale(s, can->Nominal);
        }
        if (b >= 0 && b <= nw) {
            // The white paste has to replace the base before the can check below, because the
            // check must see the amounts that will really be added.
            if (b < nw) {
                const int s = lastSlotOf(LocProd.WhiteBaseColorant[size_t(b)]);
                if (s >= 0 && r->AddWeight[s] > 0)
                    AggiungiPastaBianca(r);
            }
            if (!CheckVincoliAggiunta(r))
                fits_ = CheckVincoliAggiuntaRiproporzionata(r);
        }
    }

    // 8. Volumes and dispenser units.
    for (int j = 0; j < r->NumColorants; ++j) {
        // Worked out here because the stages above changed the added weights without their
        // volumes.
        r->AddVolume[j] = r->AddWeight[j] / SafeDensity(r->Density[j]);
        r->Units96[j] = DispenseUnits(r->Volume[j], SStatus.OunceSize, 96);
        r->Units192[j] = DispenseUnits(r->Volume[j], SStatus.OunceSize, 192);
        r->Units384[j] = DispenseUnits(r->Volume[j], SStatus.OunceSize, 384);
        r->AddUnits96[j] = DispenseUnits(r->AddVolume[j], SStatus.OunceSize, 96);
        r->AddUnits192[j] = DispenseUnits(r->AddVolume[j], SStatus.OunceSize, 192);
        r->AddUnits384[j] = DispenseUnits(r->AddVolume[j], SStatus.OunceSize, 384);
    }
}

// Replaces an addition of white base by completion colorant of equal whitening effect, judged by
// their S values. If a slot, a record or a usable S value is missing, the formula stays unchanged.
void BatchCorrection::AggiungiPastaBianca(TSImit_Formula* r)
{
    const int nw = LocProd.NumWhiteBases;
    int p = -1, w = -1;
    for (int j = 0; j < r->NumColorants; ++j) {
        if (r->ColorantCode[j] <= 0)
            continue;
        if (r->ColorantCode[j] == LocProd.CompletionColorant)
            p = j;
        // The last slot holding any white base of the product is taken.
        for (int k = 0; k < nw; ++k)
            if (r->ColorantCode[j] == LocProd.WhiteBaseColorant[size_t(k)])
                w = j;
    }
    if (w < 0)
        return;
    PaintColorFile cf;
    if (!cf.OpenColorFile(std::string(r->ColorFileName)))
        return;
    TSKes paste, white;
    if (!cf.GetColorant(&paste, LocProd.CompletionColorant) || !cf.GetColorant(&white, r->ColorantCode[w]))
        return;
    const int nwl = pigbase.SpectrumStep == 10 ? 31 : 16;
    const double s = paste.S[0][size_t(Index560(pigbase.SpectrumStep))];
    double m = 0.0;
    for (int i = 0; i < nwl; ++i)
        m += white.S[0][size_t(i)];
    m /= nwl;
    // Written this way round so that an invalid number is refused along with 0 and negative
    // values.
    if (!(s > 0))
        return;
    // Mean S of the white over S of the paste at 560 nm. With 100 to add, a mean of 0.5 and a
    // paste value of 2, 25 of paste do the same work.
    const double a = r->AddWeight[w] / s * m;
    if (p < 0) {
        // No room for another slot; the base addition then stays as it was.
        if (r->NumColorants >= ImitSlots)
            return;
        p = r->NumColorants++;
        r->ColorantCode[p] = paste.ColorantNumber;
        SetText(r->ColorantName[p], paste.ColorantName);
        r->ColorantKind[p] = paste.ColorantKind;
        r->Density[p] = SafeDensity(paste.Density);
        r->PasteFactor[p] = paste.PasteFactor;
        r->ColorantUnitPrice[p] = paste.Price;
        // The batch and the recipe hold none of this paste, so it appears as an addition alone.
        r->BatchWeight[p] = r->Weight[p] = r->Volume[p] = r->FinalWeight[p] = 0.0;
        r->AddWeight[p] = a;
    } else {
        r->AddWeight[p] += a;
    }
    r->AddVolume[p] = r->AddWeight[p] / r->Density[p];
    // Its effect now lies in the paste; leaving the amount here would list it twice.
    r->AddWeight[w] = 0.0;
}

// Sums what the batch holds and what is to be added, in the product's own unit: weights as they
// are, or weights divided by density. The base's own addition does not count as added.
void BatchCorrection::CanSums(const TSImit_Formula* r, bool colored, double& held, double& added) const
{
    const int nw = LocProd.NumWhiteBases;
    const int b = CalRic->BaseIndex;
    const bool byWeight = LocProd.VolumeProduct == 0;
    int baseCode = -1;
    if (colored)
        baseCode = LocProd.ColouredBaseColorant[size_t(b - nw - 1)];
    else if (b >= 0 && b < nw)
        baseCode = LocProd.WhiteBaseColorant[size_t(b)];
    held = added = 0.0;
    for (int j = 0; j < r->NumColorants; ++j) {
        if (r->ColorantCode[j] == 0 || (colored && (r->ColorantCode[j] < 0 || r->ColorantCode[j] == baseCode)))
            continue;
        const double d = SafeDensity(r->Density[j]);
        if (r->BatchWeight[j] > 0)
            held += byWeight ? r->BatchWeight[j] : r->BatchWeight[j] / d;
        if (r->AddWeight[j] > 0 && r->ColorantCode[j] != baseCode)
            added += byWeight ? r->AddWeight[j] : r->AddWeight[j] / d;
    }
    if (!colored && b == nw) {
        // The transparent base has no slot: its nominal content, in the
        // can's unit, is in the can all the same.
        held += LocProd.WhiteBaseCan[size_t(nw)][size_t(CalRic->CanIndex)].Nominal;
    }
}

// The can holds what the batch holds plus the additions, each counted once.
bool BatchCorrection::AdditionsFit(TSImit_Formula* r, bool colored) const
{
    const CanRecord* can = BaseCan();
    // With no can record there is no limit to check, and the additions pass.
    if (!can)
        return true;
    double held = 0, added = 0;
    CanSums(r, colored, held, added);
    return held + added <= can->MaxSize;
}

// Shrinks the additions by one common factor, which keeps their proportions. With a can of 1000,
// 940 held and 80 to add, the room is 60 and the factor 0.75, so 40 becomes 30. Returns false if
// the batch alone fills the can.
bool BatchCorrection::ScaleAdditionsToFit(TSImit_Formula* r, bool colored)
{
    const CanRecord* can = BaseCan();
    if (!can)
        return true;
    double held = 0, added = 0;
    CanSums(r, colored, held, added);
    if (held + added <= can->MaxSize)
        return true;
    const double room = can->MaxSize - held;
    if (!(room > 0) || !(added > 0))
        return false;
    const double f = room / added;
    for (int j = 0; j < r->NumColorants; ++j)
        r->AddWeight[j] *= f;
    return true;
}

bool BatchCorrection::CheckVincoliAggiunta(TSImit_Formula* r)
{
    return AdditionsFit(r, false);
}

bool BatchCorrection::CheckVincoliAggiuntaRiproporzionata(TSImit_Formula* r)
{
    return ScaleAdditionsToFit(r, false);
}

bool BatchCorrection::CheckVincoliAggiunta_BC(TSImit_Formula* r)
{
    return AdditionsFit(r, true);
}

bool BatchCorrection::CheckVincoliAggiuntaRiproporzionata_BC(TSImit_Formula* r)
{
    return ScaleAdditionsToFit(r, true);
}

// Builds the rows and writes them to FORMULA.DAT. A false return becomes error 13 in the caller.
bool BatchCorrection::DisplayDatiRicettaPiena(TSImit_Formula* r)
{
    const int nw = LocProd.NumWhiteBases;
    const int b = CalRic->BaseIndex;
    std::string baseText;
    int baseCode = -1;
    if (b >= 0 && b < nw)
        baseCode = LocProd.WhiteBaseColorant[size_t(b)];
    else if (b > nw && b - nw - 1 < LocProd.NumColouredBases)
        baseCode = LocProd.ColouredBaseColorant[size_t(b - nw - 1)];
    {
        PaintColorFile cf;
        if (cf.OpenColorFile(LocProd.ColorFile)) {
            TSKes rec;
            // The transparent base has no colorant record, so its name comes from the colour
            // file's base record, with the filler percentage behind it.
            if (b == nw) {
                char buf[80];
                std::snprintf(buf, sizeof buf, "%s (%.1f%%)", pigbase.BaseName.c_str(), r->FillerPercent);
                baseText = buf;
            } else if (baseCode > 0 && cf.GetColorant(&rec, baseCode)) {
                baseText = rec.ColorantName;
            }
            cf.CloseColorFile();
        }
    }
    Rows.clear();
    const CanRecord* can = BaseCan();
    // The content starts from the can's nominal amount and the batch volume; the loop then adds
    // each listed addition in the product's unit.
    double content = (can ? can->Nominal : 0.0) + BatchVolume;
    // A unit index outside 0 to 2 is pulled to the nearer end, so that the choice below stays
    // among 96, 192 and 384 steps.
    const int u = std::clamp<int>(SStatus.UnitIndex, 0, 2);
    for (int j = 0; j < r->NumColorants; ++j) {
        // The base is named on its own line of the file and must not appear among the colorants.
        if (r->ColorantCode[j] <= 0 || r->ColorantCode[j] == baseCode)
            continue;
        const std::int32_t batchUnits =
            DispenseUnits(r->BatchWeight[j] / SafeDensity(r->Density[j]), SStatus.OunceSize, UnitSteps(u));
        const std::int32_t addUnits = u == 0 ? r->AddUnits96[j] : u == 1 ? r->AddUnits192[j] : r->AddUnits384[j];
        const std::int32_t units = SlotUnits(*r, j, u);
        // Column order matters to the output below: name, batch units, then weight, volume and
        // units of the addition, and the same three for the recipe.
        Rows.push_back({std::string(r->ColorantName[j]), std::to_string(batchUnits), Fmt("%.3f", r->AddWeight[j]),
                        Fmt("%.3f", r->AddVolume[j]), std::to_string(addUnits), Fmt("%.3f", r->Weight[j]),
                        Fmt("%.3f", r->Volume[j]), std::to_string(units)});
        content += LocProd.VolumeProduct == 0 ? r->AddWeight[j] : r->AddVolume[j];
    }
    const char* unitWord = LocProd.VolumeProduct == 0 ? "gr" : "cc";
    TextOut out;
    if (!out.Create(WorkPath("FORMULA.DAT")))
        return false;
    out.Printf("MAX_SIZE=%ld;%s\n", long(can ? can->MaxSize : 0), unitWord);
    out.Printf("ACT_SIZE=%.0f;%s\n", content, unitWord);
    out.Printf("QUALITA=%.2f\n", r->QualityIndex);
    // The count is taken from the rows, not from NumColorants, which also covers the base and
    // empty slots.
    out.Printf("NUMERO PIGMENTI=%d\n", int(Rows.size()));
    out.Printf("BASE USATA=%d,%s\n", b, baseText.c_str());
    for (const auto& row : Rows) {
        // Columns 2 and 5 are the added and recipe weights, 4 and 7 the same amounts in dispenser
        // units.
        if (TipoOutput == 1)
            out.Printf("%s=%s,%s\n", row[0].c_str(), row[2].c_str(), row[5].c_str());
        else
            out.Printf("%s=%s,%s\n", row[0].c_str(), row[4].c_str(), row[7].c_str());
    }
    out.Printf("DELTAE=%.2f\n", r->IllumDelta[0][0]);
    out.Printf("MET=%.2f\n", r->MetaDistance);
    // Writing can still fail when the file is closed, so the run does not count as done until
    // Close has succeeded.
    if (!out.Close()) {
        out.Abandon();
        return false;
    }
    return true;
}
