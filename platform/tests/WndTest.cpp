/*
 * Exercises the window class on top of Qt: messages sent and posted, numbered timers, and modal
 * loops ended by an exception or a quit. RecordingWnd notes what reaches WindowProc, and the tests
 * run the event loop until the expected entries are there. The fixture creates the application
 * first, since a widget cannot exist without one.
 */
#include "platform/qt/wnd.h"
#include "platform/testing/WaitFor.h"

#include <QApplication>
#include <QTimer>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include <stdexcept>
#include <thread>
#include <vector>

namespace {

void EnsureApp()
{
    // These are static because QApplication keeps references to them for its whole life.
    static int argc = 1;
    static char name[] = "platform_tests";
    static char* argv[] = {name, nullptr};
    if (!qApp)
        new QApplication(argc, argv);
}

using plat::test::WaitFor;

struct RecordingWnd : CWnd {
    std::vector<UINT> seen;
    bool throwOn42 = false;
    LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override
    {
        if (msg == WM_USER + 42 && throwOn42)
            throw std::runtime_error("handler failed");
        // A timer is noted by its number and not as WM_TIMER, so tests can tell timers apart.
        seen.push_back(msg == WM_TIMER ? UINT(wParam) : msg);
        return LRESULT(wParam + WPARAM(lParam));
    }
};

// Windows are widgets: the application comes first.
class Wnd : public ::testing::Test {
protected:
    static void SetUpTestSuite() { EnsureApp(); }
};

} // namespace

TEST_F(Wnd, PostedMessagesArriveInOrderAndSendAnswersAtOnce)
{
    RecordingWnd w;
    // The answer is wParam + lParam, 2 + 3 = 5, and it is there without any event loop running.
    EXPECT_EQ(w.SendMessage(WM_USER + 1, 2, 3), 5);
    w.PostMessage(WM_USER + 2);
    w.PostMessage(WM_USER + 3);
    ASSERT_TRUE(WaitFor([&] { return w.seen.size() == 3; }));
    EXPECT_EQ(w.seen, (std::vector<UINT>{WM_USER + 1, WM_USER + 2, WM_USER + 3}));
}

TEST_F(Wnd, PostFromAnotherThreadAndToAGoneWindow)
{
    auto* w = new RecordingWnd;
    std::thread([w] { EXPECT_TRUE(CWnd::PostTo(w, WM_USER + 5)); }).join();
    ASSERT_TRUE(WaitFor([&] { return w->seen.size() == 1; }));
    delete w;
    // From here w is only an address: both calls have to recognise a destroyed window without
    // touching it.
    EXPECT_FALSE(CWnd::IsWindow(w));
    EXPECT_FALSE(CWnd::PostTo(w, WM_USER + 5));
}

TEST_F(Wnd, NumberedTimersTickUntilKilled)
{
    RecordingWnd w;
    w.SetTimer(2040, 10);
    ASSERT_TRUE(WaitFor([&] { return w.seen.size() >= 2; }));
    EXPECT_EQ(w.seen.front(), 2040u);
    EXPECT_TRUE(w.KillTimer(2040));
    // The result tells whether the timer was still running, so a second kill gives false.
    EXPECT_FALSE(w.KillTimer(2040));
    size_t n = w.seen.size();
    // Another timer of the same period, started later, ticks twice: the
    // killed one would have ticked before it.
    w.SetTimer(2041, 10);
    ASSERT_TRUE(WaitFor([&] { return std::count(w.seen.begin() + long(n), w.seen.end(), 2041u) >= 2; }));
    EXPECT_EQ(std::count(w.seen.begin() + long(n), w.seen.end(), 2040u), 0);
    w.KillTimer(2041);
}

TEST_F(Wnd, AnExceptionEndsTheModalLoopAndIsThrownAfterIt)
{
    RecordingWnd w;
    w.throwOn42 = true;
    w.PostMessage(WM_USER + 42);
    bool ended = false;
    EXPECT_THROW(plat::RunMessageLoop([&] { return ended; }), std::runtime_error);
    // The depth has to be back at 0 although the loop was left by an exception.
    EXPECT_EQ(plat::ModalDepth(), 0);
    // Outside a modal loop the exception stops at the dispatch.
    w.PostMessage(WM_USER + 42);
    // This message arriving shows that the exception before it did not stop the dispatching.
    w.PostMessage(WM_USER + 43);
    EXPECT_TRUE(WaitFor([&] { return !w.seen.empty() && w.seen.back() == WM_USER + 43; }));
}

TEST_F(Wnd, AQuitEndsEveryModalLoop)
{
    QTimer::singleShot(10, [] { plat::PostQuitMessage(0); });
    // The condition never becomes true, so only the quit can end the loop, and false reports that.
    EXPECT_FALSE(plat::RunMessageLoop([] { return false; }));
    EXPECT_TRUE(plat::QuitRequested());
    // The request stays set until it is reset, and would otherwise reach later tests.
    plat::ResetQuit();
    QCoreApplication::processEvents(); // the queued exit of the main loop, harmless here
}
