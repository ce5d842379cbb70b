// Mettler-Toledo balances speaking MT-SICS over the serial port (METTLER),
// and the same balance paired with a FAST or FLUIDFAST dispenser of its
// colorant group, which together dispense a formula by weight
// (METTLERFAST). The serial dialogue is under CommMutex, taken first (then
// the port's buffer lock), by the weight-repeat thread and the user-
// interface thread alike.
#pragma once

#include "tessora/machines/Balance.h"

#include <chrono>
#include <cstdint>
#include <mutex>
#include <string>

class CBalanceMettler : public CBalance {
public:
    CBalanceMettler();
    ~CBalanceMettler() override;

    void SetDefaultSettings() override;
    int Identify(int unused) override;
    int Configure(int unused) override;
    int Zero() override;
    int Tare() override;
    int ReadWeight(double* grams, BOOL stable) override;
    int StartRepeat(ReadingSink sink) override;
    int StopRepeat(double* weight) override;
    BOOL IsRepeating() override { return m_bRepeating.load(); }
    int Initialise() override;

    // One command and its reply under CommMutex (tries 5 gives about 5.6 s).
    int Command(const char* command, std::string* reply, int tries);

    std::uint32_t m_nLevelVersion[4] = {0, 0, 0, 0};
    // Held for each command, by the repeat thread and the user-interface
    // thread alike, so a tare during a repeat cannot take the repeat's reply
    // (recursive: StopRepeat reads its weight while holding it).
    std::recursive_timed_mutex CommMutex;

    // Repeat timing (tests shorten nothing: the line's clock is virtual).
    static constexpr auto kRepeatLock = std::chrono::milliseconds(1000);
    static constexpr auto kStopLock = std::chrono::milliseconds(5000);

protected:
    void ThreadWeightRepeat();
    std::thread m_repeatThread;
    std::atomic<bool> m_bRepeating{false};
};

class CBalanceMettlerFast : public CBalanceMettler {
public:
    void SetDefaultSettings() override;
    BOOL CanDispenseFormula() override;
    int Dispense(COLORREC* rec, CProductRec* product, MachineOwner owner) override;

    // The first FAST or FLUIDFAST machine of the application's list with
    // the balance's colorant group; null when there is none.
    CMachine* FindFastMachine();
    CMachine* m_pFastMachine = nullptr;

    // What the gravimetric dispensing dialog works on while it runs.
    struct GravimetricRequest {
        CBalanceMettlerFast* balance = nullptr;
        CMachine* dispenser = nullptr;
        COLORREC* rec = nullptr;
        CProductRec* product = nullptr;
    };
    static GravimetricRequest& Gravimetric();
};
