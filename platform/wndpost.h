// Posting a message to a window from code that has no widgets (the serial
// port of the main program's core posts to its owner window). The Qt part of
// the platform answers the call as soon as it is linked in, which it is
// wherever a window exists to post to; without it nothing is posted.
#pragma once

#include "platform/wintypes.h"

class CWnd;

namespace plat {

using WindowPoster = BOOL (*)(CWnd* wnd, UINT msg, WPARAM wParam, LPARAM lParam);

void SetWindowPoster(WindowPoster poster);
// FALSE when no window part is linked or the window is gone.
BOOL PostToWindow(CWnd* wnd, UINT msg, WPARAM wParam = 0, LPARAM lParam = 0);

} // namespace plat
