/*
 * Runs the matching calculator as a separate program and talks to it through files in its folder.
 * Each run keeps one order: write the job files, remove old answers, start the program, wait while
 * the windows are painted, then read what it left; the texts themselves are made and read by
 * calcfiles. MatchWithCalculator refuses a product whose lists GetCalculatorProductInfo has not
 * loaded. MatchSimulated fills the same lists and formulas from the application's own data and
 * random numbers, without a program. The starter, the limits and the random generator are statics
 * shared by all calls.
 */
#include "tessora/measure/CalcLink.h"

#include "tessora/core/FormulaRec.h"
#include "tessora/core/MatchRequest.h"
#include "tessora/core/ProductRec.h"
#include "tessora/core/ProfileValues.h"
#include "tessora/core/TessoraApp.h"
#include "tessora/core/TextFormat.h"
#include "tessora/core/TextUtils.h"
#include "tessora/measure/CalcFiles.h"
#include "tessora/core/Spectre.h"

#include "platform/atomicfile.h"
#include "platform/clock.h"
#include "platform/paths.h"
#include "platform/process.h"
#include "platform/prompt.h"

#include <QCoreApplication>
#include <QThread>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <thread>

namespace calclink {

namespace {

class ProcessJob : public Job {
public:
    bool Start(const std::string& program, const std::string& folder) { return m_proc.Start(program, {}, folder); }
    bool Wait(int ms) override { return m_proc.Wait(ms); }
    void Kill() override
    {
        m_proc.Kill();
        // Gives the killed program up to two seconds to be gone before the caller goes on.
        m_proc.Wait(2000);
    }

private:
    plat::Process m_proc;
};

Starter& TheStarter()
{
    // Empty until SetStarter fills it, and StartCalculator then runs the real program. Being
    // local, it exists from the first call on, even during static initialisation.
    static Starter starter;
    return starter;
}

std::minstd_rand& Generator()
{
    // The fixed seed makes every run of the program draw the same sequence until SeedRandom is
    // called.
    static std::minstd_rand gen(12345);
    return gen;
}

// A file of the calculator's folder, found without regard to case.
std::string InFolder(const std::string& folder, const char* name)
{
    // The name is appended directly, so the folder must already end with a slash.
    return plat::FindPath(folder + name);
}

bool WriteJob(const std::string& folder, const char* name, const std::string& text)
{
    return plat::WriteFileAtomic(InFolder(folder, name), text);
}

bool ReadResult(const std::string& folder, const char* name, std::string& out)
{
    return plat::ReadWholeFile(InFolder(folder, name), out);
}

void Remove(const std::string& folder, const char* name)
{
    // With an error code remove does not throw, and a file that is not there is no error.
    std::error_code ec;
    std::filesystem::remove(InFolder(folder, name), ec);
}

std::unique_ptr<Job> StartCalculator(const std::string& program, const std::string& folder)
{
    // A replacement takes over completely, and a null job from it is treated like a failed start.
    if (TheStarter())
        return TheStarter()(program, folder);
    auto job = std::make_unique<ProcessJob>();
    if (!job->Start(program, folder)) {
        plat::MessageBox(FormatChecked("Can't run %s", {program}), {}, MB_OK | MB_ICONSTOP);
        // Callers need no check of their own: WaitFor takes a null job as ended, and the answer
        // files, removed before the start, are then found missing.
        return nullptr;
    }
    return job;
}

// Waits for the job up to `ms`, keeping the windows painted; true when it
// ended (or never started).
bool WaitFor(Job* job, int ms)
{
    if (!job)
        return true;
    auto end = plat::Clock::now() + std::chrono::milliseconds(ms);
    for (;;) {
        // Waits in slices of at most 50 ms so that painting goes on: 120 ms left means slices of
        // 50, 50 and about 20. The clamp at 0 still gives the job one last look once the time is
        // up.
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - plat::Clock::now()).count();
        if (job->Wait(int(std::clamp<long long>(left, 0, 50))))
            return true;
        if (left <= 0)
            return false;
        PaintPause(0);
    }
}

// The program check: the path of our MatchCalc for "MATCHCALC.EXE", empty
// when there is none.
std::string CalculatorProgram(const std::string& folder)
{
    return plat::ResolveExecutable("MATCHCALC.EXE", folder);
}

const std::string& Text(const CTessoraApp& app, int n)
{
    return app.GetText(n);
}

// The plain wait dialog, opened and closed through the application.
class Plain {
public:
    // Open for the life of the object, so every early return closes the dialog through the
    // destructor.
    explicit Plain(CTessoraApp& app) : m_app(app) { Open(); }
    ~Plain() { Close(); }
    void Open()
    {
        if (!m_open && m_app.m_Hooks.plainWait)
            m_app.m_Hooks.plainWait(true);
        m_open = true;
    }
    void Close()
    {
        // The flag makes a second Close harmless, so a caller may close early, before a message
        // box, and still leave the rest to the destructor.
        if (m_open && m_app.m_Hooks.plainWait)
            m_app.m_Hooks.plainWait(false);
        m_open = false;
    }

private:
    CTessoraApp& m_app;
    bool m_open = false;
};

void TimedOutMessage(CTessoraApp& app)
{
    std::string text = Text(app, 2901);
    // The built-in sentence stands in when the application has no text 2901.
    if (text.empty())
        text = "The matching calculator did not finish in time and was stopped.";
    plat::MessageBox(text, {}, MB_OK | MB_ICONSTOP);
}

// ApplyProductInfo appends at the current counts, so the lists must be emptied before each
// filling. CalcInfoLoaded and the unit fields are not touched here.
void EmptyCalcLists(CProductRec& p)
{
    p.CalcSizeUnit.clear();
    p.CalcSizeCount = 0;
    for (DWORD& s : p.CalcSizes)
        s = 0;
    p.CalcBaseCount = 0;
    for (std::string& b : p.CalcBases)
        b.clear();
    p.CalcColorantCount = 0;
    for (std::string& c : p.CalcColorants)
        c.clear();
}

std::string Today()
{
    std::tm t = plat::LocalNow();
    char buf[32];
    // tm counts months from 0 and years from 1900, hence the additions.
    std::snprintf(buf, sizeof buf, "%d/%d/%d", t.tm_mday, t.tm_mon + 1, t.tm_year + 1900);
    return buf;
}

std::string PackText(double baseQuantity, const std::string& unit)
{
    char buf[96];
    // The quantity is in thousandths of the unit: 2500 and "L" give "2.5 L".
    std::snprintf(buf, sizeof buf, "%g %s", baseQuantity / 1000.0, unit.c_str());
    return buf;
}

// The head of a new formula from a product and a sample's CIELAB.
void FillHead(CTessoraApp& app, CFormulaRec& f, const CProductRec& product, const double lab[3], int version,
              int algorithm)
{
    f.m_nVersion = version;
    f.m_nAlgorithm = algorithm;
    f.m_dUnit = product.m_dUnit;
    f.m_dFraction = product.m_dFraction;
    f.m_bWeight = product.m_bWeight;
    f.m_Color.Size = COLORREC_SIZE;
    // A null lab is taken as 0, 0, 0, so the head can be filled without a measured colour.
    LabValue in{lab ? lab[0] : 0, lab ? lab[1] : 0, lab ? lab[2] : 0}, lch{};
    ovLabToLCH(&lch, &in);
    f.m_Color.Lab[0] = in.L;
    f.m_Color.Lab[1] = in.a;
    f.m_Color.Lab[2] = in.b;
    f.m_Color.LCH[0] = lch.L;
    f.m_Color.LCH[1] = lch.a;
    f.m_Color.LCH[2] = lch.b;
    SetRecText(f.m_Color.BaseUnit, product.m_strUnitDescr);
    f.m_strProduct = product.m_strDescr;
    f.m_nProduct = app.m_nCurProduct;
    f.m_strDate = Today();
}

// a * b / c rounded half away from zero, as the drawing always did.
int MulDivRound(int a, int b, int c)
{
    long long p = (long long)a * b;
    // Adding half the divisor rounds what the division would cut: 16384 * 5 / 32767 is just over
    // 2.5 and gives 3. The product is formed in 64 bits so that it cannot overflow.
    return int((p + c / 2) / c);
}

struct SpectreHolder {
    SPECTRE* p = nullptr;
    // Frees the spectre on every way out of the match, early returns included.
    ~SpectreHolder() { SpectreFree(&p); }
};

} // namespace

