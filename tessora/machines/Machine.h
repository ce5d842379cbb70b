// The common interface of every tinting machine and balance: open,
// dispense, purge, agitation and recirculation, shelf and canister
// operations, capability questions, timer and message hooks; the machine's
// settings from its "Machine n" section of MACHINES.INI; the canister table
// (FindCanister, UpdateCanisterLevel) and the shared steps of the dispense
// road (CheckDispense, RecordDispensed, LogFormula), so no driver repeats
// them.
//
// Result codes: 0 done, 1 failed, 2 warning, 3 not supported, 4 not open.
// Every operation runs on the user-interface thread.
//
// A driver is a class derived from CMachine in a file pair of its own in
// tessora/machines/, registered by its kind name in its .cpp (see
// MachineFactory.h).
#pragma once

#include "tessora/machines/MachineOwner.h"

#include "platform/wintypes.h"

#include <string>
#include <vector>

class CWnd;
class CProductRec;
struct COLORREC;
struct ConfiguredMachine;

namespace machine {
enum Result { kDone = 0, kFailed = 1, kWarning = 2, kNotSupported = 3, kNotOpen = 4 };
}

// One colorant line of a formula on its way to the machine.
struct DispenseLine {
    int slot = 0;      // 0 to 4 in the record
    std::string code;  // colorant code
    DWORD units = 0;   // quantity in machine units
    int canister = -1; // 0-based
    double cc = 0.0;   // units x Unit / Fraction
};

// What one colorant line of a dispense put into the can, in machine units.
struct DoseOutcome {
    std::string code;
    double requested = 0;
    double delivered = 0; // 0 for a line the machine never reached
    bool known = true;    // false: the dose went out and was never answered
};

class CMachine {
public:
    CMachine();
    virtual ~CMachine();
    CMachine(const CMachine&) = delete;
    CMachine& operator=(const CMachine&) = delete;

    // ---- Virtual operations (base results in brackets) -------------------
    virtual int Open();                                                                          // 3
    virtual int Purge(int count, const int* numbers, const int* quantities, MachineOwner owner); // 3
    virtual int Dispense(COLORREC* rec, CProductRec* product, MachineOwner owner);               // 3
    virtual BOOL IsDispenser();                                                                  // FALSE
    virtual BOOL IsBalance();                                                                    // FALSE
    virtual BOOL IsNoMachine();                                                                  // neither
    virtual int Recirculation(MachineOwner owner, BOOL on);                                      // 3
    virtual int Agitation(MachineOwner owner, BOOL on);                                          // 3
    virtual int FillCanisters(MachineOwner owner);                                               // 3
    virtual int Reset(MachineOwner owner);                                                       // 3
    virtual int Initialise();                                                                    // 3
    // action 0 lower, 1 raise, 2 to position (mm), 3 the insert-can step.
    virtual int MoveShelf(int action, double position);               // 3
    virtual BOOL CanDispenseFormula();                                // IsDispenser
    virtual BOOL HasRecirculation();                                  // FALSE
    virtual BOOL HasAgitation();                                      // FALSE
    virtual BOOL HasTimerSettings();                                  // FALSE
    virtual int PrepareFill(int canister, MachineOwner owner);        // 3
    virtual int TurnToCanister(int canister);                         // 3
    virtual BOOL HasServiceWindow();                                  // FALSE
    virtual int ShowServiceWindow();                                  // 3
    virtual BOOL IsUnitFree();                                        // FALSE
    virtual BOOL HasCalibration();                                    // FALSE
    virtual int Calibrate();                                          // 3
    virtual BOOL WantsResultMessage();                                // FALSE
    virtual void OnTimer(CWnd* mainWnd, UINT id);                     // main-window timers 2040-2045
    virtual BOOL OnStartupDone();                                     // FALSE; timer 2047
    virtual void Close(CWnd* mainWnd);                                // main window destroyed
    virtual int ReadMachineInfo();                                    // 3
    virtual int SetCanisterLevel(const char* colorant, double level); // 3
    virtual int SetFillOffset(int canister, MachineOwner owner);      // 3
    virtual void OnAsyncMessage(WPARAM wParam, LPARAM lParam);        // WM_USER+9
    // The fullest canister of the colorant (case-insensitive; of equal
    // levels the higher number), -1 when none.
    virtual int FindCanister(const char* colorant);
    // Reads (quantity <= 0), lowers (absolute FALSE) or sets the level of
    // canister index `canister`, never below 0; stores the reserve when
    // asked; returns the level after the call.
    virtual double UpdateCanisterLevel(int canister, double quantity, BOOL absolute, double* reserve);

