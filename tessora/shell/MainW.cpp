/*
 * Builds the fixed 800 x 600 top-level window, loads its four HTML views (back page, page area,
 * menu, toolbar) and turns their links, commands and timers into page openings and machine work.
 * Create starts the loads; OnPageLoaded collects their results in any order and posts the start-up
 * once each view has loaded. DelayedStartup then arms a chain of timers that opens the machines
 * and begins their polling. A link goes through OnLink to OnCommand, which closes pages, forwards
 * to the open page, or opens a new one on the page stack. The preselected group (m_nColorGroup or
 * m_strGroupName) is shared state: it must be set before a page is opened, because GroupArgs
 * copies it into the page's arguments.
 */
#include "tessora/shell/MainW.h"

#include "tessora/core/Bitmaps.h"
#include "tessora/core/TessoraApp.h"
#include "tessora/core/TextUtils.h"
#include "tessora/shell/PageNames.h"
#include "tessora/shell/PasswordDlg.h"
#include "tessora/shell/ScreenCheck.h"
#include "tessora/shell/ShellCommands.h"
#include "tessora/shell/ShellHooks.h"
#include "tessora/shell/ShellTrace.h"
#include "tessora/shell/TessoraShell.h"

#include "chroma/ovChroma.h"

#include "platform/codepage.h"
#include "platform/password.h"
#include "platform/paths.h"
#include "platform/process.h"
#include "platform/prompt.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCursor>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QScreen>
#include <QToolButton>
#include <QWebEngineView>

#include <cstdio>
#include <memory>

namespace {

// The order matters: SaveMenuState and RestoreMenuState match a saved byte to its element by
// position in this table.
const int kToolbarIds[] = {kCmdDispense, kCmdProductInfo, kCmdDiscard, kCmdStore, kCmdPrint,
                           kCmdSave,     kCmdRescale,     kCmdChoose,  kCmdHelp};

// Returns a reference, so the fallback has to be a static string: callers take c_str() of the
// result and may do so without an application object.
const std::string& Text(int n)
{
    static const std::string empty;
    return TheApp() ? TheApp()->GetText(n) : empty;
}

// Null while there is no application object. Each caller therefore tests it and carries its own
// default.
const settings::CSettings* Cfg()
{
    return TheApp() ? &TheApp()->Settings() : nullptr;
}

} // namespace

CMainW::CMainW() : CWebWnd(nullptr)
{
    // A registered message gets its number at run time, so it cannot be a case label; WindowProc
    // compares it ahead of its switch.
    m_nAutoPlayMsg = plat::RegisterWindowMessage("QueryCancelAutoPlay");
}

CMainW::~CMainW()
{
    if (!m_bDestroyed) {
        // Pages first: they refer to the main window while they go.
        m_bDestroyed = true;
        m_pages.DeleteAll();
    }
    // Pages still parented here (modal ones, or held by their callers) go
    // with the widget tree after this body: they must not call back into it.
    for (QWidget* w : findChildren<QWidget*>())
        if (auto* page = dynamic_cast<CChildWnd*>(w))
            page->DetachHost();
}

// The parts are joined as they stand, with no separator added. Any separator must already be in
// the directory and language strings.
std::string CMainW::PagePath(const std::string& name) const
{
    CTessoraApp* app = TheApp();
    return app ? app->m_strBacksDir + app->m_strLanguage + name : name;
}

