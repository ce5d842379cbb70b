// DEMOBALANCE: a balance without hardware whose weight the operator drives
// from the keyboard while the repeat runs (Insert +100 g, Home +10, Page Up
// +1, Up +0.1, Down -0.1, Page Down -1, End -10, Delete -100).
#pragma once

#include "tessora/machines/Balance.h"

#include <functional>

class CBalanceDemo : public CBalance {
public:
    CBalanceDemo();
    ~CBalanceDemo() override;

    int Open(BOOL) override { return 0; }
    int Identify(int) override { return 0; }
    int Configure(int) override { return 0; }
    int Zero() override;
    int Tare() override;
    int ReadWeight(double* grams, BOOL stable) override;
    int StartRepeat(ReadingSink sink) override;
    int StopRepeat(double* weight) override;
    BOOL IsRepeating() override { return m_bRepeating.load(); }
    int Initialise() override;
    using CBalance::Open;

    // Whether a key (a Qt::Key) is held; by default the keys the
    // application has seen pressed and not yet released. Tests replace it.
    static void SetKeyProbe(std::function<bool(int key)> probe);
    // One step of the simulation: the weight after it (the thread runs one
    // every 100 ms).
    double Step(double weight) const;

    std::atomic<double> m_dWeight{0.0};

private:
    void Simulate();
    std::thread m_thread;
    std::atomic<bool> m_bRepeating{false};
};