    // ---- Non-virtual ------------------------------------------------------
    // TRUE when the machine is usable now, opening it (asking first when the
    // kind asks) when needed.
    BOOL EnsureOpen();
    // TRUE when the dispense command may be offered for this machine.
    BOOL CanDispense();
    BOOL HasFlagD() const;
    BOOL HasFlagY() const;
    BOOL HasFlagDY() const;
    BOOL HasFlagsYI() const;

    // Takes the values of its configured entry (they override what the
    // constructor set).
    void Configure(const ConfiguredMachine& entry);
    // "Machine n" of this machine.
    std::string Section() const;
    // MACHINES.INI of the application (empty without one).
    static std::string MachinesFile();
    // q machine units in cc.
    double ToCc(double units) const { return units * m_dUnit / m_dFraction; }

    // ---- The dispense road, shared by the drivers ------------------------
    // The record's lines with a code and a quantity above 0, each with its
    // canister; the need of lines that share a canister is summed before
    // the levels are checked, so two lines of one colorant cannot overdraw
    // it. Shows "%s - %s" (code, text 69) for a colorant without canister or
    // (code, text 75) for one that would run empty, and asks text 76 when a
    // level would fall below its reserve (askReserve). 0 go on, 1 refused
    // (nothing changed).
    int CheckDispense(const COLORREC* rec, MachineOwner owner, std::vector<DispenseLine>& lines,
                      bool askReserve = true);
    // The start of a dispense for the drivers that ask first for the base:
    // the machine open, text 208 (base quantity in litres, its unit) answered
    // OK, then CheckDispense. 0 go on, else the result to give back.
    int AskBaseAndCheck(const COLORREC* rec, MachineOwner owner, std::vector<DispenseLine>& lines);
    // After a line was dispensed: lowers the canister by `cc` (what really
    // left the machine; 0 or less changes nothing) and logs kind 1 for it.
    void RecordDispensed(const std::string& code, int canister, double cc);
    // The same for a whole line in machine units (the log's thousandths
    // computed from the units, as the formula gives them).
    void RecordDispensedUnits(const std::string& code, int canister, double units);
    // Kinds 2, 4 (with a product) and 3 of a dispensed formula; nothing
    // while a correction is dispensed (its colorants are logged, the can,
    // colour and base were counted by the first dispense).
    void LogFormula(const COLORREC* rec, const CProductRec* product);
    // After a dispense that did not give every line whole: tells the
    // operator what is in the can, line by line (what went in, what is
    // missing), and that it was not booked as a dispensed colour.
    void ReportPartialCan(const std::vector<DoseOutcome>& doses, MachineOwner owner) const;
    // The next dispenses add to a can already dispensed (a correction).
    class CorrectionScope {
    public:
        CorrectionScope(CMachine* machine, bool correction)
            : m_machine(machine), m_was(machine ? machine->m_bCorrection : false)
        {
            if (m_machine)
                m_machine->m_bCorrection = correction;
        }
        ~CorrectionScope()
        {
            if (m_machine)
                m_machine->m_bCorrection = m_was;
        }
        CorrectionScope(const CorrectionScope&) = delete;
        CorrectionScope& operator=(const CorrectionScope&) = delete;

    private:
        CMachine* m_machine;
        bool m_was;
    };
    bool m_bCorrection = false;
    // "%s - %s" of a code and a numbered text, in an error box.
    void ShowLineError(const std::string& code, int text, MachineOwner owner) const;

    // ---- Fields -------------------------------------------------------------
    int m_bOpening = 0;
    std::string m_strKind;
    std::string m_strDescr;
    std::string m_strFlags;
    int m_nColGroup = 0;
    double m_dUnit = 1.0;
    double m_dFraction = 1.0;
    int m_bWeight = 0;
    int m_nCanisters = 0;
    int m_nMachine = -1;
    int m_nCutL = 25;
    int m_nCutH = 75;
    int m_nSpecial = 0;
    int m_bAskFirst = 0;
    int m_bOpen = 1; // NOT m_bAskFirst: a kind that asks first sets both
    int m_nOption[4] = {0, 0, 0, 0};
    double m_dCanLimit = 0.0;
    double m_dShelfPos = 0.0;
    int m_bFillButton = 0;
    int m_nFillSide = -1;

protected:
    // Asks the kind's own Open for a machine that asks first, with the
    // timers armed on success.
    static void ArmMainTimers();
};
