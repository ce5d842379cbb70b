/*
 * Carries out what the operator does on the colour page: saving and dispensing the formula,
 * editing its colorants and sizes, and choosing base, group, machine, product or price list. Two
 * records carry the state: m_formula is what gets saved, m_dispense is what goes to the machine. A
 * command that changes quantities therefore writes m_formula first, calls MakeDispenseRecord next,
 * then redraws the quantities, prices and list, and ends with SetModified. While m_bCorrection is
 * set, saving and dispensing use their own dialogs, until a save succeeds or the correction is
 * taken over from the overfill dialog.
 */
#include "tessora/screens/ColorChild.h"

#include "platform/profile.h"
#include "platform/prompt.h"
#include "tessora/core/ColorantRec.h"
#include "tessora/core/FormatText.h"
#include "tessora/core/ProductRec.h"
#include "tessora/core/TessoraApp.h"
#include "tessora/core/TextUtils.h"
#include "tessora/screens/ColorDialogs.h"
#include "tessora/screens/ColorSeams.h"
#include "tessora/screens/CustomSave.h"
#include "tessora/screens/PriceDialogs.h"
#include "tessora/shell/PageHost.h"
#include "tessora/shell/ShellCommands.h"
#include "tessora/widgets/PicButton.h"

#include <QLineEdit>

#include <cstring>
#include <strings.h>

namespace {

// Gives an empty string when there is no application object, so callers can use the result
// unchecked.
std::string Text(int n)
{
    return TheApp() ? TheApp()->GetText(n) : std::string();
}

std::string AppTitle()
{
    return "Tessora";
}

} // namespace

// The flag and the save command change together here; SaveFormula resets both after a successful
// write.
void CColorChild::SetModified()
{
    m_bModified = TRUE;
    SetMenu(kCmdSave, TRUE);
}

void CColorChild::HideSwatch()
{
    if (m_swatch)
        m_swatch->hide();
    // An editable page keeps this button when the swatch goes, because OnReferenceColor is reached
    // through it and can bring the swatch back.
    if (!m_bEditable && m_buttons[4])
        m_buttons[4]->hide();
}

// Copies the edit fields into m_formula, so it has to run before the formula is checked, saved or
// dispensed. The size field 2107 is not read here; OnFormulaSize sets m_strPack itself.
void CColorChild::ReadFields()
{
    m_formula.m_nVersion = 1;
    m_formula.m_strProduct = EditText(2101);
    SetRecText(m_formula.m_Color.Code, EditText(2103));
    SetRecText(m_formula.m_Color.Base, EditText(2105));
    m_formula.m_strCustomer = EditText(2111);
    m_formula.m_strDate = MakeDateText(EditText(2113).c_str(), EditText(2114).c_str(), EditText(2115).c_str());
    m_formula.m_strNote = EncodeLineBreaks(EditText(2117));
}

