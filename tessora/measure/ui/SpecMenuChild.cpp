/*
 * Turns the commands of the page's links into work with the instrument or into opening other
 * pages. WindowProc dispatches each command to its handler; calibrating and downloading build the
 * instrument from the ini file, keep it in m_pInstrument for that one run and close it at the end.
 * A download either fetches a known number of samples through specmenu::TheLinks() or lets the
 * instrument push them, in which case OnInstrumentData stores each one while OnDownload is blocked
 * in the prompt dialog. The two share the push counters, and the instrument's owner marks the time
 * in which pushed samples are accepted.
 */
#include "tessora/measure/ui/SpecMenuChild.h"

#include "tessora/core/TessoraApp.h"
#include "tessora/core/TextFormat.h"
#include "tessora/core/Spectre.h"
#include "tessora/measure/SpectreInstrument.h"
#include "tessora/measure/ui/MeasPageNames.h"
#include "tessora/measure/ui/SpecMenuLinks.h"
#include "tessora/measure/ui/SpecSequence.h"
#include "tessora/shell/PageHost.h"
#include "tessora/shell/ShellDialogs.h"
#include "tessora/shell/ShellTrace.h"
#include "tessora/shell/TessoraShell.h"
#include "tessora/shell/WaitDlg.h"

#include "platform/codepage.h"
#include "platform/profile.h"
#include "platform/prompt.h"

#include <QApplication>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

TESSORA_IMPLEMENT_PAGE(CSpecMenuChild)

namespace {

// Gives an empty string when there is no application object, so callers can use the result
// unchecked.
std::string Text(int n)
{
    CTessoraApp* app = TheApp();
    return app ? app->GetText(n) : std::string();
}

// The wait cursor while the instrument works; off again before a question.
class WaitCursor {
public:
    WaitCursor() { QGuiApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { Restore(); }
    // Qt keeps override cursors on a stack, so each object may pop only its own entry. m_on makes
    // a second call, such as the destructor's after an early Restore, do nothing.
    void Restore()
    {
        if (m_on)
            QGuiApplication::restoreOverrideCursor();
        m_on = false;
    }

private:
    bool m_on = true;
};

// What a download left in the instrument, or empty when every sample is stored.
std::string NotStoredMessage(int notStored, int of)
{
    return FormatChecked(Text(3440), {(long long)notStored, (long long)of});
}

} // namespace

// ===== Dialog 174 ==============================================================

CSpecPromptDlg::CSpecPromptDlg(QWidget* parent) : QDialog(parent)
{
    setObjectName("174");
    setWindowTitle(QString());
    auto* layout = new QVBoxLayout(this);
    m_pText = new QLabel(this);
    m_pText->setObjectName("1010");
    m_pText->setWordWrap(true);
    m_pText2 = new QLabel(this);
    m_pText2->setObjectName("1011");
    m_pText2->setWordWrap(true);
    auto* ok = new QPushButton(this);
    ok->setObjectName("1");
    ok->setText(plat::ToQ(Text(94)));
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    layout->addWidget(m_pText);
    layout->addWidget(m_pText2);
    layout->addWidget(ok, 0, Qt::AlignHCenter);
    setMinimumWidth(320);
}

// The two strings reach the labels only here, so they must be set before each run. Any result
// other than IDOK is returned as IDCANCEL.
int CSpecPromptDlg::DoModal()
{
    m_pText->setText(plat::ToQ(m_strText));
    m_pText2->setText(plat::ToQ(m_strText2));
    ApplyDialogFont(this);
    int r = plat::DoModal(
        "CSpecPromptDlg", [this] { return exec() == QDialog::Accepted ? IDOK : IDCANCEL; }, parentWidget());
    return r == IDOK ? IDOK : IDCANCEL;
}

// ===== The page ================================================================

CSpecMenuChild::CSpecMenuChild() : m_pPrompt(std::make_unique<CSpecPromptDlg>(this)) {}

// The instrument member outlives this body, so it is told to forget the page before the page's
// parts start to go.
CSpecMenuChild::~CSpecMenuChild()
{
    if (m_pInstrument)
        m_pInstrument->SetOwner(nullptr);
}

BOOL CSpecMenuChild::Create(PageHost* host, int ctrlId, const QImage* background)
{
    return CreateHtmlPage(host, ctrlId, background, "SPECMENU.HTM");
}

void CSpecMenuChild::OnActivate(BOOL)
{
    if (m_pHost) {
        m_pHost->SetMenuState(FALSE, FALSE);
        m_pHost->SetTitle(Text(331).c_str());
    }
}

void CSpecMenuChild::OnDocumentComplete(const std::string& address)
{
    CChildWnd::OnDocumentComplete(address);
    // Without colour matching there is nothing to search or correct with;
    // the quality check (kCmdQualityCheck) still works.
    CTessoraApp* app = TheApp();
    // A missing application object counts as no colour matching, so both links are switched off
    // then too.
    if (!app || app->m_nColorMatching == 0) {
        SetElementValue(kCmdFormulas, FALSE);
        SetElementValue(kCmdCorrection, FALSE);
    }
}

LRESULT CSpecMenuChild::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (msg == WM_COMMAND) {
        // Only the low word of wParam carries the command id. Ids not listed here leave the switch
        // and reach the base class at the end.
        switch (UINT(wParam & 0xFFFF)) {
        case kCmdCalibrate:
            OnCalibrate();
            return 0;
        case kCmdNewMeasure:
            OnNewMeasure();
            return 0;
        case kCmdStoredMeasures:
            OnStoredMeasures();
            return 0;
        case kCmdDownload:
            OnDownload();
            return 0;
        case kCmdFormulas:
            OnFormulas();
            return 0;
        case kCmdCorrection:
            OnCorrection(false);
            return 0;
        case kCmdQualityCheck:
            OnCorrection(true);
            return 0;
        default:
            break;
        }
    }
    if (msg == kInstrumentData)
        return OnInstrumentData(wParam, lParam);
    return CChildWnd::WindowProc(msg, wParam, lParam);
}

