/*
 * Runs an external converter on the welcome RTF and shows the resulting HTML in a modal dialog.
 * RunOverMainWindow builds the dialog on the stack, and DoModal finds the file, loads it and only
 * then opens the window, so a failure at any step ends in a trace line instead of an empty dialog.
 * Load can also be called alone with another file; it takes the converter's name from m_strUnrtf,
 * which must be set before the call.
 */
#include "tessora/shell/WelcomeDlg.h"

#include "tessora/core/TessoraApp.h"
#include "tessora/shell/MainW.h"
#include "tessora/shell/ShellTrace.h"
#include "tessora/shell/TessoraShell.h"

#include "platform/codepage.h"
#include "platform/paths.h"
#include "platform/prompt.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QProcess>
#include <QPushButton>
#include <QStringDecoder>
#include <QTemporaryDir>
#include <QTextEdit>
#include <QVBoxLayout>

CWelcomeDlg::CWelcomeDlg(QWidget* parent) : QDialog(parent)
{
    // 363 x 194 dialog units; the caption is the dialog's own.
    setWindowTitle("Olvaro Tessora");
    // With a base unit of 6 by 13 pixels, 363 * 6 / 4 = 544.5 and 194 * 13 / 8 = 315.25, rounded
    // here.
    resize(545, 315);
    auto* lay = new QVBoxLayout(this);
    m_pText = new QTextEdit(this);
    m_pText->setReadOnly(true);
    // Read-only text: selectable, but no link can be followed.
    m_pText->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_pText->document()->setDocumentMargin(5);
    m_pText->setFrameShape(QFrame::StyledPanel);
    lay->addWidget(m_pText, 1);
    m_pOk = new QPushButton(this);
    m_pOk->setDefault(true);
    auto* row = new QHBoxLayout;
    row->addStretch();
    row->addWidget(m_pOk);
    row->addStretch();
    lay->addLayout(row);
    connect(m_pOk, &QPushButton::clicked, this, &QDialog::accept);
    CTessoraApp* app = TheApp();
    m_pOk->setText(plat::ToQ(app && !app->GetText(94).empty() ? app->GetText(94) : std::string("OK")));
}

std::string CWelcomeDlg::WelcomeFile()
{
    CTessoraApp* app = TheApp();
    if (!app)
        return {};
    // The three parts are joined without separators, so the folder strings must bring their own.
    return plat::FindPath(app->m_strDatabaseDir + app->m_strLanguage + "WELCOME.RTF");
}

bool CWelcomeDlg::RtfToHtml(const std::string& rtfFile, QString* html, std::string* error, const std::string& program,
                            int timeoutMs)
{
    auto fail = [error](const std::string& why) {
        if (error)
            *error = why;
        return false;
    };
    // UnRTF writes the pictures it finds into its working folder: a folder
    // of its own that goes afterwards.
    QTemporaryDir work;
    if (!work.isValid())
        return fail("no temporary folder");
    QProcess p;
    p.setWorkingDirectory(work.path());
    p.setProgram(QString::fromStdString(program));
    p.setArguments({"--html", QString::fromStdString(rtfFile)});
    p.start();
    if (!p.waitForStarted(timeoutMs))
        return fail(program + " cannot be started");
    // End of input, so a program that reads its standard input cannot wait for more.
    p.closeWriteChannel();
    // This wait has its own timeoutMs besides the one for starting: with 10000, a call can block
    // for about 20 seconds, plus one after the kill.
    if (!p.waitForFinished(timeoutMs)) {
        p.kill();
        p.waitForFinished(1000);
        return fail(program + " did not finish");
    }
    QByteArray out = p.readAllStandardOutput();
    if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0 || out.isEmpty())
        return fail(program + " could not read the file: " + p.readAllStandardError().trimmed().toStdString());
    // UnRTF writes UTF-8 unless the text holds bytes that are not.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // decode() converts lazily, when its result becomes a QString; hasError() means nothing before
    // that, so keep the type spelled out.
    QString text = utf8.decode(out);
    if (utf8.hasError())
        text = plat::ToQ(out.toStdString());
    *html = text;
    return true;
}

bool CWelcomeDlg::Load(const std::string& rtfFile, std::string* error)
{
    QFileInfo fi(QString::fromStdString(rtfFile));
    if (rtfFile.empty() || !fi.isFile() || fi.size() == 0) {
        if (error)
            *error = "no welcome text";
        return false;
    }
    QString html;
    if (!RtfToHtml(rtfFile, &html, error, m_strUnrtf))
        return false;
    m_pText->setHtml(html);
    // Markup alone can convert well and still show nothing, so the rendered text is tested; by now
    // it has replaced the earlier content, even when this fails.
    if (m_pText->toPlainText().trimmed().isEmpty()) {
        if (error)
            *error = "the welcome text is empty";
        return false;
    }
    return true;
}

bool CWelcomeDlg::DoModal()
{
    std::string error;
    if (!Load(WelcomeFile(), &error)) {
        ShellTrace("WELCOME none: " + error);
        return false;
    }
    ShellTrace("WELCOME shown");
    plat::DoModal(
        "CWelcomeDlg", [this] { return exec() == QDialog::Accepted ? IDOK : IDCANCEL; }, parentWidget());
    // True means the dialog was shown, whichever way the user closed it.
    return true;
}

void CWelcomeDlg::RunOverMainWindow()
{
    CTessoraShell* shell = TheShell();
    CWelcomeDlg dlg(shell ? static_cast<QWidget*>(shell->MainWindow()) : nullptr);
    dlg.DoModal();
}