BOOL CColorChild::SaveFormula(BOOL ask)
{
    ReadFields();
    // One message serves the four checks below; the focus shows which field is meant. Returning
    // FALSE lets a check hand the result straight back to the caller.
    auto refuse = [&](int focus) {
        plat::MessageBox(Text(244), Text(45), MB_OK | MB_ICONEXCLAMATION, this);
        if (QWidget* w = Control(focus))
            w->setFocus();
        return FALSE;
    };
    if (TrimString(m_formula.m_strProduct).empty())
        return refuse(2101);
    // The number is the text before the first blank, so "2.5 L" is parsed as "2.5". Without a
    // blank, find gives npos and substr keeps the whole text.
    if (ParseSizeText(EditText(2107).substr(0, EditText(2107).find(' '))) == 0)
        return refuse(2107);
    // Either a colour code or a note is enough to identify the formula; it is refused when both
    // are blank.
    if (TrimString(RecText(m_formula.m_Color.Code)).empty() && TrimString(m_formula.m_strNote).empty())
        return refuse(2103);
    if (TrimString(RecText(m_formula.m_Color.Base)).empty())
        return refuse(2105);
    // In a correction the dialog takes the place of the plain question, whatever `ask` says.
    // Answer 0 stops the save, 2 saves the corrected colour as the formula, and other answers save
    // the formula as it stands.
    if (m_bCorrection) {
        int a = RunSaveCorrectionDlg(this, &m_formula, &m_formula.m_Color, &m_match.Correction);
        if (a == 0)
            return FALSE;
        if (a == 2)
            m_formula.m_Color = m_match.Correction;
    } else if (ask && plat::MessageBox(Text(153), AppTitle(), MB_OKCANCEL | MB_ICONQUESTION, this) != IDOK) {
        return FALSE;
    }
    // An existing formula goes back to the database it came from; a new one
    // to the page's group.
    const int group = (m_nStoredId != 0 && m_nStoredGroup >= 0) ? m_nStoredGroup : m_nGroup;
    long id = WriteCustomFormula(m_formula, group, m_nStoredId);
    // An id of zero or less means the write failed. The stored id, the modified flag and the save
    // command are left alone, so the operator can try again.
    if (id <= 0) {
        plat::MessageBox(Text(154), Text(67), MB_OK | MB_ICONSTOP, this);
        return FALSE;
    }
    // Keeping the id and its group makes the next save pass them to WriteCustomFormula again, even
    // if the page has moved to another colorant group since.
    m_nStoredId = id;
    m_nStoredGroup = group;
    m_bModified = FALSE;
    SetMenu(kCmdSave, FALSE);
    // The save ends the correction, so the whole page is refreshed to show the plain formula
    // again.
    if (m_bCorrection) {
        m_bCorrection = FALSE;
        RunChain(TRUE, TRUE, TRUE, TRUE);
    }
    return TRUE;
}

// The operator's questions come first, then the record is built from the current fields, then its
// doses are checked. After that one of three routes is taken: the balance page, the manual page or
// the machine itself.
void CColorChild::OnDispense()
{
    std::optional<MachineView> m = Machine();
    if (!m)
        return;
    if (m_bCorrection) {
        // A correction that fits in the can needs a simple confirmation; a larger one goes to the
        // overfill dialog. There -1 adopts the correction as the formula and stops without
        // dispensing, 1 goes on, and other answers stop.
        if (m_match.ActSize <= m_match.MaxSize) {
            if (plat::MessageBox(Text(273), Text(45), MB_OKCANCEL | MB_ICONINFORMATION, this) != IDOK)
                return;
        } else {
            int r = RunOverfillDlg(this, m_match);
            if (r == -1) {
                m_formula.m_Color = m_match.Correction;
                m_bCorrection = FALSE;
                RunChain(TRUE, TRUE, TRUE, TRUE);
                return;
            }
            if (r != 1)
                return;
        }
    }
    // Answering No dispenses the unsaved formula. Yes goes on only if the save succeeds, and
    // passes FALSE because the question has just been asked.
    if (m_bEditable && !m_bCorrection && m_bModified) {
        int a = plat::MessageBox(Text(153), AppTitle(), MB_YESNOCANCEL | MB_ICONQUESTION, this);
        if (a == IDCANCEL)
            return;
        if (a == IDYES && !SaveFormula(FALSE))
            return;
    }
    // The fields must be read before MakeDispenseRecord, or the record would be built from older
    // texts.
    ReadFields();
    MakeDispenseRecord();
    // A colorant the machine's units turn into nothing would be left out
    // of the can unseen: the operator decides, and a formula left with
    // nothing is not dispensed.
    if (const std::vector<std::string> zero =
            ZeroDoseColorants(m_formula, m_dispense, m_bCorrection ? &m_stored : nullptr);
        !zero.empty()) {
        std::string names;
        for (const std::string& code : zero)
            names += code + "\n";
        // Tells whether some colorant still has a dose. If none has, the message below is final;
        // otherwise the operator may go on without the listed ones.
        bool rest = false;
        for (int i = 0; i < 5; ++i)
            rest = rest || m_dispense.Quantity[i] > 0;
        if (!rest) {
            plat::MessageBox(FormatText(Text(5607), {m->m_strDescr}) + "\n" + names, AppTitle(), MB_OK | MB_ICONSTOP,
                             this);
            return;
        }
        if (plat::MessageBox(FormatText(Text(5606), {m->m_strDescr}) + "\n" + names + Text(5608), AppTitle(),
                             MB_OKCANCEL | MB_ICONQUESTION, this) != IDOK)
            return;
    }
    CTessoraApp* app = TheApp();
    const CProductRec* product = app ? app->GetProduct(app->m_nCurProduct) : nullptr;
    // The quantities in m_dispense are in the machine's units, so the copy takes the machine's
    // weight flag, unit and fraction with them. With the formula's own units the same counts would
    // mean other amounts. m_formula stays unchanged.
    auto dosingCopy = [&] {
        CFormulaRec copy = m_formula;
        copy.m_Color = m_dispense;
        copy.m_bWeight = m->m_bWeight;
        copy.m_dUnit = m->m_dUnit;
        copy.m_dFraction = m->m_dFraction;
        return copy;
    };
    // A balance that cannot dispense a formula gets the dosing page instead, and the result
    // messages further down do not apply.
    if (m->balance && !m->canDispenseFormula) {
        if (!Seams().openDosingPage || !Seams().openDosingPage("balance", dosingCopy()))
            plat::Beep();
        return;
    }
    const CTessoraApp* a = TheApp();
    // Manual dosing takes both the profile setting, off by default, and a machine with the
    // matching flag.
    const bool manual = a && GetPrivateProfileInt("Options", "ManualDispense", 0, a->m_strProfile.c_str());
    if (m->HasFlagDY() && manual) {
        if (!Seams().openDosingPage || !Seams().openDosingPage("manual", dosingCopy()))
            plat::Beep();
        return;
    }
    if (!Seams().dispense) {
        plat::Beep();
        return;
    }
    int r = Seams().dispense(m_dispense, product, this, m_bCorrection != FALSE);
    // Machines that do not ask for a result message end here; for the others, a result besides 0,
    // 1 and 2 shows nothing.
    if (!m->wantsResultMessage)
        return;
    if (r == 0)
        plat::MessageBox(Text(65), AppTitle(), MB_OK | MB_ICONINFORMATION, this);
    else if (r == 2)
        plat::MessageBox(Text(77), AppTitle(), MB_OK | MB_ICONEXCLAMATION, this);
    else if (r == 1)
        plat::MessageBox(Text(66), AppTitle(), MB_OK | MB_ICONSTOP, this);
}