// Returns FALSE when the screen is unsuitable, before anything is built, and again when HTML pages
// are off. A main page that does not load still gives TRUE, with the window shown.
BOOL CMainW::Create()
{
    int sw = 0, sh = 0;
    int depth = QGuiApplication::primaryScreen() ? QGuiApplication::primaryScreen()->depth() : 0;
    if (!CheckScreen(&sw, &sh) || !ScreenIsSufficient(sw, sh, depth))
        return FALSE;
    CTessoraApp* app = TheApp();
    const settings::CSettings* cfg = Cfg();

    // Title: "Olvaro Tessora 1.6", with the revision and customer when set.
    std::string title = "Olvaro Tessora 1.6";
    // With id "R2" and customer "North" the title ends in " - [R2 North]"; with only one of them
    // set it ends in " - [R2]" or " - [North]", and with neither nothing is added.
    std::string id = cfg ? cfg->Get(settings::key::RevisionId) : std::string();
    std::string customer = cfg ? cfg->Get(settings::key::RevisionCustomer) : std::string();
    if (!id.empty() && !customer.empty())
        title += " - [" + id + " " + customer + "]";
    else if (!id.empty() || !customer.empty())
        title += " - [" + (id.empty() ? customer : id) + "]";
    setWindowTitle(plat::ToQ(title));
    // Without a caption of its own (an 800 x 600 screen, or a style without
    // one) the window gets a caption bar that shows while the mouse is over
    // the top of the window.
    int style = cfg ? cfg->Get(settings::key::OptionsWndStyle) : settings::key::OptionsWndStyle.def;
    int exStyle = cfg ? cfg->Get(settings::key::OptionsWndExStyle) : settings::key::OptionsWndExStyle.def;
    Qt::WindowFlags flags = FrameFlags(sw, sh, style, exStyle);
    // Set while the window is still hidden, since Qt hides a visible window when its flags change.
    setWindowFlags(flags);
    if (flags & Qt::FramelessWindowHint)
        CreateCaptionBar(title);
    setFixedSize(800, 600);
    // Centres the window: a 1920 x 1080 screen gives (560, 240), an 800 x 600 screen gives (0, 0).
    move((sw - 800) / 2, (sh - 600) / 2);
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::black);
    setPalette(pal);

    if (app)
        m_bmpBack = LoadBitmapFile(app->m_strBacksDir + "BACK.BMP");

    // Must come before the loads below, which use the three panes; AskDefaultGroupPage also loads
    // into the page area.
    CreatePanes();

    // Movies cannot be shown here: with HTML pages turned off there would be
    // nothing to show at all.
    if (!s_webEnabled) {
        plat::MessageBox("Tessora shows its pages as HTML, and HTML pages are turned off "
                         "([Layout] WebEnabled=0 in TESSORA.CFG).",
                         "Olvaro Tessora", MB_OK | MB_ICONSTOP);
        return FALSE;
    }
    // Missing pages leave their pane empty without a word (a page that fails
    // its check says so); the window stays and the start-up waits until the
    // main page and both panes have loaded once. A main page that does not
    // load leaves the window shown, so that the operator can still close it.
    // The group page loads beside the back page rather than after it; the
    // window still shows only once the back page is there.
    if (!LoadPage(PagePath("BACK.HTM"), TRUE, TRUE)) {
        ShellTrace("NO MAIN PAGE");
        show();
    } else {
        // The flag set after this call tells OnPageLoaded that the group page is already on its
        // way. Without it the finished back page would ask for the group page a second time.
        AskDefaultGroupPage();
        m_bGroupAsked = true;
    }
    m_pToolbar->LoadPage(PagePath("TOOLBAR.HTM"), TRUE, TRUE);
    m_pMenu->LoadPage(PagePath("MENUBAR.HTM"), TRUE, TRUE);
    return TRUE;
}

// Both dimensions must exceed 800 x 600 for the styles to count. A 1024 x 600 screen therefore
// gets a frameless window, and the "always on top" bit is ignored there too.
Qt::WindowFlags CMainW::FrameFlags(int screenW, int screenH, int wndStyle, int wndExStyle)
{
    const int kCaption = 0x00C00000, kSysMenu = 0x00080000, kMinimize = 0x00020000;
    const int kTopmost = 0x00000008;
    if (!(screenW > 800 && screenH > 600))
        return Qt::Window | Qt::FramelessWindowHint;
    // Of the extended styles only "always on top" has a meaning for a
    // window manager here; the client edge and the others are drawn by no
    // one and are left out.
    const Qt::WindowFlags onTop = (wndExStyle & kTopmost) ? Qt::WindowStaysOnTopHint : Qt::WindowFlags();
    // The caption style consists of two bits, so the whole mask is compared. A style with only
    // 0x00800000 set has a border but no caption, and becomes frameless.
    if ((wndStyle & kCaption) != kCaption)
        return Qt::Window | Qt::FramelessWindowHint | onTop;
    // The customize hint switches off Qt's default title bar buttons, so only those added below
    // appear.
    Qt::WindowFlags flags = Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | onTop;
    if (wndStyle & kSysMenu)
        flags |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
    if (wndStyle & kMinimize)
        flags |= Qt::WindowMinimizeButtonHint;
    return flags;
}

