/*
 * Runs one job from the text files in the work folder to a result file and a code in error.dat.
 * StartUp settles the folders first. CalcoloPrimaImitazione then clears old results and reads the
 * mode, and RunJob checks the inputs step by step, ending at the first bad one with its own code.
 * A first match or a correction fills CalRic, the pack handed to the forms, whose Colorants array
 * is owned here and released when the form is done. A job ends by posting user event 1, whatever
 * its outcome.
 */
#include "matchcalc/JobDriver.h"

#include "matchcalc/JobFiles.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

using namespace mc;

namespace {

// Missing and Corrupt stay apart because the job reports them with different codes, such as 2 and
// 3 for spettro.dat.
enum class SpecRead { Missing, Corrupt, Ok };

// A reflectance list of 16 (20 nm) or 31 (10 nm) values over 400-700 nm.
SpecRead ReadSpectrum(const char* file, std::array<double, 39>& out, int& count)
{
    std::vector<std::string> values;
    ListRead r = ReadListFile(file, values);
    if (r == ListRead::Missing)
        return SpecRead::Missing;
    // The counts follow from the range: (700 - 400) / 20 + 1 = 16 and (700 - 400) / 10 + 1 = 31.
    // With any other count the step could not be told.
    if (r == ListRead::Empty || (values.size() != 16 && values.size() != 31))
        return SpecRead::Corrupt;
    // Clears what an earlier spectrum left behind: 16 values fill entries 0 to 15 and the rest
    // stay 0.
    out.fill(0.0);
    for (size_t i = 0; i < values.size(); ++i) {
        double v = ParseDouble(values[i]);
        // Kubelka-Munk has no colour for a reflectance of 0 or below, and
        // nothing measured lies far above 100 %.
        if (!std::isfinite(v) || v <= 0 || v > 200.0)
            return SpecRead::Corrupt;
        out[i] = v;
    }
    count = int(values.size());
    return SpecRead::Ok;
}

// A spectrum file into a status spectrum and its range; 0, or the job's
// error code for a missing or a corrupt file.
std::int16_t ReadStatusSpectrum(const char* file, std::int16_t missing, std::int16_t corrupt,
                                std::array<double, 39>& spectrum, std::int16_t& start, std::int16_t& end,
                                std::int16_t& step)
{
    int count = 0;
    // On failure the range is left alone but the spectrum may be partly overwritten, so the caller
    // must not store the record then.
    switch (ReadSpectrum(file, spectrum, count)) {
    case SpecRead::Missing:
        return missing;
    case SpecRead::Corrupt:
        return corrupt;
    case SpecRead::Ok:
        break;
    }
    start = 400;
    end = 700;
    step = count == 16 ? 20 : 10;
    return 0;
}

// Whole number of a positional key line; false when the line is missing or
// has no "=".
bool ReadNumber(const char* file, int line, long& value)
{
    auto v = ReadPositional(file, line);
    // `value` keeps what the caller put in it when this fails; the mode reading relies on that.
    if (!v)
        return false;
    value = ParseLong(*v);
    return true;
}

void CopyName(char (&dst)[40], const std::string& src)
{
    // Zeroing first supplies the terminator, since at most 39 characters are copied.
    std::memset(dst, 0, sizeof dst);
    std::memcpy(dst, src.data(), std::min(src.size(), sizeof dst - 1));
}

std::string FolderNote(const char* key, const std::string& value)
{
    return std::string(key) + " in CONFIG.DAT is longer than " + std::to_string(PaintStatus::MaxStoredFolder) +
           " characters: it is used for this run but not stored in WSTATUS.DTF (" + value + ")";
}

} // namespace

