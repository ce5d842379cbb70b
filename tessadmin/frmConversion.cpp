/*
 * Converts a chosen database file, products first and colorants second, and swaps the converted
 * files in only when both steps succeed. The work runs on the window's own thread, and Run's row
 * callback processes pending events so that the window stays alive. Stop and closeEvent can
 * therefore run in the middle of Run; they clear Running, and the callback returns that flag to
 * end the conversion. Messages from the converters collect in m_errors, which SaveErrors can write
 * to a text file.
 */
#include "tessadmin/frmConversion.h"

#include "tessadmin/Conversion.h"
#include "tessadmin/KitFileChooser.h"
#include "tessadmin/KitHelpers.h"
#include "tessadmin/KitPages.h"
#include "tessadmin/SelectOnFocus.h"
#include "tessadmin/modMain.h"

#include "platform/codepage.h"
#include "platform/paths.h"
#include "platform/prompt.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>

#include <sys/stat.h>

KIT_REGISTER_FORM(frmConversion);

using namespace modMain;

namespace {
template <class W> W* Make(QWidget* parent, const char* name)
{
    auto* w = new W(parent);
    w->setObjectName(name);
    return w;
}
} // namespace

std::string frmConversion::DatabasePassword()
{
    return GetIniString("Conversion", "Password", "", KitIni());
}

frmConversion::frmConversion() : KitForm("frmConversion")
{
    auto* grid = new QGridLayout(this);
    picConversion = Make<QLabel>(this, "picConversion");
    grid->addWidget(picConversion, 0, 0, 7, 1, Qt::AlignTop);
    lblFilePath = Make<QLabel>(this, "lblFilePath");
    txtFilePath = Make<QLineEdit>(this, "txtFilePath");
    cmdBrowse = Make<QPushButton>(this, "cmdBrowse");
    cmdBrowse->setText("...");
    grid->addWidget(lblFilePath, 0, 1, 1, 3);
    grid->addWidget(txtFilePath, 1, 1, 1, 2);
    grid->addWidget(cmdBrowse, 1, 3);
    lblProd = Make<QLabel>(this, "lblProd");
    prgProd = Make<QProgressBar>(this, "prgProd");
    lblFormula = Make<QLabel>(this, "lblFormula");
    prgFormula = Make<QProgressBar>(this, "prgFormula");
    grid->addWidget(lblProd, 2, 1);
    grid->addWidget(prgProd, 2, 2, 1, 2);
    grid->addWidget(lblFormula, 3, 1);
    grid->addWidget(prgFormula, 3, 2, 1, 2);
    lblErrors = Make<QLabel>(this, "lblErrors");
    txtErrors = Make<QPlainTextEdit>(this, "txtErrors");
    txtErrors->setReadOnly(true);
    grid->addWidget(lblErrors, 4, 1, 1, 3);
    grid->addWidget(txtErrors, 5, 1, 1, 3);
    cmdRun = Make<QPushButton>(this, "cmdRun");
    cmdCancel = Make<QPushButton>(this, "cmdCancel");
    cmdSave = Make<QPushButton>(this, "cmdSave");
    cmdGoBack = Make<QPushButton>(this, "cmdGoBack");
    auto* buttons = new QHBoxLayout();
    for (QPushButton* b : {cmdRun, cmdCancel, cmdSave, cmdGoBack}) {
        b->setMinimumHeight(30);
        buttons->addWidget(b);
    }
    grid->addLayout(buttons, 6, 1, 1, 3);
    grid->setColumnStretch(2, 1);
    // The error list's row takes all the spare height.
    grid->setRowStretch(5, 1);

    SelectOnFocus::Install(this);
    connect(cmdBrowse, &QPushButton::clicked, this, &frmConversion::Browse);
    connect(cmdRun, &QPushButton::clicked, this, &frmConversion::Run);
    connect(cmdCancel, &QPushButton::clicked, this, &frmConversion::Stop);
    connect(cmdSave, &QPushButton::clicked, this, &frmConversion::SaveErrors);
    connect(cmdGoBack, &QPushButton::clicked, this, [this] {
        bAskExit = false;
        close();
    });
}

