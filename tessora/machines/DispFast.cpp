/*
 * Drives a tinting machine with a turntable of canisters over a serial port. Each operation opens
 * the port, asks for the status, sends turns and doses one at a time, and closes the port again.
 * SendCommand leaves the machine's answer in m_status; CheckStatus and ConfirmPosition judge that
 * answer, so they must follow the command they are about before another one is sent. m_nPosition
 * remembers the last position asked for, 0 meaning unknown, and lets TurnTo skip a needless turn.
 * Canisters are counted from 0 in the program and from 1 on the machine.
 */
#include "tessora/machines/DispFast.h"

#include "tessora/core/ColorRec.h"
#include "tessora/core/DispenseLog.h"
#include "tessora/core/ProductRec.h"
#include "tessora/core/TessoraApp.h"
#include "tessora/core/TextUtils.h"
#include "tessora/machines/FastLink.h"
#include "tessora/machines/MachineFactory.h"
#include "tessora/machines/MachineHost.h"
#include "tessora/machines/MachineText.h"

#include "platform/profile.h"
#include "platform/prompt.h"

#include <QCoreApplication>
#include <QKeyEvent>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <map>
#include <random>
#include <thread>
#include <variant>
#include <vector>

// Both names create the same class. The flag picks the settings section, is passed on when command
// lines are built, changes some defaults and decides whether Recirculation does anything.
TESSORA_REGISTER_MACHINE("FAST", []() -> CMachine* { return new CDispFast(FALSE); });
TESSORA_REGISTER_MACHINE("FLUIDFAST", []() -> CMachine* { return new CDispFast(TRUE); });

namespace {

// The longest a command may keep the machine busy, and the longest the
// recovery after error 20 or 31 waits for the machine, in seconds unless
// [FAST] MaxWait / RecoveryWait say otherwise.
constexpr int kMaxWait = 600;
constexpr int kRecoveryWait = 300;

// English stand-ins for texts the table may lack.
std::string Text(int n)
{
    std::string t = MachineText(n);
    if (!t.empty())
        return t;
    switch (n) {
    case 208:
        return "Dispense the formula for a can of %g %s?";
    case 336:
        return "The dispenser did not answer within %d seconds.|Retry waits another %d seconds.";
    case 337:
        return "The dispenser reports:";
    case 338:
        return "Machine error %d: %s";
    case 339:
        return "The turntable position is unknown";
    case 340:
        return "The nozzle is not ready (PZ)";
    case 341:
        return "No can under the nozzle (CAN)";
    case 342:
        return "A valve is open (VAL)";
    case 343:
        return "The tinting unit is not ready (TIN)";
    case 344:
        return "No power to the motors (POW)";
    case 345:
        return "The turntable is blocked (error 20).|Wait for the machine and reset it?";
    case 346:
        return "Retry once the problem is mended.";
    case 347:
        return "The turntable position is lost (error 31).|Wait for the machine and reset it?";
    case 349:
        return "The dispenser still does not answer. Check it is switched on and connected.";
    default:
        return {};
    }
}

// A translated text with its printf-style fields filled, without handing
// the text to printf: a table line with an unexpected field cannot read
// arguments that are not there. Fields %d, %i, %s, %g, %f (with flags,
// width and precision) take the arguments in order; %% is a percent sign;
// "|" is a line break as the table writes it.
using Arg = std::variant<long, double, std::string>;
std::string Fill(const std::string& text, const std::vector<Arg>& args)
{
    std::string out;
    size_t next = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        // Only a bar in the text itself becomes a line break. Bars inside an argument stay as they
        // are, because filled fields are appended to the result and not scanned again.
        if (c == '|') {
            out += '\n';
            continue;
        }
        if (c != '%') {
            out += c;
            continue;
        }
        if (i + 1 < text.size() && text[i + 1] == '%') {
            out += '%';
            ++i;
            continue;
        }
        // Collects flags, width and precision up to the conversion letter. For "%5.1f" j stops on
        // the f and the spec becomes "%5.1". The limit of 12 characters keeps a stray percent sign
        // from swallowing a long run of digits or blanks.
        size_t j = i + 1;
        while (j < text.size() && std::string_view("-+ #0123456789.l").find(text[j]) != std::string_view::npos &&
               j - i < 12)
            ++j;
        // An unknown conversion, a cut-off field or a field without an argument left is written
        // out literally: the percent sign goes out here and the following characters come through
        // the loop as plain text. No argument is used up.
        if (j >= text.size() || std::string_view("disgf").find(text[j]) == std::string_view::npos ||
            next >= args.size()) {
            out += c;
            continue;
        }
        std::string spec = text.substr(i, j - i);
        // Length letters from the table are dropped because the right one is added below: "%ld"
        // and "%d" both end as "%ld", matching the long that is passed.
        spec.erase(std::remove(spec.begin(), spec.end(), 'l'), spec.end());
        const char conv = text[j];
        char buf[512];
        const Arg& a = args[next++];
        // The argument is converted to what the field wants, so the type handed to snprintf fits
        // the format even if a translation changed the letter. A double of 2.9 in a %d field
        // prints 2, a long in a %s field prints its digits, and a text in a number field prints 0.
        if (conv == 's') {
            const std::string s = std::holds_alternative<std::string>(a) ? std::get<std::string>(a)
                                  : std::holds_alternative<long>(a)      ? std::to_string(std::get<long>(a))
                                                                         : FormatDoubleC("%g", std::get<double>(a));
            // A single field is cut at 511 characters, the size of buf less its end mark; the text
            // around the fields has no such limit.
            std::snprintf(buf, sizeof buf, (spec + "s").c_str(), s.c_str());
        } else if (conv == 'd' || conv == 'i') {
            const long v = std::holds_alternative<long>(a)     ? std::get<long>(a)
                           : std::holds_alternative<double>(a) ? long(std::get<double>(a))
                                                               : 0L;
            std::snprintf(buf, sizeof buf, (spec + "ld").c_str(), v);
        } else {
            const double v = std::holds_alternative<double>(a) ? std::get<double>(a)
                             : std::holds_alternative<long>(a) ? double(std::get<long>(a))
                                                               : 0.0;
            std::snprintf(buf, sizeof buf, (spec + conv).c_str(), v);
        }
        out += buf;
        i = j;
    }
    return out;
}