// The bar is a plain child laid over the top of the window, not part of a layout, so showing it
// moves nothing. It starts hidden, and eventFilter shows and hides it.
void CMainW::CreateCaptionBar(const std::string& title)
{
    m_pCaption = new QWidget(this);
    m_pCaption->setAutoFillBackground(true);
    QPalette pal = m_pCaption->palette();
    pal.setColor(QPalette::Window, QColor(0x1d, 0x27, 0x33));
    pal.setColor(QPalette::WindowText, Qt::white);
    m_pCaption->setPalette(pal);
    auto* lay = new QHBoxLayout(m_pCaption);
    lay->setContentsMargins(8, 0, 2, 0);
    auto* label = new QLabel(plat::ToQ(IsBlank(title) ? std::string("Tessora") : title), m_pCaption);
    auto* minimize = new QToolButton(m_pCaption);
    minimize->setText(QString::fromUtf8("\xE2\x80\x93"));
    auto* close = new QToolButton(m_pCaption);
    close->setText(QString::fromUtf8("\xC3\x97"));
    lay->addWidget(label, 1);
    lay->addWidget(minimize);
    lay->addWidget(close);
    // Its system commands go to the main window.
    connect(minimize, &QToolButton::clicked, this, [this] { showMinimized(); });
    // Posted rather than called, so the button's click handler has returned before the window
    // starts to close. It takes the same path through WindowProc as a close request from the
    // window manager.
    connect(close, &QToolButton::clicked, this, [this] { PostMessage(WM_SYSCOMMAND, SC_CLOSE); });
    const int barHeight = 24;
    m_pCaption->setGeometry(0, 0, 800, barHeight);
    m_pCaption->hide();
    // On a client area of 600 pixels or less the bar shows only when the
    // mouse comes within the top half of it, so it rarely covers the page.
    m_nCaptionHeight = height() <= 600 ? barHeight / 2 : barHeight;
}

// CreatePanes installs this filter on the application object, so it sees events of widgets in all
// pages, not just those of this window. It only observes: the event is passed on to the base class
// whether or not it was used here.
bool CMainW::eventFilter(QObject* watched, QEvent* e)
{
    // Characters typed on the main page go to the open page.
    if (e->type() == QEvent::KeyPress && GetCurrentPage() && View()) {
        auto* w = qobject_cast<QWidget*>(watched);
        auto* key = static_cast<QKeyEvent*>(e);
        // Only keys aimed at a widget inside the main page's own view are forwarded. Keys without
        // text, such as the arrows, are skipped.
        if (w && View()->isAncestorOf(w) && !key->text().isEmpty()) {
            // Only the first byte of the converted character is sent. For the flags, a single key
            // press with scan code 0x26 gives 0x00260001, and the same key auto-repeating gives
            // 0x40260001.
            std::string ch = plat::FromQ(key->text().left(1));
            // lParam: repeat count, then the key flags from bit 16 (scan
            // code, previous key state).
            LPARAM flags = LPARAM(key->count() & 0xFFFF) | LPARAM(key->nativeScanCode() & 0xFF) << 16 |
                           (key->isAutoRepeat() ? LPARAM(1) << 30 : 0);
            PostMessage(WM_CHAR, WPARAM(static_cast<unsigned char>(ch.empty() ? 0 : ch[0])), flags);
        }
    }
    // The caption bar follows the mouse over the top of the window, wherever
    // in the window (and its pages) the mouse is.
    if (e->type() == QEvent::MouseMove && m_pCaption && isVisible()) {
        // The event's own position is relative to whichever widget received it, so the global
        // cursor position is mapped into this window instead.
        QPoint p = mapFromGlobal(QCursor::pos());
        bool inside = rect().contains(p);
        bool show = inside && p.y() < m_nCaptionHeight;
        // The bar is touched only when its state has to change, so ordinary mouse moves cost no
        // repaint. It is raised because the panes are siblings that could cover it.
        if (show && m_pCaption->isHidden()) {
            m_pCaption->show();
            m_pCaption->raise();
        } else if (!show && !m_pCaption->isHidden()) {
            m_pCaption->hide();
        }
    }
    return CWebWnd::eventFilter(watched, e);
}

// A second call does nothing, since the page area already exists. The panes are children of this
// window, so Qt deletes them with it.
void CMainW::CreatePanes()
{
    if (m_pPageArea)
        return;
    CTessoraApp* app = TheApp();
    settings::Layout l{0, 1, 120, 30, 40, 30, 80, 240, 40, 270, 80, 240, 120, 510, 640, 60};
    if (app)
        l = app->m_Layout;
    m_pPageArea = new CWebWnd(this);
    // These control ids are what OnPageLoaded uses to tell the views apart: 2000 page area, 2001
    // toolbar, 2002 menu, and 0 for this window's own back page.
    m_pPageArea->SetDlgCtrlID(2000);
    m_pPageArea->setGeometry(l.childX, l.childY, 640, 480);
    m_pMenu = new CWebWnd(this);
    m_pMenu->SetDlgCtrlID(2002);
    m_pMenu->setGeometry(l.menuX, l.menuY, l.menuW, l.menuH);
    m_pMenu->hide();
    m_pToolbar = new CWebWnd(this);
    m_pToolbar->SetDlgCtrlID(2001);
    m_pToolbar->setGeometry(l.toolbarX, l.toolbarY, l.toolbarW, l.toolbarH);
    m_pToolbar->hide();
    // Makes this window the receiver of the panes' events, so that their links and finished loads
    // can arrive at OnLink and OnPageLoaded.
    for (CWebWnd* w : {m_pPageArea, m_pMenu, m_pToolbar})
        w->SetEventSink(this);
    SetDlgCtrlID(0);
    qApp->installEventFilter(this);
    if (View())
        View()->resize(800, 600);
}

