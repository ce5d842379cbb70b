/*
 * Supplies the default answers for what a driver does not override, and the work drivers share:
 * settings, opening, the canister table and the steps around a dispense. Canister levels are not
 * held in the object: each lookup reads the machine's section of the machines file and each change
 * writes it back, so Configure has to set the machine number and canister count first.
 * CheckDispense picks the canisters and only reads levels. RecordDispensed or RecordDispensedUnits
 * then lowers them for what left the machine and logs the colorant.
 */
#include "tessora/machines/Machine.h"

#include "tessora/machines/MachineHost.h"
#include "tessora/machines/MachineText.h"

#include "tessora/core/ColorRec.h"
#include "tessora/core/DispenseLog.h"
#include "tessora/core/MachineList.h"
#include "tessora/core/ProductRec.h"
#include "tessora/core/TessoraApp.h"
#include "tessora/core/TextUtils.h"

#include "platform/nocase.h"
#include "platform/profile.h"
#include "platform/prompt.h"

#include <algorithm>
#include <cmath>
#include <map>

namespace {

// A canister entry split into its four fields (missing ones empty).
struct Entry {
    std::string code, capacity, reserve, level;
    int fields = 0;
};

// Canister indexes start at 0 but the keys in the file start at 1, so index 0 reads key "1". An
// absent entry comes back with fields 0, which UpdateCanisterLevel takes as nothing to write to.
Entry ReadEntry(const std::string& section, int canister)
{
    Entry e;
    std::string value = plat::ProfileGet(section, std::to_string(canister + 1), "", CMachine::MachinesFile());
    std::vector<std::string> f;
    // The count guards each access to f below: "RED;1000" fills code and capacity and leaves
    // reserve and level empty.
    e.fields = value.empty() ? 0 : SplitFields(value, f, 4, ';', false);
    if (e.fields > 0)
        e.code = f[0];
    if (e.fields > 1)
        e.capacity = f[1];
    if (e.fields > 2)
        e.reserve = f[2];
    if (e.fields > 3)
        e.level = f[3];
    return e;
}

// A level or reserve as read: a value that is no number ("nan", "inf", a
// hand-edited 1e400) counts as 0, so it can neither let a dispense pass
// the level check nor be written back.
double Amount(const std::string& s)
{
    double v = StrToDouble(s);
    return std::isfinite(v) ? v : 0.0;
}

// A number field as it is written back: a missing one is 0.
std::string NumberField(const std::string& s)
{
    return IsBlank(s) ? std::string("0") : s;
}

} // namespace

CMachine::CMachine() = default;
CMachine::~CMachine() = default;

int CMachine::Open()
{
    return machine::kNotSupported;
}
int CMachine::Purge(int, const int*, const int*, MachineOwner)
{
    return machine::kNotSupported;
}
int CMachine::Dispense(COLORREC*, CProductRec*, MachineOwner)
{
    return machine::kNotSupported;
}
BOOL CMachine::IsDispenser()
{
    return FALSE;
}
BOOL CMachine::IsBalance()
{
    return FALSE;
}
BOOL CMachine::IsNoMachine()
{
    // Built on the two virtual questions, so a driver that answers TRUE to either of them gets
    // FALSE here without overriding this one.
    return !IsDispenser() && !IsBalance();
}
int CMachine::Recirculation(MachineOwner, BOOL)
{
    return machine::kNotSupported;
}
int CMachine::Agitation(MachineOwner, BOOL)
{
    return machine::kNotSupported;
}
int CMachine::FillCanisters(MachineOwner)
{
    return machine::kNotSupported;
}
int CMachine::Reset(MachineOwner)
{
    return machine::kNotSupported;
}
int CMachine::Initialise()
{
    return machine::kNotSupported;
}
int CMachine::MoveShelf(int, double)
{
    return machine::kNotSupported;
}
BOOL CMachine::CanDispenseFormula()
{
    return IsDispenser();
}
BOOL CMachine::HasRecirculation()
{
    return FALSE;
}
BOOL CMachine::HasAgitation()
{
    return FALSE;
}
BOOL CMachine::HasTimerSettings()
{
    return FALSE;
}
int CMachine::PrepareFill(int, MachineOwner)
{
    return machine::kNotSupported;
}
int CMachine::TurnToCanister(int)
{
    return machine::kNotSupported;
}
BOOL CMachine::HasServiceWindow()
{
    return FALSE;
}
int CMachine::ShowServiceWindow()
{
    return machine::kNotSupported;
}
BOOL CMachine::IsUnitFree()
{
    return FALSE;
}
BOOL CMachine::HasCalibration()
{
    return FALSE;
}
int CMachine::Calibrate()
{
    return machine::kNotSupported;
}
BOOL CMachine::WantsResultMessage()
{
    return FALSE;
}
void CMachine::OnTimer(CWnd*, UINT) {}
BOOL CMachine::OnStartupDone()
{
    return FALSE;
}
void CMachine::Close(CWnd*) {}
int CMachine::ReadMachineInfo()
{
    return machine::kNotSupported;
}
int CMachine::SetCanisterLevel(const char*, double)
{
    return machine::kNotSupported;
}
int CMachine::SetFillOffset(int, MachineOwner)
{
    return machine::kNotSupported;
}
void CMachine::OnAsyncMessage(WPARAM, LPARAM) {}

