/*
 * Shows a picture beside a column of buttons that lead to the configuration pages. Three buttons
 * pass a form name to HandOver, one starts SaveConfigToDisk, and the last closes the form through
 * closeEvent. The form keeps no settings itself, so it has nothing to check on closing.
 */
#include "tessadmin/frmConfig.h"

#include "tessadmin/KitPages.h"

#include "tessadmin/ConfigDisk.h"
#include "tessadmin/KitHelpers.h"
#include "tessadmin/modMain.h"

#include "platform/prompt.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QVBoxLayout>

KIT_REGISTER_FORM(frmConfig);

using namespace modMain;

frmConfig::frmConfig() : KitForm("frmConfig")
{
    auto* row = new QHBoxLayout(this);
    picTessAdmin = new QLabel(this);
    picTessAdmin->setObjectName("picTessAdmin");
    row->addWidget(picTessAdmin, 0, Qt::AlignTop);
    auto* col = new QVBoxLayout;
    row->addLayout(col, 1);
    // Each pair holds the address of a member, so the loop creates the button and fills that
    // member. The order of the pairs is the order on screen from top to bottom.
    for (auto [button, name] :
         {std::pair{&cmdDispenser, "cmdDispenser"}, std::pair{&cmdSpectro, "cmdSpectro"},
          std::pair{&cmdOptions, "cmdOptions"}, std::pair{&cmdSave, "cmdSave"}, std::pair{&cmdGoBack, "cmdGoBack"}}) {
        *button = new QPushButton(this);
        (*button)->setObjectName(name);
        (*button)->setMinimumHeight(34);
        col->addWidget(*button);
    }
    col->addStretch();
    connect(cmdDispenser, &QPushButton::clicked, this, [this] { HandOver("frmDispenser"); });
    connect(cmdSpectro, &QPushButton::clicked, this, [this] { HandOver("frmSpectro"); });
    connect(cmdOptions, &QPushButton::clicked, this, [this] { HandOver("frmConfigOpt"); });
    connect(cmdSave, &QPushButton::clicked, this, [this] { SaveConfigToDisk(this); });
    connect(cmdGoBack, &QPushButton::clicked, this, [this] {
        // Must be cleared before close(), which runs closeEvent at once.
        bAskExit = false;
        close();
    });
}

void frmConfig::FormLoad()
{
    setWindowTitle("TESSADMIN - " + QText(3));
    picTessAdmin->setPixmap(QPixmap::fromImage(KitImage("INSTALL.BMP")));
    cmdDispenser->setText(QText(21));
    cmdSpectro->setText(QText(24));
    cmdOptions->setText(QText(22));
    cmdSave->setText(QText(23));
    cmdGoBack->setText(QText(14));
}

void frmConfig::closeEvent(QCloseEvent* e)
{
    // An ignored event keeps the form open, and close() then returns false.
    if (KitCloseOrBack(this, false))
        e->accept();
    else
        e->ignore();
}
