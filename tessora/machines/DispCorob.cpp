/*
 * Turns machine commands into short text commands for the maker's library and turns its integer
 * results into messages and return codes. One Library object holds the entry points and the set of
 * open machines, so unloading it closes every machine in that set. Open runs Connect, which loads
 * the library if needed and derives m_nOption from the status word; the waits and the punch read
 * those options later. Dispense first checks the lines, then waits for can and readiness, sends
 * the groups, and only then records units and logs the formula.
 */
#include "tessora/machines/DispCorob.h"

#include "tessora/machines/MachineFactory.h"
#include "tessora/machines/MachineHost.h"
#include "tessora/machines/MachineText.h"
#include "tessora/machines/MakerFiles.h"
#include "tessora/machines/MakerLink.h"

#include "tessora/core/ColorRec.h"
#include "tessora/core/TessoraApp.h"

#include "platform/makerlib.h"
#include "platform/profile.h"
#include "platform/prompt.h"

#include <set>

TESSORA_REGISTER_MACHINE("COROB", []() -> CMachine* { return new CDispCorob; });

namespace {

using DspFn = int (*)(int, const char*);
using InitFn = int (*)(int, int);
using QuitFn = int (*)();

// One library for the process, shared by every COROB machine.
struct Library {
    plat::MakerLibrary lib;
    // The three entry points are null whenever no usable library is loaded: Connect fills them
    // together and Disconnect clears them together.
    DspFn dsp = nullptr;
    InitFn init = nullptr;
    QuitFn quit = nullptr;
    std::set<CDispCorob*> machines; // open through it
};

// A static inside the function is built on first use, so it does not depend on the construction
// order of objects in other source files.
Library& Lib()
{
    static Library l;
    return l;
}

constexpr const char* kWindowsPath = "C:\\WUSER\\WINTINT\\WDSP32.DLL";

} // namespace

CDispCorob::CDispCorob()
{
    m_strKind = "COROB";
    m_bAskFirst = 1;
    m_bOpen = 0;
}

// Takes the machine out of the shared set, as Disconnect writes through each pointer there. The
// library stays loaded for the other machines.
CDispCorob::~CDispCorob()
{
    Lib().machines.erase(this);
}

bool CDispCorob::LibraryLoaded()
{
    return Lib().lib.IsOpen() && Lib().dsp;
}

// For most commands any result but 0 is an error. For "/?" the result is a set of bits, and -1 has
// every bit set, so callers must rule out -1 before they test a bit.
int CDispCorob::Send(const std::string& command)
{
    if (!LibraryLoaded())
        return -1;
    return Lib().dsp(DispID, command.c_str());
}

std::string CDispCorob::GetErrorText(const std::string& operation, int code) const
{
    return makerfiles::ErrorMessage(MachineText(67), code, operation,
                                    makerfiles::ErrorDescription(makerlink::LanguageFile("COROB.DAT"), code));
}

void CDispCorob::ShowError(const std::string& operation, int code, MachineOwner owner) const
{
    plat::MessageBox(GetErrorText(operation, code), {}, MB_OK | MB_ICONSTOP, owner.PromptParent());
}

// Only a successful Connect puts the machine in the shared set, which is how a later Disconnect
// finds it and clears its m_bOpen.
int CDispCorob::Open()
{
    m_bOpening = 1;
    int r = Connect();
    m_bOpening = 0;
    m_bOpen = r == 0 ? 1 : 0;
    if (m_bOpen)
        Lib().machines.insert(this);
    return r;
}

