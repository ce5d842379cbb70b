#include "tessora/shell/TessoraShell.h"

#include "tessora/core/TessoraApp.h"

#include "tessora/core/TextUtils.h"
#include "tessora/shell/DataHooks.h"
#include "tessora/shell/MainW.h"
#include "tessora/shell/Operation.h"
#include "tessora/shell/ScreenCheck.h"
#include "tessora/shell/ShellDialogs.h"
#include "tessora/shell/ShellHooks.h"
#include "tessora/shell/ShellTrace.h"
#include "tessora/shell/WaitDlg.h"

#include "platform/codepage.h"
#include "platform/paths.h"
#include "platform/process.h"
#include "platform/prompt.h"
#include "platform/qt/singleinstance.h"

#include <QApplication>
#include <QEventLoop>
#include <QFont>
#include <QGuiApplication>
#include <QScreen>
#include <QTimer>
#include <QWebEnginePage>
#include <QWebEngineView>

#include <algorithm>
#include <cassert>
#include <cstdio>
#include <iterator>

namespace {

const char* kDisplayMessage =
    "Attenzione! Numero di colori insufficiente.\n"
    "Scegliere la modalit\xE0 video 800x600 a 16 milioni di colori (24 bit) oppure con almeno 65000 colori (16 "
    "bit).\n\n"
    "Warning! The color palette is not proper.\n"
    "Set the graphic adapter to 800x600 pixel and the 24-bit color palette or at least the 16-bit one.\n\n"
    "Attention! Le nombre de couleurs ne est pas suffisante.\n"
    "Choisir la modalit\xE9 vid\xE9o 800x600 \xE0 16 millions de couleurs (24 bit) oubien avec au moins 65000 couleurs "
    "(16 bit).\n\n"
    "Achtung! Anzahl der Farben nicht ausreichend.\n"
    "W\xE4hlen Sie die Video-Beschaffenheit 800x600 mit 16 Millionen Farben (24 bit) oder wenigstens 65000 Farben (16 "
    "bit).\n\n"
    "Atenci\xF3n! N\xFAmero de colores insuficiente.\n"
    "Seleccionar la modalidad v\xED"
    "deo 800x600 de 16 millones de colores (24 bit) o bien con por lo menos 65000 "
    "colores (16 bit).";

std::string Upper(std::string s)
{
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return char(std::toupper(c)); });
    return s;
}

std::shared_ptr<QFont> MakeFont(const std::string& face, int points, int weight)
{
    auto f = std::make_shared<QFont>(plat::ToQ(face));
    f->setPointSize(std::max(points, 1));
    f->setWeight(weight >= 700 ? QFont::Bold : QFont::Normal);
    f->setStyleHint(QFont::SansSerif);
    return f;
}

// Waits for the administration kit under the cancellable wait dialog; false
// when the operator stopped waiting while the kit still runs.
bool WaitForKit(plat::Process& kit)
{
    CCancelWaitDlg dlg;
    dlg.m_proc = [&kit](COperation* op) {
        while (op->IsActive() && !kit.Wait(200)) {
        }
        op->PostResult(kit.IsRunning() ? 1 : 0);
    };
    // Not through the prompt seam: the dialog ends by itself when the kit
    // ends, and its Cancel only stops the waiting.
    return dlg.RunDialog() == 0;
}

CTessoraShell* g_shell = nullptr;

} // namespace

int CTessoraShell::s_engineWaitMs = 20000;

CTessoraShell* TheShell()
{
    return g_shell;
}

CTessoraShell::CTessoraShell(CTessoraApp& app) : m_app(app)
{
    assert(!g_shell && "one shell at a time");
    g_shell = this;
}

CTessoraShell::~CTessoraShell()
{
    // The main window and its pages go while the application data are
    // still there.
    m_pMainWnd.reset();
    if (g_shell == this)
        g_shell = nullptr;
}

std::vector<std::string> CTessoraShell::PageFolders(const CTessoraApp& app)
{
    return {app.m_strBacksDir};
}

