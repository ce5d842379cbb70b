/*
 * Offers two ways on from the installation window: the configuration page, or a configuration read
 * from a disk and then the report page. FormLoad sets texts and picture, the buttons hand over by
 * class name, and closeEvent leaves the decision to KitCloseOrBack.
 */
#include "tessadmin/frmInstall.h"

#include "tessadmin/ConfigDisk.h"
#include "tessadmin/Installation.h"
#include "tessadmin/KitHelpers.h"
#include "tessadmin/KitPages.h"
#include "tessadmin/modMain.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QVBoxLayout>

KIT_REGISTER_FORM(frmInstall);

using namespace modMain;

frmInstall::frmInstall() : KitForm("frmInstall")
{
    auto* row = new QHBoxLayout(this);
    picTessAdmin = new QLabel(this);
    picTessAdmin->setObjectName("picTessAdmin");
    row->addWidget(picTessAdmin, 0, Qt::AlignTop);
    auto* col = new QVBoxLayout;
    row->addLayout(col, 1);
    for (auto [button, name] :
         {std::pair{&cmdConfig, "cmdConfig"}, std::pair{&cmdLoad, "cmdLoad"}, std::pair{&cmdGoBack, "cmdGoBack"}}) {
        *button = new QPushButton(this);
        (*button)->setObjectName(name);
        (*button)->setMinimumHeight(34);
        col->addWidget(*button);
    }
    col->addStretch();
    // The machine table is loaded before the hand-over, so that the next page finds it filled.
    connect(cmdConfig, &QPushButton::clicked, this, [this] {
        LoadMachines();
        HandOver("frmConfig");
    });
    // The report opens only after a successful load; otherwise this window stays.
    connect(cmdLoad, &QPushButton::clicked, this, [this] {
        if (LoadConfigFromDisk(this))
            HandOver("frmReport");
    });
    connect(cmdGoBack, &QPushButton::clicked, this, [this] {
        bAskExit = false;
        close();
    });
}

void frmInstall::FormLoad()
{
    setWindowTitle("TESSADMIN - " + QText(3));
    picTessAdmin->setPixmap(QPixmap::fromImage(KitImage("INSTALL.BMP")));
    cmdConfig->setText(QText(13));
    cmdLoad->setText(QText(15));
    // Text 2 is the one frmMenu puts on its exit button. The same edition flag goes to
    // KitCloseOrBack in closeEvent, so keep the two tests alike.
    cmdGoBack->setText(QText((EditionFlags & EF_INST) ? 2 : 14));
}

void frmInstall::closeEvent(QCloseEvent* e)
{
    if (KitCloseOrBack(this, (EditionFlags & EF_INST) != 0))
        e->accept();
    else
        e->ignore();
}