void SetStarter(Starter starter)
{
    // An empty starter brings the real program back.
    TheStarter() = std::move(starter);
}

Limits& TheLimits()
{
    // Callers get the object itself, so a change holds for every later run.
    static Limits limits;
    return limits;
}

void SeedRandom(unsigned seed)
{
    // Seed 0 is taken as 1, so the two give the same sequence.
    Generator().seed(seed ? seed : 1);
}

int NextRandom()
{
    // Gives 0 to 32767; the callers scale by 32767 and count on this range.
    return int(Generator()() % 32768);
}

void PaintPause(int ms)
{
    QCoreApplication* app = QCoreApplication::instance();
    // Events can only be handled on the application's own thread; elsewhere, or without an
    // application, this is a plain sleep.
    if (!app || QThread::currentThread() != app->thread()) {
        if (ms > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(ms));
        return;
    }
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    do {
        // User input is held back, so a click cannot start a second run in the middle of this one.
        // The body comes before the test, so even a pause of 0 handles events once.
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents, 20);
        if (ms > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(std::min(ms, 10)));
    } while (std::chrono::steady_clock::now() < end);
}

std::string CalculatorFolder(const CTessoraApp& app)
{
    std::string work = plat::WithTrailingSlash(app.m_strWorkDir);
    std::string v = GetProfileString("Directories", "Darvest", "", app.m_strProfile, 1024);
    // Without a profile entry the calculator is looked for in MCALC under the work folder.
    if (IsBlank(v))
        return plat::FindPath(work + "MCALC/");
    std::string mapped = plat::MapWindowsPath(TrimString(v));
    // A path that is still relative after mapping is taken from the work folder, not from the
    // current directory.
    if (!mapped.empty() && mapped[0] != '/')
        mapped = work + mapped;
    return plat::WithTrailingSlash(plat::FindPath(mapped));
}