// ---- Settings -------------------------------------------------------------

void CMachine::Configure(const ConfiguredMachine& m)
{
    m_strKind = m.kind;
    m_strDescr = m.descr;
    m_strFlags = m.flags;
    m_dUnit = m.unit;
    // The divisor of ToCc, so it must not be 0. With unit 31.2 and fraction 192, 192 machine units
    // are 31.2 cc.
    m_dFraction = m.fraction;
    m_bWeight = m.weight != 0 ? 1 : 0;
    m_nColGroup = m.colGroup;
    // Bounds the search in FindCanister: 40 becomes 32, a negative count becomes 0, and with 0 no
    // colorant is found.
    m_nCanisters = std::clamp(m.canisters, 0, 32);
    // Decides which section Section() names, and so whose canister table this object reads and
    // writes.
    m_nMachine = m.number;
    m_nCutL = m.cutL;
    m_nCutH = m.cutH;
    m_nSpecial = m.special;
}

std::string CMachine::Section() const
{
    return "Machine " + std::to_string(m_nMachine);
}

std::string CMachine::MachinesFile()
{
    CTessoraApp* app = TheApp();
    return app ? app->m_strMachinesFile : std::string();
}

BOOL CMachine::HasFlagD() const
{
    return m_strFlags.find_first_of("Dd") != std::string::npos;
}
BOOL CMachine::HasFlagY() const
{
    return m_strFlags.find_first_of("Yy") != std::string::npos;
}
BOOL CMachine::HasFlagDY() const
{
    // Either letter is enough here, while HasFlagsYI needs both of its letters: flags "D" pass
    // this test and fail that one.
    return m_strFlags.find_first_of("DYdy") != std::string::npos;
}
BOOL CMachine::HasFlagsYI() const
{
    return HasFlagY() && m_strFlags.find_first_of("Ii") != std::string::npos;
}

// ---- Opening ----------------------------------------------------------------

void CMachine::ArmMainTimers()
{
    CTessoraApp* app = TheApp();
    // Without an application or a timer hook nothing is armed, and the open that led here still
    // counts as done.
    if (!app || !Host().armTimers)
        return;
    const settings::CSettings& s = app->Settings();
    Host().armTimers(s.Get(settings::key::TimersAgitDelayInit), s.Get(settings::key::TimersRicDelayInit),
                     s.Get(settings::key::ConstDelayPost));
}

BOOL CMachine::EnsureOpen()
{
    // A machine that asks first is asked again after each failed open, until
    // the operator cancels; the bound only guards an answering script.
    for (int round = 0; round < 100; ++round) {
        // An open still under way counts as usable, so a second call does not start another.
        // m_bOpen starts at 1, so a kind that should be opened from here has to clear it.
        if (m_bOpening || m_bOpen)
            return TRUE;
        if (!m_bAskFirst) {
            // A kind that does not ask gets one attempt per call; the retry loop serves the asking
            // kinds.
            if (Open() != 0)
                return FALSE;
            ArmMainTimers();
            return TRUE;
        }
        std::string text = MachineText(366);
        if (size_t p = text.find("%s"); p != std::string::npos)
            text.replace(p, 2, m_strDescr);
        if (plat::MessageBox(text, MachineText(45), MB_OKCANCEL | MB_ICONEXCLAMATION) != IDOK)
            return FALSE;
        // Success does not return at once: the test at the top of the next round does, by seeing
        // m_bOpening or m_bOpen. An Open that returns 0 must therefore have set one of them, or
        // the operator is asked again.
        if (Open() == 0)
            ArmMainTimers();
    }
    // The hundredth round may have opened the machine, so the flags are tested once more.
    return m_bOpening || m_bOpen;
}

