/*
 * Checks how a machine list counts, filters and picks its current machine, and when it allows
 * dispensing. The tests fill a list through a small helper and then query it. Filtered lookups
 * number the machines that pass the filter, while the current machine is kept as a place in the
 * full list.
 */
#include "tessora/core/MachineList.h"

#include <gtest/gtest.h>

namespace {

ConfiguredMachine Machine(const char* kind, int group, bool dispenser, bool balance)
{
    ConfiguredMachine m;
    m.kind = kind;
    m.colGroup = group;
    m.dispenser = dispenser;
    m.balance = balance;
    return m;
}

} // namespace

TEST(MachineList, CountsFiltersAndTheCurrentMachine)
{
    CMachineList list;
    EXPECT_EQ(list.Current(), nullptr);
    list.Add(Machine("DEMOBALANCE", 1, false, true));
    list.Add(Machine("DEMO", 2, true, false));
    list.Add(Machine("FAST", 2, true, false));
    // The first flag keeps dispensing machines, the second lets balances through as well: 3
    // unfiltered, 2 dispensers, 3 with the balance.
    EXPECT_EQ(list.Count(false, false), 3);
    EXPECT_EQ(list.Count(true, false), 2);
    EXPECT_EQ(list.Count(true, true), 3);
    // Filtered, the balance is skipped unless asked for.
    EXPECT_EQ(list.Get(0, true, false)->kind, "DEMO");
    EXPECT_EQ(list.Get(0, true, true)->kind, "DEMOBALANCE");
    EXPECT_EQ(list.Get(2, true, false), nullptr);
    EXPECT_EQ(list.Get(-1, false, false), nullptr);

    // A group's first machine becomes current, unless the current one
    // already belongs to the group; an unknown group changes nothing.
    list.SetCurrent(0);
    list.SelectOfGroup(2);
    EXPECT_EQ(list.CurrentIndex(), 1);
    list.SetCurrent(2);
    list.SelectOfGroup(2);
    EXPECT_EQ(list.CurrentIndex(), 2);
    list.SelectOfGroup(9);
    EXPECT_EQ(list.CurrentIndex(), 2);
    // A place past the end leaves no current machine, so callers must expect null.
    list.SetCurrent(7);
    EXPECT_EQ(list.Current(), nullptr);
}

TEST(MachineList, ManualDispensingOfTheNoneMachine)
{
    struct Case {
        const char* flags;
        bool manual;
        bool can;
    };
    // Flag "Y" or "d" permits dispensing by hand, but just when the caller asks for manual; "X"
    // does not permit it.
    for (const Case& c :
         {Case{"Y", true, true}, Case{"d", true, true}, Case{"Y", false, false}, Case{"X", true, false}}) {
        CMachineList list;
        ConfiguredMachine none = Machine("NONE", 0, false, false);
        none.flags = c.flags;
        list.Add(none);
        EXPECT_EQ(list.AnyCanDispense(c.manual), c.can) << c.flags << c.manual;
        // The NONE machine is neither dispenser nor balance, so the filter drops it.
        EXPECT_EQ(list.Count(true, true), 0);
    }
    CMachineList real;
    real.Add(Machine("DEMO", 0, true, false));
    EXPECT_TRUE(real.AnyCanDispense(false));
}
