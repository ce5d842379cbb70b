// TECMEC: the maker's program ColorTecmecDriver owns the machine. Formulas
// and commands go over as short comma-separated files guarded by its busy
// file (FileExchange.h); it reports what it supplied in a supplied-formula
// file; its tank table lives in its machine database Macchina.mdb.
#pragma once

#include "tessora/machines/Machine.h"
#include "tessora/machines/TecmecFiles.h"

#include "platform/process.h"

#include <memory>
#include <string>

class CDispTecmec : public CMachine {
public:
    CDispTecmec();

    int Open() override;
    int Purge(int, const int*, const int*, MachineOwner) override { return 1; }
    int Dispense(COLORREC* rec, CProductRec* product, MachineOwner owner) override;
    BOOL IsDispenser() override { return TRUE; }
    int FillCanisters(MachineOwner) override { return 1; }
    BOOL HasServiceWindow() override { return TRUE; }
    int ShowServiceWindow() override;
    void Close(CWnd* mainWnd) override;
    int ReadMachineInfo() override;

    void ResolveSettings();
    BOOL StartProgram();
    long StartedPid() const { return m_process ? m_process->Pid() : 0; }

    std::string Path, Module, Name, Version;
    std::string BusyFile, FormulaFile, SuppliedFile, TempFile;
    // Set when the program's folder lies on a drive that is not mapped.
    std::string DriveProblem;
    tecmec::Supplied m_supplied;
    int m_nTerminated = 0;

private:
    bool WriteTemp(const std::string& bytes, bool quiet = false);
    // The command handed over without waiting for it.
    void HandOverNow();
    std::unique_ptr<plat::Process> m_process;
};