std::string Stamp()
{
    const std::time_t t = std::time(nullptr);
    std::tm tm{};
    localtime_r(&t, &tm);
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S", &tm);
    return buf;
}

// Adds one stamped line to a log, with the text cut to 1023 bytes. The file is opened and closed
// for each entry, so an entry is handed to the system before the next command goes out.
void Append(const std::string& file, const std::string& text)
{
    FILE* f = std::fopen(file.c_str(), "ab");
    if (!f)
        return; // a log that does not open loses the entry, nothing else
    const std::string entry = Stamp() + "\t" + text.substr(0, 1023) + "\n";
    std::fwrite(entry.data(), 1, entry.size(), f);
    std::fclose(f);
}

std::string WorkFile(const char* name)
{
    CTessoraApp* app = TheApp();
    return app ? app->m_strWorkDir + name : std::string();
}

// Escape pressed anywhere in the application while a wait runs.
class EscapeWatch : public QObject {
public:
    // The filter sits on the application object, so it sees key presses for whichever window has
    // the focus. Each FastPortIo has its own watch, which means an Escape pressed before a command
    // started does not cancel it.
    EscapeWatch()
    {
        if (QCoreApplication* app = QCoreApplication::instance())
            app->installEventFilter(this);
    }
    ~EscapeWatch() override
    {
        if (QCoreApplication* app = QCoreApplication::instance())
            app->removeEventFilter(this);
    }
    bool pressed = false;

protected:
    bool eventFilter(QObject*, QEvent* e) override
    {
        if (e->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(e)->key() == Qt::Key_Escape)
            pressed = true;
        // The key is only noted, not consumed, so the window it was meant for still gets it.
        return false;
    }
};

// One probe shared by the whole program. While it is set it replaces the Escape key as the way to
// cancel a wait; an empty function brings the key back.
std::function<bool()>& CancelProbe()
{
    static std::function<bool()> probe;
    return probe;
}

