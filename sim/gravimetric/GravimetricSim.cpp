/*
 * Joins a dispenser and a balance so that each simulated dose puts its weight on the scale. The
 * callback set in the constructor holds this object's address, so the pair must outlive any
 * dosing.
 */
#include "sim/gravimetric/GravimetricSim.h"

#include <algorithm>

namespace sim {

GravimetricPair::GravimetricPair(int canisters)
    : fast(std::make_shared<FastSim>(canisters, false)), balance(std::make_shared<MettlerSim>())
{
    // The FAST simulator's lock is held here; the balance's is its own.
    fast->onDose = [this](int position, long units) { Landing(position, units); };
}

void GravimetricPair::SetGramsPerUnit(int position, double grams)
{
    std::lock_guard lock(mutex_);
    gramsPerUnit_[position] = grams;
}

double GravimetricPair::GramsPerUnit(int position) const
{
    std::lock_guard lock(mutex_);
    auto it = gramsPerUnit_.find(position);
    // A position without a set weight counts as 0.01 g per unit.
    return it == gramsPerUnit_.end() ? 0.01 : it->second;
}

void GravimetricPair::SetShortfall(double share)
{
    std::lock_guard lock(mutex_);
    shortfall_ = std::clamp(share, 0.0, 1.0);
}

double GravimetricPair::Landed() const
{
    std::lock_guard lock(mutex_);
    return landed_;
}

void GravimetricPair::Landing(int position, long units)
{
    // Fetched before mutex_ is taken below, because GramsPerUnit locks it itself.
    const double perUnit = GramsPerUnit(position);
    double grams = 0;
    {
        std::lock_guard lock(mutex_);
        // 200 units at 0.01 g with a shortfall of 0.1 land as 1.8 g.
        grams = units * perUnit * (1.0 - shortfall_);
        landed_ += grams;
    }
    balance->AddLoad(grams);
}

} // namespace sim
