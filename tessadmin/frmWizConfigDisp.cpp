/*
 * Builds the wizard page that gives a machine its description, canister count and way of
 * measuring, and writes the result into the shared WizardMachine. The constructor fills the fields
 * from WizardMachine and the type chosen by WizardDispType, then UpdateUnitControls sets values
 * and enabled states for the selected mode. It runs again whenever another mode button is switched
 * on. Next calls StoreMachineSettings, which checks just the enabled fields, so the enabled states
 * also decide what is validated; Next closes the page only if that call returns true.
 */
#include "tessadmin/frmWizConfigDisp.h"

#include "tessadmin/KitHelpers.h"
#include "tessadmin/Wizard.h"
#include "tessadmin/frmWizGroup.h"
#include "tessadmin/frmWizSerial.h"
#include "tessadmin/modMain.h"

#include "platform/codepage.h"
#include "platform/prompt.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include <cmath>
#include <cstdlib>

using namespace modMain;
using namespace wizard;

namespace {

// These values are also the indexes into optUM, so their order must match the button texts listed
// in the constructor.
enum { kVolume = 0, kYUnits = 1, kWeight = 2, kRoundings = 3 };

// WizardDispType counts from 1, so type 1 is Dispensers[0]. A number outside the list yields a
// shared default-constructed entry instead of an access past the end.
const TessoraDispenser& Type()
{
    static TessoraDispenser none;
    if (WizardDispType >= 1 && size_t(WizardDispType) <= Dispensers.size())
        return Dispensers[size_t(WizardDispType - 1)];
    return none;
}

// A text that reads whole as a number (a comma may stand for the point).
bool IsNumber(const QString& text, double* value = nullptr)
{
    std::string s = plat::FromQ(text.trimmed());
    if (s.empty())
        return false;
    // Only the first comma becomes a point, so a text with two, such as "1,234,5", still fails the
    // end check below.
    if (size_t comma = s.find(','); comma != std::string::npos)
        s[comma] = '.';
    char* end = nullptr;
    double v = std::strtod(s.c_str(), &end);
    // strtod stops at the first character it cannot use, so the end test refuses "12x"; isfinite
    // refuses "inf" and "nan", which strtod itself accepts.
    if (end != s.c_str() + s.size() || !std::isfinite(v))
        return false;
    // Written only on success, so a caller's preset value survives a refused text.
    if (value)
        *value = v;
    return true;
}

std::string Text(const QLineEdit* e)
{
    return plat::FromQ(e->text().trimmed());
}

std::string Text(const QComboBox* c)
{
    return plat::FromQ(c->currentText().trimmed());
}

} // namespace

