/*
 * Stands in for a dispenser with timed waits and contacts no device. Apart from Dispense, its
 * commands report success whatever they are given. Dispense alone can fail, and it alone records
 * units and logs the formula.
 */
#include "tessora/machines/DispDemo.h"

#include "tessora/machines/MachineFactory.h"
#include "tessora/machines/MachineHost.h"

#include "tessora/core/ColorRec.h"

TESSORA_REGISTER_MACHINE("DEMO", []() -> CMachine* { return new CDispDemo; });

int CDispDemo::Open()
{
    m_bOpen = 1;
    return 0;
}

int CDispDemo::Purge(int, const int*, const int*, MachineOwner)
{
    CMachineWait wait(10);
    for (int i = 1; i <= 10; ++i) {
        MachineSleep(200);
        wait.SetPos(i);
    }
    return 0;
}

int CDispDemo::PlainWait()
{
    CMachineWait wait(-1);
    MachineSleep(1000);
    return 0;
}

int CDispDemo::Reset(MachineOwner)
{
    return PlainWait();
}

int CDispDemo::Recirculation(MachineOwner, BOOL)
{
    return PlainWait();
}

int CDispDemo::Agitation(MachineOwner, BOOL)
{
    return PlainWait();
}

int CDispDemo::PrepareFill(int, MachineOwner)
{
    return PlainWait();
}

int CDispDemo::SetFillOffset(int, MachineOwner)
{
    return 0;
}

int CDispDemo::Dispense(COLORREC* rec, CProductRec* product, MachineOwner owner)
{
    std::vector<DispenseLine> lines;
    if (CheckDispense(rec, owner, lines) != 0)
        return 1;
    {
        // The block ends the wait before the loop below, which may have to show an error.
        CMachineWait wait(10);
        for (int i = 1; i <= 10; ++i) {
            MachineSleep(500);
            wait.SetPos(i);
        }
    }
    for (const auto& line : lines) {
        // The canister table may have changed while the machine worked.
        int canister = FindCanister(line.code.c_str());
        // A canister that is gone stops the recording: if the second of three lines fails, the
        // first stays recorded, the third is not, and no formula is logged.
        if (canister < 0) {
            ShowLineError(line.code, 69, owner);
            if (Host().raiseMain)
                Host().raiseMain();
            return 1;
        }
        RecordDispensedUnits(line.code, canister, double(line.units));
    }
    SetCanisterLevel(nullptr, 0.0);
    LogFormula(rec, product);
    return 0;
}
