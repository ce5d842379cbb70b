// SPEEDY3: the maker's Speedy3 program runs the machine as a DDE server
// (service "SPEEDY3", topic "CMD"); every operation is a short text command
// executed there. A command that is waited for ends when the server
// creates SPEEDY3.END in the Speedy3 folder. Levels are exchanged through
// the tank file SERBATOI.CSM. Commands queue behind each other through
// WM_USER+9 to the main window; agitation and recirculation run in cycles
// on the main window's timers 2040 to 2043.
#pragma once

#include "tessora/machines/Machine.h"

#include "platform/dde.h"
#include "platform/process.h"

#include <deque>
#include <memory>
#include <string>
#include <utility>

class CDispSpeedy3 : public CMachine {
public:
    // What a command run came to.
    enum RunResult { kEnded = 0, kNotSent = 1, kCancelled = 2, kServerGone = 3 };

    CDispSpeedy3();
    ~CDispSpeedy3() override;

    int Open() override;
    int Purge(int count, const int* numbers, const int* quantities, MachineOwner owner) override;
    int Dispense(COLORREC* rec, CProductRec* product, MachineOwner owner) override;
    int Recirculation(MachineOwner owner, BOOL on) override;
    int Agitation(MachineOwner owner, BOOL on) override;
    int Initialise() override;
    int MoveShelf(int action, double position) override;
    int ShowServiceWindow() override;
    void OnTimer(CWnd* mainWnd, UINT id) override;
    void Close(CWnd* mainWnd) override;
    int ReadMachineInfo() override;
    int SetCanisterLevel(const char* colorant, double level) override;
    void OnAsyncMessage(WPARAM wParam, LPARAM lParam) override;
    BOOL IsDispenser() override { return TRUE; }
    BOOL HasRecirculation() override { return TRUE; }
    BOOL HasAgitation() override { return TRUE; }
    BOOL HasServiceWindow() override { return TRUE; }
    BOOL WantsResultMessage() override { return TRUE; }

    // Queues a command behind the others (WM_USER+9 to the main window);
    // false when there is no main window to queue it with.
    bool PostCommand(const std::string& command, bool wait);
    // Runs a command now (after those already queued); see RunResult.
    int ExecuteNow(const std::string& command, bool wait);
    bool EnsureConnected();
    // STATUS.TXT's first line, character `index`: true when not "0".
    bool ReadStatusFlag(size_t index);
    // The tank file's level of a colorant, 0 when none.
    int GetTankLevel(const std::string& code);
    int RebuildTankFile();

    static std::string Folder();
    static std::string LogFile();
    size_t Queued() const { return m_queue.size(); }
    long StartedPid() const;

    int m_bInCommand = 0;
    int m_nAgitStep = 0;
    int m_nRicStep = 0;
    int m_bReconnect = 1;

private:
    int StartAndConnect();
    int RunCommand(const std::string& command, bool wait);
    void DrainQueue();
    void Kick();
    void Log(const std::string& line) const;
    bool ReadTankFile(std::string& bytes, int errorNumber);
    void TankError(int n) const;
    void AgitationTimer(UINT id);
    void RecirculationTimer(UINT id);

    std::unique_ptr<plat::DdeClient> m_dde;
    std::unique_ptr<plat::Process> m_process;
    std::deque<std::pair<bool, std::string>> m_queue;
    bool m_bDraining = false;
};