// A negative default group means that the operator must choose: no group is preselected and the
// choice page is loaded. Otherwise the group is preselected, its machine is selected and the main
// page is loaded. Without settings the default is group 0.
int CMainW::AskDefaultGroupPage()
{
    int def = Cfg() ? Cfg()->Get(settings::key::OptionsDefGroup) : 0;
    if (def < 0) {
        m_nColorGroup = -1;
        LoadGroupPage("GRCHOISE.HTM");
    } else {
        m_nColorGroup = def;
        // Keeps the selected machine in step with the preselected group, as ChooseGroup does when
        // the operator picks one.
        if (TheApp())
            TheApp()->m_Machines.SelectOfGroup(def);
        LoadGroupPage("MAIN.HTM");
    }
    return def;
}

void CMainW::LoadGroupPage(const char* name)
{
    // A missing page leaves the page area as it was.
    m_pPageArea->LoadPage(PagePath(name), TRUE, TRUE);
}

PageArgs CMainW::GroupArgs() const
{
    return PageArgs().Set("group", m_nColorGroup).Set("groupName", m_strGroupName);
}

// The number wins over the name: group 3 gives "3", no number with the name "ABC" gives "_ABC",
// and neither gives an empty string.
std::string CMainW::GetGroupSuffix() const
{
    if (m_nColorGroup != -1)
        return std::to_string(m_nColorGroup);
    if (!m_strGroupName.empty())
        return "_" + m_strGroupName;
    return {};
}

void CMainW::SetTitle(const char* text)
{
    // Null counts as empty text. A blank title hides the element, so that no empty title box stays
    // on the page.
    std::string t = text ? text : "";
    SetElementHtml("Title", t);
    ShowElement("Title", !IsBlank(t));
}

void CMainW::SetMenuState(BOOL visible, BOOL displayed)
{
    for (int id : kToolbarIds)
        m_pToolbar->SetElementState(id, visible, displayed);
}

void CMainW::SetCommandState(int id, BOOL enabled)
{
    m_pToolbar->SetElementState(id, enabled, enabled);
}

void CMainW::SetCommandValue(int id, BOOL enabled)
{
    m_pToolbar->SetElementValue(id, enabled);
}

// Reads the elements' inline styles with one script call. An element that is visible but has
// display "none" gives 1, one with both gives 3, and an element missing from the page gives 0.
std::vector<BYTE> CMainW::SaveMenuState()
{
    // One question for the nine elements: bit 0 visible, bit 1 displayed.
    QString ids;
    for (int id : kToolbarIds)
        ids += (ids.isEmpty() ? "" : ",") + QString("'%1'").arg(id);
    QVariant answer = m_pToolbar->RunScript("[" + ids +
                                            "].map(function(i){var e=document.getElementById(i);if(!e)return 0;"
                                            "return (String(e.style.visibility).toLowerCase()=='visible'?1:0)|"
                                            "(String(e.style.display).toLowerCase()!='none'?2:0);})");
    // If the script fails the answer converts to an empty list, and each element is recorded as 0.
    // The result has one byte per toolbar id in either case.
    QVariantList list = answer.toList();
    std::vector<BYTE> state;
    for (size_t i = 0; i < std::size(kToolbarIds); ++i)
        state.push_back(BYTE(i < size_t(list.size()) ? list[int(i)].toInt() : 0));
    return state;
}

// Clears the state after applying it, so a second restore with the same vector changes nothing; an
// empty vector is harmless. A saved byte of 1 restores an element as visible but not displayed.
void CMainW::RestoreMenuState(std::vector<BYTE>& state)
{
    for (size_t i = 0; i < state.size() && i < std::size(kToolbarIds); ++i)
        m_pToolbar->SetElementState(kToolbarIds[i], state[i] & 1, (state[i] & 2) != 0);
    state.clear();
}

// Brings back the main page without the menu and toolbar panes. The instrument entry is left alone
// until the page area has loaded once, because its element does not exist before then;
// OnPageLoaded sets it on that load.
void CMainW::ShowMainPanes()
{
    show();
    m_pToolbar->hide();
    m_pMenu->hide();
    m_pPageArea->show();
    // The instrument may have been chosen on a page: the entry follows it.
    if (!m_bFirstPage)
        UpdateInstrumentEntry();
}

void CMainW::ShowNavElements(BOOL show)
{
    m_pMenu->ShowElement(kCmdHome, show);
    m_pMenu->ShowElement(kCmdBack, show);
}

// ---- Pages ---------------------------------------------------------------

void CMainW::ShowHome()
{
    ShowMainPanes();
    ShowNavElements(FALSE);
    SetTitle("");
}

