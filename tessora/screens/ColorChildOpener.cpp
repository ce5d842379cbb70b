// The colour window opener that the custom formula pages use
// (ColorWindowSeam.h): installed here, beside the page it opens.
#include "tessora/screens/ColorChild.h"
#include "tessora/screens/ColorWindowSeam.h"
#include "tessora/shell/MainW.h"

namespace {

// The custom formula pages (new, open, view) open their formulas here.
bool OpenFormulaInColorWindow(PageHost* host, const ColorWindowRequest& r)
{
    auto* main = dynamic_cast<CMainW*>(host);
    if (!main)
        return false;
    auto* page = new CColorChild;
    page->m_bEditable = r.editable ? TRUE : FALSE;
    page->m_bArchiveColor = r.archiveColor ? TRUE : FALSE;
    page->m_nGroup = r.group;
    if (!page->SetFormula(&r.formula, r.group, r.id)) {
        delete page;
        return false;
    }
    // A page that does not open is deleted by the page stack.
    return main->OpenChild(page, FALSE) != FALSE;
}

[[maybe_unused]] const bool g_openerInstalled = [] {
    SetColorWindowOpener(OpenFormulaInColorWindow);
    return true;
}();

} // namespace
