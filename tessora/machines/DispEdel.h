// EDEL: four small programs of the maker in one folder run the machine.
// SGAB.EXE moves the can shelf, EROGA.EXE dispenses what NUANCE.TXT lists,
// AGITAZ.EXE and RICIRC.EXE switch agitation and recirculation; each may
// answer in EDEL.TMP. The driver keeps the shelf position, finds the can by
// a probing move, and runs agitation, recirculation and the shelf parking
// on the main window's timers 2040 to 2045.
#pragma once

#include "tessora/machines/EdelFiles.h"
#include "tessora/machines/Machine.h"

#include <string>
#include <vector>

class CDispEdel : public CMachine {
public:
    CDispEdel();

    int Open() override;
    int Purge(int count, const int* numbers, const int* quantities, MachineOwner owner) override;
    int Dispense(COLORREC* rec, CProductRec* product, MachineOwner owner) override;
    int Recirculation(MachineOwner owner, BOOL on) override;
    int Agitation(MachineOwner owner, BOOL on) override;
    int Initialise() override;
    int MoveShelf(int action, double position) override;
    void OnTimer(CWnd* mainWnd, UINT id) override;
    void Close(CWnd* mainWnd) override;
    BOOL IsDispenser() override { return TRUE; }
    BOOL HasRecirculation() override { return TRUE; }
    BOOL HasAgitation() override { return TRUE; }
    BOOL WantsResultMessage() override { return TRUE; }

    // Runs one program of the EDEL folder and reads its EDEL.TMP; an empty
    // text when it ran and reported no error.
    std::string RunProgram(const std::string& exe, const std::vector<std::string>& args);
    // A shelf move (SGAB.EXE); the error value 1 is a stop at a can.
    std::string MoveShelfTo(double target, double current, int mode, int* canFlag, bool split);
    int WaitForCan();
    int RunFormula(int count, const int* numbers, const int* quantities);

    // The Path setting mapped; `driveError` (when given) gets the message
    // for a drive that is not mapped.
    static std::string Folder(std::string* driveError = nullptr);
    static int TimerSetting(const char* key, int def);

    int m_nAgitStep = 0;
    int m_nRicStep = 0;

private:
    void PauseTimers(bool pause);
    void StopAgitation();
    void StopRecirculation();
    void RestartAgitation(bool now);
    void RestartRecirculation(bool now);
    void ArmAutoClose();
    void AutoClose();
    void ShowError(const std::string& text, const char* suffix = "") const;
    edel::TmpReply m_lastTmp; // EDEL.TMP after the last program
};
