/*
 * Runs each tinting operation through the entry points of FLUID32.DLL. An operation makes sure the
 * machine is open, loads the library into a local object with just the entries it will call, and
 * passes FluidExe, kept from Open, as the last argument. Dispensing and purging share one order of
 * calls: Initialize, CheckBucket until it gives something other than 0, then Dispense with two
 * parallel arrays. Load reports its own failures, and library results of 3000 and above go through
 * ShowError. Usage and the formula log are written only after the dispense call has gone through.
 */
#include "tessora/machines/DispFluid.h"

#include "tessora/machines/MachineFactory.h"
#include "tessora/machines/MachineHost.h"
#include "tessora/machines/MachineText.h"
#include "tessora/machines/MakerFiles.h"
#include "tessora/machines/MakerLink.h"

#include "tessora/core/ColorRec.h"

#include "platform/makerlib.h"
#include "platform/profile.h"
#include "platform/prompt.h"

#include <optional>

TESSORA_REGISTER_MACHINE("FLUID", []() -> CMachine* { return new CDispFluid; });

namespace {

using InitializeFn = int (*)(int, const char*);
using CheckBucketFn = int (*)(const char*);
using DispenseFn = int (*)(int, int*, int*, const char*);
using TurnFn = int (*)(int, const char*);
using StirringFn = int (*)(int, const char*);
using ResetFn = int (*)(const char*);

} // namespace

CDispFluid::CDispFluid()
{
    m_strKind = "FLUID";
    m_bFillButton = 1;
}

// No library is loaded here, so opening cannot fail; a missing DLL first shows up in the operation
// that needs it.
int CDispFluid::Open()
{
    FluidExe = plat::ProfileGet("FLUID", "FluidExe", "", makerlink::IniFile());
    m_bOpen = 1;
    return 0;
}

// Looked up for each Initialize call instead of being kept in a member like FluidExe. A missing
// key counts as 1.
int CDispFluid::Simulation() const
{
    return int(GetPrivateProfileInt("FLUID", "Simulation", 1, makerlink::IniFile().c_str()));
}

std::string CDispFluid::GetErrorText(const std::string& operation, int code) const
{
    return makerfiles::ErrorMessage(MachineText(67), code, operation,
                                    makerfiles::ErrorDescription(makerlink::LanguageFile("FLUID.DAT"), code));
}

// With caption the box is titled with text 45. Dispense and Purge pass false, the single-step
// commands true.
void CDispFluid::ShowError(const std::string& operation, int code, MachineOwner owner, bool caption) const
{
    plat::MessageBox(GetErrorText(operation, code), caption ? MachineText(45) : std::string(), MB_OK | MB_ICONSTOP,
                     owner.PromptParent());
}

// All the entries are checked before the first one is called, so an operation never stops halfway
// for lack of a function and callers can use EntryAs without testing the result. On failure the
// library is closed again and the user has already been told.
bool CDispFluid::Load(plat::MakerLibrary& lib, const std::vector<const char*>& entries, MachineOwner owner,
                      const std::function<void()>& beforeMessage) const
{
    // Found by path: the current folder is never changed for it.
    std::string problem;
    std::string path = makerlink::LibraryPath("FLUID", "FLUID32.DLL", {}, &problem);
    if (path.empty() || !lib.Open(path)) {
        // The first line is the same for a path that was not found and a load that failed; the
        // second line tells them apart, and the path's problem takes precedence.
        std::string text = "Can't load FLUID32.DLL";
        if (!problem.empty())
            text += "\n" + problem;
        else if (!path.empty())
            text += "\n" + lib.Error();
        if (beforeMessage)
            beforeMessage();
        plat::MessageBox(text, {}, MB_OK | MB_ICONSTOP, owner.PromptParent());
        return false;
    }
    for (const char* e : entries)
        if (!lib.Entry(e)) {
            lib.Close();
            if (beforeMessage)
                beforeMessage();
            plat::MessageBox("Missing functions in FLUID32.DLL", {}, MB_OK | MB_ICONSTOP, owner.PromptParent());
            return false;
        }
    return true;
}

// Confirmation and level check come before the library is touched, so a refusal there costs
// nothing. In debug mode every library call is skipped, but the amounts are still recorded and the
// formula logged as if dispensed.
int CDispFluid::Dispense(COLORREC* rec, CProductRec* product, MachineOwner owner)
{
    const int simulation = Simulation();
    if (!EnsureOpen())
        return machine::kNotOpen;
    if (!rec || !makerlink::ConfirmDispense(rec, owner))
        return 1;
    std::vector<DispenseLine> lines;
    if (CheckDispense(rec, owner, lines) != 0)
        return 1;
    const bool debug = makerlink::Debug();
    plat::MakerLibrary lib;
    {
        // Held in an optional so that the callback given to Load can end the wait early. On the
        // other paths it lasts until this block is left, ShowError's boxes included.
        std::optional<CMachineWait> wait(std::in_place, -1);
        if (!debug) {
            // The wait dialog goes before the load's message.
            if (!Load(lib, {"Initialize", "CheckBucket", "Dispense"}, owner, [&wait] { wait.reset(); }))
                return 1;
            int r = lib.EntryAs<InitializeFn>("Initialize")(simulation, FluidExe.c_str());
            if (IsError(r)) {
                ShowError("Initialize", r, owner, false);
                return 1;
            }
            auto check = lib.EntryAs<CheckBucketFn>("CheckBucket");
            // Each OK asks the library again. Cancel leaves before anything is dispensed or
            // recorded.
            while (check(FluidExe.c_str()) == 0)
                if (plat::MessageBox(MachineText(68), MachineText(45), MB_OKCANCEL | MB_ICONEXCLAMATION,
                                     owner.PromptParent()) != IDOK)
                    return 1;
        }
        // Entry i of both arrays belongs to the same line, and the library gets one common length
        // for them.
        std::vector<int> numbers, amounts;
        for (const auto& l : lines) {
            // Our canisters count from 0 and the library's from 1, and its amounts are ten times
            // our units: canister 0 with 250 units goes out as number 1 with 2500.
            numbers.push_back(l.canister + 1);
            amounts.push_back(int(l.units) * 10);
        }
        if (!debug) {
            int r = lib.EntryAs<DispenseFn>("Dispense")(int(numbers.size()), numbers.data(), amounts.data(),
                                                        FluidExe.c_str());
            if (IsError(r)) {
                ShowError("Dispense", r, owner, false);
                return 1;
            }
        }
        // Kind 1 in thousandths of a cc, as the statistics read it.
        for (const auto& l : lines)
            RecordDispensedUnits(l.code, l.canister, double(l.units));
        SetCanisterLevel(nullptr, 0.0);
        LogFormula(rec, product);
    }
    return 0;
}

