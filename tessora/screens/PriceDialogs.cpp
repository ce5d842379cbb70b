/*
 * Holds the four price dialogs and the number parser that two of them share. A caller sets a
 * dialog's public members and calls DoModal; InitDialog then moves the members into the controls,
 * and OnOK moves checked entries back before the dialog closes. The members therefore carry new
 * values only after IDOK. The dialog for the current list differs: it has no result members and
 * writes the choice to the ini file itself. Buttons and Run give the four the same closing rules
 * and return values.
 */
#include "tessora/screens/PriceDialogs.h"

#include "tessora/core/PriceList.h"
#include "tessora/core/PriceEngine.h"
#include "tessora/core/TessoraApp.h"
#include "tessora/core/TextUtils.h"
#include "tessora/shell/ShellDialogs.h"

#include "platform/codepage.h"
#include "platform/profile.h"
#include "platform/prompt.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include <charconv>
#include <cmath>
#include <functional>

namespace {

// Uses the fallback both when there is no app and when the app's text n is empty, so a label does
// not end up blank.
QString Text(int n, const char* fallback)
{
    CTessoraApp* app = TheApp();
    std::string t = app ? app->GetText(n) : std::string();
    return plat::ToQ(t.empty() ? std::string(fallback) : t);
}

std::string Ini()
{
    return TheApp() ? TheApp()->m_strIniFile : std::string();
}

// OK (1) and Cancel (2) on the right: OK closes the dialog when `onOk`
// accepts what was entered, Cancel always.
QHBoxLayout* Buttons(QDialog* dlg, QPushButton* ok, QPushButton* cancel, const std::function<bool()>& onOk)
{
    ok->setObjectName("1");
    cancel->setObjectName("2");
    // onOk is captured by value. The reference points to a temporary from the dialog's
    // constructor, which is gone by the time the button is clicked.
    QObject::connect(ok, &QPushButton::clicked, dlg, [dlg, onOk] {
        if (onOk())
            dlg->accept();
    });
    QObject::connect(cancel, &QPushButton::clicked, dlg, &QDialog::reject);
    auto* row = new QHBoxLayout;
    row->addStretch();
    row->addWidget(ok);
    row->addWidget(cancel);
    // Enter in an entry field now works like a click on OK and passes through the same check.
    ok->setDefault(true);
    return row;
}

// The init step runs inside the modal call, right before exec, so members set up to the DoModal
// call still reach the controls. Closing the window by other means than OK counts as IDCANCEL.
int Run(QDialog* dlg, const char* name, const std::function<void()>& init)
{
    return plat::DoModal(
        name,
        [dlg, init] {
            init();
            return dlg->exec() == QDialog::Accepted ? IDOK : IDCANCEL;
        },
        dlg->parentWidget());
}

} // namespace

// Reads a whole decimal number with comma or point, ignoring spaces and tabs around it: " +12,50 "
// gives 12.5. A minus sign is accepted, which the copy percentage needs. On failure *value is left
// untouched.
bool ParsePriceText(const std::string& text, double* value)
{
    size_t b = text.find_first_not_of(" \t");
    size_t e = text.find_last_not_of(" \t");
    if (b == std::string::npos)
        return false;
    std::string s = text.substr(b, e - b + 1);
    // Thousands separators are not supported: "1.234,50" becomes "1.234.50", parsing stops at the
    // second point, and the text is refused.
    for (char& c : s)
        if (c == ',')
            c = '.';
    // from_chars does not accept a leading plus sign, so it is skipped by hand. A lone "+" leaves
    // nothing to parse and fails.
    const char* p = s.c_str();
    if (*p == '+')
        ++p;
    double v = 0;
    // from_chars ignores the locale, which is why the comma was replaced above. The fixed format
    // takes no exponent, so "1e3" stops at the e.
    auto [end, ec] = std::from_chars(p, s.c_str() + s.size(), v, std::chars_format::fixed);
    // The end check refuses trailing characters, as in "12x". The finite check is needed because
    // from_chars also reads "inf" and "nan".
    if (ec != std::errc() || end != s.c_str() + s.size() || !std::isfinite(v))
        return false;
    *value = v;
    return true;
}

// ===== 136 options ==========================================================

