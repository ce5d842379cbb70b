/*
 * Lets the user pick a machine type from Dispensers and leaves the choice in WizardDispType. Each
 * list item carries the type's number counted from 1, the form WizardDispType uses, and ShowType
 * subtracts 1 to index Dispensers. Back and Next both go through Leave, so the choice is kept in
 * either direction.
 */
#include "tessadmin/frmWizDisp.h"

#include "tessadmin/Wizard.h"
#include "tessadmin/frmWizGroup.h"
#include "tessadmin/modMain.h"

#include "platform/codepage.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPixmap>
#include <QPushButton>
#include <QVBoxLayout>

using namespace modMain;

frmWizDisp::frmWizDisp(QWidget* parent) : QDialog(parent)
{
    auto* layout = new QVBoxLayout(this);
    lblDescription = new QLabel(QText(56), this);
    lblDescription->setObjectName("lblDescription");
    lblDescription->setWordWrap(true);
    layout->addWidget(lblDescription);
    auto* row = new QHBoxLayout;
    lstDisp = new QListWidget(this);
    lstDisp->setObjectName("lstDisp");
    auto* side = new QVBoxLayout;
    picDisp = new QLabel(this);
    picDisp->setObjectName("picDisp");
    picDisp->setFixedSize(72, 72);
    lblDetail = new QLabel(this);
    lblDetail->setObjectName("lblDetail");
    lblDetail->setWordWrap(true);
    lblDetail->setMinimumWidth(200);
    side->addWidget(picDisp);
    side->addWidget(lblDetail);
    side->addStretch();
    row->addWidget(lstDisp, 1);
    row->addLayout(side);
    layout->addLayout(row);
    auto* buttons = new QHBoxLayout;
    layout->addLayout(buttons);
    WizardPageFrame(this, 2, cmdBack, cmdNext, cmdCancel, buttons);

    for (size_t t = 0; t < Dispensers.size(); ++t) {
        auto* item = new QListWidgetItem(plat::ToQ(Dispensers[t].Descr), lstDisp);
        item->setData(Qt::UserRole, int(t + 1));
    }
    // Returns to the type chosen earlier; if no item carries that number, the first one is
    // selected below.
    for (int r = 0; r < lstDisp->count(); ++r)
        if (lstDisp->item(r)->data(Qt::UserRole).toInt() == wizard::WizardDispType)
            lstDisp->setCurrentRow(r);
    if (lstDisp->currentRow() < 0 && lstDisp->count() > 0)
        lstDisp->setCurrentRow(0);
    if (lstDisp->currentItem())
        lstDisp->scrollToItem(lstDisp->currentItem(), QAbstractItemView::PositionAtTop);
    // Called directly because the signal is connected only on the next line, so the selection made
    // above has not yet shown its picture and text.
    ShowType();
    connect(lstDisp, &QListWidget::currentRowChanged, this, [this] { ShowType(); });
    connect(cmdNext, &QPushButton::clicked, this, [this] { Leave(2); });
    connect(cmdBack, &QPushButton::clicked, this, [this] { Leave(1); });
}

void frmWizDisp::ShowType()
{
    QListWidgetItem* item = lstDisp->currentItem();
    if (!item)
        return;
    const TessoraDispenser& d = Dispensers[size_t(item->data(Qt::UserRole).toInt() - 1)];
    picDisp->setPixmap(QPixmap::fromImage(d.WizardImage));
    lblDetail->setText(plat::ToQ(d.Detail));
}

// Without a selection nothing is stored and the page stays open. Cancel is wired by
// WizardPageFrame and does not come through here, so it leaves WizardDispType unchanged.
void frmWizDisp::Leave(int result)
{
    if (!lstDisp->currentItem())
        return;
    wizard::WizardDispType = lstDisp->currentItem()->data(Qt::UserRole).toInt();
    wizard::WizardResult = result;
    accept();
}
