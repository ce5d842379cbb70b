/*
 * Shows a launcher page with one path box, and starts whatever that box names as a separate
 * process. FormLoad puts a default path in the box, Browse can replace it, and Run hands the text
 * to OpenProgramOrDocument, which decides between running the file and passing it to the desktop.
 * The page keeps no state of its own beyond the text in the box.
 */
#include "tessadmin/frmOptions.h"

#include "tessadmin/KitHelpers.h"
#include "tessadmin/KitPages.h"
#include "tessadmin/modMain.h"

#include "platform/codepage.h"
#include "platform/paths.h"
#include "platform/prompt.h"

#include <QCloseEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QProcess>
#include <QPushButton>
#include <QVBoxLayout>

#include <filesystem>
#include <fstream>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

KIT_REGISTER_FORM(frmOptions);

using namespace modMain;

namespace {

bool EndsWithExe(const std::string& s)
{
    // The length test keeps the pointer arithmetic inside the string and asks for a name before
    // the extension: "a.exe" passes, ".exe" alone does not.
    return s.size() > 4 && strcasecmp(s.c_str() + s.size() - 4, ".exe") == 0;
}

// A file we start as a program: executable, and an ELF image or a script.
// Media often mark every file executable, so the bit alone is not enough.
bool IsProgram(const std::string& path)
{
    struct stat st {};
    if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || access(path.c_str(), X_OK) != 0)
        return false;
    std::ifstream in(path, std::ios::binary);
    // The zeroed buffer covers files shorter than four bytes: the unread places stay 0, so they
    // match no signature, while a short "#!" script is still recognised.
    char head[4] = {};
    in.read(head, 4);
    return (head[0] == 0x7f && head[1] == 'E' && head[2] == 'L' && head[3] == 'F') ||
           (head[0] == '#' && head[1] == '!');
}

} // namespace

bool OpenProgramOrDocument(const std::string& typed)
{
    if (typed.find_first_not_of(" \t") == std::string::npos)
        return false;
    std::string path = plat::FindPath(typed);
    // Only a name that does not exist as typed is resolved this way. An existing Windows .exe
    // keeps its own path, fails the ELF and script test in IsProgram, and goes to xdg-open.
    if (!plat::PathExists(typed) && EndsWithExe(typed)) {
        // A Windows program name: our program of that name, if there is one.
        std::string ours = plat::ResolveExecutable(typed);
        if (ours.empty())
            return false;
        path = ours;
    }
    // With an error code the check returns false instead of throwing, and it also turns away
    // folders.
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec))
        return false;
    qint64 pid = 0;
    const QString file = plat::ToQ(path);
    if (IsProgram(path)) {
        KitTrace("RUN " + path);
        return QProcess::startDetached(file, {}, QString(), &pid);
    }
    KitTrace("OPEN " + path);
    // True here means that xdg-open was started, not that the document was opened.
    return QProcess::startDetached("xdg-open", {file}, QString(), &pid);
}

frmOptions::frmOptions() : KitForm("frmOptions")
{
    auto* row = KitPageRow(this, picTessAdmin);
    auto* col = new QVBoxLayout;
    row->addLayout(col, 1);
    fraLinkTool = new QGroupBox(this);
    fraLinkTool->setObjectName("fraLinkTool");
    col->addWidget(fraLinkTool);
    auto* grid = new QGridLayout(fraLinkTool);
    lblLinkTool = new QLabel(fraLinkTool);
    lblLinkTool->setObjectName("lblLinkTool");
    txtLinkTool = new QLineEdit(fraLinkTool);
    txtLinkTool->setObjectName("txtLinkTool");
    cmdLinkToolBrowse = new QPushButton(fraLinkTool);
    cmdLinkToolBrowse->setObjectName("cmdLinkToolBrowse");
    cmdLinkToolRun = new QPushButton(fraLinkTool);
    cmdLinkToolRun->setObjectName("cmdLinkToolRun");
    grid->addWidget(lblLinkTool, 0, 0, 1, 2);
    grid->addWidget(txtLinkTool, 1, 0, 1, 2);
    grid->addWidget(cmdLinkToolBrowse, 2, 0);
    grid->addWidget(cmdLinkToolRun, 2, 1);
    col->addStretch();
    cmdGoBack = new QPushButton(this);
    cmdGoBack->setObjectName("cmdGoBack");
    col->addWidget(cmdGoBack, 0, Qt::AlignRight);
    SelectAllOnFocus(txtLinkTool);
    connect(cmdLinkToolBrowse, &QPushButton::clicked, this, &frmOptions::cmdLinkToolBrowse_Click);
    connect(cmdLinkToolRun, &QPushButton::clicked, this, &frmOptions::cmdLinkToolRun_Click);
    // close() runs closeEvent at once, so the flag has to be cleared before it. If closeEvent
    // ignores the event, close() returns false and the flag is set again for the page that stays
    // open.
    connect(cmdGoBack, &QPushButton::clicked, this, [this] {
        bAskExit = false;
        if (!close())
            bAskExit = true;
    });
}

void frmOptions::FormLoad()
{
    setWindowTitle("TESSADMIN - " + QText(22));
    picTessAdmin->setPixmap(QPixmap::fromImage(KitImage("OPTIONS.BMP")));
    fraLinkTool->setTitle(QText(157));
    lblLinkTool->setText(QText(158));
    cmdLinkToolBrowse->setText(QText(159));
    cmdLinkToolRun->setText(QText(160));
    cmdGoBack->setText(QText(14));
    txtLinkTool->setText(plat::ToQ(KitDir + "ovLinkTool.exe"));
    resize(600, 450);
}

void frmOptions::cmdLinkToolBrowse_Click()
{
    std::string chosen = BrowseForFile(this, lblLinkTool->text(), {{QText(161), "*.exe"}, {QText(162), "*"}}, KitDir);
    // An empty result leaves the path already in the box.
    if (!chosen.empty())
        txtLinkTool->setText(plat::ToQ(chosen));
}

void frmOptions::cmdLinkToolRun_Click()
{
    if (!OpenProgramOrDocument(plat::FromQ(txtLinkTool->text())))
        plat::Beep();
}

void frmOptions::closeEvent(QCloseEvent* e)
{
    if (KitCloseOrBack(this, false))
        e->accept();
    else
        e->ignore();
}