int MatchWithCalculator(CTessoraApp& app, int mode, const std::string& calcGroup, const std::string& calcProduct,
                        CMatchRequest& request, const SPECTRE* sample, const double lab[3], CProductRec* product,
                        CFormulaRec& formula)
{
    if (!product || !product->CalcInfoLoaded)
        return -1;
    const bool correction = mode == 2;
    const bool weight = product->m_bWeight != 0;
    // SizeIndex is used on CalcSizes further down, so a first match checks it here. A correction
    // takes its size from the stored data, where ParseMatchData checks it.
    if (!correction && (request.SizeIndex < 0 || request.SizeIndex >= std::min(product->CalcSizeCount, 8)))
        return -1;
    Plain plain(app);
    const std::string folder = CalculatorFolder(app);
    const std::string program = CalculatorProgram(folder);
    if (program.empty())
        return -2;
    if (!WriteJob(folder, "PROD.DAT", calcfiles::ProdText(calcGroup, calcProduct)))
        return -5;
    if (!WriteJob(folder, "GETINFO.DAT", calcfiles::GetInfoText(correction ? 3 : 0, weight)))
        return -6;
    if (correction) {
        calcfiles::MatchData data;
        // Reads back the string the earlier match left on the formula. Empty data returns -17
        // without a message, while -18 is shown to the user.
        int rc = calcfiles::ParseMatchData(formula.m_strMatchData, *product, data);
        if (rc == -18) {
            plain.Close();
            plat::MessageBox("Bad fMatchFormula info", {}, MB_OK | MB_ICONSTOP);
        }
        if (rc != 0)
            return rc;
        // The stored base, size and colorants replace whatever the caller put in the request, so
        // the correction works on the same choices as the match it corrects.
        request.BaseIndex = data.baseIndex;
        request.SizeIndex = data.sizeIndex;
        request.BaseFixed = 1;
        for (DWORD& c : request.Colorants)
            c = 0;
        for (int c : data.colorants)
            request.Colorants[c] = 1;
        // Here SPETTRO.DAT takes the curve stored with the formula; the sample passed in goes to
        // BATCH.DAT further down.
        if (!WriteJob(folder, "SPETTRO.DAT", calcfiles::SpectreText(data.values.data(), int(data.values.size()))))
            return -5;
    }
    if (!WriteJob(folder, "PEZ.DAT", calcfiles::PezText(request.SizeIndex)) ||
        !WriteJob(folder, "TIPOCALC.DAT", calcfiles::TipoCalcText()) ||
        !WriteJob(folder, "ACTBASE.DAT", calcfiles::ActBaseText(request)))
        return -5;
    std::vector<int> indexes;
    if (!correction) {
        for (int i = 0; i < std::min(product->CalcColorantCount, 32); ++i)
            if (request.Colorants[i])
                indexes.push_back(i);
        if (!WriteJob(folder, "ACTCOL.DAT", calcfiles::ActColText(indexes)))
            return -5;
    } else {
        std::vector<double> amounts;
        // Ends at the first blank slot. Each colorant found adds one index and one amount, so
        // ACTCOL.DAT and ACTQUANT.DAT stay in step; a code the product does not list is left out
        // of both.
        for (int s = 0; s < 5 && !IsBlank(formula.m_Color.Dye[s]); ++s) {
            std::string code = RecText(formula.m_Color.Dye[s]);
            for (int i = 0; i < std::min(product->CalcColorantCount, 32); ++i) {
                if (product->CalcColorants[i] != code)
                    continue;
                indexes.push_back(i);
                amounts.push_back(calcfiles::FormulaToCalcAmount(formula.m_Color.Quantity[s], *product));
            }
        }
        if (!WriteJob(folder, "ACTCOL.DAT", calcfiles::ActColText(indexes)) ||
            !WriteJob(folder, "ACTQUANT.DAT", calcfiles::ActQuantText(amounts, weight)))
            return -5;
    }
    SpectreHolder written;
    written.p = calcfiles::SampleForCalculator(sample);
    // Without a usable sample an empty file is still written, so that the curve of an earlier run
    // is not used again.
    std::string sampleText;
    if (written.p)
        sampleText = calcfiles::SpectreText(SpectreValues(written.p), int(SpectreCount(written.p)));
    if (!WriteJob(folder, correction ? "BATCH.DAT" : "SPETTRO.DAT", sampleText))
        return -5;
    // Old answers must go before the start: the loop below polls for these files, and a leftover
    // would pass for a new answer.
    for (const char* name : {"FORMULA.DAT", "RESULT.DAT", "TOTPERM.DAT", "ACTPERM.DAT", "ERROR.DAT"})
        Remove(folder, name);

    std::unique_ptr<Job> job = StartCalculator(program, folder);
    bool progress = false;
    // A failed start counts as ended: the loop is skipped, and the missing FORMULA.DAT then gives
    // 99.
    bool ended = !job;
    const Limits& lim = TheLimits();
    auto& measure = app.m_Hooks.measureWait;
    // The time limit is rounds times roundMs, and each round that runs out also looks for progress
    // files.
    for (int round = 0; round < lim.rounds && !ended; ++round) {
        if (WaitFor(job.get(), lim.roundMs)) {
            ended = true;
            break;
        }
        std::string text;
        // The first readable total swaps the plain wait for the measuring display; ACTPERM.DAT is
        // looked at only in later rounds.
        if (!progress) {
            long total = 0;
            if (ReadResult(folder, "TOTPERM.DAT", text) && calcfiles::ParseTotPerm(text, total)) {
                plain.Close();
                progress = true;
                if (measure) {
                    measure(0, int(total), nullptr);
                    measure(4, 0, sample);
                }
            }
        } else if (ReadResult(folder, "ACTPERM.DAT", text)) {
            bool haveDone = false, haveCurve = false;
            long done = 0;
            // Not initialised, so it may be read only when haveCurve is true.
            double curve[31];
            calcfiles::ParseActPerm(text, haveDone, done, haveCurve, curve);
            if (haveDone && measure)
                measure(2, int(done), nullptr);
            SPECTRE* s = nullptr;
            if (haveCurve && SpectreAlloc(&s, 400, 700, 10) == 0) {
                std::copy_n(curve, 31, SpectreValues(s));
                if (measure)
                    measure(5, 0, s);
                // The spectre is freed right after the hook returns, so the hook must not keep the
                // pointer.
                SpectreFree(&s);
            }
        }
    }
    // Sent after a time-out as well as after a normal end, so a display once started is always
    // told.
    if (progress && measure)
        measure(3, 0, nullptr);
    plain.Close();
    // The job cannot be null here, because a failed start has already set ended.
    if (!ended) {
        // Still at work at the limit: its files are half written.
        job->Kill();
        TimedOutMessage(app);
        return kTimedOut;
    }
    plain.Open();
    std::string text;
    calcfiles::CalcError err;
    // A missing ERROR.DAT leaves the code at 0, which means no error.
    if (ReadResult(folder, "ERROR.DAT", text))
        err = calcfiles::ParseErrorDat(text);
    if (err.code != 0) {
        plain.Close();
        plat::MessageBox(FormatChecked(Text(app, 184), {(long long)err.code}) + err.detail, {}, MB_OK | MB_ICONSTOP);
        return err.code;
    }
    // Cleared only now, so a first match that times out or ends with an error code leaves the old
    // formula as it was.
    if (!correction)
        formula.Clear();
    if (!ReadResult(folder, "FORMULA.DAT", text))
        return 99;
    if (!correction) {
        FillHead(app, formula, *product, lab, 1, 1);
        formula.m_Color.Quality = 1;
        formula.m_Color.BaseQuantity = product->CalcSizes[request.SizeIndex];
        formula.m_strPack = PackText(formula.m_Color.BaseQuantity, RecText(formula.m_Color.BaseUnit));
    } else {
        // Copied before the new amounts are applied, then set to 0: the copy keeps the colorants
        // in the same slots but holds only what is to be added.
        request.Correction = formula.m_Color;
        for (DWORD& q : request.Correction.Quantity)
            q = 0;
    }
    int result = calcfiles::ApplyFormulaDat(text, correction ? 2 : 1, *product, request, formula, Text(app, 191),
                                            Text(app, 248));
    // A later correction reads this string. Without a usable sample it is empty, and that
    // correction would end with -17.
    formula.m_strMatchData = calcfiles::BuildMatchData(request, product->CalcColorantCount, written.p);
    return result;
}

