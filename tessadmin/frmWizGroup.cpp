/*
 * Lets the user pick a colorant group, and holds the helper that gives the wizard pages their
 * title and buttons. Each list item carries a group number: a slot counted from 1, -1 for the
 * extra entry of one edition, or kOwnGroup for a group that is not loaded. ShowPicture chooses the
 * image by that number, and cmdNext_Click stores it in WizardGroup, which the configuration page
 * later turns into the machine's ColGroup.
 */
#include "tessadmin/frmWizGroup.h"

#include "tessadmin/KitForm.h"
#include "tessadmin/Wizard.h"
#include "tessadmin/modMain.h"

#include "platform/codepage.h"

#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QListWidget>
#include <QPixmap>
#include <QPushButton>
#include <QVBoxLayout>

using namespace modMain;

// The three pointers are outputs, so a page may use its buttons only after this call. Cancel is
// connected here, but each page must connect Back and Next itself. The stretch comes before the
// buttons, so whatever a page has already put in the row stays on the left.
void WizardPageFrame(QDialog* page, int pageNumber, QPushButton*& back, QPushButton*& next, QPushButton*& cancel,
                     QBoxLayout* buttons)
{
    page->setWindowTitle(QText(50) + " " + QString::number(pageNumber) + " " + QText(51) + " 3");
    back = new QPushButton(QText(52), page);
    back->setObjectName("cmdBack");
    next = new QPushButton(QText(53), page);
    next->setObjectName("cmdNext");
    next->setDefault(true);
    cancel = new QPushButton(QText(54), page);
    cancel->setObjectName("cmdCancel");
    buttons->addStretch();
    buttons->addWidget(back);
    buttons->addWidget(next);
    buttons->addWidget(cancel);
    QObject::connect(cancel, &QPushButton::clicked, page, [page] {
        wizard::WizardResult = 0;
        page->reject();
    });
}

frmWizGroup::frmWizGroup(QWidget* parent) : QDialog(parent)
{
    auto* layout = new QVBoxLayout(this);
    lblDescription = new QLabel(QText(55), this);
    lblDescription->setObjectName("lblDescription");
    lblDescription->setWordWrap(true);
    layout->addWidget(lblDescription);
    auto* row = new QHBoxLayout;
    lstGroup = new QListWidget(this);
    lstGroup->setObjectName("lstGroup");
    picGroup = new QLabel(this);
    picGroup->setObjectName("picGroup");
    picGroup->setFixedSize(72, 72);
    row->addWidget(lstGroup, 1);
    row->addWidget(picGroup, 0, Qt::AlignTop);
    layout->addLayout(row);
    auto* buttons = new QHBoxLayout;
    layout->addLayout(buttons);
    WizardPageFrame(this, 1, cmdBack, cmdNext, cmdCancel, buttons);
    cmdBack->setEnabled(false);

    if (EditionFlags & EF_PELVORA) {
        auto* item = new QListWidgetItem(QText(194), lstGroup);
        item->setData(Qt::UserRole, -1);
    }
    // Empty slots are skipped, so a row number can differ from its slot number; this is why the
    // slot travels with the item.
    for (int i = 0; i < kMaxGroups; ++i)
        if (!Groups[i].Id.empty()) {
            auto* item = new QListWidgetItem(plat::ToQ(Groups[i].Name), lstGroup);
            item->setData(Qt::UserRole, i + 1);
        }
    if (wizard::WizardGroup == wizard::kOwnGroup) {
        // The edited machine's group is not loaded: offer it as the list shows it.
        auto* item = new QListWidgetItem("? " + plat::ToQ(wizard::WizardMachine.ColGroup), lstGroup);
        item->setData(Qt::UserRole, wizard::kOwnGroup);
    }
    for (int r = 0; r < lstGroup->count(); ++r)
        if (lstGroup->item(r)->data(Qt::UserRole).toInt() == wizard::WizardGroup)
            lstGroup->setCurrentRow(r);
    // No item matched WizardGroup, so the first one becomes the choice.
    if (lstGroup->currentRow() < 0 && lstGroup->count() > 0)
        lstGroup->setCurrentRow(0);
    if (lstGroup->currentItem())
        lstGroup->scrollToItem(lstGroup->currentItem(), QAbstractItemView::PositionAtTop);
    cmdNext->setEnabled(lstGroup->count() > 0); // the group is a required choice
    // The signal is connected only afterwards, so the first picture has to be shown by hand.
    ShowPicture();
    connect(lstGroup, &QListWidget::currentRowChanged, this, [this] { ShowPicture(); });
    connect(cmdNext, &QPushButton::clicked, this, &frmWizGroup::cmdNext_Click);
    connect(lstGroup, &QListWidget::itemDoubleClicked, this, &frmWizGroup::cmdNext_Click);
}

void frmWizGroup::ShowPicture()
{
    QListWidgetItem* item = lstGroup->currentItem();
    if (!item)
        return;
    int slot = item->data(Qt::UserRole).toInt();
    // A number outside 1 to kMaxGroups, such as the -1 entry, has no slot to take a picture from
    // and gets the general one.
    QImage picture = slot >= 1 && slot <= kMaxGroups ? Groups[slot - 1].Picture64 : KitImage("GR_64.BMP");
    picGroup->setPixmap(QPixmap::fromImage(picture));
}

// Runs for Next and for a double click on an item.
void frmWizGroup::cmdNext_Click()
{
    if (!lstGroup->currentItem())
        return;
    wizard::WizardGroup = lstGroup->currentItem()->data(Qt::UserRole).toInt();
    wizard::WizardResult = 2;
    accept();
}
