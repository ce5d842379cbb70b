/*
 * Runs the machine through a separate server program: text commands go out over a DDE
 * conversation, and a waited command has ended when SPEEDY3.END appears in the program's folder.
 * PostCommand queues a command and posts a message whose handler drains the queue in order;
 * ExecuteNow drains the queue first and then runs its own command before returning. Both paths
 * meet in RunCommand, where m_bInCommand marks a wait in progress. Purging, shelf moves and the
 * timed cycles use the queue, dispensing and status requests run at once. Levels live in the tank
 * file SERBATOI.CSM, which is read and rewritten between the commands F0 and F1.
 */
#include "tessora/machines/DispSpeedy3.h"

#include "tessora/machines/FieldText.h"
#include "tessora/machines/MachineFactory.h"
#include "tessora/machines/MachineHost.h"
#include "tessora/machines/MachineText.h"
#include "tessora/machines/MakerFiles.h"
#include "tessora/machines/MakerLink.h"
#include "tessora/machines/OutsideProgram.h"

#include "tessora/core/ColorRec.h"
#include "tessora/core/DispenseLog.h"
#include "tessora/core/TessoraApp.h"
#include "tessora/core/TextUtils.h"

#include "platform/atomicfile.h"
#include "platform/paths.h"
#include "platform/profile.h"
#include "platform/prompt.h"

#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <sstream>
#include <thread>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

TESSORA_REGISTER_MACHINE("SPEEDY3", []() -> CMachine* { return new CDispSpeedy3; });

namespace {

constexpr const char* kService = "SPEEDY3";
constexpr const char* kTopic = "CMD";

int IniInt(const char* section, const char* key, int def)
{
    return int(GetPrivateProfileInt(section, key, def, makerlink::IniFile().c_str()));
}

bool Exists(const std::string& path)
{
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0;
}

} // namespace

CDispSpeedy3::CDispSpeedy3()
{
    m_strKind = "SPEEDY3";
    m_bAskFirst = 1;
    m_bOpen = 0;
    m_nCanisters = 12;
    m_nOption[1] = 1;
    m_nOption[2] = 1;
}

// Close runs the stop commands and waits for them, so destroying a connected machine can take a
// while.
CDispSpeedy3::~CDispSpeedy3()
{
    if (m_dde && m_dde->Connected())
        Close(nullptr);
}

// Ends in a slash, so file names are appended directly. An empty or missing INI entry falls back
// to SPEEDY3/ under the work folder.
std::string CDispSpeedy3::Folder()
{
    std::string def = makerlink::WorkFolder() + "SPEEDY3/";
    std::string f = plat::ProfileGet("Directories", "Speedy3", "", makerlink::IniFile());
    return plat::WithTrailingSlash(plat::FindPath(plat::ToSlashes(f.empty() ? def : f)));
}

std::string CDispSpeedy3::LogFile()
{
    return makerlink::WorkFolder() + "SPEEDY3C.LOG";
}

long CDispSpeedy3::StartedPid() const
{
    return m_process ? m_process->Pid() : -1;
}

// Opened and closed for each line, so what was logged is on disk even if the program ends
// abruptly. A log that cannot be opened is passed over silently.
void CDispSpeedy3::Log(const std::string& line) const
{
    if (FILE* f = std::fopen(LogFile().c_str(), "a")) {
        std::fprintf(f, "%s\n", line.c_str());
        std::fclose(f);
    }
}

// The number tells where it failed: 1 reading in ReadMachineInfo, 2 reading in SetCanisterLevel, 3
// writing there, 4 writing the rebuilt file, 5 reading in GetTankLevel.
void CDispSpeedy3::TankError(int n) const
{
    plat::MessageBox("Error " + std::to_string(n) + " in SERBATOI.CSM", {}, MB_OK | MB_ICONSTOP);
}

// ---- Start and connect ------------------------------------------------------

