// COROB: the maker's library WDSP32.DLL, loaded once per process from an
// absolute path, takes short text commands addressed to one dispenser
// identifier (DispID of the machine's section). The status word of "/?"
// gives the dispenser's capabilities, the can on the shelf and readiness.
// Error codes are explained from COROB.DAT of the language folder.
#pragma once

#include "tessora/machines/Machine.h"

#include <string>
#include <vector>

class CDispCorob : public CMachine {
public:
    CDispCorob();
    ~CDispCorob() override;

    int Open() override;
    int Purge(int count, const int* numbers, const int* quantities, MachineOwner owner) override;
    int Dispense(COLORREC* rec, CProductRec* product, MachineOwner owner) override;
    int Recirculation(MachineOwner owner, BOOL on) override;
    int Agitation(MachineOwner owner, BOOL on) override;
    int Initialise() override;
    int MoveShelf(int action, double position) override;
    void Close(CWnd* mainWnd) override;
    BOOL IsDispenser() override { return TRUE; }
    BOOL HasRecirculation() override { return TRUE; }
    BOOL HasAgitation() override { return TRUE; }
    BOOL HasTimerSettings() override { return TRUE; }
    BOOL WantsResultMessage() override { return TRUE; }

    // The open sequence: 0 open, 1 not.
    int Connect();
    // Quits and unloads the library (every COROB machine is closed then).
    static void Disconnect();
    // The message of a library error: text 67, code, operation, COROB.DAT.
    std::string GetErrorText(const std::string& operation, int code) const;
    int WaitForCan(MachineOwner owner);
    int WaitUntilReady(MachineOwner owner);
    int SendDispenseCommand(int count, const int* numbers, const int* quantities);
    // Sends "/D" with these groups (none: the factor alone), after the punch.
    int SendGroups(const std::vector<std::pair<int, int>>& groups);
    // One command to this dispenser; the library's result (-1 when no
    // library is loaded).
    int Send(const std::string& command);
    static bool LibraryLoaded();

    int DispID = 1;

private:
    void ShowError(const std::string& operation, int code, MachineOwner owner) const;
    int Status();
};
