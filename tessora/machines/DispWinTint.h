// WINTINT: a tinting machine run by the maker's program WinTint beside ours.
// Each formula goes to WinTint as FORMULA.DAT announced through its
// mailslot; levels live in WinTint's dBASE table TANKS. Another program's
// windows cannot be placed or clicked here, so WinTint's panel commands
// (reset, agitation, recirculation, purge of all) are not offered, and the
// operator confirms each dispense once WinTint has done it.
#pragma once

#include "tessora/machines/Machine.h"

#include "platform/process.h"

#include <memory>
#include <string>

class CDispWinTint : public CMachine {
public:
    CDispWinTint();
    ~CDispWinTint() override;

    int Open() override;
    int Purge(int count, const int* numbers, const int* quantities, MachineOwner owner) override;
    int Dispense(COLORREC* rec, CProductRec* product, MachineOwner owner) override;
    BOOL IsDispenser() override { return TRUE; }
    BOOL IsUnitFree() override { return TRUE; }
    BOOL OnStartupDone() override;
    int ReadMachineInfo() override;
    int SetCanisterLevel(const char* colorant, double level) override;
    void Close(CWnd* mainWnd) override;

    // The operator's question after the hand-over.
    static const char* const kConfirmText;

    // Starts WinTint when it is not running and waits until its mailslot is
    // there (Delay at most); then checks that TANKS can be read.
    int StartWinTint();
    int ReadTanks();
    int WriteTankLevel(const char* colorant, double level);

    // WINTINT.INI of the work folder.
    static std::string Setting(const char* section, const char* key, const char* def);
    static std::string TanksPath();
    long StartedPid() const;

private:
    std::unique_ptr<plat::Process> m_process; // the WinTint we started
    int m_bDbOpen = 0;
};