void CColorChild::OnRescale()
{
    if (!m_bEditable || m_formula.m_nProduct < 0) {
        plat::Beep();
        return;
    }
    // The dialog works on a copy, so cancelling leaves m_formula as it was.
    CFormulaRec copy = m_formula;
    if (RunRescaleDlg(this, copy, m_bHideColorCode) != IDOK)
        return;
    m_formula = copy;
    if (m_swatch)
        m_swatch->hide();
    if (m_buttons[4])
        m_buttons[4]->hide();
    MakeDispenseRecord();
    ShowCanisterQuantities();
    ShowPrices();
    FillColorantList(FALSE);
    SetModified();
}

// Switches a canister's colorant in or out of the formula. The click has already toggled the
// button, so each way out that changes nothing redraws the canisters from the formula.
void CColorChild::OnCanisterClick(int i)
{
    if (i < 0 || i >= m_nCanisters || !m_canisters[size_t(i)] || !m_canisters[size_t(i)]->m_pColorant || !m_bEditable) {
        plat::Beep();
        if (i >= 0 && i < kMaxCanisters && m_canisters[size_t(i)])
            ShowCanisterQuantities(); // undo the toggle of the click
        return;
    }
    const std::string code = m_canisters[size_t(i)]->m_pColorant->m_strCode;
    // Matches codes without regard to case; -1 means the formula does not hold this colorant yet
    // and the click adds it.
    int slot = -1;
    for (int k = 0; k < 5; ++k)
        if (m_formula.m_Color.Dye[k][0] && strcasecmp(m_formula.m_Color.Dye[k], code.c_str()) == 0)
            slot = k;
    bool added = false;
    if (slot >= 0) {
        if (plat::MessageBox(Text(172), Text(45), MB_OKCANCEL | MB_ICONQUESTION, this) != IDOK) {
            ShowCanisterQuantities();
            return;
        }
        // Closes the gap so that used slots stay together, moving code and quantity as a pair.
        // Removing slot 1 from A, B, C gives A, C and three empty slots; the last slot is cleared
        // separately because nothing follows it.
        for (int k = slot; k < 4; ++k) {
            std::memcpy(m_formula.m_Color.Dye[k], m_formula.m_Color.Dye[k + 1], sizeof m_formula.m_Color.Dye[k]);
            m_formula.m_Color.Quantity[k] = m_formula.m_Color.Quantity[k + 1];
        }
        std::memset(m_formula.m_Color.Dye[4], 0, sizeof m_formula.m_Color.Dye[4]);
        m_formula.m_Color.Quantity[4] = 0;
    } else {
        // A free slot of the formula, whatever the canisters show: the
        // formula may hold a colorant no canister shows.
        int free = -1;
        for (int k = 0; k < 5 && free < 0; ++k)
            if (!m_formula.m_Color.Dye[k][0])
                free = k;
        if (free < 0) {
            plat::MessageBox(Text(171), Text(45), MB_OK | MB_ICONEXCLAMATION, this);
            ShowCanisterQuantities();
            return;
        }
        SetRecText(m_formula.m_Color.Dye[free], code);
        // The new colorant starts at zero, and OnQuantityClick asks for its amount at the end.
        // Cancelling there leaves it in the formula with quantity zero.
        m_formula.m_Color.Quantity[free] = 0;
        added = true;
    }
    HideSwatch();
    MakeDispenseRecord();
    ShowCanisterQuantities();
    ShowPrices();
    FillColorantList(FALSE);
    SetModified();
    update();
    // Has to come after the slot is filled, since OnQuantityClick returns when the formula does
    // not hold the colorant.
    if (added)
        OnQuantityClick(i);
}

