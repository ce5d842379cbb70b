/*
 * Turns the machine sections of the configuration into a list of entries, then lets a factory
 * passed in by the caller give each entry its object. Load comes first and MakeObjects second,
 * since MakeObjects rebuilds the list from the entries it finds. Either one leaves at least one
 * entry, a NONE machine if need be, and makes entry 0 current. Entries hold plain pointers to
 * objects that m_objects owns, so ReleaseObjects clears the pointers before it destroys anything.
 * Lookups and selection need only the entries and the current index.
 */
#include "tessora/core/MachineList.h"

#include "tessora/core/Settings.h"
#include "tessora/core/TextUtils.h"

#include "platform/prompt.h"

#include <algorithm>
#include <cmath>
#include <cctype>

namespace {

std::string Upper(std::string s)
{
    // The lambda takes unsigned char because toupper is undefined for negative values, which a
    // plain char above 127 can be.
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return char(std::toupper(c)); });
    return s;
}

// Without dispensersOnly even a NONE entry counts, whatever withBalances says.
bool Counts(const ConfiguredMachine& m, bool dispensersOnly, bool withBalances)
{
    return !dispensersOnly || (m.dispenser && m.kind != "NONE") || (withBalances && m.balance);
}

} // namespace

void CMachineList::Clear()
{
    ReleaseObjects();
    m_list.clear();
    m_current = -1;
}

void CMachineList::ReleaseObjects()
{
    for (auto& m : m_list)
        m.object = nullptr;
    // Newest first, so a machine that refers to an earlier one (a balance
    // and its paired dispenser) goes before it.
    while (!m_objects.empty())
        m_objects.pop_back();
}

namespace {

double Units(const settings::CSettings& s, const settings::DoubleKey& k, int n, const char* what,
             const std::function<void(const std::string&)>& log)
{
    // Units and fractions divide and multiply every quantity shown or sent:
    // a value the profile reader takes (1e10, inf, nan, 0) but no machine
    // has falls back to the default.
    const double v = n < 0 ? s.Get(k) : s.Get(k, n);
    // Both bounds are inclusive, and negative values fail the lower one.
    if (std::isfinite(v) && v >= 1e-6 && v <= 1e6)
        return v;
    if (log)
        log(std::string(what) + " out of range, " + FormatDoubleC("%g", k.def) + " used");
    return k.def;
}

} // namespace

ConfiguredMachine CMachineList::NoneMachine(const settings::CSettings& s,
                                            const std::function<void(const std::string&)>& log) const
{
    ConfiguredMachine none;
    none.number = -1; // no section of its own
    none.kind = "NONE";
    none.dispenser = false;
    none.unit = Units(s, settings::key::OptionsUnitN, -1, "TESSORA.CFG UnitN", log);
    none.fraction = Units(s, settings::key::OptionsUnitD, -1, "TESSORA.CFG UnitD", log);
    return none;
}

void CMachineList::MakeObjects(const std::function<MachinePtr(ConfiguredMachine&)>& make,
                               const settings::CSettings& settings, const std::function<void(const std::string&)>& log)
{
    ReleaseObjects();
    // Survivors are gathered aside because m_list is still being walked; it is replaced only at
    // the end.
    std::vector<ConfiguredMachine> kept;
    for (auto& m : m_list) {
        MachinePtr obj = make(m);
        if (!obj) {
            if (log)
                log("MACHINES.INI [Machine " + std::to_string(m.number) + "]: unknown kind \"" + m.kind +
                    "\", section skipped");
            continue;
        }
        // The plain pointer is taken before the move empties obj. It stays valid when m_objects
        // grows, as only the owning pointer moves, not the object.
        m.object = obj.get();
        m_objects.push_back(std::move(obj));
        // Copied only after make has run, so the flags it set and the object pointer go along.
        kept.push_back(m);
    }
    if (kept.empty()) {
        ConfiguredMachine none = NoneMachine(settings, log);
        // If make refuses the NONE machine too, its entry is still kept with a null object, so the
        // list is never left empty here.
        if (MachinePtr obj = make(none)) {
            none.object = obj.get();
            m_objects.push_back(std::move(obj));
        }
        kept.push_back(none);
    }
    m_list = std::move(kept);
    m_current = 0;
}

