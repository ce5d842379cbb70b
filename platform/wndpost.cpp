/*
 * Forwards PostToWindow calls through one process-wide function pointer and answers FALSE while it
 * is unset or the window is null.
 */
#include "platform/wndpost.h"

#include <atomic>

namespace plat {

namespace {
std::atomic<WindowPoster> g_poster{nullptr};
}

void SetWindowPoster(WindowPoster poster)
{
    g_poster = poster;
}

BOOL PostToWindow(CWnd* wnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    WindowPoster poster = g_poster.load();
    return poster && wnd ? poster(wnd, msg, wParam, lParam) : FALSE;
}

} // namespace plat