BOOL CTessoraShell::InitInstance(const std::vector<std::string>& args)
{
    m_args = args;
    m_app.m_args = args;
    InstallDataHooks();
    InstallDefaultHooks();
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    struct CursorBack {
        ~CursorBack() { QGuiApplication::restoreOverrideCursor(); }
    } cursorBack;

    // One instance: a second start brings the first one's window forward.
    m_pInstance = std::make_unique<plat::SingleInstance>();
    if (!m_pInstance->Acquire()) {
        ShellTrace("SECOND INSTANCE");
        m_pInstance->SignalFirst();
        return FALSE;
    }
    m_pInstance->SetRaiseHandler([this] {
        ShellTrace("RAISED");
        if (m_pMainWnd) {
            if (m_pMainWnd->isMinimized())
                m_pMainWnd->showNormal();
            m_pMainWnd->raise();
            m_pMainWnd->activateWindow();
        }
    });

    m_nAutoPlayMsg = plat::RegisterWindowMessage("QueryCancelAutoPlay");
    for (const auto& a : args)
        if (a.find("/NOWEBEXT") != std::string::npos)
            m_bNoWebExt = true;
    CWebWnd::s_noWebExt = m_bNoWebExt;

    if (!LoadConfiguration())
        return FALSE;

    if (m_pMainWnd)
        m_pMainWnd->hide();
    m_pMainWnd = std::make_unique<CMainW>();
    if (!m_pMainWnd->Create()) {
        m_pMainWnd.reset();
        return FALSE;
    }
    // The engine is checked on the main window's own panes while they load:
    // a page of its own first would hold up the whole start-up.
    if (!CheckWebEngine()) {
        m_pMainWnd.reset();
        plat::MessageBox("Tessora cannot show its pages: the web engine (Qt WebEngine) cannot run on this system.",
                         "Tessora", MB_OK | MB_ICONSTOP);
        return FALSE;
    }
    m_pMainWnd->update();
    // The welcome dialog comes with the colour screens.
    if (Hooks().welcome)
        Hooks().welcome();
    else
        ShellTrace("WELCOME none");
    return TRUE;
}

BOOL CTessoraShell::CheckWebEngine()
{
    if (!m_pMainWnd)
        return TRUE;
    CMainW& main = *m_pMainWnd;
    CWebWnd* panes[] = {&main, &main.PageArea(), &main.ToolbarPane(), &main.MenuPane()};
    auto any = [&panes](bool (CWebWnd::*what)() const) {
        return std::any_of(std::begin(panes), std::end(panes), [what](const CWebWnd* w) { return (w->*what)(); });
    };
    // Every load was asked for by Create: none can have finished yet. Without
    // a page to load there is nothing to check.
    const bool asked = any(&CWebWnd::IsLoading);
    // The delayed start-up (the data update) comes after the start-up has
    // ended, with the welcome dialog, as it would without this wait.
    main.HoldStartup(true);
    QEventLoop loop;
    auto check = [&] {
        if (any(&CWebWnd::RendererLost) || !any(&CWebWnd::IsLoading))
            loop.quit();
    };
    // Looked at once the pane has taken its own news of the load; the timer
    // is only a safety net.
    for (CWebWnd* w : panes)
        if (QWebEnginePage* page = w->View() ? w->View()->page() : nullptr) {
            QObject::connect(page, &QWebEnginePage::loadFinished, &loop, check, Qt::QueuedConnection);
            QObject::connect(page, &QWebEnginePage::renderProcessTerminated, &loop, check, Qt::QueuedConnection);
        }
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, check);
    poll.start(100);
    // Once one pane has loaded the engine works: a slow page is not a broken
    // engine, and the rest load on under the main loop.
    QTimer::singleShot(s_engineWaitMs, &loop, &QEventLoop::quit);
    if (asked)
        loop.exec();
    std::string why;
    if (any(&CWebWnd::RendererLost))
        why = "a renderer of the web engine stopped";
    else if (asked && !any(&CWebWnd::HasLoadedAPage))
        why = any(&CWebWnd::IsLoading) ? "the web engine did not answer" : "the web engine could not show a page";
    if (why.empty()) {
        main.HoldStartup(false);
        // After the release, so that a start-up it lets through is already posted.
        ShellTrace("ENGINE ready");
        return TRUE;
    }
    ShellTrace("NOENGINE " + why);
    return FALSE;
}