// Stores each folder in the status record as soon as it is known, so a missing KSDIR ends the
// start-up with FILEDIR already stored. Returns false after telling the operator which parameter
// is missing.
bool MatchJob::StartUp()
{
    PaintStatus ps;
    PaintGlobalStatus st;
    auto required = [this](const char* key) {
        auto v = ReadParameter("config.dat", key);
        if (!v)
            forms_.Message(std::string("Configuration parameter '") + key + "' missing in CONFIG.DAT file !!!",
                           "Error");
        return v;
    };
    // Falls back to default values when no record can be read, so a first run can create one.
    auto loadStatus = [&] {
        if (!ps.GetPaintStatus(&st)) {
            st = PaintGlobalStatus{};
            ps.PaintDefaultStatus(&st);
        }
    };

    auto fileDir = required("FILEDIR");
    if (!fileDir)
        return false;
    loadStatus();
    st.FileDir = *fileDir;
    ps.PutPaintStatus(&st);
    if (fileDir->size() > PaintStatus::MaxStoredFolder)
        forms_.Note(FolderNote("FILEDIR", *fileDir));

    auto ksDir = required("KSDIR");
    if (!ksDir)
        return false;
    loadStatus();
    st.FileDir = *fileDir; // the record may not have been able to keep it
    st.KsDir = *ksDir;
    ps.PutPaintStatus(&st);
    if (ksDir->size() > PaintStatus::MaxStoredFolder)
        forms_.Note(FolderNote("KSDIR", *ksDir));
    // Passes on the full folder names, so a name too long for the record still holds for this run.
    PaintStatus::SetRunFolders(*fileDir, *ksDir);
    return true;
}

void MatchJob::Finish(std::int16_t code)
{
    // The code is written before the event is posted, so it is on disk when the event is handled.
    // If it cannot be written, a note is left and the event still goes out.
    if (!WriteErrorCode(code))
        forms_.Note("ERROR.DAT cannot be written (code " + std::to_string(code) + ")");
    forms_.PostUserEvent(1);
}

void MatchJob::Fail(std::int16_t code)
{
    Finish(code);
}

void MatchJob::ReleaseColorants()
{
    // Setting the pointer to null makes a second call harmless, as deleting null does nothing.
    delete[] CalRic.Colorants;
    CalRic.Colorants = nullptr;
}

void MatchJob::CalcoloPrimaImitazione()
{
    // Old results go first. The check for formula.dat after a first match depends on it: a file
    // left from an earlier job would pass for a new formula.
    DeleteWorkFile("error.dat");
    DeleteWorkFile("formula.dat");
    DeleteWorkFile("info.dat");

    long mode = 1;
    if (WorkFileExists("getinfo.dat")) {
        long m = 0;
        ReadNumber("getinfo.dat", 1, m); // a line without a number reads as 0
        mode = m;
    }
    // Mode 2 lists all products, so it is answered before prod.dat is needed.
    if (mode == 2) {
        Finish(ExportInfoProdotto() != 0 ? 14 : 0);
        return;
    }
    RunJob(mode);
}

