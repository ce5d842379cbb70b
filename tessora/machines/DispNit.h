// NIT: a NIT tinting machine through the maker's serial-protocol automation
// server "NIT_ProtocolloSeriale.NIT_CInterface", an in-process plugin that
// registers itself. The driver builds the records from the settings and the
// formula, calls the server's methods by name and keeps levels and log.
#pragma once

#include "tessora/machines/Machine.h"
#include "tessora/machines/NitDispatch.h"

class CDispNit : public CMachine {
public:
    CDispNit();
    ~CDispNit() override;

    int Open() override;
    int Purge(int count, const int* numbers, const int* quantities, MachineOwner owner) override;
    int Dispense(COLORREC* rec, CProductRec* product, MachineOwner owner) override;
    BOOL IsDispenser() override { return TRUE; }
    int Recirculation(MachineOwner owner, BOOL on) override;
    BOOL HasRecirculation() override { return TRUE; }
    BOOL HasServiceWindow() override;
    int ShowServiceWindow() override;
    BOOL HasCalibration() override { return TRUE; }
    int Calibrate() override;

    CNitDispatch m_Dispatch;

    // [NIT] of TESSORA.INI (the defaults follow the work folder).
    static int Setting(const char* key, int def);
    static std::string LibraryPath();
    static std::string DataPath();

private:
    // A canister beyond the record's 24 positions: told and refused.
    bool RefuseBeyondRecord(const std::string& what, MachineOwner owner);
    double DensityOfCanister(int index) const;
};
