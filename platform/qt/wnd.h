// Windows-style messages on Qt widgets: a QWidget base with PostMessage,
// SendMessage, numbered timers and one virtual WindowProc. Every message is
// dispatched through one place that catches C++ exceptions: an exception
// never crosses Qt's event loop. Inside a modal loop (RunMessageLoop) the
// caught exception ends the loop and is thrown again once it has returned;
// at the top level it is reported on standard error and dropped.
#pragma once

#include "platform/wintypes.h"

#include <QWidget>

#include <exception>
#include <functional>
#include <map>

// The message numbers the program speaks, with their Windows values.
constexpr UINT WM_NULL = 0x0000;
constexpr UINT WM_CREATE = 0x0001;
constexpr UINT WM_DESTROY = 0x0002;
constexpr UINT WM_CLOSE = 0x0010;
constexpr UINT WM_QUIT = 0x0012;
constexpr UINT WM_SETFONT = 0x0030;
constexpr UINT WM_GETDLGCODE = 0x0087;
constexpr UINT WM_KEYDOWN = 0x0100;
constexpr UINT WM_KEYUP = 0x0101;
constexpr UINT WM_CHAR = 0x0102;
constexpr UINT WM_COMMAND = 0x0111;
constexpr UINT WM_SYSCOMMAND = 0x0112;
constexpr UINT WM_TIMER = 0x0113;
constexpr UINT WM_MOUSEMOVE = 0x0200;
constexpr UINT SC_CLOSE = 0xF060;
constexpr UINT DLGC_WANTARROWS = 0x0001, DLGC_WANTALLKEYS = 0x0004, DLGC_WANTCHARS = 0x0080;
constexpr WPARAM VK_RETURN = 13;

class CWnd : public QWidget {
public:
    explicit CWnd(QWidget* parent = nullptr, Qt::WindowFlags flags = {});
    ~CWnd() override;

    // Queued to this window's thread; safe from any thread while the window
    // lives (use PostTo when the window may be gone).
    BOOL PostMessage(UINT msg, WPARAM wParam = 0, LPARAM lParam = 0);
    // Handled at once, on the calling (UI) thread.
    LRESULT SendMessage(UINT msg, WPARAM wParam = 0, LPARAM lParam = 0);

    // Thread-safe post to a window that may have been destroyed: FALSE then.
    static BOOL PostTo(CWnd* wnd, UINT msg, WPARAM wParam = 0, LPARAM lParam = 0);
    // True while the window object exists.
    static bool IsWindow(const CWnd* wnd);

    // Numbered timers: WM_TIMER with wParam = id every `ms` milliseconds.
    // Setting an id that runs restarts it.
    UINT SetTimer(UINT id, UINT ms);
    BOOL KillTimer(UINT id);
    bool HasTimer(UINT id) const { return m_timers.count(id) != 0; }

    int GetDlgCtrlID() const { return m_ctrlId; }
    void SetDlgCtrlID(int id) { m_ctrlId = id; }

    // Calls WindowProc inside the exception guard.
    LRESULT Dispatch(UINT msg, WPARAM wParam, LPARAM lParam);

protected:
    // The one message handler. The default does nothing and answers 0.
    virtual LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam);
    // The default handling for what a window procedure does not handle.
    LRESULT DefWindowProc(UINT msg, WPARAM wParam, LPARAM lParam);

    bool event(QEvent* e) override;
    void timerEvent(QTimerEvent* e) override;

private:
    std::map<UINT, int> m_timers; // our id -> Qt timer id
    int m_ctrlId = 0;
};

namespace plat {

// Runs `fn` inside the exception guard of message dispatch.
void Guarded(const std::function<void()>& fn);

// A modal loop: pumps the thread's events until `done()` answers true. An
// exception caught at dispatch while it runs ends it and is thrown from
// here. Answers false when a quit was asked (PostQuitMessage) meanwhile; the
// quit stays asked.
bool RunMessageLoop(const std::function<bool()>& done);
// Depth of the running modal loops.
int ModalDepth();

// The application's main loop (QApplication::exec); the quit code.
int RunMainLoop();
// Asks the application to end: every modal loop returns false and then the
// main loop ends with `code`.
void PostQuitMessage(int code);
bool QuitRequested();
// Tests: forget an earlier quit.
void ResetQuit();

// A program-wide message number for a name (0xC000 upward), the same number
// for the same name during the process's life.
UINT RegisterWindowMessage(const char* name);

} // namespace plat