BOOL CMachine::CanDispense()
{
    // A dispenser or balance passes without a look at its flags. A kind that is neither needs both
    // the manual dispense setting and a D or Y flag.
    if (!IsNoMachine())
        return TRUE;
    CTessoraApp* app = TheApp();
    return app && app->Settings().Get(settings::key::OptionsManualDispense) != 0 && HasFlagDY();
}

// ---- Canister table -------------------------------------------------------

int CMachine::FindCanister(const char* colorant)
{
    int best = -1;
    double bestLevel = 0.0;
    const std::string section = Section();
    for (int i = 0; i < m_nCanisters; ++i) {
        Entry e = ReadEntry(section, i);
        // A null colorant is compared as empty text, and blank entries are skipped, so null finds
        // no canister.
        if (IsBlank(e.code) || !plat::EqualsNoCase(e.code, colorant ? colorant : ""))
            continue;
        double level = Amount(e.level);
        // "Not less" rather than "greater" lets a first match at level 0 be taken and gives a tie
        // to the later canister: levels 500, 800, 800 at indexes 2, 5, 7 give 7. A negative level
        // is never chosen, since bestLevel starts at 0.
        if (!(level < bestLevel)) {
            best = i;
            bestLevel = level;
        }
    }
    return best;
}

double CMachine::UpdateCanisterLevel(int canister, double quantity, BOOL absolute, double* reserve)
{
    const std::string section = Section();
    Entry e = ReadEntry(section, canister);
    double level = Amount(e.level);
    // A quantity of 0 or less only reads, whatever `absolute` says.
    if (quantity > 0 && e.fields > 0) {
        // From level 500, a quantity of 30 gives 470, or 30 when absolute. A quantity of 600 would
        // give -100 and is stored as 0.
        double next = absolute ? quantity : level - quantity;
        if (next < 0)
            next = 0;
        level = next;
        // An entry short of fields keeps its colorant: the missing numbers
        // are written as 0 rather than the entry being dropped.
        std::string value =
            e.code + ";" + NumberField(e.capacity) + ";" + NumberField(e.reserve) + ";" + FormatDoubleC("%g", level);
        WritePrivateProfileString(section.c_str(), std::to_string(canister + 1).c_str(), value.c_str(),
                                  MachinesFile().c_str());
        // The driver hears of the new level after the file is written. Its result is ignored, so
        // the base class's "not supported" does not matter here.
        SetCanisterLevel(e.code.c_str(), level);
    }
    if (reserve)
        *reserve = Amount(e.reserve);
    return level;
}

// ---- The dispense road ------------------------------------------------------

void CMachine::ShowLineError(const std::string& code, int text, MachineOwner owner) const
{
    plat::MessageBox(code + " - " + MachineText(text), {}, MB_OK | MB_ICONSTOP, owner.PromptParent());
}

int CMachine::AskBaseAndCheck(const COLORREC* rec, MachineOwner owner, std::vector<DispenseLine>& lines)
{
    // Opening comes before the null test, so a machine that cannot be opened gives kNotOpen even
    // for a null record.
    if (!EnsureOpen())
        return machine::kNotOpen;
    if (!rec)
        return 1;
    std::string ask = MachineText(208);
    // BaseQuantity is in thousandths of the amount shown: 2500 is asked as 2.5.
    if (size_t p = ask.find("%g"); p != std::string::npos)
        ask.replace(p, 2, FormatDoubleC("%g", rec->BaseQuantity / 1000.0));
    if (size_t p = ask.find("%s"); p != std::string::npos)
        ask.replace(p, 2, RecText(rec->BaseUnit));
    if (plat::MessageBox(ask, "Tessora", MB_OKCANCEL | MB_ICONINFORMATION, owner.PromptParent()) != IDOK)
        return 1;
    return CheckDispense(rec, owner, lines) != 0 ? 1 : 0;
}

