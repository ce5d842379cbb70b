// FLUID: the maker's library FLUID32.DLL, loaded from an absolute path at
// the start of every operation and released at its end. Its six entries
// take the FluidExe setting as their last argument; results of 3000 and
// above are errors, explained from FLUID.DAT of the language folder. The
// stirring command is carried by recirculation, which is what the machine
// announces.
#pragma once

#include "tessora/machines/Machine.h"

#include <functional>
#include <string>
#include <vector>

namespace plat {
class MakerLibrary;
}

class CDispFluid : public CMachine {
public:
    CDispFluid();

    int Open() override;
    int Dispense(COLORREC* rec, CProductRec* product, MachineOwner owner) override;
    int Purge(int count, const int* numbers, const int* quantities, MachineOwner owner) override;
    int TurnToCanister(int canister) override;
    int Recirculation(MachineOwner owner, BOOL on) override;
    int Initialise() override;
    BOOL IsDispenser() override { return TRUE; }
    BOOL HasRecirculation() override { return TRUE; }
    BOOL HasTimerSettings() override { return TRUE; }
    BOOL WantsResultMessage() override { return TRUE; }
    BOOL HasAgitation() override { return FALSE; }

    // "%s %d (%s)" of text 67, code and entry, with FLUID.DAT's line.
    std::string GetErrorText(const std::string& operation, int code) const;
    static bool IsError(int result) { return result >= 3000; }

    std::string FluidExe;

private:
    // Loads the library with the entries named; false (after its message)
    // when it does not load or lacks one.
    // `beforeMessage` runs first when it has one to show.
    bool Load(plat::MakerLibrary& lib, const std::vector<const char*>& entries, MachineOwner owner,
              const std::function<void()>& beforeMessage = {}) const;
    int Simulation() const;
    void ShowError(const std::string& operation, int code, MachineOwner owner, bool caption) const;
};
