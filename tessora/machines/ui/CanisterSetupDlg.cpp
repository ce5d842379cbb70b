/*
 * Builds and runs a modal form for one canister's colorant, capacity, reserve and level, or for
 * the three numbers alone when every canister is set at once. The caller fills the string members
 * after construction, and DoModal copies them into the fields just before showing them. OK passes
 * through OnOK, which writes the members back only when all three fields parse, so a refused or
 * cancelled dialog leaves them as they were.
 */
#include "tessora/machines/ui/CanisterSetupDlg.h"

#include "tessora/machines/MachineText.h"
#include "tessora/machines/ui/MachineDialogs.h"

#include "tessora/core/TessoraApp.h"
#include "tessora/shell/ShellDialogs.h"

#include "platform/codepage.h"
#include "platform/prompt.h"

#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>

#include <cmath>
#include <cstdlib>

namespace {

QLabel* Label(QWidget* parent, int id, int text)
{
    auto* l = new QLabel(MachineQText(text), parent);
    l->setObjectName(QString::number(id));
    return l;
}

} // namespace

CCanisterSetupDlg::CCanisterSetupDlg(const std::string& number, int colGroup, int colorant, bool all, QWidget* parent)
    : QDialog(parent), m_nColorant(colorant)
{
    setWindowTitle(MachineQText(49));
    auto* lay = new QGridLayout(this);
    const int labels[5] = {1010, 1011, 1012, 1013, 1014};
    for (int i = 0; i < 5; ++i)
        lay->addWidget(Label(this, labels[i], 70 + i), i, 0);
    auto* num = new QLineEdit(plat::ToQ(number), this);
    num->setObjectName("1004");
    num->setReadOnly(true);
    lay->addWidget(num, 0, 1, 1, 2);
    m_pList = new QComboBox(this);
    m_pList->setObjectName("1008");
    lay->addWidget(m_pList, 1, 1, 1, 2);
    // Fields 1005, 1006 and 1007 are capacity, reserve and level in that order; OnOK and DoModal
    // rely on the same numbering.
    for (int i = 0; i < 3; ++i) {
        auto* e = new QLineEdit(this);
        e->setObjectName(QString::number(1005 + i));
        lay->addWidget(e, 2 + i, 1);
        lay->addWidget(Label(this, 1015 + i, 99), 2 + i, 2);
    }
    if (all) {
        m_pList->setEnabled(false);
    } else {
        // The first entry stands for no colorant. It stays selected when the canister's colorant
        // is -1 or belongs to another group.
        m_pList->addItem(MachineQText(189), -1);
        int select = 0;
        if (CTessoraApp* app = TheApp()) {
            for (int i = 0; i < app->GetColorantCount(); ++i) {
                CColorantRec* c = app->GetColorant(i);
                if (!c || c->m_nGroup != colGroup)
                    continue;
                // The entry carries the application's index as its data, because skipped groups
                // make list positions differ from it.
                m_pList->addItem(plat::ToQ(c->m_strCode + " - " + c->m_strName), i);
                if (i == colorant)
                    select = m_pList->count() - 1;
            }
        }
        m_pList->setCurrentIndex(select);
    }
    QPushButton* ok = MachineButton(this, 1, 94);
    QPushButton* cancel = MachineButton(this, 2, 9);
    ok->setDefault(true);
    lay->addWidget(ok, 5, 1);
    lay->addWidget(cancel, 5, 2);
    connect(cancel, &QPushButton::clicked, this, [this] { done(IDCANCEL); });
    connect(ok, &QPushButton::clicked, this, [this] {
        if (OnOK())
            done(IDOK);
    });
    ApplyDialogFont(this);
}

QLineEdit* CCanisterSetupDlg::Edit(int id) const
{
    return findChild<QLineEdit*>(QString::number(id));
}

// Accepts one number with blanks around it: "1,5" gives 1.5, while "1.234,5" becomes "1.234.5" and
// fails at the second point. On failure `out` is untouched.
bool CCanisterSetupDlg::ParseNumber(const std::string& text, double& out)
{
    std::string t = text;
    for (char& c : t)
        if (c == ',')
            c = '.';
    size_t b = t.find_first_not_of(" \t");
    size_t e = t.find_last_not_of(" \t");
    if (b == std::string::npos)
        return false;
    t = t.substr(b, e - b + 1);
    char* end = nullptr;
    double v = std::strtod(t.c_str(), &end);
    // Rejects text with no number, trailing characters, and values that are infinite or not a
    // number, such as "1e999".
    if (end == t.c_str() || *end != '\0' || !std::isfinite(v))
        return false;
    out = v;
    return true;
}

bool CCanisterSetupDlg::OnOK()
{
    std::string values[3];
    for (int i = 0; i < 3; ++i) {
        QLineEdit* e = Edit(1005 + i);
        values[i] = plat::FromQ(e->text());
        double v = 0;
        if (!ParseNumber(values[i], v)) {
            plat::MessageBox("Enter a number.", {}, MB_OK | MB_ICONEXCLAMATION, this);
            e->setFocus();
            return false;
        }
    }
    // With the list disabled there is no choice to read, so the colorant given to the constructor
    // stays.
    if (m_pList->isEnabled())
        m_nColorant = m_pList->currentData().toInt();
    // The text is kept as typed, comma included, so whoever reads it as a number must accept both
    // forms.
    m_strCapacity = values[0];
    m_strReserve = values[1];
    m_strLevel = values[2];
    return true;
}

int CCanisterSetupDlg::DoModal()
{
    for (int i = 0; i < 3; ++i) {
        const std::string& v = i == 0 ? m_strCapacity : i == 1 ? m_strReserve : m_strLevel;
        Edit(1005 + i)->setText(plat::ToQ(v));
    }
    return plat::DoModal(
        "CCanisterSetupDlg", [this] { return exec() == IDOK ? IDOK : IDCANCEL; }, parentWidget());
}