int CMachine::CheckDispense(const COLORREC* rec, MachineOwner owner, std::vector<DispenseLine>& lines, bool askReserve)
{
    // Each refusal leaves `lines` empty, so a caller never holds part of a formula.
    lines.clear();
    if (!rec)
        return 1;
    // Line by line, as the operator reads the formula; the need of a
    // canister grows with each line that draws on it, so the last of them
    // is checked against the sum.
    std::map<int, double> need;
    bool reserveReached = false;
    for (int i = 0; i < 5; ++i) {
        std::string code = RecText(rec->Dye[i]);
        if (IsBlank(code) || rec->Quantity[i] == 0)
            continue;
        DispenseLine line;
        // The slot keeps the position in the record, which the index in `lines` loses once a blank
        // or zero line is skipped.
        line.slot = i;
        line.code = code;
        line.units = rec->Quantity[i];
        line.cc = ToCc(double(rec->Quantity[i]));
        line.canister = FindCanister(code.c_str());
        if (line.canister < 0) {
            ShowLineError(code, 69, owner);
            lines.clear();
            return 1;
        }
        // Two lines of 30 and 40 cc on a canister holding 60: the first leaves 30 and passes, the
        // second leaves -10 and is refused.
        double& total = need[line.canister];
        total += line.cc;
        double reserve = 0.0;
        // Quantity 0 makes this a pure read that also fetches the reserve.
        double level = UpdateCanisterLevel(line.canister, 0.0, FALSE, &reserve);
        double left = level - total;
        // A need equal to the level is refused too, as it leaves 0.
        if (left <= 0) {
            ShowLineError(code, 75, owner);
            lines.clear();
            return 1;
        }
        // Only noted here, so the operator is asked once for the whole formula, and not at all
        // when a later line is refused.
        if (left < reserve)
            reserveReached = true;
        lines.push_back(line);
    }
    if (reserveReached && askReserve &&
        plat::MessageBox(MachineText(76), MachineText(45), MB_YESNO | MB_ICONSTOP, owner.PromptParent()) != IDYES) {
        lines.clear();
        return 1;
    }
    return 0;
}

void CMachine::RecordDispensed(const std::string& code, int canister, double cc)
{
    // The negated test also drops a NaN, which "cc <= 0" would let through.
    if (!(cc > 0))
        return;
    UpdateCanisterLevel(canister, cc, FALSE, nullptr);
    // The log takes thousandths of a cc: 1.5 cc is logged as 1500, and the cast cuts off any
    // remaining fraction.
    if (CTessoraApp* app = TheApp())
        app->LogDispense(dispenselog::kColorant, code.c_str(), long(cc * 1000.0), TRUE);
}

void CMachine::RecordDispensedUnits(const std::string& code, int canister, double units)
{
    if (!(units > 0))
        return;
    UpdateCanisterLevel(canister, ToCc(units), FALSE, nullptr);
    // With unit 31.2 and fraction 192, 192 units are logged as 31200. Keep the order of the
    // factors: the cast truncates, so another order could round to just under a whole number and
    // log one less.
    if (CTessoraApp* app = TheApp())
        app->LogDispense(dispenselog::kColorant, code.c_str(), long(units * 1000.0 * m_dUnit / m_dFraction), TRUE);
}

void CMachine::LogFormula(const COLORREC* rec, const CProductRec* product)
{
    CTessoraApp* app = TheApp();
    if (!app || !rec || m_bCorrection)
        return;
    app->LogDispense(dispenselog::kColor, RecText(rec->Code).c_str(), long(rec->BaseQuantity), FALSE);
    if (product)
        app->LogDispense(dispenselog::kProduct, (product->m_strCode + ";" + RecText(rec->Base)).c_str(),
                         long(rec->BaseQuantity), TRUE);
    // A quantity of 2500 with unit "L" is logged as the can "2.5 L", with a count of 1.
    std::string can = FormatDoubleC("%g", rec->BaseQuantity / 1000.0) + " " + RecText(rec->BaseUnit);
    app->LogDispense(dispenselog::kCan, can.c_str(), 1, FALSE);
}

void CMachine::ReportPartialCan(const std::vector<DoseOutcome>& doses, MachineOwner owner) const
{
    const std::string cc = " " + MachineText(99);
    auto amount = [&](double units) { return FormatDoubleC("%g", ToCc(units)) + cc; };
    std::string text = MachineText(5600) + "\n";
    for (const DoseOutcome& d : doses) {
        // An overdelivery is shown as the requested amount, so the missing part is never negative.
        // std::clamp needs `requested` to be 0 or more.
        const double delivered = std::clamp(d.delivered, 0.0, d.requested);
        // Tested first because `delivered` says nothing about a dose that was never answered; only
        // the requested amount is shown for it.
        if (!d.known)
            text += MachineTextFilled(5609, {d.code, amount(d.requested)}) + "\n";
        else if (delivered >= d.requested)
            text += MachineTextFilled(5601, {d.code, amount(delivered), amount(d.requested)}) + "\n";
        else
            text += MachineTextFilled(
                        5602, {d.code, amount(delivered), amount(d.requested), amount(d.requested - delivered)}) +
                    "\n";
    }
    text += MachineText(5603);
    plat::MessageBox(text, m_strDescr.empty() ? MachineText(45) : m_strDescr, MB_OK | MB_ICONEXCLAMATION,
                     owner.PromptParent());
}
