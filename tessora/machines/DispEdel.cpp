/*
 * Drives a dispenser by running outside programs one at a time: SGAB.EXE moves the shelf,
 * EROGA.EXE dispenses what NUANCE.TXT lists, AGITAZ.EXE and RICIRC.EXE stir and recirculate. Each
 * run replaces m_lastTmp with its own reply, so a caller must read it before the next run. The
 * shelf position is not queried but added up in m_dShelfPos from the reported distances, starting
 * from 0 at the bottom. Host timers 2040 to 2045 arrive in OnTimer and drive the stirring cycles,
 * the automatic closing and the beeps; RunFormula pauses them around each batch.
 */
#include "tessora/machines/DispEdel.h"

#include "tessora/machines/MachineFactory.h"
#include "tessora/machines/MachineHost.h"
#include "tessora/machines/MachineText.h"
#include "tessora/machines/OutsideProgram.h"

#include "tessora/core/ColorRec.h"
#include "tessora/core/ProductRec.h"
#include "tessora/core/TessoraApp.h"
#include "tessora/core/TextUtils.h"

#include "platform/atomicfile.h"
#include "platform/paths.h"
#include "platform/profile.h"
#include "platform/prompt.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>

TESSORA_REGISTER_MACHINE("EDEL", []() -> CMachine* { return new CDispEdel; });

namespace {

// Shared by every EDEL machine of the process: the timers running now, the
// ones a dispense paused, the beep count of 2045.
std::set<UINT> g_running;
std::set<UINT> g_paused;
int g_beeps = 0;

// Timers must be set and killed through this pair, because g_running is all PauseTimers has to
// tell which cycles it must resume.
void SetT(UINT id, UINT ms)
{
    g_running.insert(id);
    if (Host().setTimer)
        Host().setTimer(id, ms);
}

void KillT(UINT id)
{
    g_running.erase(id);
    if (Host().killTimer)
        Host().killTimer(id);
}

std::string IniFile()
{
    CTessoraApp* app = TheApp();
    return app ? app->m_strIniFile : std::string();
}

std::string Fmt(const char* f, double v)
{
    return FormatDoubleC(f, v);
}

bool Debug()
{
    CTessoraApp* app = TheApp();
    return app && std::atoi(plat::ProfileGet("Options", "Debug", "0", app->m_strProfile).c_str()) != 0;
}

} // namespace

CDispEdel::CDispEdel()
{
    m_strKind = "EDEL";
    m_bAskFirst = 1;
    m_bOpen = 0;
}

// Callers append file names directly, so a path that is not empty must end with a separator. The
// drive error is left empty when there is none.
std::string CDispEdel::Folder(std::string* driveError)
{
    std::string error;
    const std::string folder = plat::MapCheckedPath(plat::ProfileGet("EDEL", "Path", "", IniFile()), error);
    if (driveError)
        *driveError = error;
    return folder;
}

// Text that is not a number gives 0, not the default, which applies only to a missing key. Callers
// scale the value themselves: the delays are in minutes, the step lengths in seconds.
int CDispEdel::TimerSetting(const char* key, int def)
{
    return std::atoi(plat::ProfileGet("Timers", key, std::to_string(def), IniFile()).c_str());
}

void CDispEdel::ShowError(const std::string& text, const char* suffix) const
{
    plat::MessageBox(text + suffix, {}, MB_OK | MB_ICONSTOP);
}

// Returns an empty text when the program ran to its end, which does not yet mean that it
// succeeded: its own error number is in m_lastTmp.
std::string CDispEdel::RunProgram(const std::string& exe, const std::vector<std::string>& args)
{
    CMachineWait wait(-1);
    std::string drive;
    const std::string folder = Folder(&drive);
    if (!drive.empty())
        return drive;
    const std::string tmp = folder + "EDEL.TMP";
    // Removes the reply of an earlier run, which could otherwise be taken for the answer of this
    // one. If no new file appears, m_lastTmp stays blank.
    std::remove(tmp.c_str());
    m_lastTmp = edel::TmpReply();
    const int ask = std::atoi(plat::ProfileGet("EDEL", "WaitAsk", "30", IniFile()).c_str());
    outside::RunResult r = outside::Run(folder + exe, args, folder.empty() ? std::string() : folder, ask);
    if (r.kind != outside::RunResult::Ended)
        return r.error;
    if (std::string text; plat::ReadWholeFile(tmp, text))
        m_lastTmp = edel::ParseTmp(text);
    // SGAB.EXE reports on line 4, the others on line 1; the callers decide
    // which values are errors.
    return {};
}

