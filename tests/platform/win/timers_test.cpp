/*
 * Checks when timers tick, in what order, and when they are refused. A tick is no stored message:
 * a due timer yields WM_TIMER when the queue is looked at, so tests set timers, sleep past the
 * interval and then peek. Sleeping is enough because nothing has to run in between. Exact tick
 * counts are compared only where a slow machine cannot add further ticks; elsewhere the loops stop
 * early or allow a margin.
 */
#include "tests/platform/win/win_fixture.h"
#include "platform/win/timer_table.h"

#include "tests/support/deadline.h"

#include <chrono>
#include <thread>

using namespace std::chrono_literals;

namespace {

using TimersTest = WinTest;

// The extra 20 ms keep a timer set just before from being still short of due.
void SleepPast(std::chrono::milliseconds interval)
{
    std::this_thread::sleep_for(interval + 20ms);
}

TEST_F(TimersTest, DueTimerYieldsOneTickAndIsRearmed)
{
    HWND window = MakeLoggingWindow();
    ASSERT_EQ(SetTimer(window, 7, 100), 7u);
    MSG msg;
    EXPECT_FALSE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) << "not due yet";

    // The wait is 320 ms, so a timer that stored its ticks would have three of them by now.
    SleepPast(300ms); // several intervals: still only one tick waits
    ASSERT_TRUE(PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE));
    ASSERT_TRUE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) << "looking without removing does not re-arm";
    EXPECT_EQ(msg.hwnd, window);
    EXPECT_EQ(msg.message, WM_TIMER);
    EXPECT_EQ(msg.wParam, 7u);
    EXPECT_FALSE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) << "never two ticks pending for one timer";

    // The next interval counts from the retrieval above, so one more wait of 120 ms makes the
    // timer due again.
    SleepPast(100ms);
    EXPECT_TRUE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) << "re-armed after retrieval";
}

TEST_F(TimersTest, PostedMessagesComeBeforeATick)
{
    HWND window = MakeLoggingWindow();
    SetTimer(window, 1, 10);
    SleepPast(10ms);
    PostMessageA(window, WM_USER, 1, 0);
    PostMessageA(window, WM_USER, 2, 0);

    // A slow peek loop may see the re-armed timer tick again: those come last.
    std::vector<UINT> order;
    MSG msg;
    while (order.size() < 3 && PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE))
        order.push_back(msg.message);
    EXPECT_EQ(order, (std::vector<UINT>{WM_USER, WM_USER, WM_TIMER}));
}

TEST_F(TimersTest, OverdueTimersTakeTurnsOldestFirst)
{
    // Timer 2 is due at about 50 ms and timer 1 at about 60 ms. The higher id is set first so that
    // taking timers by id would give 1, 2 and fail.
    HWND window = MakeLoggingWindow();
    SetTimer(window, 2, 50);
    std::this_thread::sleep_for(10ms);
    SetTimer(window, 1, 50);
    SleepPast(60ms);

    // The first two ticks (a slow peek loop may see the first re-armed one
    // tick again after them).
    std::vector<WPARAM> ids;
    MSG msg;
    while (ids.size() < 2 && PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE))
        ids.push_back(msg.wParam);
    EXPECT_EQ(ids, (std::vector<WPARAM>{2, 1}));
}

TEST_F(TimersTest, KillAndDestroyStopTicks)
{
    HWND window = MakeLoggingWindow();
    HWND child = MakeLoggingWindow(window);
    SetTimer(window, 1, 10);
    SetTimer(child, 2, 10);
    SetTimer(window, 3, 10);
    EXPECT_TRUE(KillTimer(window, 3));
    EXPECT_FALSE(KillTimer(window, 3)) << "already killed";
    EXPECT_FALSE(KillTimer(child, 1)) << "the id belongs to another window";
    // Destroying the parent also destroys the child, so timers 1 and 2 must both go without a
    // KillTimer.
    DestroyWindow(window);
    SleepPast(10ms);
    MSG msg;
    EXPECT_FALSE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
}

TEST_F(TimersTest, SetAgainReplacesTheInterval)
{
    HWND window = MakeLoggingWindow();
    SetTimer(window, 1, 10);
    // The same window and id name the same timer. Had the old 10 ms interval survived, a tick
    // would be waiting after the 30 ms sleep.
    ASSERT_EQ(SetTimer(window, 1, 60000), 1u);
    SleepPast(10ms);
    MSG msg;
    EXPECT_FALSE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
}

TEST_F(TimersTest, ZeroIntervalIsNotAlwaysDue)
{
    // A timer due at every peek would keep the loop from ever sleeping. Peek
    // for a while: a timer with some minimum interval ticks a few times, one
    // without ticks on nearly every peek.
    HWND window = MakeLoggingWindow();
    ASSERT_EQ(SetTimer(window, 1, 0), 1u);
    int ticks = 0;
    int peeks = 0;
    const auto end = std::chrono::steady_clock::now() + 100ms;
    MSG msg;
    while (std::chrono::steady_clock::now() < end) {
        ++peeks;
        ticks += PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE) ? 1 : 0;
    }
    EXPECT_GT(peeks, 100) << "too few peeks to tell";
    // 15 ticks in 100 ms allow for a minimum interval of about 7 ms or more.
    EXPECT_LE(ticks, 15);
}

TEST_F(TimersTest, RefusedTimers)
{
    HWND window = MakeLoggingWindow();
    HWND dead = MakeLoggingWindow();
    DestroyWindow(dead);
    EXPECT_EQ(SetTimer(dead, 1, 10), 0u);
    EXPECT_EQ(SetTimer(reinterpret_cast<HWND>(0xBAD), 1, 10), 0u);
    EXPECT_EQ(SetTimer(window, 0, 10), 0u) << "a window timer needs an id";

    // SetLimit answers with the limit it replaces, here the default.
    EXPECT_EQ(win::Timers().SetLimit(2), kDefaultLimit);
    EXPECT_EQ(SetTimer(window, 1, 1000), 1u);
    EXPECT_EQ(SetTimer(window, 2, 1000), 2u);
    EXPECT_EQ(SetTimer(window, 3, 1000), 0u) << "beyond the limit";
    // Both places are taken at this point, so this works only because an existing timer is looked
    // up before the limit is applied.
    EXPECT_EQ(SetTimer(window, 2, 500), 2u) << "changing a timer takes no new one";
    KillTimer(window, 1);
    EXPECT_EQ(SetTimer(window, 3, 1000), 3u) << "a killed timer frees its place";
}

TEST_F(TimersTest, ThreadTimersGetTheirOwnIds)
{
    // Without a window the id passed in does not name a new timer; the call picks one and returns
    // it, and KillTimer needs that value later.
    const UINT_PTR first = SetTimer(nullptr, 0, 10);
    const UINT_PTR second = SetTimer(nullptr, 0, 10);
    ASSERT_NE(first, 0u);
    ASSERT_NE(second, 0u);
    EXPECT_NE(first, second);
    EXPECT_EQ(SetTimer(nullptr, first, 20), first) << "naming an existing thread timer changes it";

    // After 40 ms both timers are due, the first with its new 20 ms interval. Only one tick is
    // taken, as either will do for the dispatch below.
    SleepPast(20ms);
    MSG msg;
    ASSERT_TRUE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.hwnd, nullptr);
    EXPECT_EQ(msg.message, WM_TIMER);
    EXPECT_EQ(DispatchMessageA(&msg), 0) << "a thread tick has no window to reach";
    EXPECT_TRUE(KillTimer(nullptr, first));
    EXPECT_TRUE(KillTimer(nullptr, second));
}

} // namespace
