/*
 * Checks how posted messages are queued, filtered, fetched and dispatched. Tests post to logging
 * windows or to no window, take messages out with PeekMessageA or GetMessageA, and compare the
 * order with what was posted. Fetching alone runs no window procedure; the fixture's log fills
 * only when a message is dispatched or sent. Creating or destroying a window also writes to that
 * log, so tests that compare it clear it first.
 */
#include "tests/platform/win/win_fixture.h"

#include "tests/support/deadline.h"

#include <QTimer>

#include <chrono>

using namespace std::chrono_literals;

namespace {

using QueueTest = WinTest;

TEST_F(QueueTest, PeekRemovesAtMostOneMessageInPostingOrder)
{
    HWND window = MakeLoggingWindow();
    log.clear();
    for (WPARAM i = 1; i <= 3; ++i)
        ASSERT_TRUE(PostMessageA(window, WM_USER, i, LPARAM(10 * i)));
    // A message for no window shares the one queue, so it must come out after the three posted
    // before it.
    ASSERT_TRUE(PostMessageA(nullptr, WM_APP, 4, 0));

    MSG msg{};
    ASSERT_TRUE(PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE));
    EXPECT_EQ(msg.wParam, 1u) << "a look without removing sees the oldest";
    for (WPARAM expected = 1; expected <= 3; ++expected) {
        ASSERT_TRUE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
        EXPECT_EQ(msg.hwnd, window);
        EXPECT_EQ(msg.message, WM_USER);
        EXPECT_EQ(msg.wParam, expected);
        EXPECT_EQ(msg.lParam, LPARAM(10 * expected));
    }
    ASSERT_TRUE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.hwnd, nullptr);
    EXPECT_EQ(msg.message, WM_APP);
    EXPECT_FALSE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
    EXPECT_TRUE(log.empty()) << "peeking dispatches nothing";
}

// One filter and what it should take from the four messages the test posts, whose wParam values 1
// to 4 give the posting order.
struct FilterCase {
    const char* name;
    bool byWindow; // filter on the second window
    UINT min;
    UINT max;
    std::vector<WPARAM> expectedOrder; // wParam of the messages the filter yields
};

class QueueFilterTest : public WinTest, public ::testing::WithParamInterface<FilterCase> {};

TEST_P(QueueFilterTest, FilterTakesOnlyMatchingMessagesAndLeavesTheRest)
{
    const FilterCase& c = GetParam();
    HWND first = MakeLoggingWindow();
    HWND second = MakeLoggingWindow();
    PostMessageA(first, WM_USER, 1, 0);
    PostMessageA(second, WM_USER + 1, 2, 0);
    PostMessageA(first, WM_APP, 3, 0);
    PostMessageA(second, WM_USER, 4, 0);

    std::vector<WPARAM> taken;
    MSG msg;
    // The filter stays the same until nothing matches, so a match behind a skipped message must
    // still be found: OneWindow passes over 1 to reach 2, then over 3 to reach 4.
    while (PeekMessageA(&msg, c.byWindow ? second : nullptr, c.min, c.max, PM_REMOVE))
        taken.push_back(msg.wParam);
    EXPECT_EQ(taken, c.expectedOrder);

    std::vector<WPARAM> rest;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE))
        rest.push_back(msg.wParam);
    EXPECT_EQ(rest.size() + taken.size(), 4u) << "what the filter skipped stays queued";
}

// A min and max of 0 mean no limit on the message number. Both ends of a range count: WM_USER + 1
// to WM_APP takes messages 2 and 3, which sit exactly on the ends.
INSTANTIATE_TEST_SUITE_P(Filters, QueueFilterTest,
    ::testing::Values(FilterCase{"Any", false, 0, 0, {1, 2, 3, 4}},
        FilterCase{"OneWindow", true, 0, 0, {2, 4}},
        FilterCase{"Range", false, WM_USER + 1, WM_APP, {2, 3}},
        FilterCase{"SingleMessage", false, WM_USER, WM_USER, {1, 4}},
        FilterCase{"WindowAndRange", true, WM_USER, WM_USER, {4}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(QueueTest, PostToADeadWindowIsRefused)
{
    HWND window = MakeLoggingWindow();
    DestroyWindow(window);
    EXPECT_FALSE(PostMessageA(window, WM_USER, 0, 0));
    // A handle that was never given out is refused just like one whose window is gone.
    EXPECT_FALSE(PostMessageA(reinterpret_cast<HWND>(0xDEAD), WM_USER, 0, 0));
    MSG msg;
    EXPECT_FALSE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
}

TEST_F(QueueTest, DispatchReachesOnlyALiveTargetWindow)
{
    HWND live = MakeLoggingWindow(nullptr, 42);
    HWND doomed = MakeLoggingWindow(nullptr, 7);
    PostMessageA(doomed, WM_USER, 1, 0);
    PostMessageA(nullptr, WM_USER, 2, 0);
    PostMessageA(live, WM_USER, 3, 0);
    // Destroyed after the post, so its message is already waiting when the window goes.
    DestroyWindow(doomed);
    log.clear();

    MSG msg;
    std::vector<LRESULT> results;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE))
        results.push_back(DispatchMessageA(&msg));

    // Three results show that the dead window's message was still fetched. Dispatching it gives 0,
    // as does the one for no window, and only the live window's procedure answers 42.
    EXPECT_EQ(results, (std::vector<LRESULT>{0, 0, 42}));
    EXPECT_EQ(log, (std::vector<Received>{{live, WM_USER, 3, 0}}));
}

TEST_F(QueueTest, QuitEndsGetMessageAfterTheMessagesPostedBeforeIt)
{
    TestDeadline deadline(5s);
    HWND window = MakeLoggingWindow();
    log.clear();
    PostMessageA(window, WM_USER, 1, 0);
    PostQuitMessage(3);
    PostMessageA(window, WM_USER, 2, 0);

    MSG msg;
    int loops = 0;
    // GetMessageA returns 0 for WM_QUIT, which ends the loop but still fills msg, so the exit code
    // 3 can be read from wParam. The message posted after the quit is not dispatched here;
    // TearDown drains it.
    while (GetMessageA(&msg, nullptr, 0, 0)) {
        DispatchMessageA(&msg);
        ++loops;
    }
    EXPECT_EQ(loops, 1);
    EXPECT_EQ(msg.message, WM_QUIT);
    EXPECT_EQ(msg.wParam, 3u);
    EXPECT_EQ(log, (std::vector<Received>{{window, WM_USER, 1, 0}}));
}

TEST_F(QueueTest, GetMessageWaitsForAMessagePostedFromAQtEvent)
{
    TestDeadline deadline(5s);
    HWND window = MakeLoggingWindow();
    // Posted while GetMessageA is blocked in Qt, as a control's signal would.
    QTimer::singleShot(20, [window] { PostMessageA(window, WM_COMMAND, 9, 0); });
    MSG msg;
    // The queue is empty at this point, so the call can return only if it lets Qt's timer run
    // while it waits.
    ASSERT_TRUE(GetMessageA(&msg, nullptr, 0, 0));
    EXPECT_EQ(msg.message, WM_COMMAND);
    EXPECT_EQ(msg.wParam, 9u);
}

} // namespace
