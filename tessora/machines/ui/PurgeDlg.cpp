/*
 * Asks for a purge quantity in one of two units. DoModal fills the window, runs it and returns 0
 * for cancel, otherwise 1 for cc or 2 for the second unit; OnOK stores the checked quantity and
 * that result. MachineUnits then turns both into a whole number of machine units.
 */
#include "tessora/machines/ui/PurgeDlg.h"

#include "tessora/core/MachineList.h"
#include "tessora/core/TessoraApp.h"
#include "tessora/shell/ShellDialogs.h"

#include "platform/codepage.h"
#include "platform/prompt.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>

namespace {

std::string Text(int n, const char* fallback)
{
    CTessoraApp* app = TheApp();
    if (!app)
        return fallback;
    const std::string& t = app->GetText(n);
    return t.empty() ? std::string(fallback) : t;
}

// A decimal with a point or a comma and nothing else.
bool ParseQuantity(std::string s, double* value)
{
    size_t b = s.find_first_not_of(" \t");
    size_t e = s.find_last_not_of(" \t");
    if (b == std::string::npos)
        return false;
    s = s.substr(b, e - b + 1);
    // from_chars reads only a point as the decimal sign. "2,5" becomes 2.5, while "1,234.5" turns
    // into "1.234.5" and is refused.
    for (char& c : s)
        if (c == ',')
            c = '.';
    const char* p = s.c_str();
    // from_chars does not accept a leading plus.
    if (*p == '+')
        ++p;
    // The fixed format stops at an exponent, so "1e3" fails the end test. isfinite refuses "nan",
    // which the range test in OnOK would let through.
    auto [end, ec] = std::from_chars(p, s.c_str() + s.size(), *value, std::chars_format::fixed);
    return ec == std::errc() && end == s.c_str() + s.size() && std::isfinite(*value);
}

std::string FormatQuantity(double v)
{
    // Six significant digits: 1234.567 shows as 1234.57. The loop undoes a locale's decimal comma.
    char buf[64];
    std::snprintf(buf, sizeof buf, "%g", v);
    for (char* p = buf; *p; ++p)
        if (*p == ',')
            *p = '.';
    return buf;
}

} // namespace

CPurgeDlg::CPurgeDlg(QWidget* parent) : QDialog(parent)
{
    // 186 x 95 dialog units of the 8-point dialog font.
    resize(280, 155);
    auto* lay = new QVBoxLayout(this);
    m_pLabel = new QLabel(this);
    m_pLabel->setAlignment(Qt::AlignCenter);
    m_pLabel->setWordWrap(true);
    m_pEdit = new QLineEdit(this);
    // Radio buttons of one parent exclude each other, so OnOK tests just one.
    m_pCc = new QRadioButton(this);
    m_pUnit2 = new QRadioButton(this);
    m_pOk = new QPushButton(this);
    m_pCancel = new QPushButton(this);
    m_pOk->setDefault(true);
    lay->addWidget(m_pLabel);
    auto* row = new QHBoxLayout;
    row->addStretch();
    row->addWidget(m_pEdit);
    row->addSpacing(10);
    row->addWidget(m_pCc);
    row->addWidget(m_pUnit2);
    row->addStretch();
    lay->addLayout(row);
    lay->addStretch();
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_pOk);
    buttons->addWidget(m_pCancel);
    lay->addLayout(buttons);
    m_pEdit->setMaximumWidth(90);
    connect(m_pOk, &QPushButton::clicked, this, [this] { OnOK(); });
    connect(m_pCancel, &QPushButton::clicked, this, &QDialog::reject);
}

void CPurgeDlg::InitDialog()
{
    ApplyDialogFont(this);
    setWindowTitle(plat::ToQ(Text(152, "Purge")));
    m_pLabel->setText(plat::ToQ(Text(110, "Quantity of colorant to purge:")));
    m_pCc->setText(plat::ToQ(Text(99, "cc")));
    m_pUnit2->setText(plat::ToQ(m_strUnit2.empty() ? Text(111, "drops") : m_strUnit2));
    m_pOk->setText(plat::ToQ(Text(94, "OK")));
    m_pCancel->setText(plat::ToQ(Text(9, "Cancel")));
    m_pEdit->setText(QString::fromStdString(FormatQuantity(m_dQuantity)));
    m_pUnit2->setChecked(true);
    m_pEdit->setFocus();
    m_pEdit->selectAll();
}

bool CPurgeDlg::OnOK()
{
    double v = 0;
    // Both ends of the range are allowed. On failure the stored quantity and result are untouched.
    if (!ParseQuantity(plat::FromQ(m_pEdit->text()), &v) || v < 0 || v > 100000) {
        plat::MessageBox("Enter a number between 0 and 100000.", {}, MB_OK | MB_ICONEXCLAMATION, this);
        m_pEdit->setFocus();
        m_pEdit->selectAll();
        return false;
    }
    m_dQuantity = v;
    m_nResult = m_pCc->isChecked() ? 1 : 2;
    accept();
    return true;
}

int CPurgeDlg::DoModal()
{
    int r = plat::DoModal(
        "CPurgeDlg",
        [this] {
            InitDialog();
            return exec() == QDialog::Accepted ? IDOK : IDCANCEL;
        },
        parentWidget());
    return r == IDOK ? m_nResult : 0;
}

int CPurgeDlg::ToMachineUnits(int result, double quantity, double unit, double fraction)
{
    if (result == 1) {
        // Written as negated tests so that NaN is refused along with zero and negatives.
        if (!(unit > 0) || !(fraction > 0))
            return 0;
        // Adding 0.499999 before truncating rounds to the nearest whole number, with an exact half
        // going down. Quantity 10, unit 2 and fraction 5 give 25; quantity 1 with the same units
        // gives 2.5, hence 2. A quantity of 0 still gives 1.
        return std::max(1, int(quantity * fraction / unit + 0.499999));
    }
    // The second unit is taken as machine units already and just rounded the same way; here 0
    // stays 0.
    if (result == 2)
        return int(quantity + 0.499999);
    return 0;
}

int CPurgeDlg::MachineUnits(const ConfiguredMachine& machine) const
{
    return ToMachineUnits(m_nResult, m_dQuantity, machine.unit, machine.fraction);
}