void frmConversion::FormLoad()
{
    bAskExit = true;
    Running = false;
    const QImage picture = KitImage("CONVERSION.BMP");
    if (!picture.isNull())
        picConversion->setPixmap(QPixmap::fromImage(picture));
    setWindowTitle("TESSADMIN - " + QText(6));
    lblFilePath->setText(QText(92));
    cmdRun->setText(QText(93));
    cmdGoBack->setText(QText(14));
    lblProd->setText(QText(100));
    lblFormula->setText(QText(101));
    cmdCancel->setText(QText(54));
    lblErrors->setText(QText(106));
    cmdSave->setText(QText(38));
    std::string folder;
    // Falls back to WorkDir if the registry has no usable path. The file name is appended without
    // a separator, so either folder has to end in one.
    if (!GetRegistryValue(true, "Software\\Olvaro\\Corvane\\VELQA\\1.0", "Path", folder) || folder.empty())
        folder = WorkDir;
    txtFilePath->setText(plat::ToQ(folder + "Max.mdb"));
    for (QWidget* w : std::initializer_list<QWidget*>{lblProd, prgProd, lblFormula, prgFormula, cmdCancel, lblErrors,
                                                      txtErrors, cmdSave})
        w->setVisible(false);
    resize(620, 420);
}

void frmConversion::Browse()
{
    // An empty answer means no file was chosen, and the path in the box stays.
    const std::string chosen = KitChooseFile(false, Text(92), WorkDir, "Max.mdb", "Max.mdb (Max.mdb)", this);
    if (!chosen.empty())
        txtFilePath->setText(plat::ToQ(chosen));
}

// Switches the form between idle (true) and converting (false) and sets Running to match. The
// input controls are only greyed out, while the progress controls are shown just for the
// conversion.
void frmConversion::EnableControls(bool enabled)
{
    for (QWidget* w : std::initializer_list<QWidget*>{lblFilePath, txtFilePath, cmdBrowse, cmdRun, cmdGoBack})
        w->setEnabled(enabled);
    for (QWidget* w : std::initializer_list<QWidget*>{lblProd, prgProd, lblFormula, prgFormula, cmdCancel})
        w->setVisible(!enabled);
    if (!enabled)
        for (QProgressBar* p : {prgProd, prgFormula}) {
            p->setRange(0, 100);
            p->setValue(0);
        }
    Running = !enabled;
}

void frmConversion::AddError(const std::string& text)
{
    if (text.empty())
        return;
    // The copy kept for saving uses CR LF line ends; the text box breaks lines by itself.
    m_errors += text + "\r\n";
    txtErrors->appendPlainText(plat::ToQ(text));
}