frmWizConfigDisp::frmWizConfigDisp(QWidget* parent) : QDialog(parent)
{
    const TessoraDispenser& type = Type();
    const TessoraMachine& m = WizardMachine;
    // True when the machine already has the selected type. Only then are its stored description,
    // mode, unit and fraction shown; after a change of type they come from the type or from the
    // settings read below.
    m_bSameType = m.cod == type.cod;
    const std::string ini = MainSettingsFile();
    m_strUnitN = GetIniString("Options", "UnitN", "31.2", ini);
    m_strUnitD = GetIniString("Options", "UnitD", "384", ini);

    auto* layout = new QVBoxLayout(this);
    lblDescription = new QLabel(QText(57), this);
    lblDescription->setObjectName("lblDescription");
    lblDescription->setWordWrap(true);
    layout->addWidget(lblDescription);
    auto* grid = new QGridLayout;
    layout->addLayout(grid);
    const auto label = [this](QLabel*& l, int text, const char* name) {
        l = new QLabel(QText(text), this);
        l->setObjectName(name);
    };
    label(lblDescr, 59, "lblDescr");
    label(lblCan, 60, "lblCan");
    label(lblUnit, 65, "lblUnit");
    label(lblFraction, 66, "lblFraction");
    label(lblPrecision, 67, "lblPrecision");
    label(lblRoundings, 166, "lblRoundings");
    txtDescr = new QLineEdit(this);
    txtDescr->setObjectName("txtDescr");
    txtCan = new QLineEdit(this);
    txtCan->setObjectName("txtCan");
    for (int i = 0; i < 2; ++i) {
        txtRoundings[i] = new QLineEdit(this);
        txtRoundings[i]->setObjectName(QString("txtRoundings%1").arg(i));
    }
    cboUnit = new QComboBox(this);
    cboUnit->setObjectName("cboUnit");
    cboUnit->setEditable(true);
    cboFraction = new QComboBox(this);
    cboFraction->setObjectName("cboFraction");
    cboFraction->setEditable(true);
    cboPrecision = new QComboBox(this);
    cboPrecision->setObjectName("cboPrecision");
    fraUM = new QGroupBox(QText(61), this);
    fraUM->setObjectName("fraUM");
    auto* modes = new QVBoxLayout(fraUM);
    // Text numbers in the order of the mode values; the fourth does not follow on from the third,
    // hence the table.
    const int modeTexts[4] = {62, 63, 64, 165};
    for (int i = 0; i < 4; ++i) {
        optUM[i] = new QRadioButton(QText(modeTexts[i]), fraUM);
        optUM[i]->setObjectName(QString("optUM%1").arg(i));
        modes->addWidget(optUM[i]);
        // toggled fires both for the button going off and for the one going on; reacting only to
        // the second updates the controls once per change.
        connect(optUM[i], &QRadioButton::toggled, this, [this](bool on) {
            if (on)
                UpdateUnitControls();
        });
    }
    grid->addWidget(lblDescr, 0, 0);
    grid->addWidget(txtDescr, 0, 1, 1, 2);
    grid->addWidget(lblCan, 1, 0);
    grid->addWidget(txtCan, 1, 1);
    grid->addWidget(fraUM, 2, 0, 5, 1);
    grid->addWidget(lblUnit, 2, 1);
    grid->addWidget(cboUnit, 2, 2);
    grid->addWidget(lblFraction, 3, 1);
    grid->addWidget(cboFraction, 3, 2);
    grid->addWidget(lblPrecision, 4, 1);
    grid->addWidget(cboPrecision, 4, 2);
    grid->addWidget(lblRoundings, 5, 1);
    auto* cuts = new QHBoxLayout;
    cuts->addWidget(txtRoundings[0]);
    cuts->addWidget(txtRoundings[1]);
    grid->addLayout(cuts, 5, 2);

    auto* buttons = new QHBoxLayout;
    cmdSerial = new QPushButton(QText(43), this);
    cmdSerial->setObjectName("cmdSerial");
    buttons->addWidget(cmdSerial);
    layout->addLayout(buttons);
    // Creates cmdBack, cmdNext and cmdCancel, so it must run before the lines below use them.
    // cmdSerial is already in the row and therefore stays to the left of them.
    WizardPageFrame(this, 3, cmdBack, cmdNext, cmdCancel, buttons);
    cmdNext->setText(QText(58));
    // Back skips StoreMachineSettings, so edits on this page are dropped, whereas settings
    // confirmed in the serial dialog have already been written.
    connect(cmdBack, &QPushButton::clicked, this, [this] {
        WizardResult = 1;
        accept();
    });
    connect(cmdNext, &QPushButton::clicked, this, [this] {
        if (StoreMachineSettings()) {
            WizardResult = 3;
            accept();
        }
    });
    connect(cmdSerial, &QPushButton::clicked, this, [this] {
        frmWizSerial dlg(this);
        ShowPage(&dlg, "frmWizSerial");
    });

    txtDescr->setText(plat::ToQ(m_bSameType && m.Descr != kUnset ? m.Descr : type.Descr));
    // A balance or a viewer starts with no canister count; for other types an unset count is
    // offered as 16.
    if (type.IsBalance() || type.IsViewer())
        txtCan->clear();
    else
        txtCan->setText(plat::ToQ(m.Canisters == kUnset ? "16" : m.Canisters));
    FillUnitCombos(cboUnit, cboFraction, cboPrecision);
    // QComboBox selects the first item put into an empty list, so the selections are cleared here
    // and UpdateUnitControls chooses what the mode calls for.
    cboUnit->setCurrentIndex(-1);
    cboFraction->setCurrentIndex(-1);
    cboPrecision->setCurrentIndex(-1);
    // A balance always starts in weight mode. Otherwise the stored flags count only while the type
    // is unchanged: "Y" and "YI" give kYUnits, "YD" gives kRoundings, and anything else stays at
    // volume.
    int mode = kVolume;
    if (type.IsBalance())
        mode = kWeight;
    else if (m_bSameType && (m.Flags == "Y" || m.Flags == "YI"))
        mode = kYUnits;
    else if (m_bSameType && m.Flags == "YD")
        mode = kRoundings;
    // Kept because StoreMachineSettings preserves old flags and undisplayed keys only if the mode
    // is still this one.
    m_nLoadedMode = mode;
    optUM[mode]->setChecked(true);
    UpdateUnitControls();
}

int frmWizConfigDisp::Mode() const
{
    for (int i = 0; i < 4; ++i)
        if (optUM[i]->isChecked())
            return i;
    // With no button checked the mode counts as volume.
    return kVolume;
}

