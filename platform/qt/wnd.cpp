/*
 * Carries numbered messages to widgets over Qt's event queue and runs the modal and main loops
 * that a handler can end. A posted message becomes a custom event, which event() unpacks into
 * Dispatch and from there into the virtual WindowProc; timer ticks join the same path. Exceptions
 * stop at Dispatch and go to Catch, which parks them for the innermost modal loop or prints them
 * when none runs. The set of live windows is shared between threads under its mutex, while the
 * pending exception and the modal depth belong to the UI thread.
 */
#include "platform/qt/wnd.h"

#include "platform/wndpost.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QEvent>
#include <QThread>
#include <QTimerEvent>

#include <atomic>
#include <cctype>
#include <cstdio>
#include <mutex>
#include <set>
#include <string>

namespace {

const QEvent::Type kMessageEvent = static_cast<QEvent::Type>(QEvent::registerEventType());

class MessageEvent : public QEvent {
public:
    MessageEvent(UINT m, WPARAM w, LPARAM l) : QEvent(kMessageEvent), msg(m), wParam(w), lParam(l) {}
    UINT msg;
    WPARAM wParam;
    LPARAM lParam;
};

// Live windows, so that a worker can post to a window that may be gone.
std::mutex g_liveMutex;
std::set<const CWnd*> g_live;

// Exceptions caught at dispatch while a modal loop runs (UI thread only).
std::exception_ptr g_pending;
int g_modalDepth = 0;
std::atomic<bool> g_quit{false};
std::atomic<int> g_quitCode{0};

void Report(const char* what)
{
    std::fprintf(stderr, "Tessora: unhandled error in a message handler: %s\n", what);
}

// Must be called from inside a catch block: current_exception and the bare throw both need an
// exception being handled.
void Catch()
{
    if (g_modalDepth > 0) {
        // The first exception wins; a later one caught before the loop has ended is dropped.
        if (!g_pending)
            g_pending = std::current_exception();
        // Wake the loop so that it sees the pending exception.
        if (auto* d = QAbstractEventDispatcher::instance())
            d->wakeUp();
        return;
    }
    try {
        throw;
    } catch (const std::exception& e) {
        Report(e.what());
    } catch (...) {
        Report("unknown exception");
    }
}

} // namespace

CWnd::CWnd(QWidget* parent, Qt::WindowFlags flags) : QWidget(parent, flags)
{
    // Code without widgets posts to windows through this once one exists.
    plat::SetWindowPoster(&CWnd::PostTo);
    std::lock_guard<std::mutex> lock(g_liveMutex);
    g_live.insert(this);
}

CWnd::~CWnd()
{
    std::lock_guard<std::mutex> lock(g_liveMutex);
    g_live.erase(this);
}

BOOL CWnd::PostMessage(UINT msg, WPARAM wParam, LPARAM lParam)
{
    QCoreApplication::postEvent(this, new MessageEvent(msg, wParam, lParam));
    return TRUE;
}

BOOL CWnd::PostTo(CWnd* wnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    // The lock is held across postEvent, so the window cannot get through its destructor between
    // the lookup and the post. An event still queued when the window dies is discarded by Qt.
    std::lock_guard<std::mutex> lock(g_liveMutex);
    if (!wnd || !g_live.count(wnd))
        return FALSE;
    QCoreApplication::postEvent(wnd, new MessageEvent(msg, wParam, lParam));
    return TRUE;
}

bool CWnd::IsWindow(const CWnd* wnd)
{
    std::lock_guard<std::mutex> lock(g_liveMutex);
    return wnd && g_live.count(wnd);
}

LRESULT CWnd::SendMessage(UINT msg, WPARAM wParam, LPARAM lParam)
{
    // Bypasses Dispatch, so an exception from the handler reaches the sender.
    return WindowProc(msg, wParam, lParam);
}

UINT CWnd::SetTimer(UINT id, UINT ms)
{
    // The old timer goes first, so when startTimer fails (answers 0) the id is left with no timer
    // at all.
    KillTimer(id);
    int t = startTimer(int(ms));
    if (t == 0)
        return 0;
    m_timers[id] = t;
    return id;
}

BOOL CWnd::KillTimer(UINT id)
{
    auto it = m_timers.find(id);
    if (it == m_timers.end())
        return FALSE;
    killTimer(it->second);
    m_timers.erase(it);
    return TRUE;
}