BOOL LoadCalculatorProducts(CTessoraApp& app)
{
    Plain plain(app);
    const std::string folder = CalculatorFolder(app);
    const std::string program = CalculatorProgram(folder);
    if (program.empty())
        return FALSE;
    if (!WriteJob(folder, "GETINFO.DAT", calcfiles::GetInfoText(2, false)))
        return FALSE;
    // INFO.LST goes too, so a failed run does not leave an old list behind.
    for (const char* name : {"INFO.DAT", "INFO.LST", "ERROR.DAT"})
        Remove(folder, name);
    std::unique_ptr<Job> job = StartCalculator(program, folder);
    if (!WaitFor(job.get(), TheLimits().listMs)) {
        job->Kill();
        plain.Close();
        TimedOutMessage(app);
        return FALSE;
    }
    std::string text;
    if (!ReadResult(folder, "INFO.DAT", text))
        return FALSE;
    std::vector<CProductRec*> products;
    // Borrowed pointers, used only for the call below; the application keeps ownership.
    for (auto& p : app.m_Products)
        products.push_back(p.get());
    calcfiles::ApplyProductList(text, products);
    // A second copy of the list, because GetCalculatorProductInfo removes INFO.DAT before it asks
    // for a single product.
    plat::WriteFileAtomic(InFolder(folder, "INFO.LST"), text);
    return TRUE;
}