// Refills the unit, fraction, precision and cut fields from WizardMachine or the defaults, not
// from what was typed, so switching the mode discards edits in them. The description is not
// touched, and the canister count is only enabled or disabled.
void frmWizConfigDisp::UpdateUnitControls()
{
    const TessoraDispenser& type = Type();
    const TessoraMachine& m = WizardMachine;
    const bool balance = type.IsBalance();
    // A balance can only weigh, a viewer may use all four modes, and other types have every mode
    // but weight.
    optUM[kVolume]->setEnabled(!balance);
    optUM[kYUnits]->setEnabled(!balance);
    optUM[kWeight]->setEnabled(balance || type.IsViewer());
    optUM[kRoundings]->setEnabled(!balance);
    cmdSerial->setVisible(type.IsSerialDevice());

    const int mode = Mode();
    const std::string unit = m_bSameType && m.Unit != kUnset ? m.Unit : m_strUnitN;
    const std::string fraction = m_bSameType && m.Fraction != kUnset ? m.Fraction : m_strUnitD;
    const bool cutEditions = EditionFlags & (EF_CORVANE | EF_PELVORA);
    if (mode == kVolume || mode == kYUnits) {
        SelectComboItem(cboUnit, unit);
        SelectComboItem(cboFraction, fraction);
        cboPrecision->setCurrentIndex(-1);
        txtRoundings[0]->clear();
        txtRoundings[1]->clear();
    } else if (mode == kRoundings) {
        SelectComboItem(cboUnit, unit);
        // The fraction is fixed at 48 in this mode. The box is disabled below, yet
        // StoreMachineSettings still reads its text.
        cboFraction->setEditText("48");
        SelectComboItem(cboFraction, "48");
        cboPrecision->setCurrentIndex(-1);
        // An unset cut shows a default: 40 and 70 in the two editions tested above, 25 and 75
        // elsewhere. Unlike the unit, a stored cut is shown even after a change of type.
        txtRoundings[0]->setText(plat::ToQ(m.CutL != kUnset ? m.CutL : cutEditions ? "40" : "25"));
        txtRoundings[1]->setText(plat::ToQ(m.CutH != kUnset ? m.CutH : cutEditions ? "70" : "75"));
    } else {
        cboUnit->setCurrentIndex(-1);
        cboUnit->setEditText("");
        cboFraction->setCurrentIndex(-1);
        cboFraction->setEditText("");
        // findText gives -1 for a precision the list lacks; the second entry is then selected, as
        // it is for an unset precision.
        cboPrecision->setCurrentIndex(m.Precision != kUnset ? cboPrecision->findText(plat::ToQ(m.Precision)) : 1);
        if (cboPrecision->currentIndex() < 0)
            cboPrecision->setCurrentIndex(1);
        txtRoundings[0]->clear();
        txtRoundings[1]->clear();
    }
    // A viewer keeps the canister field disabled in every mode, in line with StoreMachineSettings,
    // which takes no count from the page for it.
    const bool can = (mode == kVolume || mode == kYUnits) && !type.IsViewer();
    const bool unitOn = mode != kWeight;
    const bool fractionOn = mode == kVolume || mode == kYUnits;
    const bool precisionOn = mode == kWeight;
    const bool cutsOn = mode == kRoundings;
    txtCan->setEnabled(can);
    lblCan->setEnabled(can);
    cboUnit->setEnabled(unitOn);
    lblUnit->setEnabled(unitOn);
    cboFraction->setEnabled(fractionOn);
    lblFraction->setEnabled(fractionOn);
    cboPrecision->setEnabled(precisionOn);
    lblPrecision->setEnabled(precisionOn);
    txtRoundings[0]->setEnabled(cutsOn);
    txtRoundings[1]->setEnabled(cutsOn);
    lblRoundings->setEnabled(cutsOn);
}

