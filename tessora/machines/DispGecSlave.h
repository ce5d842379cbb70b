// GECSLAVE: each formula goes to the maker's program GECSLAVE.EXE as
// FORMULA.GEC in its folder; the program is started with "D" and the
// dispense counts once it has ended with exit code 0.
#pragma once

#include "tessora/machines/Machine.h"

#include <string>

class CDispGecSlave : public CMachine {
public:
    CDispGecSlave();

    int Dispense(COLORREC* rec, CProductRec* product, MachineOwner owner) override;
    BOOL IsDispenser() override { return TRUE; }
    BOOL HasTimerSettings() override { return TRUE; }

    static std::string Folder();
};
