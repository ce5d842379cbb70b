// A FAST turntable standing over a Mettler balance: what the FAST simulator
// doses lands on the balance's pan, as grams per unit of each canister, less
// a settable shortfall (the share that misses the can). In-process over two
// VirtualLines for tests, or on two pseudo-terminals (sim_gravimetric).
#pragma once

#include "sim/fast/FastSim.h"
#include "sim/mettler/MettlerSim.h"

#include <map>
#include <memory>
#include <mutex>

namespace sim {

class GravimetricPair {
public:
    explicit GravimetricPair(int canisters = 16);

    // Grams one unit of the canister at `position` weighs (default 1/100 g,
    // a unit of 0.01 cc at density 1).
    void SetGramsPerUnit(int position, double grams);
    double GramsPerUnit(int position) const;
    // The share of each dose (0 to 1) that does not reach the pan.
    void SetShortfall(double share);
    // Everything the pair has put on the pan.
    double Landed() const;

    std::shared_ptr<FastSim> fast;
    std::shared_ptr<MettlerSim> balance;

private:
    void Landing(int position, long units);

    mutable std::mutex mutex_;
    std::map<int, double> gramsPerUnit_;
    double shortfall_ = 0;
    double landed_ = 0;
};

} // namespace sim