int CDispSpeedy3::StartAndConnect()
{
    const std::string folder = Folder();
    // A server already holding the topic is used as it is.
    if (!plat::DdeTopicAccepts(kService, kTopic)) {
        std::string program = plat::FindPath(folder + "SPEEDY3");
        m_process = std::make_unique<plat::Process>();
        // On failure the process object is dropped again, so StartedPid returns -1 and not the id
        // of something that never ran.
        if (!plat::PathExists(program) || !m_process->Start(program, {"/SERVER"}, folder)) {
            m_process.reset();
            plat::MessageBox("Speedy3 program not found", {}, MB_OK | MB_ICONSTOP);
            return 1;
        }
        // Idle: its topic takes a conversation (10 s at most).
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        // Ends when the topic answers, the time is up or the program has exited. Which of these it
        // was is not examined here: the Connect below decides.
        while (!plat::DdeTopicAccepts(kService, kTopic) && std::chrono::steady_clock::now() < deadline &&
               m_process->IsRunning())
            outside::PauseReal(50);
    }
    // Kept local until it is connected, so a failed attempt leaves m_dde as it was.
    auto dde = std::make_unique<plat::DdeClient>();
    if (!dde->Connect(kService, kTopic)) {
        plat::MessageBox("Speedy3 DdeConnect error", {}, MB_OK | MB_ICONSTOP);
        return 1;
    }
    m_dde = std::move(dde);
    return 0;
}

int CDispSpeedy3::Open()
{
    m_bOpening = 1;
    m_bOpen = 0;
    int r = StartAndConnect();
    if (r == 0) {
        // The log starts afresh with each successful opening; after a failed one the previous log
        // is still there to read.
        std::remove(LogFile().c_str());
        m_bOpen = 1;
    }
    m_bOpening = 0;
    return r == 0 ? 0 : 1;
}

// True if the conversation is alive or could be rebuilt. A server that has gone is disconnected
// first, then started again through StartAndConnect. RunCommand calls this before each command, so
// a lost server is replaced in passing.
bool CDispSpeedy3::EnsureConnected()
{
    if (m_dde && m_dde->Connected() && !m_dde->ServerGone())
        return true;
    if (m_dde)
        m_dde->Disconnect();
    // Rebuilt only for a machine that was opened and is not closing.
    if (!m_bReconnect || !m_bOpen)
        return false;
    return StartAndConnect() == 0;
}

// ---- Commands ---------------------------------------------------------------

bool CDispSpeedy3::PostCommand(const std::string& command, bool wait)
{
    // An overlap is only noted: the command is still queued and runs after the present one. A true
    // result means queued, not carried out.
    if (m_bInCommand)
        Log("Command overlap " + command);
    if (command.empty() || !Host().postMachineMessage)
        return false;
    // Queued before the message is posted, so the handler finds it there; taken back if the post
    // fails, so that a command reported as refused does not run later.
    m_queue.emplace_back(wait, command);
    if (!Host().postMachineMessage(reinterpret_cast<WPARAM>(this), 0)) {
        m_queue.pop_back();
        return false;
    }
    return true;
}

// Messages that arrive during a wait are used up without running anything, so a new one is needed
// to get the queue going again.
void CDispSpeedy3::Kick()
{
    if (!m_queue.empty() && Host().postMachineMessage)
        Host().postMachineMessage(reinterpret_cast<WPARAM>(this), 0);
}

void CDispSpeedy3::OnAsyncMessage(WPARAM, LPARAM)
{
    // While a command waits, the queued ones stay queued: they run, in
    // order, once it has ended.
    DrainQueue();
}

void CDispSpeedy3::DrainQueue()
{
    // Messages may be handled while a command runs, and this can then be entered again. The two
    // flags turn such a call away, which keeps the commands one at a time and in order.
    if (m_bInCommand || m_bDraining)
        return;
    m_bDraining = true;
    while (!m_queue.empty() && !m_bInCommand) {
        // Copied and removed before it runs, since commands may be added to the queue in the
        // meantime.
        auto [wait, command] = m_queue.front();
        m_queue.pop_front();
        RunCommand(command, wait);
    }
    m_bDraining = false;
}

// Refuses during a wait instead of queueing, because the caller needs the outcome at once.
// kNotSent covers this case as well as a missing connection.
int CDispSpeedy3::ExecuteNow(const std::string& command, bool wait)
{
    if (m_bInCommand) {
        Log(command + " m_InCommand !!!");
        return kNotSent;
    }
    // Commands posted earlier go first, so a status request sees the effect of the shelf moves
    // queued before it.
    DrainQueue();
    return RunCommand(command, wait);
}