void CMainW::UpdateInstrumentEntry()
{
    std::string key = Cfg() ? Cfg()->Get(settings::key::OptionsInstrument) : std::string("NONE");
    // A program without the hook counts as having no instrument, so the entry is disabled.
    bool instrument = Hooks().instrumentExists && Hooks().instrumentExists(key);
    m_pPageArea->SetElementValue(kCmdSpectro, instrument);
}

void CMainW::ShowPagePanes()
{
    m_pMenu->show();
    m_pToolbar->show();
    // An opened page is a sibling of these panes and may lie above them; raising puts both back on
    // top.
    m_pMenu->raise();
    m_pToolbar->raise();
}

// A null name or a page that cannot be created gives a beep and FALSE. OnMainCommand relies on the
// result to decide whether the page area may be hidden.
BOOL CMainW::OpenNamedPage(const char* className, const PageArgs& args)
{
    CChildWnd* page = className ? CreatePageByName(className, args) : nullptr;
    if (!page) {
        plat::Beep();
        ShellTrace(std::string("BEEP no page ") + (className ? className : "?"));
        return FALSE;
    }
    return OpenChild(page, FALSE);
}

// ---- Messages ------------------------------------------------------------

void CMainW::closeEvent(QCloseEvent* e)
{
    // Qt would otherwise close the window by itself. Ignoring the event leaves closing to
    // DestroyMainWindow, reached through the system command.
    e->ignore();
    Dispatch(WM_SYSCOMMAND, SC_CLOSE, 0);
}

// Runs once; later close requests return at the guard. The timers stop before the machines are
// closed, so that no new tick calls the machine hook while they go down. The quit message comes
// last and ends the message loop.
void CMainW::DestroyMainWindow()
{
    if (m_bDestroyed)
        return;
    ShellTrace("DESTROY");
    // Leave any modal page first, so that nothing refers to the pages.
    for (UINT id : {2042u, 2040u, 2043u, 2041u, 2044u, 2045u, 2047u, 2049u})
        KillTimer(id);
    if (Hooks().closeMachines)
        Hooks().closeMachines(this);
    hide();
    m_bDestroyed = true;
    plat::PostQuitMessage(0);
}

LRESULT CMainW::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (msg == m_nAutoPlayMsg)
        return TheShell() ? TheShell()->m_nAutoPlayAnswer : 0;
    switch (msg) {
    case WM_SYSCOMMAND:
        // Windows uses the low four bits of a system command internally, so they are masked off:
        // 0xF060 to 0xF063 all mean close. Other system commands are swallowed with 0.
        if ((wParam & 0xFFF0) == SC_CLOSE) {
            DestroyMainWindow();
            return 0;
        }
        return 0;
    case WM_USER_STARTUP:
        DelayedStartup();
        return 0;
    case WM_USER_NOTIFY:
        NotifyChildren(wParam, lParam);
        return 0;
    case WM_USER_MACHINE:
        if (Hooks().asyncMessage)
            Hooks().asyncMessage(this, wParam, lParam);
        return 0;
    case WM_COMMAND:
        // The command id is in the low 16 bits; the high word is dropped.
        OnCommand(UINT(wParam & 0xFFFF));
        return 0;
    case WM_TIMER:
        OnTimerTick(UINT(wParam));
        return 0;
    case WM_CHAR:
        // Characters that eventFilter took from the main page arrive here. They are dropped when
        // no page is open any more, which can happen because they were posted.
        if (GetCurrentPage())
            GetCurrentPage()->PostMessage(WM_CHAR, wParam, lParam);
        return 0;
    default:
        break;
    }
    return CWebWnd::WindowProc(msg, wParam, lParam);
}

// Sorts a command by its id. Home and back work on the page stack, the toolbar's commands go to
// the open page and are dropped when there is none, and the rest open pages or choose a group. The
// id kCmdGroupFirst + 2 chooses group 2.
void CMainW::OnCommand(UINT id)
{
    ShellTrace("COMMAND " + std::to_string(id));
    if (id == kCmdHome) {
        CloseAllChildren();
    } else if (id == kCmdBack) {
        CloseChild(FALSE, FALSE);
    } else if (id == kCmdDispense || (id >= kCmdDiscard && id <= kCmdSave) || (id >= kCmdRescale && id <= kCmdHelp)) {
        if (GetCurrentPage()) {
            ShellTrace(std::string("FORWARD ") + std::to_string(id) + " " + GetCurrentPage()->GetPageClass()->name);
            GetCurrentPage()->SendMessage(WM_COMMAND, id, 0);
        }
    } else if (id == kCmdProductInfo) {
        ProductInformation();
    } else if (id >= kCmdExit && id <= kCmdColorSearch) {
        OnMainCommand(id);
    } else if (id >= kCmdGroupFirst && id <= kCmdGroupLast) {
        ChooseGroup(int(id - kCmdGroupFirst));
    } else if (id == kCmdGroupPage) {
        // Forgets the group number before the choice page is shown, so a page opened meanwhile
        // does not get the previous one.
        m_nColorGroup = -1;
        LoadGroupPage("GRCHOISE.HTM");
        SetTitle(Text(300).c_str());
    }
}

