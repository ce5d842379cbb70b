/*
 * Hands a match or batch correction to an external program through files in that program's folder
 * and turns its answer into a formula. MatchWithExternalProgram writes the sample name, spectre
 * and request, starts the program, waits until it ends or Esc is pressed, then reads OLVARO.DAT
 * and the exchange file. Folder, command line and exchange file name are settings from the app's
 * ini file. SimulateCorrection runs no program and raises the formula's quantities at random.
 */
#include "tessora/measure/MatchExternal.h"

#include "tessora/core/FormulaRec.h"
#include "tessora/core/ProductRec.h"
#include "tessora/core/ProfileValues.h"
#include "tessora/core/TessoraApp.h"
#include "tessora/core/TextUtils.h"
#include "tessora/measure/CalcFiles.h"
#include "tessora/measure/CalcLink.h"

#include "platform/atomicfile.h"
#include "platform/paths.h"
#include "platform/process.h"
#include "platform/prompt.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QThread>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>

namespace matchext {

namespace {

// An installed check replaces the Esc key watch and is polled once per wait round.
std::function<bool()>& EscapeCheck()
{
    static std::function<bool()> check;
    return check;
}

// Esc pressed anywhere in the program while the wait runs.
class EscapeWatch : public QObject {
public:
    bool pressed = false;
    bool eventFilter(QObject* o, QEvent* e) override
    {
        // Qt sends ShortcutOverride before a shortcut can take the key, so Esc is noticed even
        // where it is bound to one. The event is passed on, not swallowed.
        if ((e->type() == QEvent::KeyPress || e->type() == QEvent::ShortcutOverride) &&
            static_cast<QKeyEvent*>(e)->key() == Qt::Key_Escape)
            pressed = true;
        return QObject::eventFilter(o, e);
    }
};

void Stop(const char* text)
{
    plat::MessageBox(text, {}, MB_OK | MB_ICONSTOP);
}

std::string Upper(std::string s)
{
    for (char& c : s)
        c = char(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

} // namespace

Limits& TheLimits()
{
    static Limits limits;
    return limits;
}

void SetEscapeCheck(std::function<bool()> check)
{
    EscapeCheck() = std::move(check);
}

std::string ProgramFolder(const CTessoraApp& app)
{
    std::string v = GetProfileString("Directories", "Merin", "C:\\TINTAVO\\", app.m_strIniFile, 1024);
    std::string mapped = plat::MapWindowsPath(TrimString(v));
    // A relative setting lies in the work folder.
    if (!mapped.empty() && mapped[0] != '/')
        mapped = plat::WithTrailingSlash(app.m_strWorkDir) + mapped;
    return plat::WithTrailingSlash(plat::FindPath(mapped));
}

std::string CommandLine(const CTessoraApp& app, int mode, int colorantGroup)
{
    // Group 0 has its own default program, all other groups share the second. Mode 2 ends the
    // default in 1 instead of 0. The setting's key carries the group number, such as Group3.
    const char* def = colorantGroup == 0 ? (mode == 2 ? "TAVOED.EXE 2;1" : "TAVOED.EXE 2;0")
                                         : (mode == 2 ? "TAVOIN.EXE 3;1" : "TAVOIN.EXE 3;0");
    std::string key = "Group" + std::to_string(colorantGroup);
    return GetProfileString("Merin", key.c_str(), def, app.m_strIniFile, 1024);
}

std::string ExchangeFileName(const CTessoraApp& app, int colorantGroup)
{
    const char* key = colorantGroup == 0 ? "OLVARO.EDI" : "OLVARO.IND";
    return GetProfileString("Merin", key, key, app.m_strIniFile, 1024);
}

// Returns 0 with the formula filled, -1 when the request could not be prepared or started, 99 when
// there is no readable answer, as after Esc. For mode 2 the formula must already hold the recipe
// to correct: its unit, fraction and dyes are used as they stand.
int MatchWithExternalProgram(CTessoraApp& app, int mode, const std::string& text, const std::string& sampleName,
                             const SPECTRE* sample, const double lab[3], CProductRec* product, CFormulaRec& formula)
{
    if (!product)
        return -1;
    const std::string folder = ProgramFolder(app);
    const int group = product->m_nGroup;
    std::vector<std::string> args = plat::SplitCommandLine(CommandLine(app, mode, group));
    const std::string exchange = ExchangeFileName(app, group);
    auto path = [&folder](const std::string& name) { return plat::FindPath(folder + name); };

    std::string name = IsBlank(sampleName) ? std::string("?") : sampleName.substr(0, 30);
    if (!plat::WriteFileAtomic(path("CAMPFILE.DAT"), name)) {
        Stop("Can't write CAMPFILE.DAT");
        return -1;
    }
    // An empty result stops here, so the program is not started on the SFM.DAT of an earlier
    // sample.
    std::string sfm = calcfiles::SfmBytes(sample);
    if (sfm.empty()) {
        Stop("Invalid spectre");
        return -1;
    }
    if (!plat::WriteFileAtomic(path("SFM.DAT"), sfm)) {
        Stop("Can't write SFM.DAT");
        return -1;
    }
    std::string handoff;
    if (mode == 2) {
        std::vector<std::string> f;
        SplitFields(text, f, 4, ';', false);
        handoff = f[0] + ";" + f[1] + ";" + f[2] + ";";
    } else {
        handoff = text + ";0;0";
    }
    // The exchange file's name is a setting; it still has to stay a name.
    if (!plat::IsPlainFileName(exchange) || !plat::WriteFileAtomic(path(exchange), handoff)) {
        Stop("Can't write OLVARO.EDI/IND");
        return -1;
    }
    std::error_code ec;
    // The answer is recognised just by the file being readable, so one left by an earlier run
    // would pass for this one's.
    std::filesystem::remove(path("OLVARO.DAT"), ec);

    // The main window stays disabled while the program runs; the failed start and the normal path
    // each have to enable it again.
    auto& enable = app.m_Hooks.enableMainWindow;
    if (enable)
        enable(false);
    plat::Process proc;
    std::string program = args.empty() ? std::string() : plat::ResolveExecutable(args.front(), folder);
    if (!args.empty())
        args.erase(args.begin());
    if (program.empty() || !proc.Start(program, args, folder)) {
        if (enable)
            enable(true);
        Stop("Can't run Tintavo");
        return -1;
    }
    static bool told = false;
    if (!told) {
        told = true;
        std::cerr << "Tintavo: finding and moving the program's window is not supported here\n";
    }
    QCoreApplication* qapp = QCoreApplication::instance();
    std::unique_ptr<EscapeWatch> watch;
    // The filter is installed only on the application's own thread, and only when no check is set;
    // otherwise Esc can come just from that check.
    if (qapp && QThread::currentThread() == qapp->thread() && !EscapeCheck()) {
        watch = std::make_unique<EscapeWatch>();
        qapp->installEventFilter(watch.get());
    }
    bool escaped = false;
    // There is no time limit: the loop ends with the program or with Esc. Handling events each
    // round keeps the windows painted and delivers the key to the watch.
    while (!proc.Wait(TheLimits().roundMs)) {
        if (qapp && QThread::currentThread() == qapp->thread())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        if ((watch && watch->pressed) || (EscapeCheck() && EscapeCheck()())) {
            escaped = true;
            break;
        }
    }
    if (watch)
        qapp->removeEventFilter(watch.get());
    if (escaped) {
        // A late answer would be taken as the next request's.
        proc.Kill();
        // Gives the killed program up to two seconds to end, so that it cannot write the answer
        // after the removal.
        proc.Wait(2000);
        std::filesystem::remove(path("OLVARO.DAT"), ec);
    }
    if (enable)
        enable(true);

    std::string answerText;
    if (!plat::ReadWholeFile(path("OLVARO.DAT"), answerText))
        return 99;
    calcfiles::OlvaroAnswer answer;
    calcfiles::ParseOlvaroDat(answerText, answer);
    COLORREC& rec = formula.m_Color;
    // A first match builds the formula's head from the product and the Lab values, with a null
    // `lab` counting as 0, 0, 0; a correction keeps the head it was given.
    if (mode != 2) {
        formula.m_nVersion = 1;
        formula.m_nAlgorithm = 4;
        formula.m_dUnit = product->m_dUnit;
        formula.m_dFraction = product->m_dFraction;
        formula.m_bWeight = product->m_bWeight;
        rec.Size = COLORREC_SIZE;
        rec.Quality = 1;
        LabValue in{lab ? lab[0] : 0, lab ? lab[1] : 0, lab ? lab[2] : 0}, lch{};
        ovLabToLCH(&lch, &in);
        rec.Lab[0] = in.L;
        rec.Lab[1] = in.a;
        rec.Lab[2] = in.b;
        rec.LCH[0] = lch.L;
        rec.LCH[1] = lch.a;
        rec.LCH[2] = lch.b;
        SetRecText(rec.BaseUnit, product->m_strUnitDescr);
        formula.m_strProduct = product->m_strDescr;
        formula.m_nProduct = app.m_nCurProduct;
    }
    const double S = answer.size;
    for (const calcfiles::OlvaroLine& line : answer.lines) {
        if (line.code.empty())
            continue;
        if (!app.FindColorant(line.code)) {
            // In a first match, a code that is no known colorant names the base if its amount cuts
            // to 0: 0.7 does, 1.2 does not. Other unknown codes are skipped.
            if (mode != 2 && long(line.amount) == 0)
                SetRecText(rec.Base, line.code);
            continue;
        }
        // With amount 50, size 10000, m_dFraction 48 and m_dUnit 0.5 this is 50 * 10 / 1000 * 48 /
        // 0.5 = 48. A zero unit gives 0 instead of a division by zero.
        double q = formula.m_dUnit ? line.amount * (S / 1000) / 1000 * formula.m_dFraction / formula.m_dUnit : 0;
        // Converting a double outside DWORD's range is undefined, so NaN, infinite and negative
        // values become 0 and large ones stop at the maximum. Fractions are cut off.
        DWORD quantity = std::isfinite(q) && q > 0 ? (q >= 4294967295.0 ? 4294967295u : DWORD(q)) : 0;
        int slot = -1;
        if (mode != 2) {
            // A first match gives each line the next blank slot; once the five are taken, further
            // colorants are dropped.
            for (int i = 0; i < 5 && slot < 0; ++i)
                if (IsBlank(rec.Dye[i]))
                    slot = i;
            if (slot < 0)
                continue;
            SetRecText(rec.Dye[slot], line.code);
            rec.Quantity[slot] = quantity;
            continue;
        }
        // A correction adds to the slot that already holds the code, ignoring case, so two lines
        // of one colorant add up.
        for (int i = 0; i < 5 && slot < 0; ++i)
            if (Upper(RecText(rec.Dye[i])) == Upper(line.code))
                slot = i;
        for (int i = 0; i < 5 && slot < 0; ++i)
            if (IsBlank(rec.Dye[i])) {
                // A colorant new to the recipe takes the first blank slot. Its quantity is cleared
                // first because the amount is added below, and an old number would be counted in.
                slot = i;
                SetRecText(rec.Dye[i], line.code);
                rec.Quantity[i] = 0;
            }
        if (slot >= 0)
            rec.Quantity[slot] += quantity;
    }
    // The can: the product's pack size nearest to the batch.
    double best = -1, bestDiff = 0;
    // Sizes end at the first blank entry. For S = 2600 and sizes 1, 2.5 and 5, the nearest to 2.6
    // is 2.5, which gives a base quantity of 2500. On a tie the earlier size stays.
    for (int i = 0; i < 5 && !IsBlank(product->m_strSizes[i]); ++i) {
        double size = StrToDouble(product->m_strSizes[i]);
        double diff = std::fabs(size - S / 1000);
        if (best < 0 || diff < bestDiff) {
            best = size;
            bestDiff = diff;
        }
    }
    // Without pack sizes the batch size itself becomes the base quantity.
    double base = best >= 0 ? best * 1000 : S;
    rec.BaseQuantity = std::isfinite(base) && base > 0 ? (base >= 4294967295.0 ? 4294967295u : DWORD(base)) : 0;
    char pack[96];
    std::snprintf(pack, sizeof pack, "%g %s", rec.BaseQuantity / 1000.0, RecText(rec.BaseUnit).c_str());
    formula.m_strPack = pack;

    std::string result;
    // The exchange file is read again after the run, and its first line gives the match data and
    // the note. If it cannot be read, both keep their old values and the result is still 0.
    if (plat::ReadWholeFile(path(exchange), result)) {
        std::vector<std::string> lines = calcfiles::SplitLines(result, 1024);
        std::string first = lines.empty() ? std::string() : lines.front();
        formula.m_strMatchData = first;
        formula.m_strNote = calcfiles::ExternalNote(first, app.GetText(191), app.GetText(248));
    }
    return 0;
}

void SimulateCorrection(CTessoraApp& app, CFormulaRec& formula)
{
    {
        // The inner block ends the progress display before the quantities change.
        CTessoraApp::ProgressWait wait(app, 10);
        for (int i = 0; i < 10; ++i) {
            calclink::PaintPause(TheLimits().correctionPauseMs);
            wait.Step(i);
        }
    }
    // Each used dye gains 0 to 100, rounded to the nearest: a draw of 0 adds 0, 32767 adds 100.
    // Blank slots stay untouched.
    for (int i = 0; i < 5; ++i)
        if (formula.m_Color.Dye[i][0])
            formula.m_Color.Quantity[i] += DWORD((calclink::NextRandom() * 100LL + 32767 / 2) / 32767);
}

} // namespace matchext
