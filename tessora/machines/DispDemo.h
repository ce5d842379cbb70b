// DEMO: a simulated dispenser. Its Dispense is the reference dispense road
// that the drivers follow around their own transport: checks, reserve
// question, wait dialog, level updates, log records.
#pragma once

#include "tessora/machines/Machine.h"

class CDispDemo : public CMachine {
public:
    BOOL IsDispenser() override { return TRUE; }
    BOOL HasRecirculation() override { return TRUE; }
    BOOL HasAgitation() override { return TRUE; }
    int Open() override;
    int Purge(int count, const int* numbers, const int* quantities, MachineOwner owner) override;
    int Reset(MachineOwner owner) override;
    int Recirculation(MachineOwner owner, BOOL on) override;
    int Agitation(MachineOwner owner, BOOL on) override;
    int PrepareFill(int canister, MachineOwner owner) override;
    int SetFillOffset(int canister, MachineOwner owner) override;
    int Dispense(COLORREC* rec, CProductRec* product, MachineOwner owner) override;

private:
    int PlainWait();
};