void CMainW::OnMainCommand(UINT id)
{
    // Each main command starts with no section name; only the branches that need one set it again
    // below.
    m_strSection.clear();
    if (TheApp())
        TheApp()->m_nColorReturn = 0;
    BOOL opened = FALSE;
    switch (id) {
    case kCmdExit:
        DestroyMainWindow();
        return;
    case kCmdMonitor:
        if (CTessoraApp* app = TheApp()) {
            plat::DoModal(
                "CGammaDlg",
                [&] { return ovShowGammaDlg(7, this, &app->m_Gamma, &app->m_Monitor, app->m_nLanguageId); }, this);
        }
        return;
    case kCmdCredits:
        opened = OpenNamedPage(PageOfCommand(id));
        break;
    case kCmdColorWizard:
        ColorWizard();
        return;
    case kCmdManualFormulas:
        m_strSection = Text(304);
        opened = OpenNamedPage(PageOfCommand(id), GroupArgs());
        break;
    case kCmdConfiguration:
        // A refused password leaves before anything is opened, so the main page stays as it was.
        if (!AskPassword())
            return;
        // The price list and the statistics under it work on the group.
        opened = OpenNamedPage(PageOfCommand(id), GroupArgs());
        break;
    case kCmdTinting:
        // The tinting page prefers a dispenser of the preselected group.
        opened = OpenNamedPage(PageOfCommand(id), GroupArgs());
        break;
    case kCmdColorSearch:
        opened = OpenNamedPage(PageOfCommand(id));
        break;
    case kCmdSpectro: {
        std::string key = Cfg() ? Cfg()->Get(settings::key::OptionsInstrument) : std::string("NONE");
        // Its sequences work on the preselected group.
        if (Hooks().instrumentExists && Hooks().instrumentExists(key))
            opened = OpenNamedPage(PageOfCommand(id), GroupArgs());
        break;
    }
    default:
        return;
    }
    // Only a page that really opened replaces the page area. After a failed opening the operator
    // still has the main page in front of him.
    if (opened) {
        ShowNavElements(TRUE);
        m_pPageArea->hide();
    }
}

bool CMainW::AskPassword()
{
    return AskConfigPassword(this);
}

// Starts the configured information program for the current product. It does nothing, without a
// message, when no product is current or no program is configured.
void CMainW::ProductInformation()
{
    std::string code = Hooks().currentProductCode ? Hooks().currentProductCode() : std::string();
    if (code.empty())
        return;
    std::string info = Cfg() ? Cfg()->Get(settings::key::ProgramsInfoProd) : std::string();
    if (IsBlank(info))
        return;
    // The product's code is one argument; no shell sees it.
    std::vector<std::string> words = plat::SplitCommandLine(info);
    if (words.empty())
        return;
    // Static, so that the process objects outlive this call while their programs run. One whose
    // start failed is not kept and is deleted on return.
    static std::vector<std::unique_ptr<plat::Process>> started;
    auto proc = std::make_unique<plat::Process>();
    std::vector<std::string> args(words.begin() + 1, words.end());
    args.push_back(code);
    ShellTrace("RUN " + words.front() + " " + code);
    if (proc->Start(plat::MapWindowsPath(words.front()), args))
        started.push_back(std::move(proc));
}

// A group without colorants is refused with a beep, and the number goes back to -1 while the page
// and its title stay. Group 3 with colorants loads MAIN3.HTM, whereas the default group at
// start-up loads the plain MAIN.HTM.
void CMainW::ChooseGroup(int group)
{
    m_nColorGroup = group;
    int n = Hooks().countColorantsOfGroup ? Hooks().countColorantsOfGroup(group) : 0;
    if (n <= 0) {
        plat::Beep();
        ShellTrace("BEEP no colorants of group " + std::to_string(group));
        m_nColorGroup = -1;
        return;
    }
    if (TheApp())
        TheApp()->m_Machines.SelectOfGroup(group);
    LoadGroupPage(("MAIN" + std::to_string(group) + ".HTM").c_str());
    SetTitle("");
}