void frmConversion::Run()
{
    std::string path = plat::FromQ(txtFilePath->text().trimmed());
    // Only a path with a backslash is mapped; others go straight to FindPath.
    if (path.find('\\') != std::string::npos)
        path = plat::MapWindowsPath(path);
    path = plat::FindPath(path);
    struct stat st {};
    // The path must lead to a regular file, so a folder is refused with a beep and no message.
    if (path.empty() || ::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
        plat::Beep();
        txtFilePath->setFocus();
        return;
    }
    // Asked before the old messages are cleared, so answering no leaves the last list intact.
    if (KitMessage(94, MB_YESNO | MB_ICONQUESTION, {}, this) != IDYES)
        return;
    m_errors.clear();
    txtErrors->clear();
    lblErrors->setVisible(true);
    txtErrors->setVisible(true);
    cmdSave->setVisible(false);

    std::string error;
    int number = 0;
    // Opened before the controls are switched, so a failure can return without restoring them.
    std::unique_ptr<PartnerDatabase> db = OpenPartnerDatabase(path, DatabasePassword(), error, &number);
    if (!db) {
        // The engine's reason; the password is never part of it.
        KitMessage(95, MB_OK | MB_ICONSTOP, " " + std::to_string(number) + "\r\n" + error, this);
        return;
    }
    EnableControls(false);
    bool success = false;
    ConversionRun run;
    run.db = db.get();
    run.addError = [this](const std::string& line) { AddError(line); };
    QElapsedTimer shown;
    shown.start();
    // The callback captures this variable by reference. Pointing it at prgFormula later makes the
    // same callback drive the second bar.
    QProgressBar* bar = prgProd;
    run.row = [&](int done, int total) {
        // The bars move and Stop is heard a few times a second.
        if (done == total || shown.elapsed() >= 40) {
            // The product is taken in 64 bits, since 30,000,000 rows times 100 would overflow an
            // int. 50 rows of 200 give 25, and an empty table counts as 100.
            bar->setValue(total > 0 ? int(int64_t(done) * 100 / total) : 100);
            QCoreApplication::processEvents();
            shown.restart();
        }
        // Read after the events have been handled, so a confirmed stop ends the conversion at this
        // very row.
        return Running;
    };
    if (!ConvertProducts(run)) {
        // If Running is false the user stopped the conversion, and no failure message is due.
        if (Running)
            KitMessage(96, MB_OK | MB_ICONSTOP, "\r\n" + run.failure, this);
    } else {
        bar = prgFormula;
        if (!ConvertColorants(run)) {
            if (Running)
                KitMessage(97, MB_OK | MB_ICONSTOP, "\r\n" + run.failure, this);
        } else {
            success = true;
        }
    }
    // Also sets Running to false, so the tests that tell a stop from a failure have to come before
    // it.
    EnableControls(true);
    // Closes the database before the files are swapped. run.db points to the same object, so run
    // must not be used after this.
    db.reset();
    // A false result is a failure. True with a text means the swap worked but left a remark, which
    // joins the error list.
    if (success) {
        std::string swapError;
        if (!SwapConvertedFiles(swapError)) {
            success = false;
            KitMessage(602, MB_OK | MB_ICONSTOP, "\r\n" + swapError, this);
        } else if (!swapError.empty()) {
            AddError(swapError);
        }
    }
    // Covers a stop, a failed conversion and a failed swap alike.
    if (!success)
        RemoveConvertedFiles();
    KitTrace(success ? "CONVERSION done" : "CONVERSION failed");
    // The list remains visible only after a success, and it can be saved only if it holds a
    // message.
    lblErrors->setVisible(success);
    txtErrors->setVisible(success);
    cmdSave->setVisible(success);
    cmdSave->setEnabled(!m_errors.empty());
}

void frmConversion::SaveErrors()
{
    const std::string file = KitChooseFile(true, Text(38), WorkDir, "", Text(107) + " (*.txt)", this);
    if (file.empty())
        return;
    // One final line break is cut and one put back, so the file ends in a single break, even when
    // there were no messages.
    std::string text = m_errors;
    if (text.size() >= 2 && text.compare(text.size() - 2, 2, "\r\n") == 0)
        text.resize(text.size() - 2);
    if (!KitWriteWhole(file, text + "\r\n"))
        KitMessage(603, MB_OK | MB_ICONEXCLAMATION, "\r\n" + file, this);
}

void frmConversion::Stop()
{
    // Only sets the flag; Run ends at its next row callback. The conversion waits while the
    // question is open, because this runs inside that callback's event processing.
    Running = KitMessage(102, MB_YESNO | MB_ICONQUESTION, {}, this) != IDYES;
}

void frmConversion::closeEvent(QCloseEvent* e)
{
    // Run is still active further up the call stack and uses this form, so the close is refused
    // even if the user agrees to stop. The form can be closed once Run has returned.
    if (Running) {
        Stop();
        e->ignore();
        return;
    }
    if (KitCloseOrBack(this, false))
        e->accept();
    else
        e->ignore();
}