int CDispCorob::Connect()
{
    // Each machine speaks to its own dispenser, also when another COROB
    // machine loaded the library already.
    DispID = int(GetPrivateProfileInt(Section().c_str(), "DispID", 1, MachinesFile().c_str()));
    Library& l = Lib();
    // With the library already loaded, nothing is reset or initialised again; only DispID has been
    // read for this machine.
    if (LibraryLoaded())
        return 0;
    std::string problem;
    std::string path = makerlink::LibraryPath("COROB", "WDSP32.DLL", {kWindowsPath}, &problem);
    // An empty path is never handed to the loader. The text from the path search takes precedence
    // over the loader's own error.
    if (path.empty() || !l.lib.Open(path)) {
        std::string text = "Can't find WDSP32.DLL";
        if (!problem.empty())
            text += "\n" + problem;
        else if (!path.empty())
            text += "\n" + l.lib.Error();
        plat::MessageBox(text, {}, MB_OK);
        return 1;
    }
    // In 32-bit stdcall names the number after @ is the size of the arguments in bytes: an int and
    // a pointer make 8, no arguments make 0. The function types above must match it.
    l.dsp = l.lib.EntryAs<DspFn>("_Dsp@8");
    l.init = l.lib.EntryAs<InitFn>("_Dsp_Init@8");
    l.quit = l.lib.EntryAs<QuitFn>("_Dsp_Quit@0");
    if (!l.dsp || !l.init || !l.quit) {
        // Released at once, so no later open can reach a missing entry.
        l.dsp = nullptr;
        l.init = nullptr;
        l.quit = nullptr;
        l.lib.Close();
        plat::MessageBox("WDSP32.DLL not compatible", {}, MB_OK);
        return 1;
    }
    {
        // The wait lasts to the end of this block, so it is over before the countdown dialog
        // opens. A failed init or reset is shown, but the opening goes on.
        CMachineWait wait(-1);
        if (int e = l.init(0, 0); e != 0)
            ShowError("Init", e, nullptr);
        if (int e = Send("/R"); e != 0)
            ShowError("Reset", e, nullptr);
    }
    MachineDialogArgs args;
    args.machine = this;
    const bool ok = RunMachineDialog("CInitCountdownDlg", args) == IDOK;
    CMachineWait wait(-1);
    // Any answer but IDOK skips the "/I" and still leaves the machine open.
    if (ok)
        if (int e = Send("/I"); e != 0)
            ShowError("Init Dispenser", e, nullptr);
    int status = Send("/?");
    if (status == -1)
        ShowError("Info Request", 15, nullptr);
    // Translates the status bits into m_nOption: entry 0 enables the punch, 1 selects the can
    // dialog, 3 enables the readiness check.
    makerfiles::corob::Capabilities(status, m_nOption);
    return 0;
}

void CDispCorob::Disconnect()
{
    Library& l = Lib();
    // Quit has to run while the library is still loaded. The pointers are cleared before the
    // unload, since they would lead into code that is gone.
    if (l.quit)
        l.quit();
    l.dsp = nullptr;
    l.init = nullptr;
    l.quit = nullptr;
    l.lib.Close();
    // The library is gone for every COROB machine: each opens again.
    for (CDispCorob* m : l.machines)
        m->m_bOpen = 0;
    l.machines.clear();
}

void CDispCorob::Close(CWnd*)
{
    if (LibraryLoaded())
        Disconnect();
    m_bOpen = 0;
}

int CDispCorob::Status()
{
    return Send("/?");
}

// Returns 0 to go on and 1 to give up. Retry, like any answer not tested below, reads the status
// again; Ignore goes on without a can being reported.
int CDispCorob::WaitForCan(MachineOwner owner)
{
    for (;;) {
        int status = Status();
        if (status != -1 && (status & makerfiles::corob::kCanOnShelf))
            return 0;
        int answer;
        if (m_nOption[1]) {
            MachineDialogArgs args;
            args.machine = this;
            args.owner = owner;
            answer = RunMachineDialog("CInsertCanDlg", args);
        } else {
            answer =
                plat::MessageBox(MachineText(68), {}, MB_ABORTRETRYIGNORE | MB_ICONEXCLAMATION, owner.PromptParent());
        }
        if (answer == IDABORT || answer == IDCANCEL)
            return 1;
        if (answer == IDIGNORE)
            return 0;
    }
}

int CDispCorob::WaitUntilReady(MachineOwner owner)
{
    // A dispenser without this option is taken as ready, and no status is requested.
    if (!m_nOption[3])
        return 0;
    for (;;) {
        int status = Status();
        if (status != -1 && (status & makerfiles::corob::kReady))
            return 0;
        int answer =
            plat::MessageBox(MachineText(139), {}, MB_ABORTRETRYIGNORE | MB_ICONEXCLAMATION, owner.PromptParent());
        if (answer == IDABORT || answer == IDCANCEL)
            return 1;
        if (answer == IDIGNORE)
            return 0;
    }
}

// A count of 0 means every canister, each with the first quantity: with 3 canisters and a quantity
// of 5 the groups are {1,5}, {2,5}, {3,5}. Otherwise the two arrays are read in pairs, and a null
// array gives no groups.
int CDispCorob::SendDispenseCommand(int count, const int* numbers, const int* quantities)
{
    std::vector<std::pair<int, int>> groups;
    if (count == 0) {
        for (int i = 1; i <= m_nCanisters; ++i)
            groups.push_back({i, quantities ? quantities[0] : 0});
    } else {
        for (int i = 0; i < count && numbers && quantities; ++i)
            groups.push_back({numbers[i], quantities[i]});
    }
    return SendGroups(groups);
}

int CDispCorob::SendGroups(const std::vector<std::pair<int, int>>& groups)
{
    // A failed punch is shown but does not hold back the dispense command, whose result alone is
    // returned.
    if (m_nOption[0])
        if (int e = Send("/P"); e != 0)
            ShowError("Punch", e, nullptr);
    return Send(makerfiles::corob::DispenseCommand(groups, m_dUnit, m_dFraction));
}