int CDispSpeedy3::RunCommand(const std::string& command, bool wait)
{
    Log(command);
    const std::string end = Folder() + "SPEEDY3.END";
    // An end file left by an earlier command would end the new wait at once, so it has to go
    // before the command is sent.
    std::remove(end.c_str());
    if (!EnsureConnected() || !m_dde->Execute(command)) {
        Log("not sent " + command);
        return kNotSent;
    }
    // Without a wait, kEnded means no more than that the server took the command.
    if (!wait)
        return kEnded;
    m_bInCommand = 1;
    // Pause between two looks for the end file, 50 ms by default; the lower bound of 1 keeps a
    // zero or negative setting from turning the loop into a busy one.
    const int sleepMs = std::max(1, IniInt("Speedy3", "SleepCmd", 50));
    // The waiting code holds this plain pointer, so m_dde must not be replaced until
    // RunCancellable returns. m_bInCommand keeps other commands, which could reconnect, out until
    // then.
    plat::DdeClient* dde = m_dde.get();
    // The operator can end the wait; a server that goes away ends it too.
    int r =
        RunCancellable([&](const std::function<bool()>& active, const std::function<void(const std::string&)>& text) {
            text(command);
            for (;;) {
                // Looked for first, so a command that finished counts as ended even if the
                // operator cancels or the server goes away at the same moment.
                if (Exists(end))
                    return int(kEnded);
                if (!active())
                    return int(kCancelled);
                if (dde->ServerGone())
                    return int(kServerGone);
                std::this_thread::sleep_for(std::chrono::milliseconds(sleepMs));
            }
        });
    std::remove(end.c_str());
    Log(r == kEnded ? "exit loop " + command
                    : "exit loop " + command + (r == kCancelled ? " (cancelled)" : " (server gone)"));
    m_bInCommand = 0;
    // Inside DrainQueue the loop there takes the next command itself; after a direct call, the
    // commands queued meanwhile need a message.
    if (!m_bDraining)
        Kick();
    return r;
}

// ---- Dispense and purge -----------------------------------------------------

int CDispSpeedy3::Dispense(COLORREC* rec, CProductRec* product, MachineOwner owner)
{
    if (!EnsureOpen())
        return machine::kNotOpen;
    if (!rec)
        return 1;
    // Copies the tank file's codes and levels into the machine's section before the formula is
    // checked.
    ReadMachineInfo();
    std::vector<DispenseLine> lines;
    if (CheckDispense(rec, owner, lines) != 0)
        return 1;
    std::vector<std::pair<std::string, long>> cmdLines;
    for (const auto& l : lines) {
        // A code holding the command's separator would change the command.
        if (fieldtext::HoldsAny(l.code, ";")) {
            plat::MessageBox(l.code + " - " + MachineText(69), {}, MB_OK | MB_ICONSTOP, owner.PromptParent());
            return 1;
        }
        cmdLines.push_back({l.code, long(l.units)});
    }
    MachineDialogArgs args;
    args.machine = this;
    args.owner = owner;
    int mode;
    // The dialog's results 1025, 1026 and 1027 become modes 0, 1 and 2; anything else gives up
    // before a command is sent.
    switch (RunMachineDialog("CSpeedy3ModeDlg", args)) {
    case 1025:
        mode = 0;
        break;
    case 1026:
        mode = 1;
        break;
    case 1027:
        mode = 2;
        break;
    default:
        return 1;
    }
    int result = 0;
    {
        CMachineWait wait(-1);
        CMainDisabled disabled;
        // Run to its end, so the levels and the log follow what the
        // machine did; a wait the operator ends logs nothing.
        if (ExecuteNow(makerfiles::speedy3::DispenseCommand(mode, cmdLines), true) != kEnded) {
            result = 1;
        } else {
            CTessoraApp* app = TheApp();
            for (const auto& l : lines) {
                // The level is read back from the tank file after the dose, not worked out as old
                // level minus units.
                UpdateCanisterLevel(l.canister, double(GetTankLevel(l.code)), TRUE, nullptr);
                // Logged in thousandths: 3 units with m_dUnit 1 and m_dFraction 2 give 3 * 1000 *
                // 1 / 2 = 1500.
                if (app)
                    app->LogDispense(dispenselog::kColorant, l.code.c_str(),
                                     long(double(l.units) * 1000.0 * m_dUnit / m_dFraction), TRUE);
            }
            LogFormula(rec, product);
        }
    }
    if (Host().raiseMain)
        Host().raiseMain();
    return result;
}

