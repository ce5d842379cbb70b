/*
 * Passes each matching request to the function plugged into its slot of one shared table. The slot
 * is looked up on every call, so a function plugged in later takes effect at once, and an empty
 * slot leaves the arguments untouched.
 */
#include "tessora/core/MatchLinks.h"

MatchLinks& TheMatchLinks()
{
    // Built on first use, so code that plugs in functions during static initialization finds it
    // ready whatever the order.
    static MatchLinks links;
    return links;
}

int MatchSimulated(int mode, CProductRec& product, CFormulaRec& formula)
{
    auto& f = TheMatchLinks().matchSimulated;
    return f ? f(mode, product, formula) : MatchLinks::kNotAvailable;
}

int MatchSimulated(int mode, CMatchRequest& request, const double lab[3], CProductRec& product,
                   CFormulaRec& formula)
{
    auto& f = TheMatchLinks().matchSimulatedFull;
    return f ? f(mode, request, lab, product, formula) : MatchLinks::kNotAvailable;
}

int GetCalculatorProductInfo(CProductRec& product)
{
    auto& f = TheMatchLinks().getCalculatorProductInfo;
    return f ? f(product) : MatchLinks::kNotAvailable;
}

int MatchWithCalculator(int mode, const std::string& calcGroup, const std::string& calcProduct,
                        CMatchRequest& request, const std::string& description, const SPECTRE* sample,
                        const double lab[3], CProductRec& product, CFormulaRec& formula)
{
    auto& f = TheMatchLinks().matchWithCalculator;
    return f ? f(mode, calcGroup, calcProduct, request, description, sample, lab, product, formula)
             : MatchLinks::kNotAvailable;
}

// With no return value, the caller cannot tell an unconnected link from a correction that changed
// nothing.
void SimulateCorrection(CFormulaRec& formula)
{
    if (auto& f = TheMatchLinks().simulateCorrection)
        f(formula);
}

int MatchWithExternalProgram(int mode, const std::string& matchData, const std::string& description,
                             const SPECTRE* sample, const double lab[3], CProductRec& product,
                             CFormulaRec& formula)
{
    auto& f = TheMatchLinks().matchWithExternalProgram;
    return f ? f(mode, matchData, description, sample, lab, product, formula) : MatchLinks::kNotAvailable;
}

bool ImportPartnerExport(const std::string& folder)
{
    auto& f = TheMatchLinks().importPartnerExport;
    // The slot is tested first because calling an empty std::function throws.
    return f && f(folder);
}