// Moves the shelf from current towards target and corrects m_dShelfPos by the distance reported.
// With split set, a move shorter than 5 is made in two legs: back first, then to the target.
std::string CDispEdel::MoveShelfTo(double target, double current, int mode, int* canFlag, bool split)
{
    if (split && std::abs(target - current) < 5.0) {
        // Makes the second leg at least 5 long. From 20 to 22 the shelf first goes to 15 and then
        // 7 up; from 20 to 18 it first goes to 10 and then 8 up.
        const double back = target > current ? 5.0 : 10.0;
        std::string e;
        // Without room to step back, the shelf runs to the bottom instead and counting restarts at
        // 0. From 3 to 5, stepping back would give -2, so the second leg starts from 0.
        if (current - back <= 0) {
            e = MoveShelfTo(-100, current, 0, nullptr, false);
            m_dShelfPos = 0;
        } else {
            e = MoveShelfTo(current - back, current, 0, nullptr, false);
        }
        if (!e.empty())
            return e;
        // Starts from the position reached by the first leg, with split off so that it cannot
        // divide again.
        return MoveShelfTo(target, m_dShelfPos, mode, canFlag, false);
    }
    std::string e = RunProgram("SGAB.EXE", {Fmt("%g", target), Fmt("%g", current), std::to_string(mode)});
    if (!e.empty())
        return e;
    // Without a reply the position and the can flag keep their old values.
    if (!m_lastTmp.present)
        return {};
    if (canFlag)
        *canFlag = m_lastTmp.canFlag ? 1 : 0;
    // The direction comes from the request: 30 reported on the way from 30 to -100 brings the
    // position to 0.
    if (m_lastTmp.hasDistance)
        m_dShelfPos += target >= current ? m_lastTmp.distance : -m_lastTmp.distance;
    // ErrorAt counts lines from 1 and the array from 0, so both refer to the fourth line.
    long err = m_lastTmp.ErrorAt(4);
    if (err != 0 && err != 1) // 1: stopped at a can
        return "SGAB.EXE reports error " + m_lastTmp.lines[3];
    return {};
}

int CDispEdel::Open()
{
    m_bOpening = 1;
    m_nOption[0] = 0;
    m_nOption[1] = 1;
    m_nOption[2] = 0;
    m_nOption[3] = 0;
    // The target of -100 sends the shelf down, and wherever it ends becomes position 0, the origin
    // for every later position.
    std::string e = MoveShelfTo(-100, 0, 0, nullptr, true);
    m_dShelfPos = 0;
    if (!e.empty())
        ShowError(e);
    plat::MessageBox(MachineText(188), "EDEL", MB_OK | MB_ICONEXCLAMATION);
    MoveShelfTo(100, m_dShelfPos, 1, nullptr, false);
    // Sets the limit that tells a can from the normal stop. If this run ends at 40 the limit is
    // 38: a later run with the can flag set counts as a can when it stops at 25, but not at 39.
    m_dCanLimit = m_dShelfPos - 2.0;
    MoveShelfTo(100, m_dShelfPos, 0, nullptr, false);
    MachineDialogArgs args;
    args.machine = this;
    // The answer decides only when stirring begins: at once after IDOK, otherwise after the first
    // delay.
    const bool ok = RunMachineDialog("CInitCountdownDlg", args) == IDOK;
    {
        CMachineWait wait(-1);
        RestartAgitation(ok);
        outside::PauseReal(1000);
        RestartRecirculation(ok);
    }
    ArmAutoClose();
    m_bOpening = 0;
    m_bOpen = 1;
    return 0;
}

// Each round drives the shelf up again in mode 1, so Retry repeats the search. Returns 1 on a
// failed move or when the user gives up, 0 for a can or Ignore.
int CDispEdel::WaitForCan()
{
    for (;;) {
        int can = 0;
        std::string e = MoveShelfTo(100, m_dShelfPos, 1, &can, false);
        if (!e.empty()) {
            ShowError(e);
            return 1;
        }
        if (can && m_dShelfPos < m_dCanLimit)
            return 0;
        MachineDialogArgs args;
        args.machine = this;
        int r = RunMachineDialog("CInsertCanDlg", args);
        if (r == IDABORT || r == IDCANCEL)
            return 1;
        if (r == IDIGNORE)
            return 0;
    }
}

