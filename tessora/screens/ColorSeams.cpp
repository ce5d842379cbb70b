/*
 * Supplies the functions through which a screen reaches the application and the machine layer,
 * gathered in one table that Seams hands out. The table is built on the first call and then
 * shared, so an entry replaced by one caller is replaced for all. Its current-machine entry is
 * ConfiguredCurrentMachine, which condenses the application's selected machine into a MachineView.
 */
#include "tessora/screens/ColorSeams.h"

#include "tessora/core/ProductRec.h"
#include "tessora/core/TessoraApp.h"
#include "tessora/machines/Machine.h"
#include "tessora/machines/ui/DosingPage.h"
#include "tessora/machines/ui/MachineChoiceDlg.h"

#include "platform/prompt.h"

ColorSeams& Seams()
{
    static ColorSeams seams = [] {
        ColorSeams s;
        s.currentMachine = ConfiguredCurrentMachine;
        s.selectMachineOfGroup = [](int group) {
            if (CTessoraApp* app = TheApp())
                app->m_Machines.SelectOfGroup(group);
        };
        // The price engine's line for the can, under the current price list.
        s.formatPrices = [](const CFormulaRec& formula, const COLORREC& can) { return formula.FormatPrices(&can); };
        s.dispense = [](const COLORREC& rec, const CProductRec* product, QWidget* owner, bool correction) {
            CMachine* m = TheApp() ? TheApp()->GetCurrentMachine() : nullptr;
            if (!m)
                return 4;
            // Dispense takes a pointer it may write through, so it gets a copy and the caller's
            // record stays as it was.
            COLORREC copy = rec;
            // The scope object outlives the Dispense call, because the return value is computed
            // before locals are destroyed.
            CMachine::CorrectionScope scope(m, correction);
            return m->Dispense(&copy, const_cast<CProductRec*>(product), owner);
        };
        s.chooseMachine = [](int group, const std::string& groupName, QWidget* owner) {
            CMachineChoiceDlg dlg(owner);
            dlg.m_args.colGroup = group;
            dlg.m_args.message = groupName;
            return dlg.DoModal() == IDOK;
        };
        // The weighing and manual tinting pages of the machine layer.
        s.openDosingPage = [](const char* kind, const CFormulaRec& formula) {
            return OpenDosingPage(kind, formula) != FALSE;
        };
        return s;
    }();
    return seams;
}

std::optional<MachineView> ConfiguredCurrentMachine()
{
    const CTessoraApp* app = TheApp();
    if (!app)
        return std::nullopt;
    const ConfiguredMachine* m = app->m_Machines.Current();
    if (!m)
        return std::nullopt;
    MachineView v;
    v.index = app->m_Machines.CurrentIndex();
    v.m_strDescr = m->descr;
    v.m_strFlags = m->flags;
    v.m_dUnit = m->unit;
    v.m_dFraction = m->fraction;
    v.m_bWeight = m->weight ? TRUE : FALSE;
    v.m_nSpecial = m->special;
    v.m_nCutL = m->cutL;
    v.m_nCutH = m->cutH;
    v.m_nGroup = m->colGroup;
    v.balance = m->balance;
    if (CMachine* obj = m->object) {
        // The machine object answers for itself.
        v.unitFree = obj->IsUnitFree();
        v.balance = obj->IsBalance();
        v.canDispense = obj->CanDispense();
        v.canDispenseFormula = obj->CanDispenseFormula();
        v.wantsResultMessage = obj->WantsResultMessage();
    } else {
        bool manual = app->Settings().Get(settings::key::OptionsManualDispense) != 0;
        // Without a machine object the configuration has to answer: a dispenser or a balance can
        // dispense, and so can a D or Y machine when manual dispensing is on. unitFree and
        // wantsResultMessage keep their defaults, false and true.
        v.canDispense = m->dispenser || m->balance || (manual && v.HasFlagDY());
        v.canDispenseFormula = m->dispenser;
    }
    return v;
}