int CDispSpeedy3::Purge(int count, const int* numbers, const int* quantities, MachineOwner)
{
    if (count == -1)
        return machine::kNotSupported;
    if (!EnsureOpen())
        return machine::kNotOpen;
    int result = 0;
    {
        CMainDisabled disabled;
        CMachineWait wait(-1);
        // Returns once the commands are queued, so 0 does not mean that the purge is over. If one
        // cannot be queued the rest are left out, but those already queued still run.
        for (const std::string& c : makerfiles::speedy3::PurgeCommands(count, numbers, quantities))
            if (!PostCommand(c, true)) {
                result = 1;
                break;
            }
    }
    if (Host().raiseMain)
        Host().raiseMain();
    return result;
}

// ---- Shelf, service window, initialise ---------------------------------------

bool CDispSpeedy3::ReadStatusFlag(size_t index)
{
    const std::string folder = Folder();
    const std::string status = folder + "STATUS.TXT";
    // Awaited: the answer is the file the server writes for this request.
    std::remove(status.c_str());
    // Must be waited for, since the file is complete only once the command has ended. A command
    // that did not end, an unreadable file and a flag that is not set all give false.
    if (ExecuteNow("?" + status, true) != kEnded)
        return false;
    std::string bytes;
    return plat::ReadWholeFile(status, bytes) && makerfiles::speedy3::StatusFlag(bytes, index);
}

int CDispSpeedy3::MoveShelf(int action, double)
{
    if (!EnsureOpen())
        return machine::kNotOpen;
    // S0 comes before each move. Actions 0 and 1 report whether the move could be queued; action 3
    // asks the server afterwards, and ReadStatusFlag runs the two queued commands before its own
    // request.
    switch (action) {
    case 0:
        PostCommand("S0", true);
        return PostCommand("S-1", true) ? 0 : 1;
    case 1:
        PostCommand("S0", true);
        return PostCommand("S1", true) ? 0 : 1;
    case 2:
        return machine::kNotSupported;
    case 3:
        PostCommand("S0", true);
        PostCommand("S1", true);
        return ReadStatusFlag(2) ? 0 : 1;
    default:
        return 1;
    }
}

int CDispSpeedy3::ShowServiceWindow()
{
    if (!EnsureOpen())
        return machine::kNotOpen;
    // Not waited for, so the queue is free for the next command while the window is open.
    PostCommand("!", false);
    return 0;
}

int CDispSpeedy3::Initialise()
{
    if (!EnsureOpen())
        return machine::kNotOpen;
    // Switching both cycles off queues J01 to J04, then M01 and M02, so these run ahead of S-1 and
    // G0.
    Recirculation(nullptr, FALSE);
    Agitation(nullptr, FALSE);
    PostCommand("S-1", true);
    PostCommand("G0", true);
    return 0;
}

// ---- Agitation and recirculation cycles --------------------------------------

namespace {

void SetHostTimer(UINT t, UINT ms)
{
    if (Host().setTimer)
        Host().setTimer(t, ms);
}

void KillHostTimer(UINT t)
{
    if (Host().killTimer)
        Host().killTimer(t);
}

// A cycle has a delay timer `delayTimer` (minutes of [Timers] `delayKey`)
// and a step timer one above it (seconds of `periodKey`); the delay timer
// starts the cycle over from its first step.
void RestartCycle(UINT id, UINT delayTimer, const char* delayKey, const char* periodKey, int& step)
{
    // The step timer's own tick ends here and leaves the step and both timers alone.
    if (id != delayTimer)
        return;
    // Minutes to milliseconds: the default 60 gives 60 * 60000 = 3,600,000. A negative setting
    // becomes 0.
    SetHostTimer(delayTimer, UINT(std::max(0, IniInt("Timers", delayKey, 60))) * 60000u);
    KillHostTimer(delayTimer + 1);
    step = 0;
    SetHostTimer(delayTimer + 1, UINT(std::max(0, IniInt("Timers", periodKey, 60))) * 1000u);
}

// Switches the cycle of `delayTimer` on (from its start, or on from the
// step it is at) or off, posting `stop` to end what its step runs.
int SwitchCycle(CDispSpeedy3& speedy, BOOL on, UINT delayTimer, const std::function<void(UINT)>& timer, int& step,
                const std::vector<std::string>& stop)
{
    if (!speedy.EnsureOpen())
        return machine::kNotOpen;
    if (on) {
        // At step 0 the delay timer's handler is called directly, so the first step runs now and
        // not after the delay. At a later step the step timer's handler is called, which moves on
        // to the next step.
        if (step == 0) {
            if (Host().killTimer) {
                Host().killTimer(delayTimer);
                Host().killTimer(delayTimer + 1);
            }
            timer(delayTimer);
        } else {
            timer(delayTimer + 1);
        }
    } else {
        KillHostTimer(delayTimer + 1);
        for (const std::string& command : stop)
            speedy.PostCommand(command, true);
        // Back to 0, so the next switching on begins with the first step.
        step = 0;
    }
    return 0;
}

} // namespace