BOOL CTessoraShell::LoadConfiguration()
{
    int w = 0, h = 0;
    int depth = QGuiApplication::primaryScreen() ? QGuiApplication::primaryScreen()->depth() : 0;
    if (!CheckScreen(&w, &h) || !ScreenIsSufficient(w, h, depth)) {
        plat::MessageBox(kDisplayMessage, {}, MB_OK | MB_ICONSTOP);
        return FALSE;
    }
    m_app.LoadWorkDir();
    m_app.m_Layout = m_app.Settings().ReadLayout();
    CWebWnd::s_flashEnabled = m_app.m_Layout.flashEnabled != 0;
    CWebWnd::s_webEnabled = m_app.m_Layout.webEnabled != 0;

    std::string face = m_app.Settings().Get(settings::key::OptionsFont);
    int size = m_app.Settings().Get(settings::key::OptionsFontSize);
    m_pFontNormal = MakeFont(face, size, 400);
    m_pFontBold = MakeFont(face, size, 700);
    m_pFontSmallBold = MakeFont(face, m_app.Settings().Get(settings::key::OptionsFontSizeLittle), 700);
    m_pFontDialog = MakeFont(face, m_app.Settings().Get(settings::key::OptionsFontSizeDlg), 400);

    m_app.LoadFolders();
    m_app.LoadLanguage();
    if (!m_app.LoadTexts()) {
        plat::MessageBox("Text not found", {}, MB_OK | MB_ICONEXCLAMATION | MB_TASKMODAL);
        return FALSE;
    }
    // Only the installation's own pages may send commands.
    CWebWnd::s_trustedFolders = PageFolders(m_app);

    // The machines file: the administration kit may make it.
    // A file that is there but cannot be read counts as missing.
    auto readable = [](const std::string& path) {
        std::FILE* f = std::fopen(plat::FindPath(path).c_str(), "rb");
        if (!f)
            return false;
        const bool ok = std::fgetc(f) != EOF || !std::ferror(f); // a folder opens but cannot be read
        std::fclose(f);
        return ok;
    };
    while (!readable(m_app.m_strMachinesFile)) {
        if (plat::MessageBox(m_app.GetText(363), {}, MB_OKCANCEL | MB_ICONINFORMATION) != IDOK)
            return FALSE;
        std::string kit = m_app.Settings().Get(settings::key::StartupTessAdminInst);
        if (IsBlank(kit))
            break;
        std::vector<std::string> words = plat::SplitCommandLine(kit);
        plat::Process proc;
        std::string program = words.empty() ? std::string() : words.front();
        if (!program.empty() && program[0] != '/' && program.find(':') == std::string::npos)
            program = plat::WithTrailingSlash(m_app.m_strWorkDir) + program;
        if (words.empty() || !proc.Start(plat::MapWindowsPath(program), {words.begin() + 1, words.end()})) {
            plat::MessageBox("TESSADMIN not found", {}, MB_OK);
            return FALSE;
        }
        // The technician's work is never cut short: wait for the kit to end,
        // or until the operator stops waiting.
        if (!WaitForKit(proc))
            plat::MessageBox("TESSADMIN aborted", {}, MB_OK);
    }

    m_app.m_nDebug = m_app.Settings().Get(settings::key::OptionsDebug);

    // The configured machines; the drivers make their objects from this list.
    m_app.m_Machines.Load(m_app.Settings(), [this](const std::string& t) { m_app.LogDataProblem(t); });
    if (Hooks().loadMachines)
        Hooks().loadMachines();

    static const char* kMatching[] = {"NONE", "DEMO", "DARVEST", "MERIN"};
    std::string matching = Upper(m_app.Settings().Get(settings::key::OptionsColorMatching));
    m_app.m_nColorMatching = 0;
    for (int i = 0; i < 4; ++i)
        if (matching == kMatching[i])
            m_app.m_nColorMatching = i;

    ovReadRegister(&m_app.m_Monitor, &m_app.m_Gamma); // missing values keep the defaults

    m_app.m_nWebMenus = m_app.Settings().Get(settings::key::OptionsShowWebMenus);
    CWebWnd::s_showWebMenus = m_app.m_nWebMenus != 0;
    return TRUE;
}

int CTessoraShell::ExitInstance()
{
    if (Hooks().closeDatabases)
        Hooks().closeDatabases();
    return 0;
}

void CTessoraShell::SetDialogFontProc(QWidget* dialog)
{
    ApplyDialogFont(dialog);
}

