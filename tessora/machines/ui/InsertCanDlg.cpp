/*
 * Offers four buttons: two of them move the shelf through the machine, and three can close the
 * dialog, with IDOK, IDCANCEL or 5 as the result of exec.
 */
#include "tessora/machines/ui/InsertCanDlg.h"

#include "tessora/machines/Machine.h"
#include "tessora/machines/ui/MachineDialogs.h"

#include "tessora/shell/ShellDialogs.h"

#include "platform/prompt.h"

#include <QGridLayout>
#include <QLabel>

CInsertCanDlg::CInsertCanDlg(CMachine* machine, QWidget* parent) : QDialog(parent), m_pMachine(machine)
{
    setWindowTitle("Tessora");
    auto* lay = new QGridLayout(this);
    auto* text = new QLabel(MachineQText(68), this);
    text->setObjectName("1010");
    text->setAlignment(Qt::AlignCenter);
    lay->addWidget(text, 0, 0, 1, 4);
    QPushButton* lower = MachineButton(this, 1025, 137);
    QPushButton* ignore = MachineButton(this, 5, 138);
    QPushButton* cancel = MachineButton(this, 2, 9);
    QPushButton* ok = MachineButton(this, 1, 94);
    ok->setDefault(true);
    lay->addWidget(lower, 1, 0, 1, 4);
    lay->addWidget(ignore, 2, 0);
    lay->addWidget(cancel, 2, 2);
    lay->addWidget(ok, 2, 3);
    connect(lower, &QPushButton::clicked, this, [this] { OnLowerShelf(); });
    connect(ignore, &QPushButton::clicked, this, [this] { OnIgnore(); });
    connect(cancel, &QPushButton::clicked, this, [this] { done(IDCANCEL); });
    connect(ok, &QPushButton::clicked, this, [this] { OnOK(); });
    ApplyDialogFont(this);
}

// The result of the move is not looked at, and without a machine nothing happens.
void CInsertCanDlg::OnLowerShelf()
{
    if (m_pMachine)
        m_pMachine->MoveShelf(0, 0.0);
}

// Closes only when MoveShelf returns 0 or 3; other results leave the dialog open for another try.
// Without a machine the result counts as 3, so OK closes at once.
void CInsertCanDlg::OnOK()
{
    int r = m_pMachine ? m_pMachine->MoveShelf(3, 0.0) : 3;
    if (r == 0 || r == 3)
        done(IDOK);
}

void CInsertCanDlg::OnIgnore()
{
    done(5);
}