CPriceOptionsDlg::CPriceOptionsDlg(QWidget* parent) : QDialog(parent)
{
    // The controls are created without their translated texts; InitDialog sets those each time the
    // dialog is run.
    auto* lay = new QVBoxLayout(this);
    auto* grid = new QGridLayout;
    m_pCurrencyLabel = new QLabel(this);
    m_pCurrency = new QLineEdit(this);
    m_pCurrency->setObjectName("1001");
    m_pCurrency->setMaxLength(15);
    m_pDecimalsLabel = new QLabel(this);
    m_pNoDecimals = new QRadioButton(this);
    m_pNoDecimals->setObjectName("1005");
    m_pTwoDecimals = new QRadioButton("2", this);
    m_pTwoDecimals->setObjectName("1006");
    // Makes the two choices exclusive, so InitDialog needs to check just one of them.
    auto* group = new QButtonGroup(this);
    group->addButton(m_pNoDecimals);
    group->addButton(m_pTwoDecimals);
    m_pNameLabel = new QLabel(this);
    m_pName = new QLineEdit(this);
    m_pName->setObjectName("1002");
    m_pName->setMaxLength(63);
    m_pHide = new QCheckBox(this);
    m_pHide->setObjectName("1003");
    grid->addWidget(m_pCurrencyLabel, 0, 0);
    grid->addWidget(m_pCurrency, 0, 1, 1, 2);
    grid->addWidget(m_pDecimalsLabel, 1, 0);
    grid->addWidget(m_pNoDecimals, 1, 1);
    grid->addWidget(m_pTwoDecimals, 1, 2);
    grid->addWidget(m_pNameLabel, 2, 0);
    grid->addWidget(m_pName, 2, 1, 1, 2);
    grid->addWidget(m_pHide, 3, 0, 1, 3);
    lay->addLayout(grid);
    m_pOk = new QPushButton(this);
    m_pCancel = new QPushButton(this);
    lay->addLayout(Buttons(this, m_pOk, m_pCancel, [this] { return OnOK(); }));
}

void CPriceOptionsDlg::InitDialog()
{
    ApplyDialogFont(this);
    setWindowTitle(Text(213, "Options"));
    m_pCurrencyLabel->setText(Text(88, "Currency"));
    m_pDecimalsLabel->setText(Text(106, "Decimals"));
    m_pNoDecimals->setText(Text(107, "None"));
    m_pNameLabel->setText(Text(212, "Price list"));
    m_pHide->setText(Text(214, "Hide prices"));
    m_pOk->setText(Text(94, "OK"));
    m_pCancel->setText(Text(9, "Cancel"));
    m_pCurrency->setText(plat::ToQ(m_strCurrency));
    (m_nDecimals == 2 ? m_pTwoDecimals : m_pNoDecimals)->setChecked(true);
    m_pHide->setChecked(m_bHidePrice);
    m_pName->setText(plat::ToQ(m_strListName));
}

// Refuses nothing: an empty currency or list name goes back to the caller as entered. The decimals
// leave as 2 or 0, whatever number came in.
bool CPriceOptionsDlg::OnOK()
{
    m_strCurrency = plat::FromQ(m_pCurrency->text());
    m_nDecimals = m_pTwoDecimals->isChecked() ? 2 : 0;
    m_bHidePrice = m_pHide->isChecked();
    m_strListName = plat::FromQ(m_pName->text());
    return true;
}

int CPriceOptionsDlg::DoModal()
{
    return Run(this, "CPriceOptionsDlg", [this] { InitDialog(); });
}

// ===== 137 one price ========================================================

CPriceEditDlg::CPriceEditDlg(QWidget* parent) : QDialog(parent)
{
    auto* lay = new QVBoxLayout(this);
    auto* row = new QHBoxLayout;
    m_pLabel = new QLabel(this);
    m_pPrice = new QLineEdit(this);
    m_pPrice->setObjectName("1001");
    m_pCurrency = new QLabel(this);
    row->addWidget(m_pLabel);
    row->addWidget(m_pPrice);
    row->addWidget(m_pCurrency);
    lay->addLayout(row);
    m_pOk = new QPushButton(this);
    m_pCancel = new QPushButton(this);
    lay->addLayout(Buttons(this, m_pOk, m_pCancel, [this] { return OnOK(); }));
}

void CPriceEditDlg::InitDialog()
{
    ApplyDialogFont(this);
    setWindowTitle(Text(48, "Price"));
    m_pLabel->setText(Text(132, "Price"));
    m_pOk->setText(Text(94, "OK"));
    m_pCancel->setText(Text(9, "Cancel"));
    m_pCurrency->setText(plat::ToQ(m_strCurrency));
    // Shown with two decimals whatever the decimals option says: 12.5 appears as 12.50. The point
    // is a form ParsePriceText reads back.
    m_pPrice->setText(QString::fromStdString(FormatDoubleC("%.2f", m_dPrice)));
    // With the text selected and focused, typing replaces the old price at once.
    m_pPrice->selectAll();
    m_pPrice->setFocus();
}

// A text that does not parse keeps the dialog open with the focus back in the field, and m_dPrice
// keeps its old value.
bool CPriceEditDlg::OnOK()
{
    double v = 0;
    if (!ParsePriceText(plat::FromQ(m_pPrice->text()), &v)) {
        plat::Beep();
        m_pPrice->setFocus();
        return false;
    }
    m_dPrice = v;
    return true;
}

int CPriceEditDlg::DoModal()
{
    return Run(this, "CPriceEditDlg", [this] { InitDialog(); });
}

// ===== 168 current list =====================================================