int GetCalculatorProductInfo(CTessoraApp& app, CProductRec* product)
{
    if (!product)
        return -1;
    // The lists are loaded once per product, and later calls return without starting the program.
    if (product->CalcInfoLoaded)
        return 0;
    Plain plain(app);
    const std::string folder = CalculatorFolder(app);
    const std::string program = CalculatorProgram(folder);
    if (program.empty())
        return -2;
    if (!WriteJob(folder, "PROD.DAT", calcfiles::ProdText(product->CalcGroup(), product->CalcProduct())))
        return -5;
    if (!WriteJob(folder, "GETINFO.DAT", calcfiles::GetInfoText(1, product->m_bWeight != 0)))
        return -6;
    EmptyCalcLists(*product);
    for (const char* name : {"INFO.DAT", "RESULT.DAT", "ERROR.DAT"})
        Remove(folder, name);
    std::unique_ptr<Job> job = StartCalculator(program, folder);
    if (!WaitFor(job.get(), TheLimits().listMs)) {
        job->Kill();
        plain.Close();
        TimedOutMessage(app);
        return kTimedOut;
    }
    std::string text;
    if (ReadResult(folder, "ERROR.DAT", text)) {
        calcfiles::CalcError err = calcfiles::ParseErrorDat(text);
        if (err.code != 0)
            return err.code;
    }
    if (!ReadResult(folder, "INFO.DAT", text))
        return -4;
    if (!calcfiles::ApplyProductInfo(text, *product)) {
        // A refused answer may already have filled part of the lists, so they are emptied again.
        EmptyCalcLists(*product);
        return -4;
    }
    // Set only after a full success, so any failure above is tried again on the next call.
    product->CalcInfoLoaded = 1;
    return 0;
}