void CTessoraShell::SetGridFont(const QFont& font, QWidget* list) const
{
    if (list)
        list->setFont(font);
}

// ---- Wait dialogs --------------------------------------------------------

CWaitDlg* CTessoraShell::BeginWaitDlg(int range, BOOL busy, BOOL measure)
{
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    QWidget* parent = m_pMainWnd.get();
    CWaitDlg* dlg;
    if (range == -1) {
        dlg = new CPlainWaitDlg(parent);
    } else {
        if (!busy)
            dlg = new CProgressWaitDlg(parent);
        else if (measure)
            dlg = new CMeasureWaitDlg(parent);
        else
            dlg = new CBusyWaitDlg(parent);
        dlg->SetRange(range & 0xFFFF);
        dlg->SetPos(0, nullptr);
    }
    dlg->adjustSize();
    QWidget* over = m_pMainWnd.get();
    if (m_pMainWnd && m_pMainWnd->GetCurrentPage())
        over = m_pMainWnd->GetCurrentPage();
    if (over) {
        QPoint centre = over->mapToGlobal(over->rect().center());
        dlg->move(centre.x() - dlg->width() / 2, centre.y() - dlg->height() / 2);
    }
    dlg->show();
    dlg->repaint();
    return dlg;
}

void CTessoraShell::EndWaitDlg(CWaitDlg** dialog)
{
    if (dialog && *dialog) {
        (*dialog)->hide();
        delete *dialog;
        *dialog = nullptr;
    }
    QGuiApplication::restoreOverrideCursor();
}

void CTessoraShell::SetWaitRange(CWaitDlg** dialog, int upper)
{
    if (!dialog || !*dialog)
        return;
    (*dialog)->SetRange(upper);
    (*dialog)->repaint();
}

void CTessoraShell::SetWaitPos(CWaitDlg** dialog, int position, const char* text)
{
    if (!dialog || !*dialog)
        return;
    (*dialog)->SetPos(position, text);
    (*dialog)->repaint();
}

void CTessoraShell::SetWaitText(CWaitDlg** dialog, const char* text)
{
    if (!dialog || !*dialog)
        return;
    (*dialog)->SetText(text);
    (*dialog)->repaint();
}

// ---- Spectra in the measuring dialog ---------------------------------------

namespace {

// Draws a spectre as line 0 (standard) or 1 (sample) and shows its colour.
void ShowSpectre(CWaitDlg** dialog, const SPECTRE* spectre, bool sample)
{
    auto* dlg = dialog ? dynamic_cast<CMeasureWaitDlg*>(*dialog) : nullptr;
    if (!dlg || !spectre || spectre->step <= 0)
        return;
    COvCurveView* curve = dlg->Curve();
    curve->SetLockRedraw(true);
    long line = sample ? 1 : 0;
    bool replace = sample ? curve->GetLinePointCount(1) != 0 : curve->GetLineCount() != 0;
    if (!sample && !replace)
        curve->AddLine(RGB(0, 0, 128), "");
    long k = 0;
    for (int nm = spectre->first; nm <= spectre->last; nm += spectre->step, ++k) {
        // Whole percents, cut toward zero.
        double value = double(long(spectre->value[k]));
        if (replace)
            curve->SetLinePoint(line, k, nm, value);
        else
            curve->AddLinePoint(line, nm, value);
    }
    if (!sample && !replace)
        curve->AddLine(RGB(255, 0, 0), "");
    curve->SetLockRedraw(false);

    CovDeltaGauge* colour = sample ? dlg->Sample() : dlg->Standard();
    LabValue xyz{}, lab{};
    if (QWidget* w = colour->Widget()) {
        if (ovSpectreToXYZ(&xyz, spectre)) {
            ovXYZToLab(&lab, &xyz);
            colour->SetRefPoint(lab.L, lab.a, lab.b);
            w->show();
        } else {
            w->hide();
        }
    }
    dlg->repaint();
}

} // namespace

void CTessoraShell::ShowWaitSpectre(CWaitDlg** dialog, const SPECTRE* spectre)
{
    ShowSpectre(dialog, spectre, false);
}

void CTessoraShell::ShowWaitSpectre2(CWaitDlg** dialog, const SPECTRE* spectre)
{
    ShowSpectre(dialog, spectre, true);
}