CPriceListDlg::CPriceListDlg(QWidget* parent) : QDialog(parent)
{
    auto* lay = new QVBoxLayout(this);
    m_pList = new QListWidget(this);
    m_pList->setObjectName("1031");
    lay->addWidget(m_pList);
    m_pOk = new QPushButton(this);
    m_pHide = new QPushButton(this);
    // The hide button takes the place of Cancel: it closes the dialog with IDCANCEL and leaves the
    // stored choice alone.
    lay->addLayout(Buttons(this, m_pOk, m_pHide, [this] { return OnOK(); }));
    // A double-click stores the choice and closes, just like OK.
    connect(m_pList, &QListWidget::itemDoubleClicked, this, [this] {
        if (OnOK())
            accept();
    });
}

void CPriceListDlg::InitDialog()
{
    ApplyDialogFont(this);
    setWindowTitle(Text(392, "Price list"));
    m_pOk->setText(Text(94, "OK"));
    m_pHide->setText(Text(393, "Hide"));
    // Without this, running the same dialog object twice would list the names twice.
    m_pList->clear();
    CTessoraApp* app = TheApp();
    if (!app)
        return;
    auto names = pricelist::ReadListNames(*app, "PriceListImport");
    for (int i = 0; i < 12; ++i) {
        auto* item = new QListWidgetItem(plat::ToQ(pricelist::ShownListName(*app, names[size_t(i)], i)), m_pList);
        // The item carries its list number, which OnOK writes to the ini file.
        item->setData(Qt::UserRole, i);
    }
    m_pList->setCurrentRow(prices::CurrentList(app->m_strIniFile));
    m_pList->setFocus();
}

// Stores the chosen list under the same key as the price page's selector. With no current item
// nothing is written, yet the dialog still closes as accepted.
bool CPriceListDlg::OnOK()
{
    QListWidgetItem* item = m_pList->currentItem();
    if (item)
        WritePrivateProfileString("Options", "CurPricelist", std::to_string(item->data(Qt::UserRole).toInt()).c_str(),
                                  Ini().c_str());
    return true;
}

int CPriceListDlg::DoModal()
{
    return Run(this, "CPriceListDlg", [this] { InitDialog(); });
}

// ===== 198 copy =============================================================

CPriceCopyDlg::CPriceCopyDlg(QWidget* parent) : QDialog(parent)
{
    auto* lay = new QGridLayout(this);
    m_pLabel1 = new QLabel(this);
    m_pDestName = new QLabel(this);
    m_pLabel2 = new QLabel(this);
    m_pSource = new QComboBox(this);
    m_pSource->setObjectName("1176");
    m_pLabel3 = new QLabel(this);
    // The starting 0 is set here and not in InitDialog, so a second run of the same object shows
    // the last entry again.
    m_pPercent = new QLineEdit("0", this);
    m_pPercent->setObjectName("1178");
    lay->addWidget(m_pLabel1, 0, 0);
    lay->addWidget(m_pDestName, 0, 1);
    lay->addWidget(m_pLabel2, 1, 0);
    lay->addWidget(m_pSource, 1, 1);
    lay->addWidget(m_pLabel3, 2, 0);
    lay->addWidget(m_pPercent, 2, 1);
    m_pOk = new QPushButton(this);
    m_pCancel = new QPushButton(this);
    lay->addLayout(Buttons(this, m_pOk, m_pCancel, [this] { return OnOK(); }), 3, 0, 1, 2);
}

void CPriceCopyDlg::InitDialog()
{
    ApplyDialogFont(this);
    setWindowTitle(Text(211, "Copy prices"));
    m_pLabel1->setText(Text(452, "Into"));
    m_pLabel2->setText(Text(453, "From"));
    m_pLabel3->setText(Text(454, "Percentage"));
    m_pOk->setText(Text(94, "OK"));
    m_pCancel->setText(Text(9, "Cancel"));
    m_pSource->clear();
    CTessoraApp* app = TheApp();
    if (!app)
        return;
    auto names = pricelist::ReadListNames(*app, "PriceChild");
    // m_nDest indexes the names directly and must lie between 0 and 11.
    m_pDestName->setText(plat::ToQ(pricelist::ShownListName(*app, names[size_t(m_nDest)], m_nDest)));
    // The destination is left out, so a list cannot be copied onto itself. Positions then no
    // longer match list numbers: with destination 3, position 3 holds list 4. The number is
    // therefore kept as item data.
    for (int i = 0; i < 12; ++i)
        if (i != m_nDest)
            m_pSource->addItem(plat::ToQ(pricelist::ShownListName(*app, names[size_t(i)], i)), i);
    m_pSource->setCurrentIndex(0);
}

bool CPriceCopyDlg::OnOK()
{
    double v = 0;
    if (!ParsePriceText(plat::FromQ(m_pPercent->text()), &v) || v < -100 || v > 1000) {
        plat::Beep();
        m_pPercent->setFocus();
        return false;
    }
    m_dPercent = v;
    // Takes the list number from the item data, because the position is off by one after the
    // omitted destination.
    m_nSource = m_pSource->currentData().toInt();
    return true;
}

int CPriceCopyDlg::DoModal()
{
    return Run(this, "CPriceCopyDlg", [this] { InitDialog(); });
}