void CColorChild::OnQuantityClick(int i)
{
    if (i < 0 || i >= m_nCanisters || !m_canisters[size_t(i)] || !m_canisters[size_t(i)]->m_pColorant || !m_bEditable) {
        plat::Beep();
        return;
    }
    const CColorantRec* col = m_canisters[size_t(i)]->m_pColorant;
    int slot = -1;
    for (int k = 0; k < 5; ++k)
        if (m_formula.m_Color.Dye[k][0] && strcasecmp(m_formula.m_Color.Dye[k], col->m_strCode.c_str()) == 0)
            slot = k;
    if (slot < 0)
        return;
    std::optional<MachineView> m = Machine();
    // The amount is edited in the machine's units when the page shows them and there is a machine,
    // otherwise in the formula's.
    const bool inMachine = m_nFormulaUnit == 0 && m;
    QuantityInput in;
    in.weight = inMachine ? m->m_bWeight != 0 : m_formula.m_bWeight != 0;
    in.unit = inMachine ? m->m_dUnit : m_formula.m_dUnit;
    in.fraction = inMachine ? m->m_dFraction : m_formula.m_dFraction;
    in.density = col->m_dDensity;
    // Turns a stored count into the number shown. By weight with unit 1 and fraction 4, a count of
    // 10 is shown as 2.5; by volume the count is shown as it is.
    const double k = in.weight && in.fraction != 0 ? in.unit / in.fraction : 1.0;
    DWORD own = m_formula.m_Color.Quantity[slot];
    if (inMachine) {
        DWORD conv = 0;
        if (ConvertQuantity(own, m_formula.m_dUnit, m_formula.m_dFraction, m_formula.m_bWeight, &conv, in.unit,
                            in.fraction, in.weight, col->m_dDensity))
            own = conv;
    }
    double previous = own * k, edit = own * k;
    if (m_bCorrection) {
        in.addition = true;
        DWORD rec = m_dispense.Quantity[slot];
        // In a correction the dialog edits the addition and shows what came before it. With k at
        // 1, a total of 30 and an addition of 12 give 18 before. The comparison matters because
        // DWORD is unsigned: a smaller total would wrap to a huge number instead of giving 0.
        previous = (own > rec ? own - rec : 0) * k;
        edit = rec * k;
    }
    in.previous = previous;
    std::optional<double> result = RunQuantityDlg(this, in, edit);
    if (!result)
        return;
    double v = *result;
    // Reverses the factor k: 2.5 typed with unit 1 and fraction 4 becomes the count 10 again.
    if (in.weight && in.unit != 0)
        v = v * in.fraction / in.unit;
    std::optional<DWORD> q = RoundToQuantity(v);
    if (!q) {
        plat::Beep();
        return;
    }
    DWORD value = *q;
    // A value typed in the machine's units is stored in the formula's.
    if (inMachine && (in.unit != m_formula.m_dUnit || in.fraction != m_formula.m_dFraction ||
                      in.weight != bool(m_formula.m_bWeight))) {
        DWORD back = 0;
        // If the value cannot be expressed in the formula's units, the command stops here with the
        // formula still untouched.
        if (!ConvertQuantity(value, in.unit, in.fraction, in.weight, &back, m_formula.m_dUnit, m_formula.m_dFraction,
                             m_formula.m_bWeight, col->m_dDensity)) {
            plat::Beep();
            return;
        }
        value = back;
    }
    m_formula.m_Color.Quantity[slot] = value;
    HideSwatch();
    MakeDispenseRecord();
    ShowCanisterQuantities();
    ShowPrices();
    FillColorantList(FALSE);
    SetModified();
}