std::string CSpecMenuChild::IniFile() const
{
    CTessoraApp* app = TheApp();
    return app ? app->m_strIniFile : std::string();
}

// Reads the driver key from Options/Instrument, with NONE as the default, and loads the driver's
// settings from the Serial section of the same file. Returns null when no factory is linked or the
// factory makes nothing, so callers must test the result before opening it.
std::unique_ptr<CSpectre> CSpecMenuChild::MakeInstrument() const
{
    std::string ini = IniFile();
    char key[64] = {};
    GetPrivateProfileString("Options", "Instrument", "NONE", key, sizeof key, ini.c_str());
    std::unique_ptr<CSpectre> instrument =
        specmenu::TheLinks().makeInstrument ? specmenu::TheLinks().makeInstrument(key) : nullptr;
    if (instrument)
        instrument->LoadSettings(ini.c_str(), "Serial");
    return instrument;
}

void CSpecMenuChild::OnCalibrate()
{
    ShellTrace("SPECMENU calibrate");
    WaitCursor wait;
    m_pInstrument = MakeInstrument();
    if (!m_pInstrument) {
        // The message box waits for the operator, so the wait cursor has to go before it and not
        // at the end of the function.
        wait.Restore();
        plat::MessageBox(Text(203), {}, MB_OK | MB_ICONSTOP, this);
        return;
    }
    // The driver tells the operator how each step went.
    if (m_pInstrument->Open(TRUE) == 0) {
        // Calibration runs only after a successful Open and Identify, while Close follows every
        // successful Open, even when Identify fails.
        if (m_pInstrument->Identify(TRUE) == 0)
            m_pInstrument->Calibrate();
        m_pInstrument->Close();
    }
    m_pInstrument.reset();
}

void CSpecMenuChild::OnNewMeasure()
{
    ShellTrace("SPECMENU measure");
    CChildWnd* page = CreatePageByName(measpages::kMeasChild);
    // The page stack deletes a page it could not open.
    if (!page || !m_pHost || !m_pHost->OpenChild(page, FALSE))
        plat::MessageBox(Text(332), {}, MB_OK | MB_ICONSTOP, this);
}

void CSpecMenuChild::OnStoredMeasures()
{
    if (!m_pHost)
        return;
    m_pHost->SetTitle(Text(310).c_str());
    m_pHost->OpenNamedPage(measpages::kSpecChild);
}