// Mode 1 writes the data of one product, mode 3 corrects a batch and any other value runs a first
// match. The order of the checks decides which code is reported when several inputs are bad.
void MatchJob::RunJob(long mode)
{
    // 1. The product.
    long g = 0, p = 0;
    if (!WorkFileExists("prod.dat") || !ReadNumber("prod.dat", 1, g) || !ReadNumber("prod.dat", 2, p))
        return Fail(4);
    Gruppo = std::int32_t(g);
    Prodotto = std::int32_t(p);
    {
        // Without a status record there is no folder to find the database
        // in: tell the operator what is really missing. A product-information
        // job would fail on the record anyway, with its own code.
        PaintStatus check;
        PaintGlobalStatus unused;
        if (!check.GetPaintStatus(&unused))
            return Fail(mode == 1 ? 14 : 1);
        PaintProdotti db;
        if (!db.OpenGruppi())
            return Fail(5);
        // The range is tested on the long values, before the casts: 65536 would otherwise become
        // group 0. CountsValid has to pass here because the counts bound the loops and array
        // indices below.
        if (g < 0 || g >= NumGroups || p < 0 || p >= NumProductsPerGroup ||
            !db.GetGruppi(&ProdottoCorrente, std::int16_t(g), std::int16_t(p)) || !ProdottoCorrente.CountsValid())
            return Fail(5);
        db.CloseGruppi();
    }
    const sProdotto& prod = ProdottoCorrente;
    if (mode == 1) {
        Finish(WriteGetInfoProdotto() != 0 ? 14 : 0);
        return;
    }

    // 2. The status record and the standard.
    PaintStatus ps;
    PaintGlobalStatus st;
    if (!ps.GetPaintStatus(&st))
        return Fail(1);
    if (std::int16_t e = ReadStatusSpectrum("spettro.dat", 2, 3, st.StandardSpectrum, st.StandardStart, st.StandardEnd,
                                            st.StandardStep))
        return Fail(e);
    ps.PutPaintStatus(&st); // a failed write leaves the job on the values in memory

    if (mode == 3) {
        if (std::int16_t e =
                ReadStatusSpectrum("batch.dat", 15, 16, st.BatchSpectrum, st.BatchStart, st.BatchEnd, st.BatchStep))
            return Fail(e);
        // The correction needs the product's colour file in the record along with the batch
        // spectrum.
        st.ColorFileName = prod.ColorFile;
        ps.PutPaintStatus(&st);
    }

    // 3. Can and method.
    long v = 0;
    // The number selects one of six cans and later indexes the can arrays directly, hence the
    // strict range.
    if (!WorkFileExists("pez.dat") || !ReadNumber("pez.dat", 1, v) || v < 0 || v > 5)
        return Fail(6);
    Pezzatura = std::int32_t(v);
    TipoCalcolo = 0;
    if (!WorkFileExists("tipocalc.dat") || !ReadNumber("tipocalc.dat", 1, v))
        return Fail(7);
    TipoCalcolo = std::int32_t(v);
    LimitFlag = 1;

    const int nw = prod.NumWhiteBases, nc = prod.NumColouredBases;
    std::vector<std::int16_t> colorants; // colour-file numbers
    std::vector<std::int16_t> raw;       // indices as actcol.dat gives them
    // The base and colorant files are read only for a chosen selection or a correction; otherwise
    // the product's whole colorant list is used.
    if (TipoCalcolo == 1 || mode == 3) {
        if (!WorkFileExists("actbase.dat") || !ReadNumber("actbase.dat", 1, v))
            return Fail(8);
        // White bases are numbered from 0, the transparent base is nw and the coloured bases
        // follow. With nw = 2 and nc = 3, 0 and 1 are white, 2 is transparent, 3 to 5 are
        // coloured, and 6 or -1 names no base. Naming none sets TipoCalcolo to 0, yet the
        // colorants of actcol.dat still apply.
        if (v == nw + nc + 1 || v == -1) {
            v = -1;
            TipoCalcolo = 0;
        }
        if (v < -1 || v > nw + nc)
            return Fail(8);
        ActualBase = std::int32_t(v);
        LimitFlag = 1;
        if (ActualBase != -1) {
            auto line2 = ReadLine("actbase.dat", 2);
            // Only an explicit 0 after the "=" switches the flag off; a missing, short or
            // incomplete second line leaves it at 1.
            if (line2 && line2->size() > 10) {
                auto eq = line2->find('=');
                if (eq != std::string::npos)
                    LimitFlag = ParseLong(line2->substr(eq + 1)) == 0 ? 0 : 1;
            }
        }

        std::vector<std::string> values;
        if (ReadListFile("actcol.dat", values) != ListRead::Ok)
            return Fail(9);
        if (values.size() > 26)
            values.resize(26);
        for (size_t pos = 0; pos < values.size(); ++pos) {
            long k = ParseLong(values[pos]);
            if (mode != 3 && pos == 0) {
                // The first entry of a first match always stands for the
                // completion colorant.
                raw.push_back(std::int16_t(std::clamp(k, -32768L, 32767L)));
                colorants.push_back(prod.CompletionColorant);
                continue;
            }
            // Entries count from 1 and 0 stands for the completion colorant, so entry 3 is
            // prod.Colorant[2]. The test keeps that index within the product's list.
            if (k < 0 || k > prod.NumColorants)
                return Fail(9);
            raw.push_back(std::int16_t(k));
            colorants.push_back(k == 0 ? prod.CompletionColorant : prod.Colorant[size_t(k - 1)]);
        }

        if (mode == 3) {
            std::vector<std::string> q;
            switch (ReadListFile("actquant.dat", q)) {
            case ListRead::Missing:
                return Fail(17);
            case ListRead::Empty:
                return Fail(18);
            case ListRead::Ok:
                break;
            }
            if (q.size() > 7)
                q.resize(7);
            // Each colorant needs its quantity at the same position. A list cut to seven above
            // cannot slip through, since more than five colorants fail here too.
            if (q.size() != colorants.size() || colorants.size() > 5)
                return Fail(18);
            std::vector<double> quantities;
            for (const std::string& s : q) {
                double d = ParseDouble(s);
                if (!std::isfinite(d) || d < 0)
                    return Fail(18);
                quantities.push_back(d);
            }
            // A batch without a single colorant leaves nothing to correct.
            if (colorants.empty())
                return Fail(10);
            CalcoloCorrezione(std::int32_t(colorants.size()), colorants.data(), raw.data(), quantities.data(), &st);
            // CalcoloCorrezione posts no event itself, so it is done here for its good and bad
            // endings alike.
            forms_.PostUserEvent(1);
            return;
        }
    } else {
        // The completion colorant takes slot 0, as it does in a selected first match.
        colorants.push_back(prod.CompletionColorant);
        for (int k = 0; k < prod.NumColorants; ++k)
            colorants.push_back(prod.Colorant[size_t(k)]);
        ActualBase = -1;
    }

    // 4. First match: the pack.
    const int n = int(colorants.size());
    CalRic.NumComponents = 4;
    CalRic.NumColorants = std::int16_t(n);
    if (TipoCalcolo == 0)
        ActualBase = -1;
    CalRic.TotalQuantity = 100.0;
    CalRic.TotalVolume = 100.0;
    CalRic.ByVolume = 0;
    CalRic.HasPigmentLoading = 0;
    CalRic.FillerPercent = 0.0;
    CalRic.UseSelection = std::int16_t(TipoCalcolo);
    CalRic.UseColouredBases = (TipoCalcolo == 0 && nc > 0) ? 1 : 0;
    CalRic.BaseIndex = std::int16_t(ActualBase);
    CalRic.CanIndex = std::int16_t(Pezzatura);
    CalRic.GroupIndex = std::int16_t(Gruppo);
    CalRic.ProductIndex = std::int16_t(Prodotto);

    // The pool, with the completion colorant counted, must hold at least the four components of a
    // combination.
    if (n < CalRic.NumComponents)
        return Fail(10);
    // Must equal the number of `load` calls below, which advance through the array without a
    // bound. Ten colorants and three coloured bases to try give 13. The two extra terms never add
    // up: trying the coloured bases needs TipoCalcolo 0, and that has set ActualBase to -1.
    int m = n + (CalRic.UseColouredBases ? nc : 0) + (ActualBase > nw ? 1 : 0);
    // The nothrow form returns null when memory runs out, which becomes code 11 instead of an
    // exception.
    CalRic.Colorants = new (std::nothrow) TSKes[size_t(m)];
    if (!CalRic.Colorants)
        return Fail(11);

    CopyName(CalRic.ColorFileName, prod.ColorFile);
    PaintColorFile cf;
    if (!cf.OpenColorFile(prod.ColorFile)) {
        ReleaseColorants();
        return Fail(12);
    }
    int slot = 0;
    // Fills the slots in call order: the colorants first, then the coloured bases. `slot` moves on
    // even when a read fails, but `ok` then stops the loops.
    auto load = [&](std::int16_t number) { return cf.GetColorant(&CalRic.Colorants[slot++], number); };
    bool ok = true;
    for (int i = 0; i < n && ok; ++i)
        ok = load(colorants[size_t(i)]);
    if (ok && CalRic.UseColouredBases) {
        for (int j = 0; j < nc && ok; ++j)
            ok = load(prod.ColouredBaseColorant[size_t(j)]);
        CalRic.NumColorants = std::int16_t(CalRic.NumColorants + nc);
    }
    if (ok && ActualBase > nw) {
        ok = load(prod.ColouredBaseColorant[size_t(ActualBase - nw - 1)]);
        CalRic.NumColorants = std::int16_t(CalRic.NumColorants + 1);
    }
    cf.CloseColorFile();
    if (!ok) {
        ReleaseColorants();
        return Fail(12);
    }

    int result = forms_.RunFirstImitCalculation(&CalRic, &ProdottoCorrente, LimitFlag);
    // A formula the form could not write never reaches the main program:
    // that is no success.
    if (result != 0 && !WorkFileExists("formula.dat"))
        result = 0;
    if (!WriteErrorCode(result == 0 ? 13 : 0))
        forms_.Note("ERROR.DAT cannot be written");
    // Released before the reset below, which would otherwise overwrite the only pointer to the
    // array.
    ReleaseColorants();
    CalRic = TSCalRic{};
    forms_.PostUserEvent(1);
}