// Changes the can to be dispensed, not the formula: the new size goes into m_dispense and the page
// is not marked modified. OnFormulaSize is the command that changes the formula's own size.
void CColorChild::OnCanSize(int id)
{
    const CProductRec* p = Product();
    const bool warn = !p || p->m_strFlags.find('P') == std::string::npos;
    // Button 0 asks for a free size; buttons 1 to 5 stand for product sizes, found through
    // m_canSizeNumber.
    const int k = id - kCmdCanSizeFirst;
    if (k < 0 || k > 5 || !m_cans[size_t(k)])
        return;
    DWORD size = 0;
    std::string unitText = RecText(m_formula.m_Color.BaseUnit);
    if (k >= 1) {
        if (!p)
            return;
        size = ProductSize(*p, m_canSizeNumber[size_t(k)]);
        if (size == 0 || size == m_dispense.BaseQuantity) {
            ShowCanSizes(FALSE); // a click on the selected size changes nothing
            return;
        }
    } else {
        size = RunOtherSizeDlg(this, unitText.empty() ? std::string("L") : unitText);
        if (size < 1) {
            ShowCanSizes(FALSE);
            return;
        }
    }
    if (warn) {
        // A trial conversion: the results in `out` are dropped, and just a failure or a loss
        // matters, which brings a warning but does not stop the change. Sizes are shown divided by
        // 1000, so 2500 reads 2.5.
        DWORD out[5];
        BOOL loss = FALSE;
        if (!m_formula.ConvertDyes(size, m_formula.m_dUnit, m_formula.m_dFraction, m_formula.m_bWeight, out, &loss) ||
            loss)
            plat::MessageBox(
                FormatText(Text(134), {size / 1000.0, unitText, m_formula.m_Color.BaseQuantity / 1000.0, unitText}),
                Text(45), MB_OK | MB_ICONEXCLAMATION, this);
    }
    // The record is started afresh at the new size before MakeDispenseRecord runs, so that it
    // works with the chosen can.
    m_dispense = NewDispenseRecord(m_formula, size);
    MakeDispenseRecord();
    ShowCanSizes(FALSE);
    ShowPrices();
    FillColorantList(FALSE);
}

