// The machines of the installation as the configuration names them
// (MACHINES.INI "Machine n"), and the current one: held once, by the
// application object. The machine layer makes its objects from these
// entries and hangs each on its entry.
#pragma once

#include "platform/wintypes.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

class CMachine;

// The machine layer's objects, owned by the list; the deleter comes with
// the object, so this layer needs no machine class.
using MachineDeleter = void (*)(CMachine*);
using MachinePtr = std::unique_ptr<CMachine, MachineDeleter>;

namespace settings {
class CSettings;
}

// The drivers make their objects from these values, which override what a
// machine's constructor sets.
struct ConfiguredMachine {
    int number = 0;   // n of its section; -1 for the NONE machine made when none is configured
    std::string kind; // Cod, upper-cased
    std::string descr;
    std::string flags;
    double unit = 1.0;
    double fraction = 1.0;
    int weight = 0; // 0 or 1
    int colGroup = 0;
    int canisters = 0; // at most 32
    int cutL = 0;
    int cutH = 0;
    int special = 0;
    bool dispenser = true;
    bool balance = false;
    // The machine layer's object for this entry; null until it is made.
    CMachine* object = nullptr;
};

class CMachineList {
public:
    CMachineList() = default;
    ~CMachineList() { ReleaseObjects(); }
    CMachineList(const CMachineList&) = delete;
    CMachineList& operator=(const CMachineList&) = delete;

    // The "Machine n" sections up to the first without a Cod; one NONE
    // machine in the profile's units when there is none. The first becomes
    // current. More than 32 canisters are cut to 32, with a beep.
    // Units or fractions out of range fall back to their default; `log`
    // hears of each.
    void Load(const settings::CSettings& settings, const std::function<void(const std::string&)>& log = {});

    int Size() const { return int(m_list.size()); }
    bool Empty() const { return m_list.empty(); }
    void Clear();
    void Add(const ConfiguredMachine& m) { m_list.push_back(m); }
    const ConfiguredMachine& operator[](int i) const { return m_list[size_t(i)]; }
    ConfiguredMachine& operator[](int i) { return m_list[size_t(i)]; }
    std::vector<ConfiguredMachine>::const_iterator begin() const { return m_list.begin(); }
    std::vector<ConfiguredMachine>::const_iterator end() const { return m_list.end(); }

    // Every machine, or only the dispensers (with the balances when asked).
    int Count(bool dispensersOnly, bool withBalances) const;
    // The entry by its place in the whole list, or among those Count counts.
    const ConfiguredMachine* Get(int index, bool filtered, bool withBalances) const;

    // Makes every entry's object with `make`, which also sets the entry's
    // dispenser and balance flags from what the object is. An entry `make`
    // gives no object for (a kind no driver knows) is dropped, and `log`
    // hears of it; when none is left, one NONE machine in the profile's
    // units is made. The first machine becomes current.
    void MakeObjects(const std::function<MachinePtr(ConfiguredMachine&)>& make, const settings::CSettings& settings,
                     const std::function<void(const std::string&)>& log = {});
    // Destroys the objects (the entries stay, without them).
    void ReleaseObjects();

    int CurrentIndex() const { return m_current; }
    void SetCurrent(int index) { m_current = index; }
    const ConfiguredMachine* Current() const;
    // Makes current the first machine of the colour group unless the current
    // one already belongs to it.
    void SelectOfGroup(int group);
    // True when some machine may offer the dispense command: any real
    // machine, or the NONE machine for manual dispensing when its flags hold
    // D or Y.
    bool AnyCanDispense(bool manualDispense) const;

private:
    ConfiguredMachine NoneMachine(const settings::CSettings& settings,
                                  const std::function<void(const std::string&)>& log) const;

    std::vector<ConfiguredMachine> m_list;
    std::vector<MachinePtr> m_objects;
    int m_current = -1;
};
