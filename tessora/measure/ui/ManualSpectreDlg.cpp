/*
 * Takes a curve by hand, one field for each 10 nm from 400 to 700. DoModal sets texts and step,
 * then runs the dialog; the step decides which fields are enabled, and a paste may change it. OK
 * leads through accept to OnOK, which fills m_pSpectre. If that is set beforehand, its step is
 * fixed and it is filled in place; otherwise OnOK allocates it.
 */
#include "tessora/measure/ui/ManualSpectreDlg.h"

#include "tessora/core/TessoraApp.h"
#include "tessora/core/Spectre.h"
#include "tessora/shell/ShellDialogs.h"

#include "platform/codepage.h"
#include "platform/prompt.h"

#include <QApplication>
#include <QClipboard>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

using namespace manualspectre;

namespace {
// Without an application the captions stay empty, but the dialog still works.
std::string Text(int n)
{
    return TheApp() ? TheApp()->GetText(n) : std::string();
}
} // namespace

CManualSpectreDlg::CManualSpectreDlg(QWidget* parent) : QDialog(parent)
{
    setObjectName("186");
    auto* lay = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;
    m_pStepBox = new QGroupBox(this);
    m_pStepBox->setObjectName("1127");
    auto* stepLay = new QHBoxLayout(m_pStepBox);
    m_p10 = new QRadioButton("10 nm", m_pStepBox);
    m_p10->setObjectName("1005");
    m_p20 = new QRadioButton("20 nm", m_pStepBox);
    m_p20->setObjectName("1006");
    stepLay->addWidget(m_p10);
    stepLay->addWidget(m_p20);
    // setChecked does not send clicked, so a step set from code does not come back through here.
    connect(m_p10, &QRadioButton::clicked, this, [this] { On10nm(); });
    connect(m_p20, &QRadioButton::clicked, this, [this] { On20nm(); });
    top->addWidget(m_pStepBox);
    m_pPaste = new QPushButton(this);
    m_pPaste->setObjectName("1112");
    // Push buttons in a dialog are auto-default and would take over Enter while focused; this
    // leaves Enter to OK.
    m_pPaste->setAutoDefault(false);
    connect(m_pPaste, &QPushButton::clicked, this, [this] { OnPaste(); });
    top->addWidget(m_pPaste);
    top->addStretch();
    lay->addLayout(top);

    m_pValuesBox = new QGroupBox(this);
    m_pValuesBox->setObjectName("1128");
    auto* grid = new QGridLayout(m_pValuesBox);
    // Four columns of eight: 400-470, 480-550, 560-630, 640-700 nm.
    for (int k = 0; k < kFields; ++k) {
        const int nm = 400 + 10 * k;
        auto* label = new QLabel(QString("%1 nm").arg(nm), m_pValuesBox);
        auto* edit = new QLineEdit(m_pValuesBox);
        edit->setObjectName(QString::number(kFirstField + k));
        edit->setMaxLength(32);
        edit->setMaximumWidth(70);
        label->setBuddy(edit);
        // Label and field share a row: k = 9 is 490 nm, in row 1, columns 2 and 3.
        grid->addWidget(label, k % 8, 2 * (k / 8));
        grid->addWidget(edit, k % 8, 2 * (k / 8) + 1);
        m_pFields[size_t(k)] = edit;
    }
    lay->addWidget(m_pValuesBox);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    m_pOk = new QPushButton(this);
    m_pOk->setObjectName("1");
    m_pOk->setDefault(true);
    m_pCancel = new QPushButton(this);
    m_pCancel->setObjectName("2");
    connect(m_pOk, &QPushButton::clicked, this, &QDialog::accept);
    connect(m_pCancel, &QPushButton::clicked, this, &QDialog::reject);
    buttons->addWidget(m_pOk);
    buttons->addWidget(m_pCancel);
    lay->addLayout(buttons);
}

int CManualSpectreDlg::DoModal()
{
    // This must come before exec, as the constructor sets neither captions nor step.
    OnInitDialog();
    const int r = plat::DoModal(
        "CManualSpectreDlg", [this] { return exec() == QDialog::Accepted ? IDOK : IDCANCEL; }, parentWidget());
    return r == IDOK ? IDOK : IDCANCEL;
}

