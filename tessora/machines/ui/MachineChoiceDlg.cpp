/*
 * Lists the configured machines that pass the filters in m_args and makes the chosen one current.
 * Each item carries its machine's index in the application's list, which OnOK hands to
 * SetCurrentMachine. Fill runs in the constructor and again in DoModal, so changes to m_args in
 * between are picked up.
 */
#include "tessora/machines/ui/MachineChoiceDlg.h"

#include "tessora/machines/Machine.h"
#include "tessora/machines/ui/MachineDialogs.h"

#include "tessora/core/TessoraApp.h"
#include "tessora/shell/ShellDialogs.h"

#include "platform/codepage.h"
#include "platform/prompt.h"

#include <QGridLayout>
#include <QLabel>
#include <QListWidget>

CMachineChoiceDlg::CMachineChoiceDlg(QWidget* parent) : CMachineChoiceDlg(MachineDialogArgs(), parent) {}

CMachineChoiceDlg::CMachineChoiceDlg(const MachineDialogArgs& args, QWidget* parent) : QDialog(parent), m_args(args)
{
    setWindowTitle(MachineQText(334));
    auto* lay = new QGridLayout(this);
    m_pList = new QListWidget(this);
    m_pList->setObjectName("1031");
    m_pText = new QLabel(this);
    m_pText->setObjectName("1010");
    m_pText->setWordWrap(true);
    QPushButton* cancel = MachineButton(this, 2, 9);
    m_pOk = MachineButton(this, 1, 94);
    m_pOk->setDefault(true);
    lay->addWidget(m_pText, 0, 0, 1, 2);
    lay->addWidget(m_pList, 1, 0, 1, 2);
    lay->addWidget(cancel, 2, 0);
    lay->addWidget(m_pOk, 2, 1);
    connect(cancel, &QPushButton::clicked, this, [this] { done(IDCANCEL); });
    connect(m_pOk, &QPushButton::clicked, this, [this] { OnOK(); });
    connect(m_pList, &QListWidget::itemSelectionChanged, this, [this] { UpdateOk(); });
    connect(m_pList, &QListWidget::itemDoubleClicked, this, [this] { OnOK(); });
    Fill();
    ApplyDialogFont(this);
}

int CMachineChoiceDlg::DoModal()
{
    Fill();
    int r = plat::DoModal(
        "CMachineChoiceDlg", [this] { return exec() == IDOK ? IDOK : IDCANCEL; }, parentWidget());
    return r == IDOK ? IDOK : IDCANCEL;
}

void CMachineChoiceDlg::Fill()
{
    // Clearing and selecting can emit selection signals; UpdateOk ignores them until the list is
    // complete, then runs once.
    m_bFilling = true;
    m_pText->setText(plat::ToQ(m_args.message));
    m_pList->clear();
    CTessoraApp* app = TheApp();
    if (app) {
        const int current = app->m_Machines.CurrentIndex();
        for (int i = 0; i < app->m_Machines.Size(); ++i) {
            const ConfiguredMachine& e = app->m_Machines[i];
            if (m_args.colGroup != -1 && e.colGroup != m_args.colGroup)
                continue;
            // A live machine object answers for itself; the entry's stored flag serves when there
            // is no object.
            if (m_args.dispensersOnly && !(e.object ? e.object->IsDispenser() : e.dispenser))
                continue;
            auto* item = new QListWidgetItem(plat::ToQ(e.descr), m_pList);
            // The index, not the row: with filtering, row 0 may be machine 2.
            item->setData(Qt::UserRole, i);
            // A current machine that was filtered out leaves nothing preselected and OK disabled.
            if (i == current)
                m_pList->setCurrentItem(item);
        }
    }
    m_bFilling = false;
    UpdateOk();
}

void CMachineChoiceDlg::UpdateOk()
{
    if (m_bFilling)
        return;
    m_pOk->setEnabled(!m_pList->selectedItems().isEmpty());
}

void CMachineChoiceDlg::OnOK()
{
    // Checked again because a double click or accept does not go through the OK button's enabled
    // state.
    QList<QListWidgetItem*> sel = m_pList->selectedItems();
    if (sel.isEmpty())
        return;
    if (CTessoraApp* app = TheApp())
        app->SetCurrentMachine(sel.front()->data(Qt::UserRole).toInt());
    // Must be done, not accept: accept is overridden to call OnOK and would recurse.
    done(IDOK);
}