// A count of 0 takes canisters 1 to m_nCanisters, all with the first quantity. Otherwise numbers
// holds canister numbers counted from 1.
int CDispEdel::RunFormula(int count, const int* numbers, const int* quantities)
{
    std::vector<std::pair<std::string, long>> lines;
    const std::string file = MachinesFile();
    const int total = count == 0 ? m_nCanisters : count;
    for (int i = 0; i < total; ++i) {
        int canister = count == 0 ? i + 1 : numbers[i];
        long q = count == 0 ? quantities[0] : quantities[i];
        std::string entry = plat::ProfileGet(Section(), std::to_string(canister), "", file);
        // The colorant name is the part before the semicolon: "RED ; x" gives "RED". Without a
        // semicolon the whole entry is used.
        lines.push_back({TrimString(entry.substr(0, entry.find(';'))), q});
    }
    // Every line must fit its column before the first batch runs.
    edel::Nuance all = edel::WriteNuance(lines);
    if (!all.refused.empty()) {
        ShowError("The colorant " + all.refused + " does not fit NUANCE.TXT.");
        return 1;
    }
    std::string drive;
    const std::string nuance = Folder(&drive) + "NUANCE.TXT";
    if (!drive.empty()) {
        ShowError(drive);
        return 1;
    }
    // Runs the lines in batches of at most four: 5 lines make batches of 4 and 1. When the number
    // of lines is a multiple of four, the last pass has an empty batch, which writes the file
    // without lines and starts no program.
    for (size_t b = 0; b <= lines.size() / 4; ++b) {
        std::vector<std::pair<std::string, long>> batch(lines.begin() + long(b * 4),
                                                        lines.begin() + long(std::min(lines.size(), b * 4 + 4)));
        if (!plat::WriteFileAtomic(nuance, edel::WriteNuance(batch).bytes)) {
            ShowError("Can't create NUANCE.TXT");
            return 1;
        }
        if (batch.empty())
            continue;
        // Pausing runs two programs of its own, so it must come before EROGA.EXE; m_lastTmp then
        // holds the reply of the dispense when it is tested below.
        PauseTimers(true);
        std::string e = RunProgram("EROGA.EXE", {});
        if (e.empty() && m_lastTmp.ErrorAt(1) != 0)
            e = "EROGA.EXE reports error " + m_lastTmp.lines[0];
        // The timers resume before the error is looked at, so a failed batch does not leave the
        // cycles stopped.
        PauseTimers(false);
        if (!e.empty()) {
            ShowError(e);
            return 1;
        }
    }
    return 0;
}

int CDispEdel::Purge(int count, const int* numbers, const int* quantities, MachineOwner)
{
    if (count == -1)
        return machine::kNotSupported;
    if (!EnsureOpen())
        return machine::kNotOpen;
    if (WaitForCan() != 0)
        return 1;
    return RunFormula(count, numbers, quantities) == 0 ? 0 : 1;
}

int CDispEdel::Dispense(COLORREC* rec, CProductRec* product, MachineOwner owner)
{
    std::vector<DispenseLine> lines;
    if (int r = AskBaseAndCheck(rec, owner, lines); r != 0)
        return r;
    // Nothing reaches the machine when a line does not fit NUANCE.TXT.
    std::vector<int> numbers, quantities;
    std::vector<std::pair<std::string, long>> check;
    for (const auto& l : lines) {
        // Line canisters count from 0, the entries of the section and RunFormula from 1.
        numbers.push_back(l.canister + 1);
        quantities.push_back(int(l.units));
        std::string entry = plat::ProfileGet(Section(), std::to_string(l.canister + 1), "", MachinesFile());
        check.push_back({TrimString(entry.substr(0, entry.find(';'))), long(l.units)});
    }
    if (std::string bad = edel::WriteNuance(check).refused; !bad.empty()) {
        plat::MessageBox("The colorant " + bad + " does not fit NUANCE.TXT.", {}, MB_OK | MB_ICONSTOP,
                         owner.PromptParent());
        return 1;
    }
    {
        CMachineWait wait(-1);
        // Debug mode leaves out the can search and the dispensing, but still records the units and
        // logs the formula.
        const bool debug = Debug();
        if (!debug && WaitForCan() != 0)
            return 1;
        if (!debug && RunFormula(int(numbers.size()), numbers.data(), quantities.data()) != 0)
            return 1;
        for (const auto& l : lines)
            RecordDispensedUnits(l.code, l.canister, double(l.units));
        LogFormula(rec, product);
    }
    return 0;
}