// A count of 0 means every canister with the first quantity; a positive count means that many
// pairs. Unlike Dispense, it calls the library in debug mode too.
int CDispFluid::Purge(int count, const int* numbers, const int* quantities, MachineOwner owner)
{
    if (count == -1)
        return machine::kNotSupported;
    if (!EnsureOpen())
        return machine::kNotOpen;
    plat::MakerLibrary lib;
    if (!Load(lib, {"Initialize", "CheckBucket", "Dispense"}, owner))
        return 1;
    int r = lib.EntryAs<InitializeFn>("Initialize")(Simulation(), FluidExe.c_str());
    if (IsError(r)) {
        ShowError("Initialize", r, owner, false);
        return 1;
    }
    auto check = lib.EntryAs<CheckBucketFn>("CheckBucket");
    while (check(FluidExe.c_str()) == 0) {
        // Retry asks the library again, Ignore purges without waiting for the bucket, and Abort or
        // closing the box gives up with nothing purged.
        int a = plat::MessageBox(MachineText(68), MachineText(45), MB_ABORTRETRYIGNORE | MB_ICONINFORMATION,
                                 owner.PromptParent());
        if (a == IDABORT || a == IDCANCEL)
            return 1;
        if (a == IDIGNORE)
            break;
    }
    // The amounts go into arrays of our own: the caller lowers the levels
    // by its quantities after a purge that went through.
    std::vector<int> cans, amounts;
    // With 16 canisters and a first quantity of 5, numbers 1 to 16 each get 50. Without a
    // quantities array the amounts are 0.
    if (count == 0 && m_nCanisters > 0) {
        for (int i = 1; i <= m_nCanisters; ++i) {
            cans.push_back(i);
            amounts.push_back((quantities ? quantities[0] : 0) * 10);
        }
    } else {
        // The caller's numbers already count from 1 and go through unchanged, where Dispense has
        // to add 1. If either array is null, nothing is added.
        for (int i = 0; i < count && numbers && quantities; ++i) {
            cans.push_back(numbers[i]);
            amounts.push_back(quantities[i] * 10);
        }
    }
    r = lib.EntryAs<DispenseFn>("Dispense")(int(cans.size()), cans.data(), amounts.data(), FluidExe.c_str());
    if (IsError(r)) {
        // A failed purge is a failure, so the caller leaves the levels.
        ShowError("Dispense", r, owner, false);
        return 1;
    }
    return 0;
}

// Takes a 0-based canister. An error from the library is shown but the result is still 0; 1 means
// the library could not be loaded.
int CDispFluid::TurnToCanister(int canister)
{
    if (!EnsureOpen())
        return machine::kNotOpen;
    if (makerlink::Debug())
        return 0;
    plat::MakerLibrary lib;
    if (!Load(lib, {"TurnToCanister"}, nullptr))
        return 1;
    int r = lib.EntryAs<TurnFn>("TurnToCanister")(canister + 1, FluidExe.c_str());
    if (IsError(r))
        ShowError("TurnToCanister", r, nullptr, true);
    return 0;
}

int CDispFluid::Recirculation(MachineOwner owner, BOOL on)
{
    if (!EnsureOpen())
        return machine::kNotOpen;
    plat::MakerLibrary lib;
    if (!Load(lib, {"Stirring"}, owner))
        return 1;
    // A BOOL may hold any non-zero value, so it is reduced to exactly 1 or 0 for the library.
    int r = lib.EntryAs<StirringFn>("Stirring")(on ? 1 : 0, FluidExe.c_str());
    if (IsError(r))
        ShowError("Stirring", r, owner, true);
    return 0;
}

// As with the turn, a failed reset is shown to the user and not returned to the caller.
int CDispFluid::Initialise()
{
    if (!EnsureOpen())
        return machine::kNotOpen;
    plat::MakerLibrary lib;
    if (!Load(lib, {"ResetMachine"}, nullptr))
        return 1;
    int r = lib.EntryAs<ResetFn>("ResetMachine")(FluidExe.c_str());
    if (IsError(r))
        ShowError("ResetMachine", r, nullptr, true);
    return 0;
}
