// The matching calculator link: product list, product information, first
// match and batch correction by job files in the calculator's folder, and
// the simulated matcher of colour-matching mode 1. InstallMatchLinks
// (MatchLinksInstall.h) plugs these into the pages' links.
#pragma once

#include "chroma/ovChroma.h"
#include "platform/wintypes.h"

#include <functional>
#include <memory>
#include <string>

class CTessoraApp;
class CProductRec;
class CFormulaRec;
class CMatchRequest;

namespace calclink {

// Code of a calculator that was still running at the time limit (ended,
// nothing read).
constexpr int kTimedOut = -19;

// A started calculator.
class Job {
public:
    virtual ~Job() = default;
    // True once it has ended; waits at most `ms`.
    virtual bool Wait(int ms) = 0;
    virtual void Kill() = 0;
};
// Starts `program` in `folder`; null when it cannot be started.
using Starter = std::function<std::unique_ptr<Job>(const std::string& program, const std::string& folder)>;
// Tests put a fake calculator here; an empty starter runs real processes.
void SetStarter(Starter starter);

// The waits: a list or information request ends after `listMs`, a match
// after `rounds` rounds of `roundMs`; the simulated matcher pauses
// `simulatedPauseMs` per progress step.
struct Limits {
    int listMs = 60000;
    int rounds = 1200;
    int roundMs = 500;
    int simulatedPauseMs = 500;
};
Limits& TheLimits();

// The simulated matcher's generator (0 to 32767, as the demo always drew).
void SeedRandom(unsigned seed);
int NextRandom();

// [Directories] Darvest of TESSORA.CFG with a trailing slash; default the
// work folder + "MCALC/"; a relative value lies in the work folder.
std::string CalculatorFolder(const CTessoraApp& app);

// The calculator's product list: its group and product numbers into the
// products it names. FALSE when the list could not be read.
BOOL LoadCalculatorProducts(CTessoraApp& app);
// A product's can sizes, bases and colorants from the calculator; 0 also
// when already loaded, else an error code.
int GetCalculatorProductInfo(CTessoraApp& app, CProductRec* product);
// The simulated matcher: mode 0 the product's lists from the program's own
// data, mode 1 a random formula. -1 without a product.
int MatchSimulated(CTessoraApp& app, int mode, CMatchRequest& request, const double lab[3], CProductRec* product,
                   CFormulaRec& formula);

// First match (mode 1) or batch correction (mode 2); see MatchLinks.h.
int MatchWithCalculator(CTessoraApp& app, int mode, const std::string& calcGroup, const std::string& calcProduct,
                        CMatchRequest& request, const SPECTRE* sample, const double lab[3], CProductRec* product,
                        CFormulaRec& formula);

// Keeps the windows painted for up to `ms` without taking the operator's
// input; on another thread, or without an application, just sleeps.
void PaintPause(int ms);

} // namespace calclink