// The wait's surroundings on the machine's port.
class FastPortIo : public fast::FastLinkIo {
public:
    // Built anew for each command by SendCommand. It holds references to the port and the machine,
    // so it must not outlive either.
    FastPortIo(CSerialComm& port, const CDispFast& machine, MachineOwner owner, bool log)
        : m_port(port), m_machine(machine), m_owner(owner), m_log(log)
    {
        const plat::serial::Transport* line = port.GetPort().GetTransport();
        m_virtual = line && line->VirtualTime();
    }
    void Clear() override { m_port.ClearBuffer(-1); }
    bool Send(const std::string& line) override { return m_port.SendString(line.c_str()) == 0; }
    std::string Take() override
    {
        std::string s;
        m_port.ReceiveData(s, -1, TRUE);
        return s;
    }
    void Wait(int ms) override
    {
        if (!m_virtual) {
            MachineSleep(ms);
            return;
        }
        // An in-process line keeps virtual time: let the receive thread
        // take what has arrived before the next look.
        m_port.Wait(ms);
        // Waits for the receive thread for at most 200 rounds of about a millisecond, so a thread
        // that takes nothing cannot hang the wait.
        for (int i = 0; i < 200 && m_port.GetPort().InQueue() > 0; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    // Milliseconds from the same clock that Wait advances. With real time on a virtual line, the
    // time limits would not agree with the waits. The steady clock is used otherwise, because a
    // change of the system time must not shorten or stretch a timeout.
    std::int64_t Now() override
    {
        if (m_virtual)
            return m_port.GetPort().Now();
        return std::chrono::duration_cast<std::chrono::milliseconds>(
                   std::chrono::steady_clock::now().time_since_epoch())
            .count();
    }
    bool Cancelled() override { return CancelProbe() ? CancelProbe()() : m_escape.pressed; }
    bool AskRetry(int seconds) override
    {
        // The same number fills both fields: the seconds that have passed without an answer and
        // the seconds a retry will add.
        const std::string text = Fill(Text(336), {long(seconds), long(seconds)});
        return plat::MessageBox(text, m_machine.m_strDescr, MB_RETRYCANCEL | MB_ICONEXCLAMATION,
                                m_owner.PromptParent()) == IDRETRY;
    }
    void Log(const std::string& text) override
    {
        if (m_log)
            Append(WorkFile("FAST.LOG"), text);
    }

private:
    CSerialComm& m_port;
    const CDispFast& m_machine;
    MachineOwner m_owner;
    bool m_log;
    bool m_virtual = false;
    EscapeWatch m_escape;
};

} // namespace

void CDispFast::CFastPort::SetDefaultSettings()
{
    m_nBaud = 9600;
    m_nBits = 8;
    m_nParity = 0;
    m_nStop = 0;
}

void CDispFast::SetCancelProbe(std::function<bool()> probe)
{
    CancelProbe() = std::move(probe);
}

// m_bFluidFast has to be set in the initialiser list, since GetSetting in the body already picks
// its section by it.
CDispFast::CDispFast(BOOL fluidFast) : m_bFluidFast(fluidFast ? TRUE : FALSE)
{
    m_bAskFirst = 1;
    m_bOpen = 0;
    m_bFillButton = 1;
    m_nFillSide = GetSetting("FillSide", m_bFluidFast ? 1 : 2);
    m_bLog = GetSetting("Log", 0);
    m_bResult = GetSetting("Result", 0);
}

CDispFast::~CDispFast()
{
    m_port.Close();
}

// Reads from [FLUIDFAST] or [FAST] according to the variant. The file is asked on each call, so
// nothing is cached here. Without an application object the default is returned.
int CDispFast::GetSetting(const char* key, int def) const
{
    CTessoraApp* app = TheApp();
    if (!app)
        return def;
    return int(GetPrivateProfileInt(m_bFluidFast ? "FLUIDFAST" : "FAST", key, def, app->m_strIniFile.c_str()));
}

BOOL CDispFast::Debug() const
{
    CTessoraApp* app = TheApp();
    return app && app->Settings().Get(settings::key::OptionsDebug) != 0;
}

// Looks the code up in the error table of the current language, read whole from the database
// folder. A missing table gives an empty text, and the message then shows the bare error number.
std::string CDispFast::GetErrorText(int code) const
{
    CTessoraApp* app = TheApp();
    if (!app)
        return {};
    FILE* f = std::fopen((app->m_strDatabaseDir + app->m_strLanguage + "FAST.DAT").c_str(), "rb");
    if (!f)
        return {};
    std::string table;
    char buf[4096];
    // Stops reading once the table has reached 1 MiB, so a wrong file under this name cannot fill
    // the memory.
    for (size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0 && table.size() < (1u << 20);)
        table.append(buf, n);
    std::fclose(f);
    return fast::ErrorText(table, code);
}

void CDispFast::LogComm(const std::string& text) const
{
    if (m_bLog)
        Append(WorkFile("FAST.LOG"), text);
}

void CDispFast::LogResult(const std::string& text) const
{
    if (m_bResult)
        Append(WorkFile("FAST.TXT"), text);
}

void CDispFast::LogColorant(const char* code, int requested, int dispensed, int error) const
{
    if (!code)
        return;
    LogResult(Fill("COL\t%s\t%d\t%d\t%d", {std::string(code), long(requested), long(dispensed), long(error)}));
}

void CDispFast::LogBase(const CProductRec* product, const COLORREC* rec)
{
    if (!rec)
        return;
    LogResult(Fill("BAS\t%s\t%s\t%s\t%g %s", {product ? product->m_strDescr : std::string(), RecText(rec->Code),
                                              RecText(rec->Base), rec->BaseQuantity / 1000.0, RecText(rec->BaseUnit)}));
}

// The line break in the format comes on top of the one Append writes, which leaves a blank line
// between one formula's BAS, COL and END lines and the next.
void CDispFast::LogEnd(int result)
{
    LogResult(Fill("END\t\t\t\t%d\n", {long(result)}));
}

bool CDispFast::OpenPort()
{
    return m_port.Open(TRUE) == 0;
}

// Received data is dropped before closing, so a late answer to the last command is not left in the
// buffer.
void CDispFast::ClosePort()
{
    m_port.ClearBuffer(-1);
    m_port.Close();
}

// ---- The dialogue -----------------------------------------------------------

int CDispFast::SendCommand(fast::Command command, int argument, FAST_REQUEST& request)
{
    // A command that yields no line fails here with 1, before anything is sent; m_status then
    // still holds the answer to an earlier command.
    const std::string line = fast::CommandLine(command, argument, m_bFluidFast);
    if (line.empty())
        return 1;
    FastPortIo io(m_port, *this, request.owner, m_bLog != 0);
    // The wait keeps the event loop running (the timers go on); the
    // operator cannot start anything else on the main window meanwhile.
    CMainDisabled disabled;
    fast::Request r{request.timeout, request.interactive != 0};
    // A motion's end is only taken from a line that is its own.
    if (command != fast::Command::Status)
        r.confirm = fast::CommandLine(fast::Command::Status, 0, m_bFluidFast);
    // MaxWait is held to at least one second, so a setting of 0 or less cannot end a command
    // before it could be answered.
    const int result = fast::SendCommand(io, line, r, m_status, std::max(1, GetSetting("MaxWait", kMaxWait)));
    // The flag goes back to the caller as the wait left it. A request that is used a second time
    // therefore starts with that value, not with the one first given.
    request.interactive = r.interactive ? TRUE : FALSE;
    return result;
}

// Returns 1 when the status is good, 2 when the operation must stop and 4 when the operator chose
// Retry, which can only happen with offerRetry. Callers in the middle of a motion pass FALSE,
// since asking for the status again would not repeat the motion.
int CDispFast::CheckStatus(MachineOwner owner, const fast::FAST_STATUS& status, BOOL offerRetry, BOOL checkTin)
{
    if (fast::NeedsRecovery(status)) {
        // A reset inside the recovery that finds the machine jammed again
        // does not start a second recovery.
        if (m_bRecovering)
            return 2;
        if (plat::MessageBox(Fill(Text(status.error == 20 ? 345 : 347), {}), m_strDescr, MB_YESNO | MB_ICONQUESTION,
                             owner.PromptParent()) == IDYES)
            Recover(owner);
        // The result is 2 even after a successful recovery. The reset has moved the table, so the
        // interrupted step cannot simply go on; the operator has to start the operation again.
        return 2;
    }
    const std::vector<int> problems = fast::StatusProblems(status, checkTin);
    if (problems.empty())
        return 1;
    std::string list;
    int n = 0;
    for (int t : problems) {
        // Problem 338 is the only one with fields, the error number and its text from the
        // language's table. The others are plain texts.
        const std::string item =
            t == 338 ? Fill(Text(338), {long(status.error), GetErrorText(status.error)}) : Fill(Text(t), {});
        list += Fill("%d - %s\n", {long(++n), item});
    }
    if (offerRetry) {
        const std::string text = Fill(Text(337), {}) + "\n" + list + "\n" + Fill(Text(346), {});
        return plat::MessageBox(text, m_strDescr, MB_RETRYCANCEL | MB_ICONINFORMATION, owner.PromptParent()) == IDRETRY
                   ? 4
                   : 2;
    }
    plat::MessageBox(Fill(Text(337), {}) + "\n" + list, m_strDescr, MB_OK | MB_ICONSTOP, owner.PromptParent());
    return 2;
}

// Runs with the port already open, from inside CheckStatus. m_bRecovering must stay set until the
// reset is done, because ResetMachine calls CheckStatus itself and could otherwise come back here
// without end.
void CDispFast::Recover(MachineOwner owner)
{
    m_bRecovering = true;
    // Waits for an answer, asking after each silent query whether to go on;
    // the operator may give up, and the whole wait is bounded.
    const auto start = std::chrono::steady_clock::now();
    const auto limit = std::chrono::seconds(std::max(1, GetSetting("RecoveryWait", kRecoveryWait)));
    bool answered = false;
    for (;;) {
        // Errors are not shown here: any answer will do, and the one expected is still the error
        // that led to the recovery.
        if (QueryStatus(owner, FALSE, FALSE)) {
            answered = true;
            break;
        }
        // The limit is looked at only after a silent query, so the machine is asked at least once
        // however small the setting is.
        if (std::chrono::steady_clock::now() - start > limit)
            break;
        if (plat::MessageBox(Fill(Text(349), {}), m_strDescr, MB_OKCANCEL | MB_ICONEXCLAMATION, owner.PromptParent()) !=
            IDOK)
            break;
    }
    if (answered)
        ResetMachine(owner);
    m_bRecovering = false;
}

// With showErrors off, TRUE means only that the machine answered, whatever errors it reported.
// With it on, the status must also pass CheckStatus, and each Retry asks the machine again until
// it is good or the operator gives up.
BOOL CDispFast::QueryStatus(MachineOwner owner, BOOL showErrors, BOOL checkTin)
{
    for (;;) {
        FAST_REQUEST r{GetSetting("TimeoutInfo", 5), owner, showErrors};
        if (SendCommand(fast::Command::Status, 0, r) != 0)
            return FALSE;
        if (!showErrors)
            return TRUE;
        const int c = CheckStatus(owner, m_status, TRUE, checkTin);
        if (c == 1)
            return TRUE;
        if (c != 4)
            return FALSE;
    }
}

BOOL CDispFast::ResetMachine(MachineOwner owner)
{
    CMachineWait wait(-1);
    FAST_REQUEST r{GetSetting("TimeoutReset", 30), owner, TRUE};
    BOOL ok = FALSE;
    if (SendCommand(fast::Command::Reset, 0, r) == 0) {
        ok = CheckStatus(owner, m_status, FALSE, FALSE) == 1;
        // An answered reset leaves the table at position 1, even if the status check found a
        // problem. Without an answer the remembered position is left alone.
        m_nPosition = 1;
    }
    return ok;
}

// Takes a machine position, counted from 1. If the table is believed to be there already, a status
// query replaces the turn, so m_status is fresh either way for the checks that follow.
int CDispFast::TurnTo(int position, FAST_REQUEST& request)
{
    if (position == m_nPosition)
        return SendCommand(fast::Command::Status, 0, request);
    // Noted before the turn is known to have worked. Callers that dose or fill therefore call
    // ConfirmPosition afterwards, which sets it back to 0 when the machine reports another place.
    m_nPosition = position;
    return SendCommand(fast::Command::Turn, position, request);
}

// Trusts the last status if it names the position and otherwise asks once more, since that status
// may have been taken before the table came to rest. A dose must not follow a FALSE here: it would
// come from the wrong canister.
bool CDispFast::ConfirmPosition(int position, MachineOwner owner)
{
    if (m_status.position == position)
        return true;
    FAST_REQUEST q{GetSetting("TimeoutInfo", 5), owner, FALSE};
    if (SendCommand(fast::Command::Status, 0, q) == 0 && m_status.position == position)
        return true;
    // Where the table really stands is unknown now: the next turn is sent.
    m_nPosition = 0;
    const std::string text =
        Fill(Text(337), {}) + "\n" + Fill("1 - %s: %d / %d\n", {Text(339), long(m_status.position), long(position)});
    plat::MessageBox(text, m_strDescr, MB_OK | MB_ICONSTOP, owner.PromptParent());
    return false;
}

// Returns the position the machine reports, or 0 when it does not answer. The port must be open,
// except in debug mode.
int CDispFast::GetPosition(MachineOwner owner)
{
    if (Debug()) {
        static std::mt19937 random(std::random_device{}());
        const int r = int(random() % 32768);
        // Scales a random number from 0 to 32767 onto 0 to m_nCanisters, rounded. With 16
        // canisters, 16384 gives 8.0002 and so 8; the result can also be 0, the value for an
        // unknown position.
        return int(double(m_nCanisters) * r / 32767.0 + 0.5);
    }
    FAST_REQUEST q{GetSetting("TimeoutInfo", 5), owner, FALSE};
    return SendCommand(fast::Command::Status, 0, q) == 0 ? m_status.position : 0;
}

// ---- Machine operations -----------------------------------------------------

int CDispFast::Open()
{
    m_bOpening = 1;
    m_bOpen = 0;
    // Nothing is known of the table yet. With 0 no position matches, so a turn asked for before a
    // reset has been answered is really sent.
    m_nPosition = 0;
    const std::string file = MachinesFile();
    m_port.LoadSettings(file.c_str(), Section().c_str());
    // The port settings must be loaded before this, because Reset opens the port with them. The
    // machine counts as open only if it answered the reset and its status was good.
    const int result = Reset(nullptr);
    if (result == 0)
        m_bOpen = 1;
    m_bOpening = 0;
    return result;
}

// Returns 4 when the machine cannot be made ready, 1 when the port, the reset or the status check
// fails, and 0 on success.
int CDispFast::Reset(MachineOwner owner)
{
    if (!EnsureOpen())
        return 4;
    if (!OpenPort())
        return 1;
    const BOOL ok = ResetMachine(owner);
    ClosePort();
    return ok ? 0 : 1;
}

// Turns the recipe's five colorant places into dose lines and checks them against the canisters
// before anything moves. On any refusal it returns 1 with the list empty, so no caller can
// dispense half a formula from it.
int CDispFast::CheckLines(const COLORREC* rec, MachineOwner owner, std::vector<::DispenseLine>& lines)
{
    lines.clear();
    if (!rec)
        return 1;
    std::string missing, empty, low;
    // Each line draws on its canister after the lines before it, so two
    // lines of one colorant are checked against their sum.
    std::map<int, double> need;
    for (int i = 0; i < 5; ++i) {
        const std::string code = RecText(rec->Dye[i]);
        if (IsBlank(code) || rec->Quantity[i] == 0)
            continue;
        ::DispenseLine line;
        line.slot = i;
        line.code = code;
        line.units = rec->Quantity[i];
        line.cc = ToCc(double(rec->Quantity[i]));
        line.canister = FindCanister(code.c_str());
        if (line.canister < 0) {
            missing += code + "\n";
            continue;
        }
        double& total = need[line.canister];
        total += line.cc;
        double reserve = 0.0;
        // What would be left after this line and the earlier ones from the same canister. With 60
        // cc in it, two lines of 40 and 30 cc leave 20 and then -10, so the second is reported
        // empty. Exactly 0 counts as empty too.
        const double left = UpdateCanisterLevel(line.canister, 0.0, FALSE, &reserve) - total;
        if (left <= 0)
            empty += code + "\n";
        else if (left < reserve)
            low += code + "\t" + std::to_string(long(left)) + " " + Text(99) + "\n";
        lines.push_back(line);
    }
    const char* caption = "Tessora";
    // Missing colorants come first: if some are missing and others empty, only the missing ones
    // are listed. Neither can be overridden, unlike a low canister below.
    if (!missing.empty() || !empty.empty()) {
        const bool none = !missing.empty();
        plat::MessageBox(Text(none ? 69 : 75) + "\n" + (none ? missing : empty), caption, MB_OK | MB_ICONSTOP,
                         owner.PromptParent());
        lines.clear();
        return 1;
    }
    if (!low.empty() && plat::MessageBox(Text(76) + "\n" + low, caption, MB_YESNO | MB_ICONEXCLAMATION,
                                         owner.PromptParent()) != IDYES) {
        lines.clear();
        return 1;
    }
    return 0;
}

// Asks for the can, checks the levels, then turns to each canister and doses. Levels are booked
// dose by dose as the machine answers, so a run that breaks off has still booked what went in.
// Returns 0 only if each dose was complete.
int CDispFast::Dispense(COLORREC* rec, CProductRec* product, MachineOwner owner)
{
    if (!EnsureOpen())
        return 4;
    if (!rec)
        return 1;
    const std::string confirm = Fill(Text(208), {rec->BaseQuantity / 1000.0, RecText(rec->BaseUnit)});
    if (plat::MessageBox(confirm, "Tessora", MB_OKCANCEL | MB_ICONINFORMATION, owner.PromptParent()) != IDOK)
        return 1;
    std::vector<::DispenseLine> lines;
    if (CheckLines(rec, owner, lines) != 0)
        return 1;

    int result = 0;
    {
        CMachineWait wait(-1);
        // Ascending canisters save turning back and forth, and lines of one colorant end up
        // together, where TurnTo needs no turn. The sort is stable, so such lines keep the
        // recipe's order.
        std::stable_sort(lines.begin(), lines.end(),
                         [](const ::DispenseLine& a, const ::DispenseLine& b) { return a.canister < b.canister; });
        LogBase(product, rec);
        // Debug mode reports success without touching the port; no colorant is logged and no level
        // changes.
        if (Debug()) {
            result = 0;
        } else if (!OpenPort()) {
            result = 1;
        } else if (!QueryStatus(owner, TRUE, TRUE)) {
            result = 1;
            ClosePort();
        } else {
            // What each line put into the can, for the operator when the
            // can ends up short.
            std::vector<DoseOutcome> can;
            for (const ::DispenseLine& line : lines)
                can.push_back({line.code, double(line.units), 0.0});
            bool reached = false;
            for (size_t i = 0; i < lines.size(); ++i) {
                const ::DispenseLine& line = lines[i];
                // Failure is assumed at the start of each line, so any break below leaves result
                // at 1. Only a good status after the dose sets it back to 0.
                result = 1;
                FAST_REQUEST turn{GetSetting("TimeoutTurn", 30), owner, TRUE};
                if (TurnTo(line.canister + 1, turn) != 0 || CheckStatus(owner, m_status, FALSE, FALSE) != 1 ||
                    !ConfirmPosition(line.canister + 1, owner))
                    break;
                // From here on something may have gone into the can. If the first turn already
                // fails, there is no partial can to report.
                reached = true;
                FAST_REQUEST dose{GetSetting("TimeoutPurge", 30), owner, TRUE};
                // Until the dose is answered, what it put in is unknown.
                can[i].known = false;
                if (SendCommand(fast::Command::Dose, int(line.units), dose) != 0)
                    break;
                // A status from another position is no answer to this dose:
                // nothing is booked for it.
                if (!ConfirmPosition(line.canister + 1, owner))
                    break;
                can[i].known = true;
                // The dose's status: a recovery inside the check replaces
                // m_status.
                const fast::FAST_STATUS done = m_status;
                if (CheckStatus(owner, done, FALSE, TRUE) == 1)
                    result = 0;
                // What the machine says it left undone; never below nothing
                // nor above the request, so a strange left dose cannot raise
                // a level.
                const int dispensed = std::clamp(int(line.units) - done.leftDose, 0, int(line.units));
                LogColorant(line.code.c_str(), int(line.units), dispensed, done.error);
                // Booked even if the status check failed, because this amount has left the
                // canister either way.
                RecordDispensedUnits(line.code, line.canister, dispensed);
                can[i].delivered = dispensed;
                // A short dose (a canister run dry) leaves the can unfinished
                // as an error does.
                if (dispensed < int(line.units))
                    result = 1;
                if (result != 0)
                    break;
            }
            // The formula counts as dispensed only when every dose went in
            // whole; the doses that did are logged above.
            if (result == 0)
                LogFormula(rec, product);
            // Done after a failure too, on the port that is still open. Its result is not used, so
            // a failed turn to the brush does not make a complete formula count as failed.
            TurnToBrush(owner, FALSE);
            ClosePort();
            if (result != 0 && reached)
                ReportPartialCan(can, owner);
        }
        LogEnd(result);
    }
    return result;
}

// A count of 0 purges the whole machine with one command. Otherwise numbers holds machine
// positions counted from 1, which go to TurnTo as they are, with one quantity each. Returns 3 for
// a count out of range, 4 when the machine is not ready and 1 for any other failure.
int CDispFast::Purge(int count, const int* numbers, const int* quantities, MachineOwner owner)
{
    if (count < 0 || count > m_nCanisters)
        return 3;
    if (!EnsureOpen())
        return 4;
    if (Debug())
        return 0;
    if (!OpenPort())
        return 1;
    if (!QueryStatus(owner, TRUE, TRUE)) {
        ClosePort();
        return 1;
    }
    int result = 1;
    {
        CMachineWait wait(-1);
        if (count == 0) {
            FAST_REQUEST r{GetSetting("TimeoutPurge", 30), owner, TRUE};
            const int q = quantities ? quantities[0] : 0;
            if (SendCommand(fast::Command::PurgeAll, q, r) == 0 && CheckStatus(owner, m_status, FALSE, TRUE) == 1)
                result = 0;
            // The table's place after a full purge is not tracked, so the reset brings it back to
            // position 1. Whether the reset works does not change the purge's result.
            ResetMachine(owner);
            m_port.ClearBuffer(-1);
        } else if (numbers && quantities) {
            result = 0;
            for (int i = 0; i < count && result == 0; ++i) {
                result = 1;
                // A position or quantity of 0 or less ends the run as failed. The purges before it
                // have already been done.
                if (numbers[i] <= 0 || quantities[i] <= 0)
                    break;
                FAST_REQUEST turn{GetSetting("TimeoutTurn", 30), owner, TRUE};
                if (TurnTo(numbers[i], turn) != 0 || CheckStatus(owner, m_status, FALSE, FALSE) != 1 ||
                    !ConfirmPosition(numbers[i], owner))
                    break;
                FAST_REQUEST purge{GetSetting("TimeoutPurge", 30), owner, TRUE};
                if (SendCommand(fast::Command::Purge, quantities[i], purge) != 0 ||
                    CheckStatus(owner, m_status, FALSE, TRUE) != 1)
                    break;
                result = 0;
            }
            TurnToBrush(owner, FALSE);
        }
    }
    ClosePort();
    return result;
}

int CDispFast::Recirculation(MachineOwner owner, BOOL on)
{
    if (!m_bFluidFast)
        return 3;
    if (!EnsureOpen())
        return 4;
    // There is nothing to switch off: recirculation is a fixed round of strokes that has ended by
    // the time the call returns.
    if (!on || Debug())
        return 0;
    if (!OpenPort())
        return 1;
    int result = 1;
    // The reset puts the table at position 1, so the first pass of the loop needs only a status
    // query and the round then goes up one place at a time.
    if (QueryStatus(owner, TRUE, FALSE) && ResetMachine(owner)) {
        for (int i = 0; i < m_nCanisters; ++i) {
            result = 1;
            FAST_REQUEST turn{GetSetting("TimeoutTurn", 30), owner, TRUE};
            if (TurnTo(i + 1, turn) != 0 || CheckStatus(owner, m_status, FALSE, FALSE) != 1 ||
                !ConfirmPosition(i + 1, owner))
                break;
            // Each stroke is checked: an error on the first is not wiped out
            // by the second.
            FAST_REQUEST p1{GetSetting("TimeoutPurge", 30), owner, TRUE};
            // Copied before the first stroke is sent, so the second starts with its own
            // interactive flag even if the first wait changed that one.
            FAST_REQUEST p2 = p1;
            if (SendCommand(fast::Command::Recirculate, 0, p1) != 0 ||
                CheckStatus(owner, m_status, FALSE, FALSE) != 1 ||
                SendCommand(fast::Command::Recirculate, 0, p2) != 0 || CheckStatus(owner, m_status, FALSE, FALSE) != 1)
                break;
            result = 0;
        }
    }
    // Runs after a failure as well, to leave the table at position 1. Its result is not used.
    ResetMachine(owner);
    ClosePort();
    return result;
}

// Turns a canister, counted from 0, to the place it is filled at and leaves the table there.
// Nothing is dosed, so the tinting unit is left out of the status check.
int CDispFast::PrepareFill(int canister, MachineOwner owner)
{
    CMachineWait wait(-1);
    if (Debug()) {
        MachineSleep(500);
        return 0;
    }
    if (!EnsureOpen())
        return 1;
    if (!OpenPort())
        return 4;
    int result = 1;
    if (QueryStatus(owner, TRUE, FALSE)) {
        FAST_REQUEST turn{GetSetting("TimeoutTurn", 30), owner, TRUE};
        if (TurnTo(canister + 1, turn) == 0 && CheckStatus(owner, m_status, FALSE, FALSE) == 1 &&
            ConfirmPosition(canister + 1, owner))
            result = 0;
    }
    ClosePort();
    return result;
}

int CDispFast::SetFillOffset(int canister, MachineOwner owner)
{
    if (!EnsureOpen())
        return 4;
    if (canister < 0 || canister >= m_nCanisters)
        return 1;
    // A quarter turn is the default distance, cut to a whole canister: 16 canisters give 4, and 18
    // give 4 as well.
    const int quarter = m_nCanisters / 4;
    const int target = fast::FillTarget(canister, m_nFillSide, GetSetting("FillOffset", quarter),
                                        GetSetting("FillOffsetC", m_bFluidFast ? 0 : -1), m_nCanisters);
    // The target is again an index from 0; PrepareFill adds the 1 for the machine. The caller's
    // canister has to be in range before the target is worked out from it.
    return PrepareFill(target, owner);
}

int CDispFast::TurnToBrush(MachineOwner owner, BOOL openPort)
{
    CMachineWait wait(-1);
    if (Debug()) {
        MachineSleep(1000);
        return 0;
    }
    // With openPort off the caller's open port is used and left open. With it on, the port is
    // opened here and closed again below, so a caller in the middle of an operation must pass
    // FALSE.
    if (openPort && (!EnsureOpen() || !OpenPort()))
        return 1;
    // The target is worked out from the position the machine reports now, not from the remembered
    // one, which may be only the place last asked for.
    const int target = fast::BrushTarget(GetPosition(owner), GetSetting("BrushOffset", m_nCanisters / 4), m_nCanisters);
    FAST_REQUEST turn{GetSetting("TimeoutTurn", 30), owner, TRUE};
    const int result = TurnTo(target, turn) == 0 && CheckStatus(owner, m_status, FALSE, FALSE) == 1 ? 0 : 1;
    if (openPort)
        m_port.Close();
    return result;
}

// Doses a single line as a step of its own, opening and closing the port around it.
// line->dispensed is written only once the dose has been answered at the right position; before
// that the caller's value stays.
int CDispFast::DispenseLine(DOSE_LINE* line, MachineOwner owner)
{
    if (!line)
        return 1;
    CMachineWait wait(-1);
    if (line->canister < 0 || line->canister >= m_nCanisters)
        return 1;
    const std::string code = RecText(line->code);
    if (Debug()) {
        MachineSleep(1000);
        // Unlike Dispense in debug mode, this logs the dose and books it as if the full amount had
        // gone in.
        line->dispensed = line->requested;
        LogColorant(code.c_str(), line->requested, line->dispensed, 0);
        RecordDispensedUnits(code, line->canister, line->dispensed);
        return 0;
    }
    if (!EnsureOpen() || !OpenPort())
        return 1;
    int result = 1;
    if (QueryStatus(owner, TRUE, TRUE)) {
        FAST_REQUEST turn{GetSetting("TimeoutTurn", 30), owner, TRUE};
        if (TurnTo(line->canister + 1, turn) == 0 && CheckStatus(owner, m_status, FALSE, FALSE) == 1 &&
            ConfirmPosition(line->canister + 1, owner)) {
            FAST_REQUEST dose{GetSetting("TimeoutPurge", 30), owner, TRUE};
            if (SendCommand(fast::Command::Dose, line->requested, dose) == 0 &&
                ConfirmPosition(line->canister + 1, owner)) {
                // Copied because CheckStatus may run a recovery, whose queries overwrite m_status.
                // The left dose and error number are still needed afterwards.
                const fast::FAST_STATUS done = m_status;
                // A short dose fails the step as an error does.
                if (CheckStatus(owner, done, FALSE, TRUE) == 1 && done.leftDose <= 0)
                    result = 0;
                // The upper bound is held at 0 or more because std::clamp needs a range whose low
                // end is not above its high end; a negative request would break that. A short dose
                // is booked with what went in although the step returns 1.
                line->dispensed = std::clamp(line->requested - done.leftDose, 0, std::max(0, line->requested));
                LogColorant(code.c_str(), line->requested, line->dispensed, done.error);
                RecordDispensedUnits(code, line->canister, line->dispensed);
            }
        }
    }
    ClosePort();
    return result;
}

void CDispFast::SortLines(DOSE_LINE* lines, int count)
{
    // Stays 0, the value for an unknown position, if the machine cannot be reached; the lines are
    // sorted all the same.
    int position = 0;
    if (Debug()) {
        position = GetPosition(nullptr);
    } else if (EnsureOpen() && OpenPort()) {
        position = GetPosition(nullptr);
        m_port.Close();
    }
    if (!lines || count <= 0)
        return;
    // Order the line numbers by their canister the way the protocol orders
    // canister indexes, keeping the lines' own order among equals.
    std::vector<int> keys;
    for (int i = 0; i < count; ++i)
        keys.push_back(lines[i].canister);
    // Only the canister numbers are handed over for ordering. keys stays as it was, and the lines
    // are matched to the sorted numbers afterwards.
    std::vector<int> sortedKeys = keys;
    fast::OrderDoses(sortedKeys, position, m_nCanisters);
    std::vector<DOSE_LINE> out;
    std::vector<bool> used(size_t(count), false);
    // Takes for each sorted number the first unused line with that canister. If lines for
    // canisters 5, 2, 5 come back as 2, 5, 5, the result is the second line, then the first, then
    // the third. Without the used marks the first line would be taken twice and the third lost.
    for (int k : sortedKeys) {
        for (int i = 0; i < count; ++i) {
            if (!used[size_t(i)] && lines[i].canister == k) {
                used[size_t(i)] = true;
                out.push_back(lines[i]);
                break;
            }
        }
    }
    // Written back over the caller's array. Each sorted number takes at most one unused line, so
    // out never holds more than count entries.
    std::copy(out.begin(), out.end(), lines);
}