// Turns the batch into a pack of weight fractions and runs the correction form on it. The units
// are converted to weights, the can's base is added, the completion colorant is folded into a
// white base, and the amounts are divided by their total. `count` grows by one when a base is
// added.
void MatchJob::CalcoloCorrezione(std::int32_t count, const std::int16_t* colorants, const std::int16_t* /*raw*/,
                                 const double* quantities, PaintGlobalStatus* st)
{
    DeleteWorkFile("error.dat");
    DeleteWorkFile("formula.dat");
    DeleteWorkFile("info.dat");
    const sProdotto& prod = ProdottoCorrente;
    CalRic.MaxAddition = 0.0;
    CalRic.NumComponents = std::int16_t(count);
    CalRic.ResidualDE = 0.0;
    CopyName(CalRic.ColorFileName, prod.ColorFile);

    // Shared way out for an unreadable colour file, with code 12. It may run before the array
    // exists, since releasing a null pointer does nothing.
    auto corrupt = [&](PaintColorFile& cf) {
        cf.CloseColorFile();
        ReleaseColorants();
        if (!WriteErrorCode(12))
            forms_.Note("ERROR.DAT cannot be written");
    };

    PaintColorFile cf;
    TSPigbase base;
    if (!cf.OpenColorFile(prod.ColorFile) || !cf.GetRecordBase(&base) || !base.RangeValid())
        return corrupt(cf);

    const int nw = prod.NumWhiteBases;
    // Leaves room for the base record appended below; the transparent base adds none.
    size_t slots = size_t(ActualBase == nw ? count : count + 2);
    CalRic.Colorants = new (std::nothrow) TSKes[slots];
    if (!CalRic.Colorants) {
        cf.CloseColorFile();
        forms_.Note("Not enough memory for the correction");
        return;
    }
    CalRic.NumColorants = std::int16_t(count);

    static const double divisors[] = {96.0, 192.0, 384.0};
    // An index outside 0 to 2 is clamped to the nearest divisor. With 192, a quantity of 48 is 48
    // / 192 = 0.25 ounce; at density 1.2 its weight is 1.2 times that volume.
    const double d = divisors[std::clamp<int>(st->UnitIndex, 0, 2)];
    double batchVolume = 0.0;
    for (int i = 0; i < count; ++i) {
        TSKes& rec = CalRic.Colorants[i];
        if (!cf.GetColorant(&rec, colorants[i]))
            return corrupt(cf);
        // Fractions of an ounce to the pack's weight; its volume is the same
        // amount without the density.
        double volume = quantities[i] * st->OunceSize / d;
        CalRic.Quantity[i] = volume * rec.Density;
        // Despite its name this sums weights when VolumeProduct is not 1. The base is not
        // included, and the folding below does not change it.
        batchVolume += prod.VolumeProduct == 1 ? volume : CalRic.Quantity[i];
    }

    // The base of the can, unless the job names none (index -1) or the
    // transparent base: the batch colorants then stand alone.
    int baseColorant = -1;
    const CanRecord* can = nullptr;
    if (ActualBase >= 0 && ActualBase < nw) {
        baseColorant = prod.WhiteBaseColorant[size_t(ActualBase)];
        can = &prod.WhiteBaseCan[size_t(ActualBase)][size_t(Pezzatura)];
    } else if (ActualBase > nw) {
        size_t j = size_t(ActualBase - nw - 1);
        baseColorant = prod.ColouredBaseColorant[j];
        can = &prod.ColouredBaseCan[j][size_t(Pezzatura)];
    }
    std::vector<int> numbers(colorants, colorants + count);
    if (can) {
        TSKes& rec = CalRic.Colorants[count];
        if (!cf.GetColorant(&rec, baseColorant))
            return corrupt(cf);
        // The nominal content of a can is a volume for volume products and needs the density to
        // become a weight; for others it is taken as it is.
        double q = can->Nominal;
        if (prod.VolumeProduct != 0)
            q *= rec.Density;
        CalRic.Quantity[count] = q;
        numbers.push_back(baseColorant);
        // The base is now the last entry, at count - 1, which the folding below relies on.
        ++count;
        CalRic.NumComponents = std::int16_t(CalRic.NumComponents + 1);
        CalRic.NumColorants = std::int16_t(count);
    }

    std::int32_t folded = -1;
    // With a white base, the completion colorant is replaced by the amount of base that scatters
    // as much: its quantity times its scattering at 560 nm, divided by the base's mean scattering.
    // For a quantity of 10, a scattering of 3 and a mean of 6, the base gains 10 * 3 / 6 = 5.
    if (ActualBase >= 0 && ActualBase < nw) {
        const TSKes& baseRec = CalRic.Colorants[count - 1];
        const int nwl = base.SpectrumStep == 10 ? 31 : 16;
        double mean = 0.0;
        for (int w = 0; w < nwl; ++w)
            mean += baseRec.S[0][size_t(w)];
        mean /= nwl;
        for (int i = 0; i < count - 1; ++i) {
            if (numbers[size_t(i)] != prod.CompletionColorant)
                continue;
            if (!(mean > 0))
                return corrupt(cf); // a white base that does not scatter
            // Scattering at 560 nm, whatever the step of the colour file.
            double add = CalRic.Quantity[i] * CalRic.Colorants[i].S[0][base.SpectrumStep == 10 ? 16 : 8] / mean;
            for (int k = 0; k < count; ++k)
                if (numbers[size_t(k)] == baseColorant)
                    CalRic.Quantity[k] += add;
            // The slot stays in place with quantity 0, so the other slots keep their numbers;
            // `folded` tells the form which one it was, or -1 for none.
            CalRic.Quantity[i] = 0.0;
            folded = i;
        }
    }
    cf.CloseColorFile();
    CalRic.GroupIndex = std::int16_t(Gruppo);
    CalRic.ProductIndex = std::int16_t(Prodotto);
    CalRic.BaseIndex = std::int16_t(ActualBase);
    CalRic.CanIndex = std::int16_t(Pezzatura);

    double total = 0.0;
    for (int i = 0; i < count; ++i)
        total += CalRic.Quantity[i];
    // Guards the division below. Written as a negation, it also catches a total that is not a
    // number.
    if (!(total > 0)) {
        ReleaseColorants();
        if (!WriteErrorCode(18))
            forms_.Note("ERROR.DAT cannot be written");
        return;
    }
    // The total keeps the scale that the fractions lose: weights of 20 and 980 become 0.02 and
    // 0.98 with a total of 1000.
    CalRic.TotalQuantity = total;
    for (int i = 0; i < count; ++i)
        CalRic.Quantity[i] /= total;

    // The array is released right after, so the form must be done with the pack when this returns.
    forms_.RunCorrezioneCalculation(&CalRic, folded, batchVolume);
    ReleaseColorants();
}

