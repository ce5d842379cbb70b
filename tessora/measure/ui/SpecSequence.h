// The two sequences of the spectrophotometer page, each a run of pages one
// after the other, every page taking what the one before chose; a page
// ended with -1 (the back command) sends the operator one step back.
//
// Search by measurement: a stored measurement, a product, the formula list
// of that product nearest the measurement.
// Correction of a batch: the standard, the batch (ordered by its colour
// difference to the standard), quality control (3406 only), the custom
// formula the batch was made with and its correction by the configured
// colour-matching link, and the corrected formula on the colour page.
#pragma once

#include "tessora/core/FormulaRec.h"
#include "tessora/core/MatchRequest.h"
#include "tessora/measure/ui/SpecMenuLinks.h"

#include <string>

class CChildWnd;
class CProductRec;
class PageHost;

namespace specmenu {

// "%d/%d/%d" of day, month and year: the date of a corrected formula.
std::string CorrectionDate(int day, int month, int year);
std::string TodayCorrectionDate();

// What the formula step chose: the stored custom formula, its id, the
// group of the database it was read from, and its product.
struct PickedFormula {
    long id = 0;
    int group = -1;
    CFormulaRec formula;
    CProductRec* product = nullptr;
};

class CSpecSequence {
public:
    // `group` and `groupName`: the main window's preselected product group
    // (-1 none) and trademark.
    CSpecSequence(PageHost* host, int group, std::string groupName);
    virtual ~CSpecSequence();

    // Both end when done, after a step that failed, or on a CNavException
    // (-2 posts the home command 2010 to the main window).
    void RunSearch();
    void RunCorrection(bool quality);

    // The step the last run ended after (for tests): 3 done, or the step
    // that ended it.
    int LastStep() const { return m_nLastStep; }

protected:
    // The formula step's pick page; its result, 0 when `out` was filled.
    // The program's runs the custom formula list in its pick mode.
    virtual int PickFormula(PickedFormula& out);
    // The correction by the colour-matching mode; its result code.
    int Correct(CFormulaRec& formula, CProductRec* product);
    int Run(CChildWnd* page);

    PageHost* m_pHost;
    int m_nGroup;
    std::string m_strGroupName;
    int m_nLastStep = 0;

private:
    void Begin(int title);
    void End(bool home);
    // A measurement chosen on the stored measurements page, under the step's
    // title, takes the place of the one in `slot`; false (the slot as it
    // was) when none was chosen or it cannot be read.
    bool ChooseSample(int title, int type, bool batchPick, const double lab[3], Sample& slot);

    Sample m_standard, m_batch;
    CMatchRequest m_match;
};

} // namespace specmenu