void CManualSpectreDlg::OnInitDialog()
{
    setWindowTitle(plat::ToQ(Text(403)));
    m_pStepBox->setTitle(plat::ToQ(Text(404)));
    m_pPaste->setText(plat::ToQ(Text(405)));
    m_pValuesBox->setTitle(plat::ToQ(Text(406)));
    m_pOk->setText(plat::ToQ(Text(94)));
    m_pCancel->setText(plat::ToQ(Text(9)));
    ApplyDialogFont(this);

    // A given curve decides before the stored setting; any step other than 20 counts as 10.
    int step = 10;
    if (m_pSpectre)
        step = m_pSpectre->step == 20 ? 20 : 10;
    else if (TheApp() && TheApp()->Settings().Get(settings::key::OptionsSpectreKeyNm) == 20)
        step = 20;
    if (step == 20)
        On20nm();
    else
        On10nm();
    // A given curve keeps its step.
    if (m_pSpectre)
        Radio(step == 20 ? 10 : 20)->setEnabled(false);
    m_pFields[0]->setFocus();
}

void CManualSpectreDlg::SetOddFields(bool enabled)
{
    // Odd k are 410, 430 and so on to 690, which a 20 nm grid lacks. Disabling them keeps their
    // text, so it is back in use after a return to 10 nm.
    for (int k = 1; k < kFields; k += 2)
        m_pFields[size_t(k)]->setEnabled(enabled);
}

void CManualSpectreDlg::On10nm()
{
    m_p10->setChecked(true);
    SetOddFields(true);
}

void CManualSpectreDlg::On20nm()
{
    m_p20->setChecked(true);
    SetOddFields(false);
}

void CManualSpectreDlg::OnPaste()
{
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (!clipboard) {
        plat::Beep();
        return;
    }
    const QString text = clipboard->text();
    // Fields keep their contents when there is no text to paste.
    if (text.isEmpty()) {
        plat::Beep();
        return;
    }
    PasteText(plat::FromQ(text));
}

void CManualSpectreDlg::PasteText(const std::string& text)
{
    // A step other than 10 or 20 in the result leaves the present choice alone. The fields are all
    // overwritten, disabled ones included.
    const PasteResult r = PasteFields(text, GivenStep());
    if (r.step == 20)
        On20nm();
    else if (r.step == 10)
        On10nm();
    for (int k = 0; k < kFields; ++k)
        m_pFields[size_t(k)]->setText(plat::ToQ(r.fields[size_t(k)]));
    QApplication::beep();
    m_pFields[0]->setFocus();
}

BOOL CManualSpectreDlg::OnOK()
{
    const int step = m_p10->isChecked() ? 10 : 20;
    // The step is remembered even if making the curve fails below.
    if (TheApp())
        TheApp()->Settings().Set(settings::key::OptionsSpectreKeyNm, step);
    if (!m_pSpectre && SpectreAlloc(&m_pSpectre, 400, 700, step) != 0)
        return FALSE;
    // A given curve is filled on its own grid.
    const int use = m_pSpectre->step;
    // Fields exist only at multiples of 10 nm: a step of 25 would ask for one at 425, and 0 would
    // read the 400 nm field for each value.
    if (use <= 0 || use % 10 != 0)
        return FALSE;
    double* v = SpectreValues(m_pSpectre);
    const long long n = SpectreCount(m_pSpectre);
    long long i = 0;
    // Both limits are needed: 700 is the last field, n the end of the curve's values. With step
    // 20, v[1] comes from 420 nm and 16 values are written.
    for (int nm = 400; nm <= 700 && i < n; nm += use, ++i)
        v[i] = FieldValue(plat::FromQ(Field(nm)->text()));
    return TRUE;
}

void CManualSpectreDlg::accept()
{
    // If OnOK fails, the dialog stays open with the input intact.
    if (OnOK())
        QDialog::accept();
}