// Checks the enabled fields, writes the page into WizardMachine and then, if type and mode are
// unchanged, restores what the page could not show or merely spelled differently. Nothing is
// written before all checks have passed, so a false return leaves WizardMachine as it was.
bool frmWizConfigDisp::StoreMachineSettings()
{
    const auto fail = [this](QWidget* field) {
        KitMessage(68, MB_OK | MB_ICONEXCLAMATION, {}, this);
        field->setFocus();
        return false;
    };
    if (cboUnit->isEnabled() && !IsNumber(cboUnit->currentText()))
        return fail(cboUnit);
    if (cboFraction->isEnabled() && !IsNumber(cboFraction->currentText()))
        return fail(cboFraction);
    // An enabled but empty canister field is refused, since IsNumber fails on empty text; 0 and 32
    // pass, 33 and -1 do not.
    double cans = 0;
    // The main program drives at most 32 canisters, counted whole.
    if (txtCan->isEnabled() && (!IsNumber(txtCan->text(), &cans) || cans < 0 || cans > 32 || cans != std::floor(cans)))
        return fail(txtCan);
    if (cboPrecision->isEnabled() && !IsNumber(cboPrecision->currentText()))
        return fail(cboPrecision);
    for (QLineEdit* cut : txtRoundings)
        if (cut->isEnabled() && !IsNumber(cut->text()))
            return fail(cut);

    const TessoraDispenser& type = Type();
    TessoraMachine& m = WizardMachine;
    const int mode = Mode();
    // Copied before anything is overwritten, because the merge at the end compares with it and
    // restores from it.
    const TessoraMachine loaded = m;
    const std::string loadedFlags = m.Flags;
    m.cod = type.cod;
    m.Descr = Text(txtDescr);
    // With kOwnGroup the machine keeps the ColGroup it has. Otherwise group 1 maps to
    // Groups[0].Id, and a number outside 1 to kMaxGroups, such as the -1 entry of the group page,
    // is stored as "-1".
    if (WizardGroup != kOwnGroup)
        m.ColGroup = WizardGroup >= 1 && WizardGroup <= kMaxGroups ? Groups[WizardGroup - 1].Id : "-1";
    // Volume and weight leave the flags unset. A machine loaded with "YI" gets "Y" here and its
    // "YI" back below if type and mode are unchanged.
    m.Flags = mode == kYUnits ? "Y" : mode == kRoundings ? "YD" : kUnset;
    // Letters the main program reads beside the mode (the I of "YI") stay
    // while the mode is the one the machine had.
    if (m_bSameType && mode == m_nLoadedMode && mode != kWeight && loadedFlags != kUnset)
        m.Flags = loadedFlags;
    // A weighing machine is stored with unit 1 and a fraction derived from the chosen precision;
    // canister count and cuts are unset.
    if (mode == kWeight) {
        m.Weight = "1";
        m.Canisters = kUnset;
        m.Unit = "1";
        m.Precision = Text(cboPrecision);
        m.Fraction = DoubleToText(m.Precision);
        m.CutL = m.CutH = kUnset;
    } else {
        m.Weight = kUnset;
        m.Canisters = type.IsViewer() ? kUnset : Text(txtCan);
        // A disabled field skips the number check and may be empty; that is stored as unset, not
        // as an empty value.
        if (m.Canisters.empty())
            m.Canisters = kUnset;
        m.Unit = Text(cboUnit);
        m.Fraction = Text(cboFraction);
        m.Precision = kUnset;
        m.CutL = mode == kRoundings ? Text(txtRoundings[0]) : kUnset;
        m.CutH = mode == kRoundings ? Text(txtRoundings[1]) : kUnset;
    }
    // Drops serial settings left from a former type; the merge below brings them back if neither
    // type nor mode has changed.
    if (!type.IsSerialDevice())
        m.Port = m.Baud = m.Bits = m.Parity = m.StopBit = m.Protocol = kUnset;
    if (m_bSameType && mode == m_nLoadedMode) {
        // The same kind in the same mode: a key the page does not show (the
        // Weight=0 of a volume machine, a hand dispenser's Canisters) stays,
        // and a number that reads the same keeps the form it was written in.
        using M = TessoraMachine;
        // Pointers to members let one loop handle all these keys. Only a field that is unset now
        // is taken from the loaded copy, so nothing the page wrote is overwritten.
        std::vector<std::string M::*> hidden;
        if (mode != kWeight)
            hidden.push_back(&M::Weight);
        if (!txtCan->isEnabled())
            hidden.push_back(&M::Canisters);
        if (!cboPrecision->isEnabled())
            hidden.push_back(&M::Precision);
        if (mode != kRoundings)
            hidden.insert(hidden.end(), {&M::CutL, &M::CutH});
        if (!type.IsSerialDevice())
            hidden.insert(hidden.end(), {&M::Port, &M::Baud, &M::Bits, &M::Parity, &M::StopBit, &M::Protocol});
        for (auto field : hidden)
            if (m.*field == kUnset)
                m.*field = loaded.*field;
        // A stored "016" and an entered "16" both read as 16, so "016" stays. Values that do not
        // read as numbers keep what was written above.
        for (const auto& f : TessoraMachine::Fields()) {
            double now = 0, was = 0;
            if (m.*f.second != loaded.*f.second && IsNumber(plat::ToQ(m.*f.second), &now) &&
                IsNumber(plat::ToQ(loaded.*f.second), &was) && now == was)
                m.*f.second = loaded.*f.second;
        }
    }
    return true;
}