void CDispSpeedy3::AgitationTimer(UINT id)
{
    RestartCycle(id, 2040, "Agit_Delay", "Agitation", m_nAgitStep);
    // Both are switched off before the next goes on, so the steps never overlap. A tick of 2040
    // sends M11, the following tick of 2041 M12, and the one after that switches nothing on and
    // stops timer 2041 until the delay timer starts the cycle again.
    PostCommand("M01", true);
    PostCommand("M02", true);
    switch (m_nAgitStep) {
    case 0:
        PostCommand("M11", true);
        m_nAgitStep = 1;
        break;
    case 1:
        PostCommand("M12", true);
        m_nAgitStep = 2;
        break;
    default:
        m_nAgitStep = 0;
        KillHostTimer(2041);
    }
}

void CDispSpeedy3::RecirculationTimer(UINT id)
{
    RestartCycle(id, 2042, "Ric_Delay", "Ricirculation", m_nRicStep);
    for (int g = 1; g <= 4; ++g)
        PostCommand("J0" + std::to_string(g), true);
    // Four steps, J11 to J14, one for each tick; the fifth tick leaves all four off, resets the
    // step and stops timer 2043.
    if (m_nRicStep < 4) {
        PostCommand("J1" + std::to_string(m_nRicStep + 1), true);
        ++m_nRicStep;
    } else {
        m_nRicStep = 0;
        KillHostTimer(2043);
    }
}

int CDispSpeedy3::Agitation(MachineOwner, BOOL on)
{
    return SwitchCycle(*this, on, 2040, [this](UINT id) { AgitationTimer(id); }, m_nAgitStep, {"M01", "M02"});
}

int CDispSpeedy3::Recirculation(MachineOwner, BOOL on)
{
    return SwitchCycle(*this, on, 2042, [this](UINT id) { RecirculationTimer(id); }, m_nRicStep,
                       {"J01", "J02", "J03", "J04"});
}

void CDispSpeedy3::OnTimer(CWnd*, UINT id)
{
    // The cycles belong to an open machine: a timer never starts the
    // server by itself.
    if (!m_bOpen)
        return;
    if (id == 2040 || id == 2041)
        AgitationTimer(id);
    else if (id == 2042 || id == 2043)
        RecirculationTimer(id);
}

void CDispSpeedy3::Close(CWnd*)
{
    // Set before the stop commands, so that a server lost on the way is not started again just to
    // be closed.
    m_bReconnect = 0;
    if (!m_dde || !m_dde->Connected())
        return;
    // Run one by one and waited for, after whatever is still in the queue, so the machine is at
    // rest before the server is told to quit.
    for (const char* c : {"J01", "J02", "J03", "J04", "M01", "M02", "G0", "S-1"})
        ExecuteNow(c, true);
    MachineSleep(1000);
    // Asked again because the server may have gone away during the stop commands or the pause.
    if (m_dde && m_dde->Connected() && !m_dde->ServerGone())
        m_dde->Execute("Q");
    if (m_dde)
        m_dde->Disconnect();
    m_queue.clear();
    m_bOpen = 0;
}

// ---- The tank file -----------------------------------------------------------

bool CDispSpeedy3::ReadTankFile(std::string& bytes, int errorNumber)
{
    const std::string path = Folder() + "SERBATOI.CSM";
    if (!plat::ReadWholeFile(path, bytes)) {
        TankError(errorNumber);
        return false;
    }
    // An empty file is rebuilt from the machine's section, a missing one is reported. If the
    // section has no usable entries the rebuilt file is empty too, and the call still succeeds
    // with no bytes.
    if (bytes.empty()) {
        if (RebuildTankFile() != 0)
            return false;
        if (!plat::ReadWholeFile(path, bytes)) {
            TankError(errorNumber);
            return false;
        }
    }
    return true;
}

