// LENTEQ: the maker's High Level Driver HLD.EXE runs the machine; each
// operation is a command file of "@" lines handed over through the
// program's link file (FileExchange.h), answered in RESULTS.DAT.
#pragma once

#include "tessora/machines/FileExchange.h"
#include "tessora/machines/Machine.h"

#include "platform/process.h"

#include <memory>
#include <string>
#include <vector>

class CDispLenteq : public CMachine {
public:
    CDispLenteq();

    int Open() override;
    int Purge(int count, const int* numbers, const int* quantities, MachineOwner owner) override;
    int Dispense(COLORREC* rec, CProductRec* product, MachineOwner owner) override;
    BOOL IsDispenser() override { return TRUE; }
    BOOL HasServiceWindow() override { return TRUE; }
    int Reset(MachineOwner owner) override;
    int PrepareFill(int canister, MachineOwner owner) override;
    int SetFillOffset(int canister, MachineOwner owner) override;
    int ShowServiceWindow() override;
    int ReadMachineInfo() override;
    int SetCanisterLevel(const char* colorant, double level) override;

    BOOL Connect();
    // The common frame: the command file, the exchange; 0 done, 1 failed
    // (cancelled too, with a word when the command had been handed over),
    // 4 not connected.
    int Command(const std::vector<std::string>& lines, int progressText);
    std::string GetSetting(const char* key, const char* def) const;
    int ResultNumber() const; // RESULTS.DAT [General] Result, -1 missing

    long StartedPid() const { return m_process ? m_process->Pid() : 0; }

    std::string m_strPath, m_strModule, m_strName, m_strVersion;
    // Set when the Path setting names a drive that is not mapped.
    std::string m_strDriveError;
    exchange::Files m_files;

private:
    int Exchange(const std::vector<std::string>& lines, int progressText);
    std::unique_ptr<plat::Process> m_process;
};