void CMainW::ColorWizard()
{
    m_strSection = Text(303);
    if (TheApp())
        TheApp()->m_nColorOrigin = 0;
    // The wizard's pages come with the colour screens.
    const std::vector<const char*>& pages = ColorWizardPages();
    // All the wizard's pages are checked before the first one opens, so the operator cannot get
    // stuck halfway through.
    for (const char* name : pages) {
        if (!FindPageClass(name)) {
            plat::Beep();
            ShellTrace(std::string("BEEP no page ") + name);
            return;
        }
    }
    try {
        int step = 0;
        // Each step runs one modal page, and a result of -1 means back. From step 0 that leaves
        // the wizard by exception, from step 1 it returns to 0 and from step 2 to 1. Step 3 ends
        // the loop.
        while (step < 3) {
            ShowNavElements(TRUE);
            if (step == 0) {
                SetTitle(Text(301).c_str());
                // The pointer owns the page for this step only, so the page is deleted before the
                // next one is created. Going back therefore opens a new page, without what was
                // entered in the old one.
                std::unique_ptr<CChildWnd> page(CreatePageByName(pages[0], GroupArgs()));
                if (RunChildModal(page.get()) == -1)
                    throw CNavException(-2);
                step = 1;
            } else if (step == 1) {
                SetTitle(Text(302).c_str());
                std::unique_ptr<CChildWnd> page(CreatePageByName(pages[1]));
                step = RunChildModal(page.get()) == -1 ? 0 : 2;
            } else {
                std::unique_ptr<CChildWnd> page(CreatePageByName(pages[2]));
                step = RunChildModal(page.get()) == -1 ? 1 : 3;
            }
        }
        ShowNavElements(FALSE);
    } catch (const CNavException& e) {
        // Code -2 means home. The command is posted, so it runs after the wizard has unwound
        // rather than from inside it.
        if (e.m_nCode == -2)
            PostMessage(WM_COMMAND, kCmdHome, 0);
        else if (e.m_nCode == -3 && plat::ModalDepth() > 0)
            throw; // an outer modal run unwinds too; the quit stays asked
    }
}

// The base class gets the link first. Otherwise the text after "OPT." selects a command and,
// optionally, a group: "OPT.FORMULE.PROD3" starts the colour wizard with group 3, and
// "OPT.MANUALE.GROUP.ABC" opens the manual formulas with the group name "ABC". FALSE means that
// the link was not recognised.
BOOL CMainW::OnLink(CWebWnd* source, const char* link)
{
    if (CWebWnd::OnLink(source, link))
        return TRUE;
    std::string text = link ? link : "";
    size_t opt = text.find("OPT.");
    if (opt == std::string::npos)
        return FALSE;
    std::string rest = text.substr(opt + 4);
    struct Kw {
        const char* word;
        UINT cmd;
    };
    const Kw words[] = {{"FORMULE.", kCmdColorWizard},
                        {"TINTOMETRO.", kCmdTinting},
                        {"MANUALE.", kCmdManualFormulas},
                        {"SPETTRO.", kCmdSpectro}};
    UINT cmd = 0;
    std::string after;
    for (const Kw& k : words) {
        size_t p = rest.find(k.word);
        if (p != std::string::npos) {
            cmd = k.cmd;
            // Steps back one character to keep the keyword's final dot. In "FORMULE.PROD3" the
            // remainder is ".PROD3", and the searches below need that leading dot.
            after = rest.substr(p + std::strlen(k.word) - 1);
            break;
        }
    }
    if (!cmd)
        return FALSE;
    size_t p;
    if ((p = after.find(".PROD")) != std::string::npos) {
        // The number and the name exclude each other, so the name is cleared here. A group without
        // colorants falls back to -1 with a beep, but unlike in ChooseGroup the command still
        // runs.
        m_nColorGroup = StrToInt(after.substr(p + 5));
        m_strGroupName.clear();
        int n = Hooks().countColorantsOfGroup ? Hooks().countColorantsOfGroup(m_nColorGroup) : 0;
        if (n <= 0) {
            plat::Beep();
            ShellTrace("BEEP no colorants of group " + std::to_string(m_nColorGroup));
            m_nColorGroup = -1;
        }
    } else if ((p = after.find(".GROUP.")) != std::string::npos) {
        // The number has to go, because GetGroupSuffix would prefer it and ignore the name.
        m_nColorGroup = -1;
        m_strGroupName = after.substr(p + 7);
    }
    // Called directly, after the group is set, so that the page it opens receives the new group.
    OnCommand(cmd);
    return TRUE;
}