int CDispSpeedy3::RebuildTankFile()
{
    if (IniInt("Speedy3", "ShowErrMsg", 0))
        plat::MessageBox("Attenzione: SERBATOI.CSM sar\xe0 ricostruito.\r\nAvvisare l'assistenza tecnica !", {},
                         MB_OK | MB_ICONSTOP);
    std::string bytes;
    for (int i = 0; i < m_nCanisters; ++i) {
        std::string entry = plat::ProfileGet(Section(), std::to_string(i + 1), "", MachinesFile());
        std::vector<std::string> f;
        // The entry has the form ReadMachineInfo writes, code;capacity;reserve;level, so f[3] is
        // the level: "BK;16000;1000;850" gives BK with 850. Entries without a code add no line,
        // and a missing level counts as 0.
        if (entry.empty() || SplitFields(entry, f, 4, ';', false) < 1 || IsBlank(f[0]))
            continue;
        if (!makerfiles::speedy3::FitsTankCode(f[0]))
            continue; // a code the five-character field cannot hold
        double level = f.size() > 3 ? StrToDouble(f[3]) : 0.0;
        bytes += makerfiles::speedy3::RebuildLine(f[0], long(level));
    }
    if (!plat::WriteFileAtomic(Folder() + "SERBATOI.CSM", bytes)) {
        TankError(4);
        return 1;
    }
    return 0;
}

int CDispSpeedy3::ReadMachineInfo()
{
    // F1 has to follow on each way out, the failing one included, to close what F0 began.
    ExecuteNow("F0", true);
    const std::string macchina = plat::FindPath(Folder() + "MACCHINA.INI");
    const int capacity = int(GetPrivateProfileInt("GENERAL", "CAPACITA LATTA", 16000, macchina.c_str()));
    const int reserve = int(GetPrivateProfileInt("GENERAL", "SCORTA MINIMA", 1000, macchina.c_str()));
    std::string bytes;
    if (!ReadTankFile(bytes, 1)) {
        ExecuteNow("F1", true);
        return 1;
    }
    const std::string section = Section();
    const std::string file = MachinesFile();
    // Done after the tank file has been read, because a rebuild takes its codes and levels from
    // these very entries, and so a failed read leaves them in place. A null value deletes the key.
    for (int i = 1; i <= m_nCanisters; ++i)
        WritePrivateProfileString(section.c_str(), std::to_string(i).c_str(), nullptr, file.c_str());
    int written = 0;
    // Keys follow the lines that parse, without gaps: if the second of three lines is unreadable,
    // the first and third become 1 and 2.
    for (const std::string& line : makerfiles::speedy3::TankLines(bytes)) {
        if (written >= m_nCanisters)
            break;
        makerfiles::speedy3::Tank t;
        if (!makerfiles::speedy3::ParseTank(line, t))
            continue;
        // A garbled code cannot add fields to the canister entry.
        std::string code = fieldtext::Blanked(t.code, ";\r\n");
        char value[128];
        std::snprintf(value, sizeof value, "%s;%d;%d;%d", code.c_str(), capacity, reserve, t.level);
        WritePrivateProfileString(section.c_str(), std::to_string(++written).c_str(), value, file.c_str());
    }
    ExecuteNow("F1", true);
    return 0;
}

// An unreadable file shows error 5 and gives 0, which the caller cannot tell from an empty
// canister. Unlike ReadTankFile, it does not rebuild an empty file.
int CDispSpeedy3::GetTankLevel(const std::string& code)
{
    ExecuteNow("F0", true);
    std::string bytes;
    int level = 0;
    if (plat::ReadWholeFile(Folder() + "SERBATOI.CSM", bytes))
        makerfiles::speedy3::FindTankLevel(bytes, code, level);
    else
        TankError(5);
    ExecuteNow("F1", true);
    return level;
}

// Rewrites the level in the tank file and leaves the machine's section as it is. Decimals are cut
// off: 812.7 is stored as 812. A null or blank colorant is turned away before F0 is sent.
int CDispSpeedy3::SetCanisterLevel(const char* colorant, double level)
{
    if (!colorant || IsBlank(colorant))
        return machine::kNotSupported;
    ExecuteNow("F0", true);
    std::string bytes;
    int r = 0;
    if (!ReadTankFile(bytes, 2)) {
        r = 1;
    } else {
        // Replaced whole by rename: a reader never sees half a file.
        std::string next = makerfiles::speedy3::WithTankLevel(bytes, colorant, long(level));
        if (!plat::WriteFileAtomic(Folder() + "SERBATOI.CSM", next)) {
            TankError(3);
            r = 1;
        }
    }
    ExecuteNow("F1", true);
    return r;
}