void CColorChild::OnFormulaSize()
{
    if (!m_bEditable || !m_buttons[3] || m_buttons[3]->GetButtonMode() == 0)
        return;
    if (!m_formula.IsEmpty() && plat::MessageBox(Text(280), Text(45), MB_YESNO | MB_ICONEXCLAMATION, this) != IDYES)
        return;
    // The unit comes from the product, or without one from the formula; if that is empty, from the
    // profile, whose default is "L".
    std::string unitText = Product() ? Product()->m_strUnitDescr : RecText(m_formula.m_Color.BaseUnit);
    if (unitText.empty()) {
        const CTessoraApp* a = TheApp();
        char buf[32] = {};
        GetPrivateProfileString("Options", "DefCanUM", "L", buf, sizeof buf,
                                a ? a->Settings().ProfileFor("Options", "DefCanUM").c_str() : "");
        unitText = buf;
    }
    DWORD size = RunOtherSizeDlg(this, unitText);
    if (size == 0)
        return;
    DWORD out[5] = {0, 0, 0, 0, 0};
    // Quantities are rescaled to the new size only if there was an old one and the conversion
    // succeeds; otherwise they stay as they are. This must precede the next assignment, which
    // overwrites the old size.
    if (m_formula.m_Color.BaseQuantity != 0 &&
        m_formula.ConvertDyes(size, m_formula.m_dUnit, m_formula.m_dFraction, m_formula.m_bWeight, out))
        std::copy(out, out + 5, m_formula.m_Color.Quantity);
    m_formula.m_Color.BaseQuantity = size;
    m_dispense.BaseQuantity = size;
    // A size of 2500 with unit L gives "2.5 L", the form whose leading number SaveFormula checks.
    m_formula.m_strPack = FormatDoubleC("%g", size / 1000.0) + " " + unitText;
    // While the flag is set, OnDescriptionChange and OnFieldChange return at once, so a text set
    // by the program is not taken for the operator's typing.
    m_bUpdating = TRUE;
    SetEditText(2107, m_formula.m_strPack);
    m_bUpdating = FALSE;
    MakeDispenseRecord();
    ShowCanisterQuantities();
    ShowCanSizes(FALSE);
    ShowPrices();
    FillColorantList(FALSE);
    SetModified();
}

void CColorChild::OnChooseBase()
{
    CTessoraApp* app = TheApp();
    const CProductRec* p = Product();
    if (!m_bEditable || !m_buttons[2] || m_buttons[2]->GetButtonMode() == 0 || !p || !app || app->m_nCurProduct < 0)
        return;
    std::string base = EditText(2105);
    if (RunBasesDlg(this, p->m_strCode, base) != IDOK)
        return;
    // The edit field is set first because ReadFields copies the base from there into the formula.
    SetEditText(2105, base);
    ReadFields();
    ShowPrices();
    SetModified();
}

void CColorChild::OnReferenceColor()
{
    if (!m_bEditable || !m_buttons[4] || m_buttons[4]->GetButtonMode() == 0)
        return;
    // The dialog gets its own copy of the Lab values, so a cancel leaves the formula's colour
    // alone.
    double lab[3] = {m_formula.m_Color.Lab[0], m_formula.m_Color.Lab[1], m_formula.m_Color.Lab[2]};
    if (RunReferenceColorDlg(this, lab) != IDOK)
        return;
    std::copy(lab, lab + 3, m_formula.m_Color.Lab);
    if (m_swatch) {
        const CTessoraApp* app = TheApp();
        LabValue v{lab[0], lab[1], lab[2]};
        int oog = 0;
        if (app)
            m_swatch->SetBackColor(COLORREF(ovLabToRGB(&v, &app->m_Monitor, &app->m_Gamma, &oog)));
        // Earlier edits may have hidden the swatch; with a newly chosen reference colour it is
        // shown again.
        m_swatch->show();
        m_swatch->update();
    }
    SetModified();
}

void CColorChild::OnNextGroup()
{
    CTessoraApp* app = TheApp();
    if (!m_bEditable || !app)
        return;
    // A formula tied to a product cannot change its colorant group; OnDescriptionChange is what
    // unties it.
    if (m_formula.m_nProduct >= 0) {
        plat::Beep();
        return;
    }
    if (!m_formula.IsEmpty() && plat::MessageBox(Text(245), Text(45), MB_YESNO | MB_ICONEXCLAMATION, this) != IDYES)
        return;
    // The colorants belong to the group being left, so they are removed before another group's
    // canisters are shown.
    for (int k = 0; k < 5; ++k) {
        std::memset(m_formula.m_Color.Dye[k], 0, sizeof m_formula.m_Color.Dye[k]);
        m_formula.m_Color.Quantity[k] = 0;
    }
    MakeDispenseRecord();
    int next = -1;
    // Goes to the next group if it has colorants, else back to group 0. With groups 0 to 2 filled,
    // 1 leads to 2 and 2 leads to 0; from 0 with group 1 empty there is nowhere to go and next
    // stays -1.
    if (app->CountColorantsOfGroup(m_nGroup + 1) > 0)
        next = m_nGroup + 1;
    else if (m_nGroup != 0)
        next = 0;
    if (next < 0) {
        plat::Beep();
        ShowCanisterQuantities();
        return;
    }
    SetColorantGroup(next);
    ShowCanisterQuantities();
    FillColorantList(TRUE);
    ShowPrices();
    SetModified();
}

