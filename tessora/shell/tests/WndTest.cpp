/*
 * Checks how CWnd windows receive messages and how plat's modal loop ends. A Recorder logs what
 * reaches its WindowProc(), and the tests pump events with WaitFor() or RunMessageLoop() until the
 * log or the loop shows the result. Covered are order, other threads, deleted windows, timers,
 * exceptions and quits.
 */
#include "tessora/shell/tests/ShellTestEnv.h"

#include "platform/wnd.h"

#include <QCoreApplication>
#include <QTimer>

#include <stdexcept>
#include <thread>
#include <vector>

namespace {

struct Recorder : CWnd {
    std::vector<UINT> seen;
    bool throwOn42 = false;
    LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override
    {
        // Throws before the log entry, so a failed message leaves no trace in seen.
        if (msg == WM_USER + 42 && throwOn42)
            throw std::runtime_error("handler failed");
        // A timer tick is logged under its timer number, 2040 for instance, not as WM_TIMER.
        seen.push_back(msg == WM_TIMER ? UINT(wParam) : msg);
        return LRESULT(wParam + WPARAM(lParam));
    }
};

} // namespace

TEST(Wnd, PostedMessagesArriveInOrderAndSendAnswersAtOnce)
{
    Recorder w;
    // WindowProc() answers 2 + 3 = 5 before any event is pumped.
    EXPECT_EQ(w.SendMessage(WM_USER + 1, 2, 3), 5);
    w.PostMessage(WM_USER + 2);
    w.PostMessage(WM_USER + 3);
    ASSERT_TRUE(WaitFor([&] { return w.seen.size() == 3; }));
    EXPECT_EQ(w.seen, (std::vector<UINT>{WM_USER + 1, WM_USER + 2, WM_USER + 3}));
}

TEST(Wnd, PostFromAnotherThreadAndToAGoneWindow)
{
    auto* w = new Recorder;
    std::thread([w] { EXPECT_TRUE(CWnd::PostTo(w, WM_USER + 5)); }).join();
    ASSERT_TRUE(WaitFor([&] { return w->seen.size() == 1; }));
    delete w;
    EXPECT_FALSE(CWnd::IsWindow(w));
    EXPECT_FALSE(CWnd::PostTo(w, WM_USER + 5));
}

TEST(Wnd, NumberedTimersTickUntilKilled)
{
    Recorder w;
    w.SetTimer(2040, 10);
    ASSERT_TRUE(WaitFor([&] { return w.seen.size() >= 2; }));
    EXPECT_EQ(w.seen.front(), 2040u);
    EXPECT_TRUE(w.KillTimer(2040));
    EXPECT_FALSE(w.KillTimer(2040));
    size_t n = w.seen.size();
    // The condition never holds, so this pumps events for 60 ms, six periods of the killed timer.
    WaitFor([] { return false; }, 60);
    EXPECT_EQ(w.seen.size(), n);
}

TEST(Wnd, AnExceptionEndsTheModalLoopAndIsThrownAfterIt)
{
    Recorder w;
    w.throwOn42 = true;
    w.PostMessage(WM_USER + 42);
    bool ended = false;
    // ended stays false: only the exception can end this loop.
    EXPECT_THROW(plat::RunMessageLoop([&] { return ended; }), std::runtime_error);
    EXPECT_EQ(plat::ModalDepth(), 0);
    // Outside a modal loop the exception stops at the dispatch.
    w.PostMessage(WM_USER + 42);
    w.PostMessage(WM_USER + 43);
    EXPECT_TRUE(WaitFor([&] { return !w.seen.empty() && w.seen.back() == WM_USER + 43; }));
}

TEST(Wnd, AQuitEndsEveryModalLoop)
{
    QTimer::singleShot(10, [] { plat::PostQuitMessage(0); });
    EXPECT_FALSE(plat::RunMessageLoop([] { return false; }));
    EXPECT_TRUE(plat::QuitRequested());
    // Clears the quit so that it does not reach the tests that follow.
    plat::ResetQuit();
    QCoreApplication::processEvents(); // the queued exit of the main loop, harmless here
}