LRESULT CWnd::Dispatch(UINT msg, WPARAM wParam, LPARAM lParam)
{
    try {
        return WindowProc(msg, wParam, lParam);
    } catch (...) {
        Catch();
    }
    return 0;
}

LRESULT CWnd::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam)
{
    return DefWindowProc(msg, wParam, lParam);
}

LRESULT CWnd::DefWindowProc(UINT msg, WPARAM, LPARAM)
{
    if (msg == WM_CLOSE)
        close();
    return 0;
}

bool CWnd::event(QEvent* e)
{
    if (e->type() == kMessageEvent) {
        auto* m = static_cast<MessageEvent*>(e);
        Dispatch(m->msg, m->wParam, m->lParam);
        return true;
    }
    return QWidget::event(e);
}

void CWnd::timerEvent(QTimerEvent* e)
{
    for (const auto& [id, t] : m_timers) {
        if (t == e->timerId()) {
            // The handler may set or kill timers and so change m_timers; returning right after it
            // keeps the loop off an iterator that may be gone.
            Dispatch(WM_TIMER, id, 0);
            return;
        }
    }
    QWidget::timerEvent(e);
}

namespace plat {

void Guarded(const std::function<void()>& fn)
{
    try {
        fn();
    } catch (...) {
        Catch();
    }
}

bool RunMessageLoop(const std::function<bool()>& done)
{
    ++g_modalDepth;
    bool quit = false;
    while (true) {
        if (g_pending)
            break;
        if (g_quit) {
            quit = true;
            break;
        }
        if (done())
            break;
        // Blocks until something arrives, which is why Catch and PostQuitMessage wake the
        // dispatcher after setting their state.
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    // The depth drops before the rethrow. With two nested loops the exception leaves the inner one
    // through the handler that started it; if it reaches Dispatch, Catch sees depth 1 and parks it
    // again for the outer loop.
    --g_modalDepth;
    if (g_pending) {
        std::exception_ptr e = g_pending;
        g_pending = nullptr;
        std::rethrow_exception(e);
    }
    return !quit;
}

int ModalDepth()
{
    return g_modalDepth;
}

namespace {
std::atomic<bool> g_mainLoop{false};

// Ends the main loop once no modal loop runs any more (they end first, each
// seeing the quit flag).
void ExitMainLoopWhenUnwound()
{
    auto* app = QCoreApplication::instance();
    if (!app || !g_mainLoop)
        return;
    QMetaObject::invokeMethod(
        app,
        [] {
            // A modal loop also pumps this queued call, so it queues itself again until the depth
            // is 0 and only then ends exec().
            if (g_modalDepth > 0)
                ExitMainLoopWhenUnwound();
            else
                QCoreApplication::exit(g_quitCode);
        },
        Qt::QueuedConnection);
}
} // namespace

int RunMainLoop()
{
    g_mainLoop = true;
    // A quit asked before this point queued no exit, since g_mainLoop was still false; the flag is
    // tested here so that exec() is not entered.
    int rc = g_quit ? int(g_quitCode) : QCoreApplication::exec();
    g_mainLoop = false;
    return rc;
}

void PostQuitMessage(int code)
{
    // The code is stored before the flag, so whoever sees the flag set also finds the code.
    g_quitCode = code;
    g_quit = true;
    if (auto* app = QCoreApplication::instance()) {
        ExitMainLoopWhenUnwound();
        if (auto* d = QAbstractEventDispatcher::instance(app->thread()))
            d->wakeUp();
    }
}

bool QuitRequested()
{
    return g_quit;
}

void ResetQuit()
{
    g_quit = false;
}

UINT RegisterWindowMessage(const char* name)
{
    static std::mutex m;
    static std::map<std::string, UINT> numbers;
    std::lock_guard<std::mutex> lock(m);
    std::string key = name ? name : "";
    for (auto& c : key)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    auto it = numbers.find(key);
    if (it != numbers.end())
        return it->second;
    // Entries are never removed, so the size is the next free offset: the first name gets 0xC000,
    // the second 0xC001.
    UINT n = 0xC000 + UINT(numbers.size());
    numbers[key] = n;
    return n;
}

} // namespace plat
