/*
 * Asks how a canister is to be filled and returns the choice as a mode number: 1 and 2 use the
 * typed amount, 3 needs none. The radio buttons' ids are the mode numbers themselves, and the mode
 * decides whether the amount field is enabled. OnOK checks only the enabled fields before the
 * dialog closes, and DoModal gives the mode, or 0 for cancel.
 */
#include "tessora/machines/ui/FillDlg.h"

#include "tessora/machines/MachineText.h"
#include "tessora/machines/ui/MachineDialogs.h"

#include "tessora/shell/ShellDialogs.h"

#include "platform/codepage.h"
#include "platform/prompt.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>

namespace {

QLabel* Label(QWidget* parent, int id, const QString& text)
{
    auto* l = new QLabel(text, parent);
    l->setObjectName(QString::number(id));
    return l;
}

} // namespace

CFillDlg::CFillDlg(int side, QWidget* parent) : QDialog(parent), m_nSide(side)
{
    setWindowTitle(MachineQText(81));
    auto* lay = new QGridLayout(this);
    lay->addWidget(Label(this, 1010, MachineQText(100)), 0, 0, 1, 3);
    m_pModes = new QButtonGroup(this);
    const int ids[3] = {1005, 1006, 1007};
    for (int i = 0; i < 3; ++i) {
        auto* r = new QRadioButton(MachineQText(101 + i), this);
        r->setObjectName(QString::number(ids[i]));
        // Ids start at 1, which leaves 0 free to mean cancelled.
        m_pModes->addButton(r, i + 1);
        lay->addWidget(r, 1 + i, 0, 1, 3);
    }
    m_pAmount = new QLineEdit("0", this);
    m_pAmount->setObjectName("1004");
    lay->addWidget(m_pAmount, 4, 0, 1, 2);
    lay->addWidget(Label(this, 1011, MachineQText(99)), 4, 2);
    lay->addWidget(Label(this, 1075, "Lato apertura"), 5, 0);
    m_pSide = new QComboBox(this);
    m_pSide->setObjectName("1076");
    m_pSide->addItems({"Sinistro", "Destro", "Centrale"});
    if (side >= 0 && side <= 2)
        m_pSide->setCurrentIndex(side);
    // Side -1 means no side applies: the list is disabled and OnOK leaves m_nSide at -1.
    m_pSide->setEnabled(side != -1);
    lay->addWidget(m_pSide, 5, 1, 1, 2);
    QPushButton* ok = MachineButton(this, 1, 94);
    QPushButton* cancel = MachineButton(this, 2, 9);
    ok->setDefault(true);
    lay->addWidget(ok, 6, 1);
    lay->addWidget(cancel, 6, 2);
    connect(m_pModes, &QButtonGroup::idClicked, this, [this](int id) {
        m_nMode = id;
        UpdateAmount();
    });
    connect(cancel, &QPushButton::clicked, this, [this] { done(0); });
    connect(ok, &QPushButton::clicked, this, [this] {
        if (OnOK())
            done(m_nMode);
    });
    SetMode(3);
    ApplyDialogFont(this);
}

void CFillDlg::SetMode(int mode)
{
    if (QAbstractButton* b = m_pModes->button(mode)) {
        // Checking a button from code does not emit idClicked, so the mode and the amount field
        // are updated by hand. An unknown mode keeps the current one.
        b->setChecked(true);
        m_nMode = mode;
    }
    UpdateAmount();
}

void CFillDlg::UpdateAmount()
{
    m_pAmount->setEnabled(m_nMode == 1 || m_nMode == 2);
}

bool CFillDlg::OnOK()
{
    // In mode 3 the field is disabled, so its text is not checked and m_nAmount keeps its earlier
    // value.
    if (m_pAmount->isEnabled()) {
        bool ok = false;
        int v = m_pAmount->text().trimmed().toInt(&ok);
        // Only whole numbers pass: "12.5" and empty text are refused, while negative amounts are
        // allowed down to -16000.
        if (!ok || v < -16000 || v > 16000) {
            plat::MessageBox("Enter a whole number between -16000 and 16000.", {}, MB_OK | MB_ICONEXCLAMATION, this);
            m_pAmount->setFocus();
            return false;
        }
        m_nAmount = v;
    }
    if (m_pSide->isEnabled())
        m_nSide = m_pSide->currentIndex();
    return true;
}

int CFillDlg::DoModal()
{
    // An OK that did not run the dialog keeps the fields as they are.
    int r = plat::DoModal(
        "CFillDlg", [this] { return exec() > 0 ? IDOK : IDCANCEL; }, parentWidget());
    return r == IDOK ? m_nMode : 0;
}