int MatchSimulated(CTessoraApp& app, int mode, CMatchRequest& request, const double lab[3], CProductRec* product,
                   CFormulaRec& formula)
{
    if (!product)
        return -1;
    Plain plain(app);
    // Mode 0 only fills the product's lists, in place of GetCalculatorProductInfo; any other mode
    // draws a formula from them.
    if (mode == 0) {
        if (product->CalcInfoLoaded)
            return 0;
        EmptyCalcLists(*product);
        for (int i = 0; i < 5 && !IsBlank(product->m_strSizes[i]) && product->CalcSizeCount < 8; ++i) {
            product->CalcSizeUnit = product->m_strUnitDescr;
            // Sizes are stored in thousandths: "2.5" becomes 2500, and a size that is not above 0
            // is stored as 0.
            double v = StrToDouble(product->m_strSizes[i]) * 1000;
            product->CalcSizes[product->CalcSizeCount++] = v > 0 ? DWORD(v) : 0;
        }
        // Ends at the first null, which marks the end of the group's colorants.
        for (int n = 0; CColorantRec* c = app.GetColorantOfGroup(product->m_nGroup, n); ++n) {
            if (product->CalcColorantCount >= 32)
                break;
            std::string code = c->GetCode();
            for (char& ch : code)
                ch = char(std::toupper(static_cast<unsigned char>(ch)));
            product->CalcColorants[product->CalcColorantCount++] = code;
        }
        std::string bases;
        // The result is not checked: with no readable file the text stays empty and the product
        // simply gets no bases.
        plat::ReadWholeFile(plat::FindPath(app.m_strBasesFile), bases);
        for (const std::string& b : calcfiles::BasesOfProduct(bases, product->m_strCode)) {
            if (product->CalcBaseCount >= 32)
                break;
            product->CalcBases[product->CalcBaseCount++] = b;
        }
        return 0;
    }
    if (request.SizeIndex < 0 || request.SizeIndex >= std::min(product->CalcSizeCount, 8))
        return -1;
    formula.Clear();
    FillHead(app, formula, *product, lab, 2, request.BaseFixed ? 2 : 1);
    // The can chosen on the list, as a calculator's formula has it.
    formula.m_Color.BaseQuantity = product->CalcSizes[request.SizeIndex];
    formula.m_strPack = PackText(formula.m_Color.BaseQuantity, product->CalcSizeUnit);
    // A base fixed by the operator is the formula's base.
    const bool chosen = request.BaseFixed && request.BaseIndex >= 0 && request.BaseIndex < product->CalcBaseCount &&
                        request.BaseIndex < 32;
    // With no base fixed, or an index outside the list, the first base is used.
    SetRecText(formula.m_Color.Base, product->CalcBases[chosen ? request.BaseIndex : 0]);
    int quality = NextRandom() * 200 / 32767 / 1000;
    formula.m_Color.Quality = DWORD(quality);
    char note[256];
    std::snprintf(note, sizeof note, "%s: %.2f\r\nDEMO-VERSION\r\nRANDOM GENERATED", app.GetText(190).c_str(),
                  double(quality));
    formula.m_strNote = note;
    const int count = std::min(product->CalcColorantCount, 32);
    std::vector<int> taken;
    // At most four colorants, fewer when the product lists fewer, so the redraw below can always
    // find one not yet taken.
    for (int k = 0; k < std::min(count, 4); ++k) {
        // Rounding can give count itself: with 5 colorants a draw of 32767 gives 5, one past the
        // last index. Such a draw is repeated, as is one already taken.
        int j;
        do
            j = MulDivRound(NextRandom(), count, 32767);
        while (j >= count || std::find(taken.begin(), taken.end(), j) != taken.end());
        taken.push_back(j);
        SetRecText(formula.m_Color.Dye[k], product->CalcColorants[j]);
        // The added 1 keeps every amount above 0: a draw of 0 gives 1, and 32767 gives 101.
        formula.m_Color.Quantity[k] = DWORD(MulDivRound(NextRandom(), 100, 32767) + 1);
    }
    CTessoraApp::ProgressWait wait(app, 10);
    for (int i = 0; i < 10; ++i) {
        // Ten pauses stand for the calculator's working time, with the windows still painted.
        PaintPause(TheLimits().simulatedPauseMs);
        wait.Step(i);
    }
    return 0;
}

} // namespace calclink