int CDispCorob::Dispense(COLORREC* rec, CProductRec* product, MachineOwner owner)
{
    if (!EnsureOpen())
        return machine::kNotOpen;
    if (!rec || !makerlink::ConfirmDispense(rec, nullptr))
        return 1;
    std::vector<DispenseLine> lines;
    if (CheckDispense(rec, owner, lines) != 0)
        return 1;
    CMachineWait wait(-1);
    // Debug mode skips the waits and the sending, yet the units are still recorded and the formula
    // logged.
    const bool debug = makerlink::Debug();
    if (!debug && (WaitForCan(owner) != 0 || WaitUntilReady(owner) != 0))
        return 1;
    // Built from the lines themselves: a formula without a usable line
    // sends "/D" and the factor alone (a count of 0 would mean every
    // canister, as a purge of all).
    std::vector<std::pair<int, int>> groups;
    for (const auto& l : lines)
        groups.push_back({l.canister + 1, int(l.units)});
    if (!debug) {
        if (int e = SendGroups(groups); e != 0) {
            ShowError("Dispense", e, owner);
            return 1;
        }
    }
    // Reached only after the command was accepted, so a refused one returns above without
    // recording any units.
    for (const auto& l : lines)
        RecordDispensedUnits(l.code, l.canister, double(l.units));
    LogFormula(rec, product);
    return 0;
}

int CDispCorob::Purge(int count, const int* numbers, const int* quantities, MachineOwner owner)
{
    // Refused before EnsureOpen, so an unsupported request does not open the machine.
    if (count == -1)
        return machine::kNotSupported;
    if (!EnsureOpen())
        return machine::kNotOpen;
    if (WaitForCan(owner) != 0 || WaitUntilReady(owner) != 0)
        return 1;
    if (int e = SendDispenseCommand(count, numbers, quantities); e != 0) {
        ShowError("Dispense", e, owner);
        return 1;
    }
    return 0;
}

int CDispCorob::Recirculation(MachineOwner owner, BOOL on)
{
    if (!EnsureOpen())
        return machine::kNotOpen;
    // There is no separate off command: recirculation and agitation are both switched off with the
    // "/R" that Connect sends as reset.
    if (int e = Send(on ? "/J" : "/R"); e != 0) {
        ShowError("Stirring", e, owner);
        return 1;
    }
    return 0;
}

int CDispCorob::Agitation(MachineOwner owner, BOOL on)
{
    if (!EnsureOpen())
        return machine::kNotOpen;
    if (int e = Send(on ? "/M" : "/R"); e != 0) {
        ShowError("Agitation", e, owner);
        return 1;
    }
    return 0;
}

int CDispCorob::Initialise()
{
    if (!EnsureOpen())
        return machine::kNotOpen;
    if (int e = Send("/R"); e != 0) {
        ShowError("Reset", e, nullptr);
        return 1;
    }
    MachineDialogArgs args;
    args.machine = this;
    // Declining the countdown still counts as success, with only the reset done. Unlike in
    // Connect, an error here ends the call with 1.
    if (RunMachineDialog("CInitCountdownDlg", args) == IDOK)
        if (int e = Send("/I"); e != 0) {
            ShowError("Init Dispenser", e, nullptr);
            return 1;
        }
    return 0;
}

int CDispCorob::MoveShelf(int action, double position)
{
    if (!EnsureOpen())
        return machine::kNotOpen;
    int e = 0;
    switch (action) {
    case 0:
        if ((e = Send("/A")) != 0) {
            ShowError("Shelf Down", e, nullptr);
            return 1;
        }
        return 0;
    case 1:
        e = Send("/S0");
        // Result 9 is accepted as success here and in case 3.
        if (e != 0 && e != 9) {
            ShowError("Shelf Up", e, nullptr);
            return 1;
        }
        return 0;
    case 2:
        // The fraction is cut off: 12.7 sends "/S12".
        if ((e = Send("/S" + std::to_string(int(position)))) != 0) {
            ShowError("Shelf Position", e, nullptr);
            return 1;
        }
        return 0;
    // Looks for a can: 0 when one is already on the shelf or the move ends with 9. Even a result
    // of 0 from "/S1" gives text 140 and a return of 1.
    case 3: {
        int status = Status();
        if (status != -1 && (status & makerfiles::corob::kCanOnShelf))
            return 0;
        e = Send("/S1");
        if (e == 9)
            return 0;
        if (e == 0 || e == 8 || e == 11)
            plat::MessageBox(MachineText(140), {}, MB_OK | MB_ICONSTOP);
        else
            ShowError("Shelf Up", e, nullptr);
        return 1;
    }
    default:
        return machine::kNotSupported;
    }
}
