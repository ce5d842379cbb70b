/*
 * Builds the shared set of replaceable functions on first use and derives the default view of the
 * current machine from the application's machine list. Until replaced, the price function gives
 * empty text.
 */
#include "tessora/screens/ColourSeams.h"

#include "tessora/core/TessoraApp.h"

ColourSeams& Seams()
{
    static ColourSeams seams = [] {
        ColourSeams s;
        s.currentMachine = ConfiguredCurrentMachine;
        s.selectMachineOfGroup = [](int group) {
            if (CTessoraApp* app = TheApp())
                app->m_Machines.SelectOfGroup(group);
        };
        s.formatPrices = [](const CFormulaRec&, const COLORREC&) { return std::string(); };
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
    // A "NONE" entry counts as no machine when it also lacks dispenser, balance and description;
    // with a description it is still shown.
    if (!m || m->kind == "NONE" && !m->dispenser && !m->balance && m->descr.empty())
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
    bool manual = app->Settings().Get(settings::key::OptionsManualDispense) != 0;
    // Without dispenser or balance, both the manual option and HasFlagDY must agree.
    v.canDispense = m->dispenser || m->balance || (manual && v.HasFlagDY());
    return v;
}
