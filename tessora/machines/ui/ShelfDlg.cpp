/*
 * Offers three ways of moving a can shelf and hands each press straight to the machine given at
 * construction. The buttons share OnMove, which reads the millimetre field just for the move to a
 * position. OK ends the dialog and moves nothing, so several moves can be made in one visit.
 */
#include "tessora/machines/ui/ShelfDlg.h"

#include "tessora/machines/Machine.h"
#include "tessora/machines/MachineHost.h"
#include "tessora/machines/ui/MachineDialogs.h"

#include "tessora/shell/ShellDialogs.h"

#include "platform/prompt.h"

#include <QGridLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>

CShelfDlg::CShelfDlg(CMachine* machine, QWidget* parent) : QDialog(parent), m_pMachine(machine)
{
    setWindowTitle(MachineQText(54));
    auto* lay = new QGridLayout(this);
    QPushButton* raise = MachineButton(this, 1026, 142);
    QPushButton* to = MachineButton(this, 1027, 143);
    QPushButton* lower = MachineButton(this, 1025, 137);
    m_pPos = new QLineEdit("0", this);
    m_pPos->setObjectName("1004");
    m_pPos->setValidator(new QIntValidator(-100000, 100000, m_pPos));
    QPushButton* ok = MachineButton(this, 1, 94);
    ok->setDefault(true);
    lay->addWidget(raise, 0, 0, 1, 3);
    lay->addWidget(to, 1, 0);
    lay->addWidget(m_pPos, 1, 1);
    lay->addWidget(new QLabel("mm", this), 1, 2);
    lay->addWidget(lower, 2, 0, 1, 3);
    lay->addWidget(ok, 3, 2);
    connect(lower, &QPushButton::clicked, this, [this] { OnMove(0); });
    connect(raise, &QPushButton::clicked, this, [this] { OnMove(1); });
    connect(to, &QPushButton::clicked, this, [this] { OnMove(2); });
    connect(ok, &QPushButton::clicked, this, [this] { done(IDOK); });
    ApplyDialogFont(this);
}

void CShelfDlg::OnMove(int action)
{
    if (!m_pMachine)
        return;
    // An empty field or a lone minus sign passes the validator while typing, and toInt turns
    // either into 0, so the shelf is then sent to position 0.
    double pos = action == 2 ? double(m_pPos->text().trimmed().toInt()) : 0.0;
    // Stays in scope until MoveShelf returns, so the wait covers the whole move.
    CMachineWait wait(-1);
    m_pMachine->MoveShelf(action, pos);
}