void CColorChild::OnChooseMachine()
{
    if (!Seams().chooseMachine) {
        plat::Beep(); // the machine choice comes with the machine layer
        return;
    }
    const CTessoraApp* app = TheApp();
    std::string name = Product() && app ? app->GetColorGroupName(Product()->m_nGroup) : std::string();
    if (!Seams().chooseMachine(m_nGroup, name, this))
        return;
    UpdateMachineLabel();
    std::optional<MachineView> m = Machine();
    SetMenu(kCmdDispense, m && m->canDispense);
    // The canister amounts depend on the machine just when they are shown in its units; the list
    // is refilled with its headers in either case.
    if (m_nFormulaUnit == 0)
        ShowCanisterQuantities();
    ShowCanSizes(FALSE);
    FillColorantList(TRUE);
    ShowPrices();
}

void CColorChild::OnChooseProduct()
{
    if (!m_buttons[0] || m_buttons[0]->GetButtonMode() == 0)
        return;
    if (!m_formula.IsEmpty() && plat::MessageBox(Text(279), Text(45), MB_YESNO | MB_ICONEXCLAMATION, this) != IDYES)
        return;
    // Set before the page is opened, so the product page finds it already in place.
    if (CTessoraApp* app = TheApp())
        app->m_nColorReturn = 1;
    if (m_pHost)
        m_pHost->OpenNamedPage("CProdChild", PageArgs().Set("group", m_nGroup).Set("mode", "return"));
}

void CColorChild::OnChooseColor()
{
    // A colour is chosen for a product, so a formula without one is turned away here.
    if (!m_buttons[1] || m_buttons[1]->GetButtonMode() == 0 || !m_bEditable || m_formula.m_nProduct < 0)
        return;
    if (!m_formula.IsEmpty() && plat::MessageBox(Text(279), Text(45), MB_YESNO | MB_ICONEXCLAMATION, this) != IDYES)
        return;
    if (CTessoraApp* app = TheApp())
        app->m_nColorReturn = 1;
    if (m_pHost)
        m_pHost->OpenNamedPage("CChoiseChild", PageArgs().Set("mode", "return"));
}

void CColorChild::OnHidePrices()
{
    // Toggles the line without computing it anew; OnChoosePriceList is the command that also
    // refreshes its content.
    m_bShowPrices = !m_bShowPrices;
    if (m_price)
        m_price->setVisible(m_bShowPrices);
}

void CColorChild::OnChoosePriceList()
{
    CPriceListDlg dlg(this);
    // Closing the dialog in another way than OK counts as hiding the price line.
    m_bShowPrices = dlg.DoModal() == IDOK;
    if (m_bShowPrices)
        ShowPrices();
    if (m_price)
        m_price->setVisible(m_bShowPrices);
}

void CColorChild::OnDescriptionChange()
{
    if (!m_bEditable || m_bUpdating)
        return;
    // A description typed by hand no longer stands for the chosen product, so both the formula and
    // the application drop it. The colour and base buttons are disabled with it because their
    // commands need a product.
    m_formula.m_nProduct = -1;
    if (CTessoraApp* app = TheApp())
        app->m_nCurProduct = -1;
    if (m_buttons[1])
        m_buttons[1]->setEnabled(false);
    if (m_buttons[2])
        m_buttons[2]->setEnabled(false);
    SetModified();
    // Comes after the product is dropped, so the price line is worked out without it.
    ShowPrices();
}

void CColorChild::OnFieldChange()
{
    if (!m_bEditable || m_bUpdating)
        return;
    SetModified();
}