// Writes one line for each named product to INFO.DAT: group number, product number, both names and
// the colour file. A failure on the way abandons the file and returns -1, so no partial list
// counts as a result.
std::int32_t MatchJob::ExportInfoProdotto()
{
    PaintProdotti db;
    if (!db.OpenNomeProdotti())
        return -1;
    if (!db.OpenGruppi()) {
        db.CloseNomeProdotti();
        return -1;
    }
    TextOut out;
    if (!out.Create(WorkPath("INFO.DAT")))
        return -1; // the product list cannot be delivered: not a success
    for (std::int16_t g = 0; g < NumGroups; ++g) {
        sNomeProdotto names;
        if (!db.GetNomeProdotto(&names, g)) {
            out.Abandon();
            return -1;
        }
        // Unnamed groups and products are skipped without renumbering, so the numbers listed are
        // the ones prod.dat has to give.
        if (names.NomeGruppo.empty())
            continue;
        for (std::int16_t p = 0; p < NumProductsPerGroup; ++p) {
            if (names.NomiProdotti[size_t(p)].empty())
                continue;
            sProdotto prod;
            if (!db.GetGruppi(&prod, g, p)) {
                out.Abandon();
                return -1;
            }
            out.Printf("%d;%d;%s;%s;%s;\n", int(g), int(p), names.NomeGruppo.c_str(),
                       names.NomiProdotti[size_t(p)].c_str(), prod.ColorFile.c_str());
        }
    }
    if (!out.Close()) {
        out.Abandon();
        return -1;
    }
    return 0;
}