// With true, remembers which cycle timers run, kills them and switches both motors off; with
// false, starts the remembered ones again. The step counters are not touched, so an interrupted
// cycle goes on with its next step.
void CDispEdel::PauseTimers(bool pause)
{
    static const UINT kCycle[] = {2041, 2040, 2043, 2042};
    if (pause) {
        g_paused.clear();
        for (UINT id : kCycle)
            if (g_running.count(id)) {
                g_paused.insert(id);
                KillT(id);
            }
        // These two are not remembered: resuming always arms the automatic closing afresh, while
        // the beeps do not come back.
        KillT(2044);
        KillT(2045);
        if (std::string e = RunProgram("AGITAZ.EXE", {"0", "0"}); !e.empty())
            ShowError(e, " (AGITAZ.EXE)");
        if (std::string e = RunProgram("RICIRC.EXE", {"0", "0", "16"}); !e.empty())
            ShowError(e, " (RICIRC.EXE)");
        return;
    }
    // A resumed timer gets its full period again, not the time that was left.
    if (g_paused.count(2041))
        SetT(2041, UINT(TimerSetting("Agitation", 60)) * 1000);
    if (g_paused.count(2040))
        SetT(2040, UINT(TimerSetting("Agit_Delay", 60)) * 60000);
    if (g_paused.count(2043))
        SetT(2043, UINT(TimerSetting("Ricirculation", 60)) * 1000);
    if (g_paused.count(2042))
        SetT(2042, UINT(TimerSetting("Ric_Delay", 60)) * 60000);
    g_paused.clear();
    ArmAutoClose();
}

void CDispEdel::StopAgitation()
{
    KillT(2040);
    KillT(2041);
    if (std::string e = RunProgram("AGITAZ.EXE", {"0", "0"}); !e.empty())
        ShowError(e, " (AGITAZ.EXE)");
}

void CDispEdel::StopRecirculation()
{
    KillT(2042);
    KillT(2043);
    if (std::string e = RunProgram("RICIRC.EXE", {"0", "0", "16"}); !e.empty())
        ShowError(e, " (RICIRC.EXE)");
}

// Sets the timer that begins each cycle; with the default of 60 that is once an hour. To start at
// once it calls OnTimer, so the first cycle takes the same path as the later ones.
void CDispEdel::RestartAgitation(bool now)
{
    StopAgitation();
    SetT(2040, UINT(TimerSetting("Agit_Delay", 60)) * 60000);
    if (now)
        OnTimer(nullptr, 2040);
}

void CDispEdel::RestartRecirculation(bool now)
{
    StopRecirculation();
    SetT(2042, UINT(TimerSetting("Ric_Delay", 60)) * 60000);
    if (now)
        OnTimer(nullptr, 2042);
}

void CDispEdel::ArmAutoClose()
{
    SetT(2044, UINT(TimerSetting("AutoClose_Delay", 5)) * 60000);
}

int CDispEdel::Recirculation(MachineOwner, BOOL on)
{
    if (!EnsureOpen())
        return machine::kNotOpen;
    if (on)
        RestartRecirculation(true);
    else
        StopRecirculation();
    return 0;
}

int CDispEdel::Agitation(MachineOwner, BOOL on)
{
    if (!EnsureOpen())
        return machine::kNotOpen;
    if (on)
        RestartAgitation(true);
    else
        StopAgitation();
    return 0;
}

int CDispEdel::Initialise()
{
    if (!EnsureOpen())
        return machine::kNotOpen;
    RunProgram("AGITAZ.EXE", {"0", "0"});
    RunProgram("RICIRC.EXE", {"0", "0", "16"});
    MoveShelfTo(-100, m_dShelfPos, 0, nullptr, false);
    m_dShelfPos = 0;
    return 0;
}

int CDispEdel::MoveShelf(int action, double position)
{
    // Tested before EnsureOpen, so an unknown action does not open the machine.
    if (action < 0 || action > 3)
        return machine::kNotSupported;
    if (!EnsureOpen())
        return machine::kNotOpen;
    std::string e;
    int can = 0;
    switch (action) {
    case 0:
        e = MoveShelfTo(-100, m_dShelfPos, 0, nullptr, true);
        break;
    case 1:
        e = MoveShelfTo(100, m_dShelfPos, 1, &can, false);
        // If no can stopped the shelf, a second run in mode 0 takes it the rest of the way up.
        if (e.empty() && !(can && m_dShelfPos < m_dCanLimit))
            e = MoveShelfTo(100, m_dShelfPos, 0, nullptr, false);
        break;
    case 2:
        e = MoveShelfTo(position / 10.0, m_dShelfPos, position > m_dShelfPos ? 1 : 0, nullptr, true);
        break;
    case 3:
        e = MoveShelfTo(100, m_dShelfPos, 1, &can, false);
        // Unlike action 1, this one demands a can: without one it shows text 140 and returns 1.
        if (e.empty() && !(can && m_dShelfPos < m_dCanLimit)) {
            plat::MessageBox(MachineText(140), {}, MB_OK | MB_ICONSTOP);
            return 1;
        }
        break;
    }
    if (!e.empty()) {
        ShowError(e);
        return 1;
    }
    return 0;
}