// Does the work that has to wait until a view's elements exist, then checks whether the start-up
// is due. The views may finish in any order, so each has its own flag and the check runs after
// each load.
void CMainW::OnPageLoaded(int ctrlId)
{
    if (ctrlId == 2002) {
        // Only the first load sets the elements. The home and back entries show at once if a page
        // is already open by then.
        if (m_bFirstMenu) {
            m_bFirstMenu = false;
            ShowNavElements(GetCurrentPage() != nullptr);
        }
    } else if (ctrlId == 2001) {
        if (m_bFirstToolbar) {
            m_bFirstToolbar = false;
            SetMenuState(FALSE, FALSE);
        }
    } else if (ctrlId == 2000) {
        // This branch runs on each load of the page area, not just the first: choosing a group
        // loads a new document, and the unavailable tiles have to be disabled again in it.
        m_bFirstPage = false;
        UpdateInstrumentEntry();
        int dispensers = TheApp() ? TheApp()->GetMachineCount(TRUE, FALSE) : 0;
        if (dispensers < 1)
            m_pPageArea->SetElementValue(kCmdTinting, FALSE);
        // A tile whose pages are not part of this program is shown as
        // unavailable rather than answering with a beep.
        bool wizard = true;
        for (const char* name : ColorWizardPages())
            wizard = wizard && FindPageClass(name);
        if (!wizard)
            m_pPageArea->SetElementValue(kCmdColorWizard, FALSE);
        if (!FindPageClass(PageOfCommand(kCmdManualFormulas)))
            m_pPageArea->SetElementValue(kCmdManualFormulas, FALSE);
    } else if (ctrlId == 0) {
        m_bFirstBack = false;
        // Uses the group asked for by Create when there was one. The flag is cleared, so a later
        // load of the back page asks for the group page again.
        const int def = m_bGroupAsked ? m_nColorGroup : AskDefaultGroupPage();
        m_bGroupAsked = false;
        SetTitle(def < 0 ? Text(300).c_str() : "");
        if (!GetCurrentPage())
            ShowMainPanes();
        else
            show();
    }
    // The back page shows the window; the main page and the group page load
    // beside it and may finish first, and the start-up waits for the window.
    if (!m_bStarted && !m_bFirstBack && !m_bFirstMenu && !m_bFirstToolbar && !m_bFirstPage) {
        // While held, the start-up is only noted as due; HoldStartup posts it on release.
        if (m_bHoldStartup)
            m_bStartupDue = true;
        else
            PostMessage(WM_USER_STARTUP);
    }
}

void CMainW::HoldStartup(bool hold)
{
    m_bHoldStartup = hold;
    // The due flag is cleared before posting, so releasing twice does not post twice.
    if (!hold && m_bStartupDue) {
        m_bStartupDue = false;
        PostMessage(WM_USER_STARTUP);
    }
}

void CMainW::DelayedStartup()
{
    // A view that loads again before the posted message is handled can post a second start-up;
    // this guard makes the second one do nothing.
    if (m_bStarted)
        return;
    m_bStarted = true;
    update();
    ShellTrace("STARTUP");
    if (Hooks().updateDatabases)
        Hooks().updateDatabases(false);
    // A delay of 3 arms the timer with 3000 ms. A negative delay never arms it, so the machines
    // are not opened from here and the timers that follow from it are not armed either.
    int delay = Cfg() ? Cfg()->Get(settings::key::OptionsDelayDispenserInit) : 3;
    if (delay >= 0)
        SetTimer(2049, UINT(delay) * 1000);
}

// Timers 2049 and 2047 fire once, the first to open the machines and the second to finish the
// start-up. Timers 2040 to 2045 go to the machine hook and keep running, as nothing here stops
// them.
void CMainW::OnTimerTick(UINT id)
{
    const settings::CSettings* cfg = Cfg();
    switch (id) {
    case 2040:
    case 2041:
    case 2042:
    case 2043:
    case 2044:
    case 2045:
        if (Hooks().machineTimer)
            Hooks().machineTimer(this, id);
        break;
    case 2047:
        // Stopped before the work, so that the timer cannot fire again if the hook takes long or
        // runs a message loop of its own.
        KillTimer(2047);
        update();
        raise();
        activateWindow();
        if (Hooks().startupDone)
            Hooks().startupDone(this);
        break;
    case 2049: {
        // Stopped first for the same reason. The machines are opened before the timers below are
        // armed, so the first machine tick comes after the opening.
        KillTimer(2049);
        if (Hooks().openMachines)
            Hooks().openMachines(this);
        int agit = cfg ? cfg->Get(settings::key::TimersAgitDelayInit) : 30;
        int ric = cfg ? cfg->Get(settings::key::TimersRicDelayInit) : 60;
        int post = cfg ? cfg->Get(settings::key::ConstDelayPost) : 10;
        // Negative settings are raised to 0 before the cast, since -5 as an unsigned number would
        // be a huge delay. The values are seconds: the default of 30 becomes 30000 ms.
        SetTimer(2040, UINT(std::max(agit, 0)) * 1000);
        SetTimer(2042, UINT(std::max(ric, 0)) * 1000);
        SetTimer(2047, UINT(std::max(post, 0)) * 1000);
        ShellTrace("TIMERS armed");
        break;
    }
    default:
        break;
    }
}