// Describes the current product under the numbers a later job uses: can sizes as in pez.dat, bases
// as in actbase.dat, colorants as in actcol.dat. The numbering here must therefore change together
// with its reading in RunJob.
std::int32_t MatchJob::WriteGetInfoProdotto()
{
    PaintStatus ps;
    PaintGlobalStatus st;
    if (!ps.GetPaintStatus(&st))
        return -1;
    const sProdotto& prod = ProdottoCorrente;
    if (!prod.CountsValid())
        return -1;
    PaintColorFile cf;
    if (!cf.OpenColorFile(prod.ColorFile))
        return -1;
    TextOut out;
    if (!out.Create(WorkPath("INFO.DAT")))
        return -1; // no product data for the main program: not a success
    // Once the output is open, a failed read leaves through here, so the file is abandoned rather
    // than left half written.
    auto fail = [&]() {
        cf.CloseColorFile();
        out.Abandon();
        return -1;
    };
    switch (st.UnitIndex) {
    case 0:
        out.Printf("UM=96\n");
        break;
    case 2:
        out.Printf("UM=384\n");
        break;
    default:
        out.Printf("UM=192\n");
        break;
    }
    // The unit's volume, so that the main program can count in its own.
    if (st.OunceSize > 0)
        out.Printf("OUNCE=%g\n", st.OunceSize);
    out.Printf("PEZZATURE\n");
    for (int i = 0; i < 6; ++i)
        if (!prod.SizeName[size_t(i)].empty())
            out.Printf("%d=%s\n", i, prod.SizeName[size_t(i)].c_str());
    out.Printf("\nBASI\n");
    TSKes rec;
    for (int b = 0; b < prod.NumWhiteBases; ++b) {
        if (!cf.GetColorant(&rec, prod.WhiteBaseColorant[size_t(b)]))
            return fail();
        out.Printf("%d=%s\n", b, rec.ColorantName.c_str());
    }
    // The entry after the white bases belongs to the transparent base. Without a nominal content
    // in its first can it is listed with an empty name, so its number stays taken and the coloured
    // bases still start at nw + 1.
    if (prod.WhiteBaseCan[size_t(prod.NumWhiteBases)][0].Nominal > 0) {
        TSPigbase base;
        if (!cf.GetRecordBase(&base))
            return fail();
        out.Printf("%d=%s\n", int(prod.NumWhiteBases), base.BaseName.c_str());
    } else {
        out.Printf("%d=\n", int(prod.NumWhiteBases));
    }
    for (int j = 0; j < prod.NumColouredBases; ++j) {
        if (!cf.GetColorant(&rec, prod.ColouredBaseColorant[size_t(j)]))
            return fail();
        out.Printf("%d=%s\n", prod.NumWhiteBases + j + 1, rec.ColorantName.c_str());
    }
    out.Printf("\nCOLORANTI\n");
    if (!cf.GetColorant(&rec, prod.CompletionColorant))
        return fail();
    // Number 0 is the completion colorant and the others count from 1, the same rule by which
    // actcol.dat is read.
    out.Printf("0=%s\n", rec.ColorantName.c_str());
    for (int k = 0; k < prod.NumColorants; ++k) {
        if (!cf.GetColorant(&rec, prod.Colorant[size_t(k)]))
            return fail();
        out.Printf("%d=%s\n", k + 1, rec.ColorantName.c_str());
    }
    cf.CloseColorFile();
    // A failed close means the data may not have reached the file, so it counts as a failure too.
    if (!out.Close()) {
        out.Abandon();
        return -1;
    }
    return 0;
}
