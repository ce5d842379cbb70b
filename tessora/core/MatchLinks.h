// The colour-matching links as the pages reach them: product information,
// first matches and corrections by the simulated matcher, the matching
// calculator or the outside matching program, and the partner program's
// export. The pages (formula list, correction sequence, configuration)
// call through here only; the links plug in their
// functions when their library is linked. Until then every call answers
// kNotAvailable and changes nothing.
#pragma once

#include "chroma/ovChroma.h"

#include <functional>
#include <string>

class CProductRec;
class CFormulaRec;
class CMatchRequest;

struct MatchLinks {
    // What an unconnected link answers.
    static constexpr int kNotAvailable = -100;

    // Colour-matching mode 1: the product's calculator fields from the
    // program's own data (mode 0) or a made-up first match (mode 1).
    std::function<int(int mode, CProductRec& product, CFormulaRec& formula)> matchSimulated;
    // The same with the page's request (can size, base) and the sample's
    // CIELAB; the form above takes a cleared request and the formula's own.
    std::function<int(int mode, CMatchRequest& request, const double lab[3], CProductRec& product,
                      CFormulaRec& formula)>
        matchSimulatedFull;
    // Colour-matching mode 2: the product's can sizes, bases and colorants;
    // 0 also when already loaded.
    std::function<int(CProductRec& product)> getCalculatorProductInfo;
    // Colour-matching mode 2: mode 1 first match, 2 batch correction.
    std::function<int(int mode, const std::string& calcGroup, const std::string& calcProduct,
                      CMatchRequest& request, const std::string& description, const SPECTRE* sample,
                      const double lab[3], CProductRec& product, CFormulaRec& formula)>
        matchWithCalculator;
    // Colour-matching mode 1: the simulated correction.
    std::function<void(CFormulaRec& formula)> simulateCorrection;
    // Colour-matching mode 3: mode 1 first match, 2 correction.
    std::function<int(int mode, const std::string& matchData, const std::string& description,
                      const SPECTRE* sample, const double lab[3], CProductRec& product,
                      CFormulaRec& formula)>
        matchWithExternalProgram;
    // A partner program's EXPORT.TXT from the folder (products and colour
    // formulas); false when it cannot be read.
    std::function<bool(const std::string& folder)> importPartnerExport;
};

// The one set of links of the program; calls on an unset member go to a
// stand-in that answers kNotAvailable.
MatchLinks& TheMatchLinks();

// Callers use these; each forwards to the link or answers kNotAvailable.
int MatchSimulated(int mode, CProductRec& product, CFormulaRec& formula);
int MatchSimulated(int mode, CMatchRequest& request, const double lab[3], CProductRec& product,
                   CFormulaRec& formula);
int GetCalculatorProductInfo(CProductRec& product);
int MatchWithCalculator(int mode, const std::string& calcGroup, const std::string& calcProduct,
                        CMatchRequest& request, const std::string& description, const SPECTRE* sample,
                        const double lab[3], CProductRec& product, CFormulaRec& formula);
void SimulateCorrection(CFormulaRec& formula);
int MatchWithExternalProgram(int mode, const std::string& matchData, const std::string& description,
                             const SPECTRE* sample, const double lab[3], CProductRec& product,
                             CFormulaRec& formula);
// False also while no link is plugged in.
bool ImportPartnerExport(const std::string& folder);
