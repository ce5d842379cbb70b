// The FAST and FLUIDFAST turntable dispensers: one class, the FLUIDFAST flag
// choosing the command terminator (CR against LF), the settings section
// ([FLUIDFAST] or [FAST] of TESSORA.INI), some defaults and recirculation.
// The port is opened at the start of each operation and closed at its end;
// the table position lives only here. The line protocol is in
// FastProtocol.h and the wait for a status in FastLink.h.
#pragma once

#include "tessora/core/SerialComm.h"
#include "tessora/machines/FastProtocol.h"
#include "tessora/machines/Machine.h"

#include <functional>
#include <string>

// One dose of the gravimetric dispensing, in arrays the caller owns.
struct DOSE_LINE {
    int canister = 0;  // 0-based; the canister at table position canister + 1
    DWORD formula = 0; // the colour record's quantity (not used here)
    int requested = 0; // machine units
    int dispensed = 0; // filled by DispenseLine
    char code[32] = {};
};

struct FAST_REQUEST {
    int timeout = 5; // seconds
    MachineOwner owner = nullptr;
    BOOL interactive = FALSE; // ask Retry/Cancel when no status comes
};

class CDispFast : public CMachine {
public:
    explicit CDispFast(BOOL fluidFast);
    ~CDispFast() override;

    int Open() override;
    int Purge(int count, const int* numbers, const int* quantities, MachineOwner owner) override;
    int Dispense(COLORREC* rec, CProductRec* product, MachineOwner owner) override;
    BOOL IsDispenser() override { return TRUE; }
    BOOL HasTimerSettings() override { return TRUE; }
    BOOL HasRecirculation() override { return m_bFluidFast; }
    int Recirculation(MachineOwner owner, BOOL on) override;
    int Reset(MachineOwner owner) override;
    int PrepareFill(int canister, MachineOwner owner) override;
    int SetFillOffset(int canister, MachineOwner owner) override;

    // For the gravimetric dispensing.
    void SortLines(DOSE_LINE* lines, int count);
    void LogBase(const CProductRec* product, const COLORREC* rec);
    int DispenseLine(DOSE_LINE* line, MachineOwner owner);
    void LogEnd(int result);
    int TurnToBrush(MachineOwner owner, BOOL openPort);

    CSerialComm& Port() { return m_port; }
    BOOL IsFluidFast() const { return m_bFluidFast; }
    int CurrentPosition() const { return m_nPosition; }
    const fast::FAST_STATUS& LastStatus() const { return m_status; }
    // The kind section's integer setting.
    int GetSetting(const char* key, int def) const;
    std::string GetErrorText(int code) const;

    // The escape probe of a wait (tests replace it); by default Escape
    // pressed in the application while the wait runs.
    static void SetCancelProbe(std::function<bool()> probe);

protected:
    // Sends a command line and waits for its status (in m_status): 0
    // complete, 1 not.
    int SendCommand(fast::Command command, int argument, FAST_REQUEST& request);
    // 1 ready, 4 retry asked, 2 failed or refused.
    int CheckStatus(MachineOwner owner, const fast::FAST_STATUS& status, BOOL offerRetry, BOOL checkTin);
    BOOL QueryStatus(MachineOwner owner, BOOL showErrors, BOOL checkTin);
    BOOL ResetMachine(MachineOwner owner);
    int TurnTo(int position, FAST_REQUEST& request);
    int GetPosition(MachineOwner owner);
    // The last status stands at `position`; if not, "?" once more (a late
    // repeated line may have stood for the answer). False, with a message,
    // when the machine still reports another position.
    bool ConfirmPosition(int position, MachineOwner owner);
    // After error 20 or 31: waits for the machine to answer, then resets it.
    void Recover(MachineOwner owner);
    // The canister and level checks of a dispense: every colorant without a
    // canister in one box, every one that would run empty in another, the
    // ones left below their reserve (with what remains) in one question.
    // 0 with the plan in `lines`, 1 refused.
    int CheckLines(const COLORREC* rec, MachineOwner owner, std::vector<::DispenseLine>& lines);
    BOOL Debug() const;
    void LogComm(const std::string& text) const;
    void LogResult(const std::string& text) const;
    void LogColorant(const char* code, int requested, int dispensed, int error) const;
    // Opens the port overlapped; false (the port has said why) when it fails.
    bool OpenPort();
    void ClosePort();

    class CFastPort : public CSerialComm {
    public:
        void SetDefaultSettings() override;
    };

    BOOL m_bFluidFast;
    CFastPort m_port;
    int m_nPosition = 0;
    int m_bLog = 0;
    int m_bResult = 0;
    fast::FAST_STATUS m_status;
    bool m_bRecovering = false;
};