void CMachineList::Load(const settings::CSettings& s, const std::function<void(const std::string&)>& log)
{
    namespace key = settings::key;
    // This also destroys the objects of the previous list, so entries have none until MakeObjects
    // runs again.
    Clear();
    const auto units = [&](const settings::DoubleKey& k, int n, const char* what) { return Units(s, k, n, what, log); };
    for (int n = 0; n < 32; ++n) {
        std::string cod = Upper(s.Get(key::MachineCod, n));
        // A gap ends the list: with sections 0, 1 and 3 filled, only 0 and 1 are read.
        if (cod.empty())
            break;
        ConfiguredMachine m;
        m.number = n;
        m.kind = cod;
        m.descr = s.Get(key::MachineDescr, n);
        m.flags = s.Get(key::MachineFlags, n);
        m.unit = units(key::MachineUnit, n, "MACHINES.INI Unit");
        m.fraction = units(key::MachineFraction, n, "MACHINES.INI Fraction");
        m.weight = s.Get(key::MachineWeight, n) != 0 ? 1 : 0;
        m.colGroup = s.Get(key::MachineColGroup, n);
        m.canisters = s.Get(key::MachineCanisters, n);
        m.cutL = s.Get(key::MachineCutL, n);
        m.cutH = s.Get(key::MachineCutH, n);
        m.special = s.Get(key::MachineSpecial, n);
        // Any kind containing BALANCE counts as a balance and so not as a dispenser; a configured
        // NONE is neither.
        m.balance = cod.find("BALANCE") != std::string::npos;
        m.dispenser = !m.balance && cod != "NONE";
        if (m.canisters > 32) {
            m.canisters = 32;
            plat::Beep();
            if (log)
                log("MACHINES.INI [Machine " + std::to_string(n) + "]: more than 32 canisters, 32 used");
        } else if (m.canisters < 0) {
            m.canisters = 0;
            if (log)
                log("MACHINES.INI [Machine " + std::to_string(n) + "]: negative canister count, 0 used");
        }
        m_list.push_back(m);
    }
    if (!s.Get(key::MachineCod, 32).empty() && log)
        log("MACHINES.INI: sections after Machine 31 are not read (32 machines at most)");
    if (m_list.empty())
        m_list.push_back(NoneMachine(s, log));
    m_current = 0;
}

int CMachineList::Count(bool dispensersOnly, bool withBalances) const
{
    int n = 0;
    for (const auto& m : m_list)
        n += Counts(m, dispensersOnly, withBalances) ? 1 : 0;
    return n;
}

const ConfiguredMachine* CMachineList::Get(int index, bool filtered, bool withBalances) const
{
    if (index < 0)
        return nullptr;
    if (!filtered)
        return index < Size() ? &m_list[size_t(index)] : nullptr;
    // The index drops only on entries that count. For index 1 without balances, a list of balance,
    // dispenser, dispenser skips the balance, takes 1 to 0 on the first dispenser and returns the
    // second.
    for (const auto& m : m_list)
        if (Counts(m, true, withBalances) && index-- == 0)
            return &m;
    return nullptr;
}

const ConfiguredMachine* CMachineList::Current() const
{
    // SetCurrent stores any number unchecked, so the range is tested here; -1 after Clear gives
    // null.
    return m_current >= 0 && m_current < Size() ? &m_list[size_t(m_current)] : nullptr;
}

void CMachineList::SelectOfGroup(int group)
{
    if (const ConfiguredMachine* cur = Current(); cur && cur->colGroup == group)
        return;
    // When several machines share the group the earliest wins; when none has it, the current one
    // stays.
    for (size_t i = 0; i < m_list.size(); ++i)
        if (m_list[i].colGroup == group) {
            m_current = int(i);
            return;
        }
}

bool CMachineList::AnyCanDispense(bool manualDispense) const
{
    for (const auto& m : m_list) {
        if (m.kind != "NONE")
            return true;
        // Load upper-cases the kind but not the flags, hence both letter cases.
        if (manualDispense && m.flags.find_first_of("DYdy") != std::string::npos)
            return true;
    }
    return false;
}
