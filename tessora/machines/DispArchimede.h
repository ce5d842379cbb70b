// ARCHIMEDE: a machine owned by an outside program, Hero's TintWise
// (HERO_MAIN) or NIT's Archimede (ARCHIMEDE), which takes each command as a
// file in its exchange folder (FileExchange.h) and answers in OUTPUT.DAT.
#pragma once

#include "tessora/machines/FileExchange.h"
#include "tessora/machines/Machine.h"

#include "platform/process.h"

#include <memory>
#include <string>

class CDispArchimede : public CMachine {
public:
    CDispArchimede();

    int Open() override;
    int Purge(int count, const int* numbers, const int* quantities, MachineOwner owner) override;
    int Dispense(COLORREC* rec, CProductRec* product, MachineOwner owner) override;
    BOOL IsDispenser() override { return TRUE; }
    BOOL HasServiceWindow() override { return TRUE; }
    int ShowServiceWindow() override;
    BOOL HasCalibration() override { return TRUE; }
    int Calibrate() override;
    void Close(CWnd* mainWnd) override;
    int ReadMachineInfo() override;

    BOOL StartProgram();
    long StartedPid() const { return m_process ? m_process->Pid() : 0; }

    std::string InstallPath, ExeName, ConfigFile, DriverName, Description;
    std::string ProcessFile, FormulaFile, InputFile, OutputFile, TempFile;
    // Set when the program's folder or settings file lies on a drive that
    // is not mapped.
    std::string DriveProblem;
    bool m_bTintWise = false;

    // Where the program, its configuration and its name come from (first
    // Open).
    void ResolveSettings();

private:
    // Writes TempFile; false (after text 455) when it cannot.
    bool WriteTemp(const std::string& bytes, bool quiet = false);
    // The exchange of one command (code as in the texts below): 0 replied,
    // 1 cancelled before, 2 after, 3 failed.
    int Exchange(int code);
    // 1 for a cancelled or failed exchange, with a word after the hand-over.
    int Failed(int exchangeResult);
    std::unique_ptr<plat::Process> m_process;
};