void CSpecMenuChild::OnDownload()
{
    ShellTrace("SPECMENU download");
    // ok turns false when the instrument cannot be made, opened, identified or counted, and leads
    // to the one error message at the end. An empty instrument or a cancelled question leaves it
    // true and ends without that message.
    bool ok = true;
    bool askClear = false;
    int count = -1;
    {
        // The inner block ends the wait cursor before any of the questions below.
        WaitCursor wait;
        m_pInstrument = MakeInstrument();
        if (!m_pInstrument || m_pInstrument->Open(TRUE) == 1)
            ok = false;
        if (ok && m_pInstrument->Identify(TRUE) == 1)
            ok = false;
        // The count doubles as a status: -1 is a failure, 0 means nothing is stored, -2 means the
        // instrument pushes its samples, and otherwise it is the number to fetch.
        if (ok)
            count = m_pInstrument->GetStoredCount();
    }
    ShellTrace("SPECMENU stored " + std::to_string(count));
    if (ok) {
        if (count == -1) {
            ok = false;
        } else if (count == 0) {
            plat::MessageBox(Text(205), Text(195), MB_OK | MB_ICONSTOP, this);
        } else if (count == -2) {
            // The instrument sends its samples by itself while dialog 174 is
            // up; each arrives as WM_USER+8.
            CTessoraShell* shell = TheShell();
            CWaitDlg* wait = shell ? shell->BeginWaitDlg(-1, FALSE, FALSE) : nullptr;
            m_pInstrument->Configure(0);
            if (shell)
                shell->EndWaitDlg(&wait);
            m_pPrompt->m_strText = m_pInstrument->GetPromptText();
            m_pPrompt->m_strText2.clear();
            // Both counters start at zero before the owner is set, so that they cover exactly the
            // samples of this run.
            m_nPushed = m_nPushedStored = 0;
            m_pInstrument->SetOwner(this);
            m_pPrompt->DoModal();
            // With the owner cleared, a sample message still waiting in the queue fails the test
            // in OnInstrumentData and is dropped.
            m_pInstrument->SetOwner(nullptr);
            // Copied first because the members are zeroed on the next line. With 12 received and
            // 10 stored, the message gets 2 and 12, clearing is not offered, and the stored
            // measurements still open because count becomes 10.
            const int received = m_nPushed, stored = m_nPushedStored;
            m_nPushed = m_nPushedStored = 0;
            ShellTrace("SPECMENU pushed " + std::to_string(received) + " stored " + std::to_string(stored));
            if (stored < received)
                plat::MessageBox(NotStoredMessage(received - stored, received), Text(195), MB_OK | MB_ICONSTOP, this);
            else if (received > 0)
                askClear = true;
            count = stored;
        } else {
            const int n = count;
            int answer = plat::MessageBox(FormatChecked(Text(206), {(long long)n}), Text(195),
                                          MB_OKCANCEL | MB_ICONINFORMATION, this);
            if (answer != IDOK) {
                // Zero with ok still true skips the clearing question, the page and the error
                // message; the instrument is still closed below.
                count = 0;
            } else {
                specmenu::Download d;
                if (specmenu::TheLinks().downloadSamples) {
                    WaitCursor wait;
                    d = specmenu::TheLinks().downloadSamples(m_pInstrument, n);
                }
                ShellTrace("SPECMENU downloaded " + std::to_string(d.stored) + " of " + std::to_string(n));
                // From here count means samples stored, not samples in the instrument, since it
                // decides whether the stored measurements are opened.
                count = d.opened ? d.stored : 0;
                // The instrument may be cleared only when nothing would be lost.
                if (d.opened && d.stored >= n)
                    askClear = true;
                else if (d.opened)
                    plat::MessageBox(NotStoredMessage(n - d.stored, n), Text(195), MB_OK | MB_ICONSTOP, this);
            }
        }
    }
    // The instrument is tested again because the download link receives the pointer by reference
    // and could leave it empty.
    if (ok && askClear && m_pInstrument &&
        plat::MessageBox(Text(298), Text(195), MB_YESNO | MB_ICONQUESTION, this) == IDYES) {
        WaitCursor wait;
        m_pInstrument->ClearStored();
    }
    // The instrument is closed and released before another page opens, and on the failure paths as
    // well.
    if (m_pInstrument) {
        m_pInstrument->Close();
        m_pInstrument.reset();
    }
    if (ok && count > 0) {
        if (m_pHost)
            m_pHost->OpenNamedPage(measpages::kSpecChild);
    } else if (!ok) {
        plat::MessageBox(Text(332), {}, MB_OK | MB_ICONSTOP, this);
    }
}

LRESULT CSpecMenuChild::OnInstrumentData(WPARAM wParam, LPARAM lParam)
{
    // Only while the download's dialog waits for the samples.
    if (!m_pInstrument || m_pInstrument->GetOwner() != this || wParam != 1 || lParam <= 0)
        return 0;
    // The buffer comes from the instrument and is freed at the end whether or not the sample was
    // stored; the save only gets to read it.
    SPECTRE* spectre = nullptr;
    if (m_pInstrument->AllocSpectre(&spectre) != 0)
        return 0;
    char description[CSpectre::kDescSize] = {};
    char date[CSpectre::kDescSize] = {};
    // A reading counts as received once it has been read, and as stored only when the save
    // succeeds. OnDownload compares the two numbers to decide whether it may offer clearing.
    if (m_pInstrument->ReadReceived(spectre, description, date) == 0) {
        ++m_nPushed;
        const specmenu::Links& links = specmenu::TheLinks();
        if (links.saveOneReading && links.saveOneReading(m_pInstrument, spectre, description, date)) {
            ++m_nPushedStored;
            QApplication::beep();
            ShellTrace(std::string("SPECMENU sample ") + description);
        } else {
            ShellTrace(std::string("SPECMENU sample not stored ") + description);
        }
    }
    SpectreFree(&spectre);
    return 0;
}

void CSpecMenuChild::OnFormulas()
{
    // The sequence lives only for this call. The group comes from the page's arguments, with -1
    // when none was given.
    specmenu::CSpecSequence sequence(m_pHost, Args().GetInt("group", -1), Args().Get("groupName"));
    sequence.RunSearch();
}

void CSpecMenuChild::OnCorrection(bool quality)
{
    // Same set-up as for the search; the flag alone separates the quality check from the plain
    // correction.
    specmenu::CSpecSequence sequence(m_pHost, Args().GetInt("group", -1), Args().Get("groupName"));
    sequence.RunCorrection(quality);
}
