#include "tessora/measure/MatchLinksInstall.h"

#include "tessora/core/MatchLinks.h"
#include "tessora/core/MatchRequest.h"
#include "tessora/core/TessoraApp.h"
#include "tessora/measure/CalcLink.h"
#include "tessora/measure/MatchExternal.h"
#include "tessora/measure/PartnerImport.h"

void InstallMatchLinks(CTessoraApp& app)
{
    app.m_Hooks.loadCalcProducts = [](CTessoraApp& a) { calclink::LoadCalculatorProducts(a); };
    MatchLinks& links = TheMatchLinks();
    // The links reach the application that exists when they are called.
    links.matchSimulatedFull = [](int mode, CMatchRequest& request, const double lab[3], CProductRec& product,
                                  CFormulaRec& formula) {
        CTessoraApp* a = TheApp();
        return a ? calclink::MatchSimulated(*a, mode, request, lab, &product, formula) : MatchLinks::kNotAvailable;
    };
    links.matchSimulated = [](int mode, CProductRec& product, CFormulaRec& formula) {
        CTessoraApp* a = TheApp();
        if (!a)
            return MatchLinks::kNotAvailable;
        CMatchRequest request;
        double lab[3] = {formula.m_Color.Lab[0], formula.m_Color.Lab[1], formula.m_Color.Lab[2]};
        return calclink::MatchSimulated(*a, mode, request, lab, &product, formula);
    };
    links.getCalculatorProductInfo = [](CProductRec& product) {
        CTessoraApp* a = TheApp();
        return a ? calclink::GetCalculatorProductInfo(*a, &product) : MatchLinks::kNotAvailable;
    };
    links.matchWithCalculator = [](int mode, const std::string& group, const std::string& prod, CMatchRequest& request,
                                   const std::string&, const SPECTRE* sample, const double lab[3], CProductRec& product,
                                   CFormulaRec& formula) {
        CTessoraApp* a = TheApp();
        return a ? calclink::MatchWithCalculator(*a, mode, group, prod, request, sample, lab, &product, formula)
                 : MatchLinks::kNotAvailable;
    };
    links.simulateCorrection = [](CFormulaRec& formula) {
        if (CTessoraApp* a = TheApp())
            matchext::SimulateCorrection(*a, formula);
    };
    links.matchWithExternalProgram = [](int mode, const std::string& text, const std::string& name,
                                        const SPECTRE* sample, const double lab[3], CProductRec& product,
                                        CFormulaRec& formula) {
        CTessoraApp* a = TheApp();
        return a ? matchext::MatchWithExternalProgram(*a, mode, text, name, sample, lab, &product, formula)
                 : MatchLinks::kNotAvailable;
    };
    links.importPartnerExport = [](const std::string& folder) {
        CTessoraApp* a = TheApp();
        return a && partner::ImportPartnerExport(*a, folder);
    };
}
