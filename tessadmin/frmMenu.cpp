/*
 * Starts the kit's working areas from one window, after checking the work folder typed in it. The
 * area buttons go through Open, which calls CheckWorkDir and hands over only if the folder is
 * accepted and the installation loads. The folder is thus checked and its data loaded anew at each
 * opening, not when the text changes. Closing the window ends the program.
 */
#include "tessadmin/frmMenu.h"

#include "tessadmin/Installation.h"
#include "tessadmin/KitHelpers.h"
#include "tessadmin/modMain.h"

#include "platform/codepage.h"
#include "platform/paths.h"
#include "platform/prompt.h"

#include <QCloseEvent>
#include <QDesktopServices>
#include <QGridLayout>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QTimer>
#include <QUrl>

KIT_REGISTER_FORM(frmMenu);

using namespace modMain;

namespace {
QPushButton* Button(QWidget* parent, const char* name)
{
    auto* b = new QPushButton(parent);
    b->setObjectName(name);
    b->setMinimumHeight(34);
    return b;
}
} // namespace

frmMenu::frmMenu() : KitForm("frmMenu")
{
    auto* grid = new QGridLayout(this);
    picTessAdmin = new QLabel(this);
    picTessAdmin->setObjectName("picTessAdmin");
    grid->addWidget(picTessAdmin, 0, 0, 6, 1, Qt::AlignTop);
    lblWorkDir = new QLabel(this);
    lblWorkDir->setObjectName("lblWorkDir");
    txtWorkDir = new QLineEdit(this);
    txtWorkDir->setObjectName("txtWorkDir");
    cmdBrowse = Button(this, "cmdBrowse");
    cmdBrowse->setText("...");
    grid->addWidget(lblWorkDir, 0, 1, 1, 2);
    grid->addWidget(txtWorkDir, 1, 1);
    grid->addWidget(cmdBrowse, 1, 2);
    cmdInstall = Button(this, "cmdInstall");
    cmdMaintenance = Button(this, "cmdMaintenance");
    cmdOptions = Button(this, "cmdOptions");
    cmdConvert = Button(this, "cmdConvert");
    cmdExit = Button(this, "cmdExit");
    grid->addWidget(cmdInstall, 2, 1, 1, 2);
    grid->addWidget(cmdMaintenance, 3, 1, 1, 2);
    grid->addWidget(cmdOptions, 4, 1, 1, 2);
    grid->addWidget(cmdConvert, 5, 1, 1, 2);
    grid->addWidget(cmdExit, 6, 1, 1, 2);
    lblCopyright = new QLabel(this);
    lblCopyright->setObjectName("lblCopyright");
    grid->addWidget(lblCopyright, 7, 0, 1, 3);

    // An empty result leaves the typed folder as it is. A chosen folder is not checked here but in
    // CheckWorkDir.
    connect(cmdBrowse, &QPushButton::clicked, this, [this] {
        std::string dir = BrowseForFolder(this);
        if (!dir.empty())
            txtWorkDir->setText(plat::ToQ(dir));
    });
    connect(cmdInstall, &QPushButton::clicked, this, [this] { Open("frmInstall"); });
    connect(cmdMaintenance, &QPushButton::clicked, this, [this] { Open("frmMaintenance"); });
    connect(cmdOptions, &QPushButton::clicked, this, [this] { Open("frmOptions"); });
    connect(cmdConvert, &QPushButton::clicked, this, [this] { Open("frmConversion"); });
    connect(cmdExit, &QPushButton::clicked, this, &QWidget::close);
    // When no program can open the link, the label is disabled so that it is not clicked in vain
    // again.
    connect(lblCopyright, &QLabel::linkActivated, this, [this](const QString& link) {
        if (!QDesktopServices::openUrl(QUrl(link)))
            lblCopyright->setEnabled(false);
    });
}

void frmMenu::FormLoad()
{
    setWindowTitle(QText(1));
    picTessAdmin->setPixmap(QPixmap::fromImage(KitImage("TESSADMIN.BMP")));
    lblWorkDir->setText(QText(7));
    cmdInstall->setText(QText(3));
    cmdMaintenance->setText(QText(4));
    cmdOptions->setText(QText(22));
    cmdConvert->setText(QText(6));
    cmdExit->setText(QText(2));
    lblCopyright->setText("<a href=\"https://tessora.example.org/\">\xC2\xA9 Olvaro Tessora</a>");
    // Maintenance stays visible but greyed without EF_ADVANCED. Conversion needs both flags:
    // EF_CORVANE to be seen and EF_ADVANCED to be used.
    cmdMaintenance->setEnabled(EditionFlags & EF_ADVANCED);
    cmdConvert->setVisible(EditionFlags & EF_CORVANE);
    cmdConvert->setEnabled(EditionFlags & EF_ADVANCED);
    txtWorkDir->setText(plat::ToQ(WorkDir));
    resize(560, 360);
}

// Returns true only if the folder holds the settings file and LoadInstallation succeeds. WorkDir
// takes the typed text before the test, so it changes even when the folder is refused.
bool frmMenu::CheckWorkDir()
{
    // The slash is needed because file names are joined on directly, as in "C:/tess/" plus
    // "TESSORA.CFG".
    WorkDir = plat::WithTrailingSlash(plat::FromQ(txtWorkDir->text()));
    KitTrace("WORKDIR " + WorkDir);
    // The program is not in its work folder here: the folder's settings
    // file tells a work folder.
    if (!plat::PathExists(WorkDir + "TESSORA.CFG")) {
        KitMessage(89, MB_OK | MB_ICONSTOP, {}, this);
        txtWorkDir->setFocus();
        return false;
    }
    return LoadInstallation();
}

void frmMenu::Open(const char* className)
{
    if (!CheckWorkDir())
        return;
    // The name is wrapped in std::string because == on two char pointers would compare addresses.
    // The message is a notice only, and the page opens after it.
    if (std::string(className) == "frmConversion" && !HasTrademarks)
        KitMessage(153, MB_OK | MB_ICONEXCLAMATION, {}, this);
    HandOver(className);
}

// No question is asked here: each close of the main window is accepted and ends the program.
void frmMenu::closeEvent(QCloseEvent* e)
{
    e->accept();
    EndProgram();
}