void CDispEdel::AutoClose()
{
    KillT(2045);
    // A shelf more than 5 below the limit goes to the bottom first, which also resets the
    // counting. With a limit of 38 this happens at 32 but not at 35.
    if (m_dShelfPos < m_dCanLimit - 5.0) {
        MoveShelfTo(-100, m_dShelfPos, 0, nullptr, true);
        m_dShelfPos = 0;
    }
    int can = 0;
    if (std::string e = MoveShelfTo(100, m_dShelfPos, 1, &can, false); !e.empty()) {
        ShowError(e, "\n(SGAB.EXE)");
        return;
    }
    // A can keeps the shelf from closing, so the beeps start instead, one each second.
    if (can && m_dShelfPos < m_dCanLimit) {
        g_beeps = 0;
        SetT(2045, 1000);
        return;
    }
    if (std::string e = MoveShelfTo(100, m_dShelfPos, 0, nullptr, false); !e.empty())
        ShowError(e, "\n(SGAB.EXE)");
}

void CDispEdel::OnTimer(CWnd*, UINT id)
{
    switch (id) {
    // Starts a cycle: resets the step, sets the step timer and falls through so that the first
    // step runs now instead of one period later.
    case 2040:
        KillT(2041);
        m_nAgitStep = 0;
        SetT(2041, UINT(TimerSetting("Agitation", 60)) * 1000);
        [[fallthrough]];
    case 2041: {
        // The cycle goes on when a step fails (each failure is shown), so
        // it still ends and the step timer stops.
        if (std::string e = RunProgram("AGITAZ.EXE", {"0", "0"}); !e.empty())
            ShowError(e, "\n(AGITAZ.EXE)");
        // Each tick first switches the motor off, then starts it with argument 1, then 2. The
        // third tick only switches off and ends the step timer until 2040 starts a new cycle.
        if (m_nAgitStep < 2) {
            const std::string e = RunProgram("AGITAZ.EXE", {"1", std::to_string(m_nAgitStep + 1)});
            ++m_nAgitStep;
            if (!e.empty())
                ShowError(e, "\n(AGITAZ.EXE)");
        } else {
            m_nAgitStep = 0;
            KillT(2041);
        }
        break;
    }
    case 2042:
        KillT(2043);
        m_nRicStep = 0;
        SetT(2043, UINT(TimerSetting("Ricirculation", 60)) * 1000);
        [[fallthrough]];
    case 2043: {
        if (std::string e = RunProgram("RICIRC.EXE", {"0", "0", "16"}); !e.empty())
            ShowError(e, "\n(RICIRC.EXE)");
        // Works like agitation but with three steps, so the fourth tick ends the cycle.
        if (m_nRicStep < 3) {
            const std::string e = RunProgram("RICIRC.EXE", {"1", std::to_string(m_nRicStep + 1), "16"});
            ++m_nRicStep;
            if (!e.empty())
                ShowError(e, "\n(RICIRC.EXE)");
        } else {
            m_nRicStep = 0;
            KillT(2043);
        }
        break;
    }
    case 2044:
        AutoClose();
        break;
    case 2045:
        // The count runs from 0 to 15, which gives 16 beeps; the tick after them kills the timer.
        if (g_beeps > 15) {
            KillT(2045);
        } else {
            plat::Beep();
            ++g_beeps;
        }
        break;
    default:
        break;
    }
}

void CDispEdel::Close(CWnd*)
{
    if (!m_bOpen)
        return;
    // Both cycles stop before the prompt, so no stirring step starts while it waits for an answer.
    // The shelf moves only after the answer.
    StopAgitation();
    StopRecirculation();
    plat::MessageBox(MachineText(188), "EDEL", MB_OK | MB_ICONEXCLAMATION | MB_TASKMODAL);
    AutoClose();
}
