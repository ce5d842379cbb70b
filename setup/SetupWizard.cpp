/*
 * Runs the installer's four-page wizard: language choice, backup of an earlier installation,
 * installation, and result. The pages share their state through the application's configuration,
 * where the folders, the language and the result code are passed on from page to page. On the two
 * worker pages, Next starts a background job and the page stays put; when the relay reports the
 * end of the job, the page itself calls next() a second time to move on. A failed backup skips the
 * installation page and goes straight to the result. A continuation starts at the installation
 * page, which resumes its work without waiting for a click.
 */
#include "setup/SetupWizard.h"

#include "setup/SetupApp.h"
#include "setup/SetupArt.h"
#include "setup/SetupHelpers.h"
#include "setup/SetupTexts.h"

#include "platform/prompt.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QFileDialog>
#include <QListWidget>
#include <QLocale>
#include <QPainter>
#include <QPushButton>
#include <QTranslator>

#include <cstring>

namespace {

QString Q(const std::string& s)
{
    // Reads the bytes as UTF-8, which is how the numbered texts are stored, so accented letters
    // arrive intact.
    return QString::fromStdString(s);
}

// Dialog units of the 8-point dialog font, in pixels.
void Place(QWidget* w, int x, int y, int cx, int cy)
{
    // One horizontal unit is 1.5 pixels and one vertical unit 1.625. The multiplication must come
    // before the division, as 3 / 2 alone would be 1 in integers. Fractions are cut off: a 127 by
    // 193 picture becomes 190 by 313, and the 320 by 37 banner becomes 480 by 60.
    w->setGeometry(x * 3 / 2, y * 13 / 8, cx * 3 / 2, cy * 13 / 8);
}

QLabel* Text(QWidget* parent, const char* name, int x, int y, int cx, int cy, bool sunken = false)
{
    auto* l = new QLabel(parent);
    l->setObjectName(name);
    l->setWordWrap(true);
    l->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // A sunken label shows a path in a field one line high, so it is centred vertically and not
    // wrapped: a wrapped second line would fall outside the frame.
    if (sunken) {
        l->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        l->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        l->setWordWrap(false);
    }
    Place(l, x, y, cx, cy);
    return l;
}

CStepStatic* Step(QWidget* parent, const char* name, int x, int y, int cx, int cy)
{
    auto* l = new CStepStatic(parent);
    l->setObjectName(name);
    l->setWordWrap(true);
    Place(l, x, y, cx, cy);
    return l;
}

QLabel* Picture(QWidget* parent, const QPixmap& pm, int x, int y, int cx, int cy)
{
    auto* l = new QLabel(parent);
    Place(l, x, y, cx, cy);
    // Place has to run first, because the picture is scaled to the size the label has at this
    // moment. The aspect ratio is ignored so that the label is filled exactly.
    l->setPixmap(pm.scaled(l->size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
    return l;
}

const QColor kFace = QColor(0xF0, 0xF0, 0xF0);

CSetupApp& A()
{
    return App();
}

std::string Title()
{
    return A().LoadLangString(IDS_APP_TITLE);
}

} // namespace

// ---- controls

CStepStatic::CStepStatic(QWidget* parent) : QLabel(parent)
{
    setAutoFillBackground(false);
}

// An invalid QColor as background means "paint none", so whatever lies behind the label, such as
// the banner, shows through. A weight of 700 or more gives bold and anything lower gives normal;
// there are no steps between. The palette and font start from the present ones, so properties not
// named here are kept.
void CStepStatic::SetLook(const QColor& text, const QColor& background, int weight)
{
    QPalette pal = palette();
    pal.setColor(QPalette::WindowText, text);
    if (background.isValid())
        pal.setColor(QPalette::Window, background);
    setPalette(pal);
    setAutoFillBackground(background.isValid());
    QFont f = font();
    f.setWeight(weight >= 700 ? QFont::Bold : QFont::Normal);
    setFont(f);
    m_DefaultLook = false;
    update();
}

void CStepStatic::ResetLook()
{
    m_DefaultLook = true;
    // A default-constructed palette and font carry no settings of their own, so the label goes
    // back to inheriting both from its parent and loses the bold and the colours set by SetLook.
    setPalette(QPalette());
    setFont(QFont());
    setAutoFillBackground(false);
    update();
}

// An empty result means the user cancelled or selected nothing; otherwise the path ends in a
// slash. Callers test empty() to decide whether to keep their old folder, which is why the slash
// is added only to a real choice. The answer travels through the captured string, and the code
// returned by DoModal is not used.
std::string BrowseFolderDlg(QWidget* owner, const std::string& title, const std::string& start)
{
    std::string chosen;
    plat::DoModal(
        "BrowseFolderDlg",
        [&] {
            QFileDialog dlg(owner, Q(title), Q(start));
            dlg.setObjectName("BrowseFolderDlg");
            dlg.setFileMode(QFileDialog::Directory);
            dlg.setOption(QFileDialog::ShowDirsOnly);
            dlg.setOption(QFileDialog::DontUseNativeDialog);
            dlg.setOption(QFileDialog::DontResolveSymlinks);
            if (dlg.exec() != QDialog::Accepted || dlg.selectedFiles().isEmpty())
                return IDCANCEL;
            chosen = dlg.selectedFiles().first().toStdString();
            return IDOK;
        },
        owner);
    return chosen.empty() ? chosen : WithSlash(chosen);
}

// ---- welcome

CWelcomeDlg::CWelcomeDlg(QWidget* parent) : QWizardPage(parent)
{
    setObjectName("CWelcomeDlg");
    setFixedSize(480, 312);
    Picture(this, SidePicture(190, 313), 0, 0, 127, 193);
    m_Title = Step(this, "title", 120 + 7, 7, 186, 10);
    m_Prompt = Text(this, "prompt", 127, 24, 186, 10);
    m_Languages = new QListWidget(this);
    m_Languages->setObjectName("languages");
    // Sorting puts the entries in order of their names, so a row number says nothing about the
    // language. The language is therefore kept in the item's own data.
    m_Languages->setSortingEnabled(true);
    Place(m_Languages, 127, 34, 186, 33);
    m_Intro = Text(this, "intro", 127, 71, 186, 90);
    m_Admin = Step(this, "admin", 127, 164, 186, 18);
    m_Title->SetLook(Qt::black, kFace, 700);
    m_Admin->SetLook(Qt::black, kFace, 700);
    for (unsigned id : {LANG_ITALIAN_ID, LANG_ENGLISH_ID, LANG_FRENCH_ID}) {
        QLocale loc(id == LANG_ITALIAN_ID  ? QLocale::Italian
                    : id == LANG_FRENCH_ID ? QLocale::French
                                           : QLocale::English);
        // QLocale's native name for English includes the country, as in "American English", so the
        // plain word is given here. The other names come in lower case, such as "français", and
        // get a capital below.
        QString name = id == LANG_ENGLISH_ID ? QString("English") : loc.nativeLanguageName();
        if (!name.isEmpty())
            name[0] = name[0].toUpper();
        auto* item = new QListWidgetItem(name, m_Languages);
        // Only the primary language is stored: 9 for English, 12 for French and 16 for Italian.
        // The search below compares it directly with the configured language.
        item->setData(Qt::UserRole, int(id & 0x3FF));
    }
    // The configured language wins and ends the search. English, 9, is remembered on the way as
    // the fallback for a language that is not in the list.
    QListWidgetItem* selected = nullptr;
    for (int i = 0; i < m_Languages->count(); ++i) {
        QListWidgetItem* it = m_Languages->item(i);
        int data = it->data(Qt::UserRole).toInt();
        if (data == A().m_Config.m_Language) {
            selected = it;
            break;
        }
        if (data == 9)
            selected = it;
    }
    m_Languages->setCurrentItem(selected ? selected : m_Languages->item(0));
    // Connected only after the first selection, so that choosing the initial entry does not call
    // the handler while the page is still outside a wizard. initializePage makes that first call
    // instead.
    connect(m_Languages, &QListWidget::currentItemChanged, this, [this] { OnSelchangeLanguage(); });
}

void CWelcomeDlg::initializePage()
{
    OnSelchangeLanguage();
}

void CWelcomeDlg::OnSelchangeLanguage()
{
    QListWidgetItem* it = m_Languages->currentItem();
    if (!it)
        return;
    // Kept so that a refused language can be undone: the configuration gets its old value back and
    // the early return leaves the labels in the old language.
    const auto previous = A().m_Config.m_Language;
    if (!A().SelectLanguage(unsigned(it->data(Qt::UserRole).toInt()))) {
        A().m_Config.m_Language = previous;
        return;
    }
    const std::string app = A().m_Config.m_Application;
    m_Title->setText(Q(A().FormatLangString(2, app.c_str())));
    m_Prompt->setText(Q(A().LoadLangString(3)));
    m_Intro->setText(Q(A().FormatLangString(4, app.c_str())));
    m_Admin->setText(Q(A().LoadLangString(A().CheckAdministrator(nullptr) ? 5 : 6)));
    // The buttons belong to the wizard and not to this page, so they need a separate update. The
    // later pages load their texts when they are entered and need nothing here.
    if (auto* sheet = qobject_cast<CSetupWizard*>(wizard()))
        sheet->UpdateButtonTexts();
}

// ---- worker pages

CWorkerPage::CWorkerPage(QWidget* parent) : QWizardPage(parent)
{
    setFixedSize(480, 312);
    Picture(this, BannerPicture(480, 60), 0, 0, 320, 37);
    m_Title = Step(this, "title", 7, 14, 250, 10);
    m_Title->SetLook(Qt::black, QColor(), 700);
    m_Status = Text(this, "status", 7, 162, 306, 10);
    m_Progress = new CTextProgressCtrl(this);
    m_Progress->setObjectName("progress");
    Place(m_Progress, 7, 172, 306, 12);
    // The callbacks go through this, so the virtual OnWorkerDone and OnStepLook reach the derived
    // page when they are called. The installer gets only a raw pointer to the relay, so the page
    // that owns it must outlive a running job.
    m_Relay = std::make_unique<CPageRelay>(
        this, m_Status, m_Progress, [this](bool ok) { OnWorkerDone(ok); },
        [this](int step, bool running) { OnStepLook(step, running); });
}

bool CWorkerPage::validatePage()
{
    return OnWizardNext();
}

// True moves on; false keeps the page while its worker runs.
bool CWorkerPage::OnWizardNext()
{
    // Set by Advance when the job has ended. It is cleared as it is used, so it lets exactly one
    // move through and a later Next is judged afresh.
    if (m_Advance) {
        m_Advance = false;
        return true;
    }
    // A second Next during a job is swallowed here, so two jobs cannot be started from one page.
    if (m_Installer.IsBusy())
        return false;
    if (!StartWorker())
        return true; // nothing to run: the next page
    // Called after the start so that the page sees the installer busy, disables Next and shows the
    // status line and progress bar.
    UpdateControls();
    return false;
}

int CWorkerPage::nextId() const
{
    // Qt asks for the next page while next() is running. After a failed backup this answers with
    // the result page, so no installation follows.
    if (m_ToLast)
        return PAGE_COMPLETE;
    return QWizardPage::nextId();
}

void CWorkerPage::Advance(bool toLast)
{
    // Both flags must be set before next(), which calls validatePage and nextId before it returns.
    m_ToLast = toLast;
    m_Advance = true;
    if (wizard())
        wizard()->next();
}

void CWorkerPage::OnQueryCancel()
{
    // Read once, so that a job paused before the question is also the one resumed or cancelled
    // after it, even if its state changes while the box is open.
    const bool busy = m_Installer.IsBusy();
    if (busy)
        m_Installer.Pause(true);
    int answer = A().Message(1, MB_YESNO | MB_ICONQUESTION, this);
    if (answer != IDYES) {
        if (busy)
            m_Installer.Pause(false);
        return;
    }
    if (busy) {
        // The cancel request goes in before the pause is lifted, so the worker does not carry on
        // with its work between the two calls.
        m_Installer.Cancel();
        m_Installer.Pause(false);
    } else {
        // With no job running, a false result is sent through the relay instead, so leaving from
        // an idle page takes the same path as a failed job and ends on the result page.
        m_Relay->PostDone(false);
    }
}

// ---- backup

CBackupDlg::CBackupDlg(QWidget* parent) : CWorkerPage(parent)
{
    setObjectName("CBackupDlg");
    // Names of their own: the hook finds a control by name in the whole wizard.
    m_Title->setObjectName("backupTitle");
    m_Status->setObjectName("backupStatus");
    m_Progress->setObjectName("backupProgress");
    m_Text = Text(this, "text", 7, 44, 306, 35);
    m_PrevLabel = Text(this, "previousLabel", 7, 86, 306, 10);
    m_Previous = Text(this, "previous", 7, 96, 306, 12, true);
    m_WorkLabel = Text(this, "workLabel", 7, 115, 306, 10);
    m_WorkDir = Text(this, "workdir", 7, 125, 249, 12, true);
    m_Change = new QPushButton(this);
    m_Change->setObjectName("workChange");
    Place(m_Change, 263, 125, 50, 12);
    connect(m_Change, &QPushButton::clicked, this, [this] { OnChange(); });
}

void CBackupDlg::initializePage()
{
    // The page works on its own copy of the folder. The configuration changes only when
    // StartWorker runs, so a folder picked before cancelling leaves m_RootPath alone.
    m_WorkingDirectory = A().m_Config.m_RootPath;
    m_WorkDir->setText(Q(m_WorkingDirectory));
    m_Status->clear();
    m_Progress->SetPos(0);
    UpdateControls();
}

void CBackupDlg::UpdateControls()
{
    const bool busy = m_Installer.IsBusy();
    if (wizard())
        wizard()->button(QWizard::NextButton)->setEnabled(!busy);
    m_Title->setText(Q(A().LoadLangString(7)));
    m_PrevLabel->setText(Q(A().LoadLangString(10)));
    m_Previous->setText(Q(WithoutSlash(A().m_Config.m_PreviousInstallation)));
    m_WorkLabel->setText(Q(A().LoadLangString(11)));
    m_Change->setText(Q(A().LoadLangString(12)));
    // Checked on disk at each update. Without an earlier installation, text 8 says so and the
    // folder fields and their button are hidden, as there is nothing to back up.
    const bool present = PathExists(A().m_Config.m_PreviousInstallation);
    m_Text->setText(Q(A().LoadLangString(present ? 9 : 8)));
    for (QWidget* w :
         {static_cast<QWidget*>(m_PrevLabel), static_cast<QWidget*>(m_Previous), static_cast<QWidget*>(m_WorkLabel),
          static_cast<QWidget*>(m_WorkDir), static_cast<QWidget*>(m_Change)})
        w->setVisible(present);
    // The folder can be changed only in mode 0 and while no job is running, since the job has
    // already been given its folder.
    m_Change->setEnabled(A().m_Config.m_Mode == 0 && !busy);
    m_Status->setVisible(busy);
    m_Progress->setVisible(busy);
}

void CBackupDlg::OnChange()
{
    std::string chosen = BrowseFolderDlg(this, A().LoadLangString(13), m_WorkDir->text().toStdString());
    if (!chosen.empty()) {
        m_WorkingDirectory = chosen;
        m_WorkDir->setText(Q(chosen));
    }
    UpdateControls();
}

bool CBackupDlg::StartWorker()
{
    // False means there is nothing to run, so OnWizardNext lets the wizard go on at once and the
    // root folder keeps its value.
    if (!PathExists(A().m_Config.m_PreviousInstallation))
        return false;
    A().m_Config.m_RootPath = WithSlash(m_WorkingDirectory);
    return m_Installer.StartBackup(m_Relay.get());
}

void CBackupDlg::OnWorkerDone(bool success)
{
    UpdateControls();
    // Result 2 makes the last page show the failure text. A successful backup leaves the result
    // alone, as the installation still has to decide it.
    if (!success)
        A().m_Config.m_Result = 2;
    Advance(!success);
}

// ---- setup

CSetupDlg::CSetupDlg(QWidget* parent) : CWorkerPage(parent)
{
    setObjectName("CSetupDlg");
    m_Title->setObjectName("setupTitle");
    m_FolderLabel = Text(this, "folderLabel", 7, 44, 306, 10);
    m_Folder = Text(this, "folder", 7, 54, 249, 12, true);
    m_Change = new QPushButton(this);
    m_Change->setObjectName("folderChange");
    Place(m_Change, 263, 54, 50, 12);
    connect(m_Change, &QPushButton::clicked, this, [this] { OnChange(); });
    // Vertical positions in dialog units, 19 apart. The four labels are named step1 to step4 and
    // sit at indexes 0 to 3.
    const int ys[] = {80, 99, 118, 137};
    for (int i = 0; i < 4; ++i) {
        m_Steps[i] = Step(this, ("step" + std::to_string(i + 1)).c_str(), 7, ys[i], 306, 12);
        m_Steps[i]->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    }
}

void CSetupDlg::initializePage()
{
    CSetupConfig& c = A().m_Config;
    // A continuation keeps the folder it was installing into.
    if (c.m_CompletedSteps == 0)
        c.m_InstallationFolder = c.m_RootPath + c.m_SetupDir;
    m_Status->clear();
    m_Progress->SetPos(0);
    // A continuation starts its job on entry, without a click on Next. It comes before
    // UpdateControls, so the page already appears with Next disabled and the steps visible.
    if (c.m_CompletedSteps != 0)
        m_Installer.StartSetup(m_Relay.get());
    UpdateControls();
}

void CSetupDlg::UpdateControls()
{
    const bool busy = m_Installer.IsBusy();
    if (wizard())
        wizard()->button(QWizard::NextButton)->setEnabled(!busy);
    const std::string app = A().m_Config.m_Application;
    m_Title->setText(Q(A().FormatLangString(16, app.c_str())));
    m_FolderLabel->setText(Q(A().LoadLangString(17)));
    m_Folder->setText(Q(A().m_Config.m_InstallationFolder));
    m_Change->setText(Q(A().LoadLangString(18)));
    m_Change->setEnabled(A().m_Config.m_Mode == 0 && !busy);
    for (int i = 0; i < 4; ++i) {
        // The step captions are four consecutive texts: index 0 takes number 20, "Checking system
        // requirements", and index 3 takes number 23, "Register components". Their numbers must
        // stay consecutive.
        m_Steps[i]->setText(Q(A().LoadLangString(20 + i)));
        m_Steps[i]->setVisible(busy);
    }
    m_Status->setVisible(busy);
    m_Progress->setVisible(busy);
}

void CSetupDlg::OnStepLook(int step, bool running)
{
    // Steps count from 1 while the array counts from 0, so step 4 is m_Steps[3]. A number outside
    // 1 to 4 is ignored instead of reaching past the array.
    if (step < 1 || step > 4)
        return;
    if (running)
        m_Steps[step - 1]->SetLook(Qt::black, kFace, 700);
    else
        m_Steps[step - 1]->ResetLook();
}

void CSetupDlg::OnChange()
{
    std::string chosen = BrowseFolderDlg(this, A().LoadLangString(19), A().m_Config.m_InstallationFolder);
    // Unlike the backup page, this one writes the choice straight into the configuration, and the
    // label is refreshed from there.
    if (!chosen.empty())
        A().m_Config.m_InstallationFolder = chosen;
    UpdateControls();
}

bool CSetupDlg::StartWorker()
{
    // Given its slash here, so the worker never rewrites what the page shows.
    A().m_Config.m_InstallationFolder = WithSlash(A().m_Config.m_InstallationFolder);
    return m_Installer.StartSetup(m_Relay.get());
}

void CSetupDlg::OnWorkerDone(bool success)
{
    UpdateControls();
    CSetupConfig& c = A().m_Config;
    // A failure overrides any earlier result with 2. A success sets 1 only if nothing was
    // recorded, so a 3, which asks for a restart, survives and is shown on the last page.
    if (!success || c.m_Result == 0)
        c.m_Result = success ? 1 : 2;
    Advance(true);
}

// ---- result

CCompleteDlg::CCompleteDlg(QWidget* parent) : QWizardPage(parent)
{
    setObjectName("CCompleteDlg");
    setFixedSize(480, 312);
    Picture(this, SidePicture(190, 313), 0, 0, 127, 193);
    m_Picture = new QLabel(this);
    m_Picture->setObjectName("picture");
    Place(m_Picture, 127, 7, 32, 30);
    m_Result = Step(this, "result", 163, 7, 150, 30);
    m_Result->SetLook(Qt::black, QColor(), 700);
    m_Finish = Text(this, "finish", 127, 44, 186, 18);
    setFinalPage(true);
}

void CCompleteDlg::initializePage()
{
    CSetupConfig& c = A().m_Config;
    const std::string app = c.m_Application;
    m_Picture->clear();
    m_Result->clear();
    // Stays 0 when no result was recorded, which leaves both the picture and the message blank.
    // Otherwise the result selects a text and a picture together: 1 gives text 24 with picture
    // 137.
    int picture = 0;
    if (c.m_Result == 1)
        m_Result->setText(Q(A().FormatLangString(24, app.c_str()))), picture = 137;
    else if (c.m_Result == 2)
        m_Result->setText(Q(A().FormatLangString(25, app.c_str()))), picture = 135;
    else if (c.m_Result == 3)
        m_Result->setText(Q(A().LoadLangString(26))), picture = 136;
    if (picture)
        m_Picture->setPixmap(ResultPicture(picture, 44));
    m_Finish->setText(Q(A().LoadLangString(27)));
    // There is nothing left to cancel here, so Finish is the way out. The wizard's reject also
    // ignores Esc and the window's close button on this page.
    if (wizard())
        wizard()->button(QWizard::CancelButton)->setEnabled(false);
}

bool CCompleteDlg::validatePage()
{
    return OnWizardFinish();
}

bool CCompleteDlg::OnWizardFinish()
{
    // Called whatever the result code is, so a successful run passes through it as well. Its
    // outcome does not hold the wizard open.
    A().RestorePreviousInstallation(this);
    return true;
}

// ---- the sheet

namespace {

// The words of the message boxes' buttons, which Qt asks for under the
// context "QPlatformTheme", in the language the wizard runs in.
class CSetupButtonWords : public QTranslator {
public:
    using QTranslator::QTranslator;
    // No translation file is loaded, so the base class would call this translator empty. Answering
    // false tells Qt that it has words to offer.
    bool isEmpty() const override { return false; }
    QString translate(const char* context, const char* sourceText, const char* = nullptr, int = -1) const override
    {
        // An empty answer makes Qt try the next translator and finally the source text, so strings
        // of other contexts are left as they are.
        if (!context || std::strcmp(context, "QPlatformTheme") != 0 || !sourceText)
            return {};
        static const struct {
            const char* qt;
            int text;
        } words[] = {
            {"OK", IDS_BUTTON_OK}, {"&Yes", IDS_BUTTON_YES}, {"&No", IDS_BUTTON_NO}, {"Cancel", IDS_BUTTON_CANCEL}};
        // The source strings must match Qt's exactly, including the &. The text is looked up at
        // each request, so the next message box follows a language changed on the welcome page.
        for (const auto& w : words)
            if (std::strcmp(sourceText, w.qt) == 0)
                return Q(A().LoadLangString(w.text));
        return {};
    }
};

} // namespace

CSetupWizard::CSetupWizard(bool continuation, QWidget* parent) : QWizard(parent)
{
    // Lives as long as the wizard, which every message box of the run asks over.
    QCoreApplication::installTranslator(new CSetupButtonWords(this));
    setObjectName("CSetupWizard");
    setWizardStyle(QWizard::ClassicStyle);
    setWindowTitle(Q(Title()));
    setWindowIcon(SetupIcon());
    // The pages were laid out for an 8-point dialog font.
    QFont f = font();
    f.setPointSizeF(8.0);
    setFont(f);
    setOption(QWizard::NoBackButtonOnStartPage);
    setOption(QWizard::NoBackButtonOnLastPage);
    setOption(QWizard::HaveHelpButton, false);
    // The layout names no Back button, so the user moves only forward through the pages. The
    // stretch in front pushes the buttons to the right.
    setButtonLayout({QWizard::Stretch, QWizard::NextButton, QWizard::FinishButton, QWizard::CancelButton});
    setPage(PAGE_WELCOME, new CWelcomeDlg);
    setPage(PAGE_BACKUP, new CBackupDlg);
    setPage(PAGE_SETUP, new CSetupDlg);
    setPage(PAGE_COMPLETE, new CCompleteDlg);
    // Skips the welcome and backup pages, whose choices were made before the installation was
    // interrupted.
    if (continuation)
        setStartId(PAGE_SETUP);
    button(QWizard::NextButton)->setObjectName("next");
    button(QWizard::FinishButton)->setObjectName("finish");
    button(QWizard::CancelButton)->setObjectName("cancel");
    UpdateButtonTexts();
}

void CSetupWizard::UpdateButtonTexts()
{
    setButtonText(QWizard::NextButton, Q(A().LoadLangString(IDS_BUTTON_NEXT)));
    setButtonText(QWizard::CancelButton, Q(A().LoadLangString(IDS_BUTTON_CANCEL)));
    setButtonText(QWizard::FinishButton, Q(A().LoadLangString(IDS_BUTTON_FINISH)));
}

// Cancel, Esc and closing the window all end up here. A worker page asks the user first and leaves
// by way of the result page, so the wizard stays open meanwhile. The result page ignores the
// request, and the welcome page closes at once without a question, as no job has been started
// there.
void CSetupWizard::reject()
{
    if (auto* p = dynamic_cast<CWorkerPage*>(currentPage())) {
        p->OnQueryCancel();
        return;
    }
    if (currentId() == PAGE_COMPLETE)
        return;
    QWizard::reject();
}

QString CSetupWizard::PageName() const
{
    // The names are the object names given in the page constructors, such as "CBackupDlg". Without
    // a current page, as before the wizard is first shown, the answer is "none".
    return currentPage() ? currentPage()->objectName() : QString("none");
}
