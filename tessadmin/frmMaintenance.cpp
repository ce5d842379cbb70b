/*
 * Shows the maintenance menu and passes control to the chosen page by class name. Open is the one
 * way to the pages, and closeEvent lets KitCloseOrBack decide whether the window may go. The flag
 * bAskExit, which is not declared in this class, tells a press of cmdGoBack from other ways of
 * closing.
 */
#include "tessadmin/frmMaintenance.h"

#include "tessadmin/KitHelpers.h"
#include "tessadmin/KitPages.h"
#include "tessadmin/modMain.h"

#include "platform/prompt.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QVBoxLayout>

KIT_REGISTER_FORM(frmMaintenance);

using namespace modMain;

frmMaintenance::frmMaintenance() : KitForm("frmMaintenance")
{
    auto* row = KitPageRow(this, picTessAdmin);
    auto* col = new QVBoxLayout;
    row->addLayout(col, 1);
    for (auto [button, name] :
         {std::pair{&cmdProd, "cmdProd"}, std::pair{&cmdColors, "cmdColors"}, std::pair{&cmdMisc, "cmdMisc"},
          std::pair{&cmdSpecific, "cmdSpecific"}, std::pair{&cmdGoBack, "cmdGoBack"}}) {
        *button = new QPushButton(this);
        (*button)->setObjectName(name);
        (*button)->setMinimumHeight(34);
        if (*button == cmdGoBack)
            col->addStretch();
        col->addWidget(*button);
    }
    connect(cmdProd, &QPushButton::clicked, this, [this] { Open("frmProd"); });
    connect(cmdColors, &QPushButton::clicked, this, [this] { Open("frmColbase"); });
    connect(cmdMisc, &QPushButton::clicked, this, [this] { Open("frmMisc"); });
    connect(cmdSpecific, &QPushButton::clicked, this, [] { plat::Beep(); });
    // The flag is cleared for this one close. If closeEvent ignores the event, close() returns
    // false and the flag is set again, so that a later close by other means does not pass for a
    // press of this button.
    connect(cmdGoBack, &QPushButton::clicked, this, [this] {
        bAskExit = false;
        if (!close())
            bAskExit = true;
    });
}

void frmMaintenance::FormLoad()
{
    setWindowTitle("TESSADMIN - " + QText(4));
    picTessAdmin->setPixmap(QPixmap::fromImage(KitImage("MAINTENANCE.BMP")));
    cmdProd->setText(QText(100));
    cmdColors->setText(QText(103));
    cmdMisc->setText(QText(104));
    cmdSpecific->setText(QText(105));
    cmdGoBack->setText(QText(14));
    resize(560, 360);
}

void frmMaintenance::Open(const char* className)
{
    HandOver(className); // a page not linked beeps
}

void frmMaintenance::closeEvent(QCloseEvent* e)
{
    if (KitCloseOrBack(this, false))
        e->accept();
    else
        e->ignore();
}
