/*
 * Runs the MT-SICS dialogue with a balance, streams its weight from a repeat thread, and pairs the
 * balance with a dispenser for weighed dispensing. Each operation goes through Command, which
 * takes CommMutex and talks through a PortIo made for that one call. The repeat thread holds the
 * same mutex for a whole reading and frees it between readings, so a tare or zero from the user
 * interface fits in between. Stopping clears a flag, joins the thread and only then sends a last
 * command.
 */
#include "tessora/machines/BalanceMettler.h"

#include "tessora/core/TessoraApp.h"
#include "tessora/machines/DispFast.h"
#include "tessora/machines/MachineFactory.h"
#include "tessora/machines/MachineHost.h"
#include "tessora/machines/MtSics.h"
#include "tessora/machines/MtSicsLink.h"

#include "platform/nocase.h"
#include "platform/prompt.h"

#include <thread>
#include <utility>

TESSORA_REGISTER_MACHINE("METTLER", []() -> CMachine* { return static_cast<CMachine*>(new CBalanceMettler); });
TESSORA_REGISTER_MACHINE("METTLERFAST", []() -> CMachine* { return static_cast<CMachine*>(new CBalanceMettlerFast); });

namespace {

// Set on the weight-repeat thread.
thread_local bool t_repeatThread = false;

// The MT-SICS dialogue on the balance's own port. From the repeat thread a
// failed send stays quiet: a message box belongs to the user-interface
// thread, and the reading is simply reported as an error.
class PortIo : public mtsics::MtSicsIo {
public:
    PortIo(CSerialComm& port, bool quiet) : m_port(port), m_quiet(quiet)
    {
        const plat::serial::Transport* line = port.GetPort().GetTransport();
        m_virtual = line && line->VirtualTime();
    }
    void Drain(const std::string& command) override { m_port.DrainInput(command); }
    void Drained(const std::string& command, const std::string& text) override { m_port.LogDrained(command, text); }
    bool Send(const std::string& line) override
    {
        if (!m_quiet)
            return m_port.SendString(line.c_str()) == 0;
        // A partly written line counts as a failed send, just like a closed port.
        size_t written = 0;
        return m_port.IsOpen() &&
               m_port.GetPort().WriteFile(reinterpret_cast<const BYTE*>(line.data()), line.size(), written) &&
               written == line.size();
    }
    std::string Take() override
    {
        std::string s;
        m_port.ReceiveData(s, -1, TRUE);
        return s;
    }
    void Wait(int ms) override
    {
        m_port.Wait(ms);
        // The loop gives up after 200 naps of 1 ms, so a queue that nobody empties cannot hang the
        // dialogue.
        if (m_virtual) {
            // Virtual time: let the receive thread take what has arrived.
            for (int i = 0; i < 200 && m_port.GetPort().InQueue() > 0; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
    }

private:
    CSerialComm& m_port;
    bool m_quiet;
    bool m_virtual = false;
};

} // namespace

CBalanceMettler::CBalanceMettler() = default;

CBalanceMettler::~CBalanceMettler()
{
    // A closed port gets no reset: that would only show a send failure
    // while the program shuts down.
    if (IsOpen() && (IsRepeating() || m_repeatThread.joinable()))
        StopRepeat(nullptr);
    // These steps also run when the port is closed: the thread must have ended before the port and
    // the members it uses go away.
    m_bRepeating = false;
    if (m_repeatThread.joinable())
        m_repeatThread.join();
    EndReadings();
    CSerialComm::Close();
}

void CBalanceMettler::SetDefaultSettings()
{
    m_nBaud = 4800;
    m_nBits = 7;
    m_nParity = 2;
    m_nStop = 0;
    m_strProtocol.assign(1, 'X'); // assign: gcc 12 warns falsely on = "X"
}

// The repeat thread and StopRepeat may call this while already holding CommMutex; as the mutex is
// recursive, the second lock succeeds at once. A null command is sent as an empty one.
int CBalanceMettler::Command(const char* command, std::string* reply, int tries)
{
    // The command runs even when the lock is not had in time.
    std::unique_lock lock(CommMutex, std::defer_lock);
    (void)lock.try_lock_for(kStopLock);
    // The thread-local flag picks the quiet way of sending for the repeat thread without passing a
    // parameter through ReadWeight.
    PortIo io(*this, t_repeatThread);
    return mtsics::Command(io, command ? command : "", reply, tries);
}

int CBalanceMettler::Initialise()
{
    return Command("@", nullptr, 5);
}

int CBalanceMettler::Identify(int)
{
    const int code = Command("@", nullptr, 5);
    if (code != 0)
        return code;
    std::string reply;
    // The level query is optional: if it fails, the old versions stay and the balance still counts
    // as identified, because "@" was answered.
    if (Command("I1", &reply, 5) == 0)
        mtsics::ParseLevels(reply, m_nLevelVersion);
    return 0;
}

int CBalanceMettler::Configure(int)
{
    return 0;
}

int CBalanceMettler::Zero()
{
    const int code = Command("Z", nullptr, 5);
    // A load outside the zeroing range makes the balance refuse "Z"; after a second's pause a tare
    // is tried instead, and its code is the result.
    if (code == mtsics::kOverload || code == mtsics::kUnderload) {
        Wait(1000);
        return Tare();
    }
    return code;
}

int CBalanceMettler::Tare()
{
    return Command("T", nullptr, 5);
}

int CBalanceMettler::ReadWeight(double* grams, BOOL stable)
{
    std::string reply;
    // In MT-SICS "S" answers with a stable weight, while "SI" answers at once, stable or not.
    const int code = Command(stable ? "S" : "SI", &reply, 5);
    if (code != mtsics::kOk && code != mtsics::kDynamic)
        return code;
    const mtsics::Weight w = mtsics::ParseWeight(reply);
    // A dynamic weight is valid too, so callers must accept kDynamic as well as kOk. With any
    // other code grams is left untouched.
    if (w.code == mtsics::kOk || w.code == mtsics::kDynamic) {
        if (grams)
            *grams = w.grams;
    }
    return w.code;
}

int CBalanceMettler::StartRepeat(ReadingSink sink)
{
    if (IsRepeating())
        StopRepeat(nullptr);
    // The flag may be down while the old thread is still unjoined, and assigning to a joinable
    // std::thread would end the program.
    if (m_repeatThread.joinable())
        m_repeatThread.join();
    BeginReadings(std::move(sink));
    m_bRepeating = true;
    try {
        m_repeatThread = std::thread([this] { ThreadWeightRepeat(); });
    } catch (...) {
        // Without a thread the flag must fall again, or IsRepeating would report a repeat that
        // does not exist.
        m_bRepeating = false;
        EndReadings();
        return 1;
    }
    return 0;
}

void CBalanceMettler::ThreadWeightRepeat()
{
    t_repeatThread = true;
    while (m_bRepeating) {
        std::unique_lock lock(CommMutex, std::defer_lock);
        // When the mutex is not had within a second, this round posts nothing and the loop tries
        // again after its pause.
        if (lock.try_lock_for(kRepeatLock)) {
            // StopRepeat may have cleared the flag while this thread waited for the mutex;
            // checking again avoids one more exchange with the balance.
            if (!m_bRepeating)
                break;
            double grams = 0;
            // A stable 12.5 g is posted as kind 1 with 12500. On failure the value is the reply
            // code instead, so the sink must look at the kind first.
            const int code = ReadWeight(&grams, FALSE);
            if (code == mtsics::kOk)
                PostReading(kStable, Milligrams(grams));
            else if (code == mtsics::kDynamic)
                PostReading(kUnstable, Milligrams(grams));
            else
                PostReading(kError, LPARAM(code));
            // Released before the pause; held through it, the mutex would leave other threads
            // hardly any chance to send their commands.
            lock.unlock();
        }
        Wait(100);
        if (const plat::serial::Transport* line = GetPort().GetTransport(); line && line->VirtualTime())
            std::this_thread::sleep_for(std::chrono::milliseconds(2)); // lets the other side in
    }
}

int CBalanceMettler::StopRepeat(double* weight)
{
    std::unique_lock lock(CommMutex, std::defer_lock);
    const bool locked = lock.try_lock_for(kStopLock); // the steps run even without it
    (void)locked;
    if (m_strProtocol.find('X') != std::string::npos)
        SendXon();
    m_bRepeating = false;
    // The mutex is given up before the join, since a thread waiting for it would otherwise sit out
    // its full kRepeatLock before ending. It is taken again for the closing command.
    if (m_repeatThread.joinable()) {
        // The thread sees the cleared flag after its reading at the latest.
        if (lock.owns_lock())
            lock.unlock();
        m_repeatThread.join();
        lock.try_lock_for(kStopLock);
    }
    EndReadings();
    // With a pointer the result is the code of one immediate weighing, which may be kDynamic;
    // without one the balance is reset by "@".
    if (weight)
        return ReadWeight(weight, FALSE);
    return Command("@", nullptr, 5);
}

// ---- METTLERFAST --------------------------------------------------------------

CBalanceMettlerFast::GravimetricRequest& CBalanceMettlerFast::Gravimetric()
{
    // One slot shared by the whole process. Dispense fills it just before the dialog and empties
    // it afterwards, so its pointers hold only while the dialog runs.
    static GravimetricRequest request;
    return request;
}

void CBalanceMettlerFast::SetDefaultSettings()
{
    CBalanceMettler::SetDefaultSettings();
    // Set after the base defaults, which would otherwise put back 4800; the other line settings
    // stay as they are there.
    m_nBaud = 2400;
}

CMachine* CBalanceMettlerFast::FindFastMachine()
{
    CTessoraApp* app = TheApp();
    if (!app)
        return nullptr;
    CMachineList& list = app->m_Machines;
    for (int i = 0; i < list.Size(); ++i) {
        CMachine* m = list[i].object;
        // Empty entries, the balance itself and machines of another colorant group are passed
        // over.
        if (!m || m == this || m->m_nColGroup != m_nColGroup)
            continue;
        if (plat::EqualsNoCase(m->m_strKind, "FAST") || plat::EqualsNoCase(m->m_strKind, "FLUIDFAST"))
            return m;
    }
    return nullptr;
}

BOOL CBalanceMettlerFast::CanDispenseFormula()
{
    // Searched afresh on each call; Dispense reuses the result and searches only when there is
    // none.
    m_pFastMachine = FindFastMachine();
    return m_pFastMachine ? TRUE : FALSE;
}

int CBalanceMettlerFast::Dispense(COLORREC* rec, CProductRec* product, MachineOwner owner)
{
    if (!m_pFastMachine)
        m_pFastMachine = FindFastMachine();
    if (!m_pFastMachine)
        return 1;
    const std::string file = MachinesFile();
    // Both ports reread their keys from the machines file before the dialog opens. The cast leaves
    // out a dispenser that is not a CDispFast.
    LoadSettings(file.c_str(), Section().c_str());
    if (auto* fast = dynamic_cast<CDispFast*>(m_pFastMachine))
        fast->Port().LoadSettings(file.c_str(), fast->Section().c_str());
    // The gravimetric dispensing dialog weighs each dose of the dispenser
    // on this balance; without it installed nothing can be dispensed here.
    if (!Host().dialogs.count("CGravDispenseDlg"))
        return 3;
    MachineDialogArgs args;
    args.machine = this;
    args.owner = owner;
    Gravimetric() = {this, m_pFastMachine, rec, product};
    RunMachineDialog("CGravDispenseDlg", args);
    Gravimetric() = {};
    return 0;
}
