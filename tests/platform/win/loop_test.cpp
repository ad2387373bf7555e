#include "tests/platform/win/win_fixture.h"
#include "platform/platform.h"

#include "tests/support/deadline.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <thread>

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

namespace {

using LoopTest = WinTest;

TEST(PlatformStateTest, ANewStateKeepsTheApplicationAndForgetsTheOldTables)
{
    QCoreApplication* before = QCoreApplication::instance();
    ASSERT_NE(before, nullptr);
    HWND old = win::CreateWindowWithProc("old", 0, 0, 0, 10, 10, nullptr, 0, [](HWND, UINT, WPARAM, LPARAM) -> LRESULT {
        return 0;
    });
    ASSERT_TRUE(IsWindow(old));
    PostMessageA(nullptr, WM_APP, 0, 0);
    ASSERT_NE(SetTimer(nullptr, 0, 10), 0u);
    platform::Shutdown();
    char name[] = "again";
    char* argv[] = {name, nullptr};
    platform::Initialize(1, argv);
    EXPECT_EQ(QCoreApplication::instance(), before);
    EXPECT_FALSE(IsWindow(old));
    std::this_thread::sleep_for(20ms);
    MSG msg;
    EXPECT_FALSE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) << "neither the post nor the timer survived";
}

// A death test's child may run without the state the parent's test had.
void InitializeTwice()
{
    char name[] = "twice";
    char* argv[] = {name, nullptr};
    if (!platform::HasState())
        platform::Initialize(1, argv);
    platform::Initialize(1, argv);
}

void UseAfterShutdown()
{
    if (platform::HasState())
        platform::Shutdown();
    IsWindow(nullptr);
}

TEST(PlatformStateDeathTest, UseWithoutAStateEndsWithASentence)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(UseAfterShutdown(), "without a platform state: call platform::Initialize");
    EXPECT_DEATH(InitializeTwice(), "called twice");
}

TEST_F(LoopTest, WaitMessageReturnsWhenAnotherThreadWakesIt)
{
    TestDeadline deadline(10s);
    std::atomic<bool> woken{false};
    std::thread waker([&woken] {
        std::this_thread::sleep_for(100ms);
        woken = true;
        win::WakeMessageLoop();
    });
    // Nothing else can end the wait: no timer, no message, no Qt event.
    while (!woken)
        WaitMessage();
    waker.join();
    SUCCEED();
}

TEST_F(LoopTest, WaitMessageReturnsAtOnceWhenSomethingIsReady)
{
    TestDeadline deadline(5s);
    HWND window = MakeLoggingWindow();
    PostMessageA(window, WM_USER, 0, 0);
    EXPECT_TRUE(WaitMessage());
    DrainQueue();

    SetTimer(window, 1, 10);
    std::this_thread::sleep_for(30ms);
    EXPECT_TRUE(WaitMessage()) << "a due timer counts";
}

TEST_F(LoopTest, GetMessageSleepsUntilTheTimerIsDue)
{
    TestDeadline deadline(5s);
    HWND window = MakeLoggingWindow();
    const auto start = Clock::now();
    SetTimer(window, 1, 150);
    MSG msg;
    ASSERT_TRUE(GetMessageA(&msg, nullptr, 0, 0));
    EXPECT_EQ(msg.message, WM_TIMER);
    EXPECT_GE(Clock::now() - start, 150ms) << "a tick never comes early";
}

// Counts how often the UI thread went to sleep in Qt's dispatcher. A loop that
// spins instead of sleeping goes through the dispatcher thousands of times
// while it waits for a tick; one that sleeps, a handful.
class SleepCounter {
public:
    SleepCounter()
    {
        connection_ = QObject::connect(QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::aboutToBlock,
            [this] { ++sleeps_; });
    }
    ~SleepCounter() { QObject::disconnect(connection_); }
    int sleeps() const { return sleeps_; }

private:
    QMetaObject::Connection connection_;
    int sleeps_ = 0;
};

constexpr int kFewSleeps = 20;

TEST_F(LoopTest, WaitingForATickSleepsInsteadOfSpinning)
{
    TestDeadline deadline(5s);
    HWND waited = MakeLoggingWindow();
    HWND other = MakeLoggingWindow();
    struct Case {
        const char* name;
        HWND filter;
        bool otherTimerOverdue;
    };
    for (const Case& c : {Case{"any window", nullptr, false}, Case{"one window", waited, false},
             Case{"one window while another's tick waits", waited, true}}) {
        SCOPED_TRACE(c.name);
        if (c.otherTimerOverdue) {
            SetTimer(other, 2, 10);
            std::this_thread::sleep_for(30ms);
        }
        SetTimer(waited, 1, 150);
        SleepCounter counter;
        MSG msg;
        ASSERT_TRUE(GetMessageA(&msg, c.filter, 0, 0));
        EXPECT_EQ(msg.hwnd, waited);
        EXPECT_EQ(msg.message, WM_TIMER);
        EXPECT_GE(counter.sleeps(), 1);
        EXPECT_LE(counter.sleeps(), kFewSleeps);
        KillTimer(waited, 1);
        KillTimer(other, 2);
    }
}

TEST_F(LoopTest, ModalLoopKeepsDispatchingTicksUntilDone)
{
    TestDeadline deadline(10s);
    int ticks = 0;
    bool laterDispatched = false;
    HWND window = MakeWindow([&ticks, &laterDispatched](HWND self, UINT message, WPARAM, LPARAM) -> LRESULT {
        if (message == WM_TIMER && ++ticks == 3) {
            KillTimer(self, 1);
            PostMessageA(self, WM_USER, 0, 0); // for the outer loop: the modal one is done
        }
        if (message == WM_USER)
            laterDispatched = true;
        return 0;
    });
    SetTimer(window, 1, 20);
    win::RunModalLoop([&ticks] { return ticks >= 3; });
    EXPECT_FALSE(laterDispatched) << "the loop dispatched a message after it was done";
    MSG msg;
    EXPECT_TRUE(PeekMessageA(&msg, window, WM_USER, WM_USER, PM_REMOVE)) << "the message posted at the third tick";
    DestroyWindow(window);
}

TEST_F(LoopTest, ModalLoopEndsWhenAQtEventSaysSo)
{
    // A dialog's button sets the flag from inside Qt's event handling, with no
    // message of ours behind it: the loop must notice before blocking.
    TestDeadline deadline(10s);
    bool done = false;
    QTimer::singleShot(0, [&done] { done = true; }); // handled in the loop's first look at the queue
    // A loop that blocks waiting for a message of ours is woken by this one,
    // seconds later, which tells it apart from one that saw the flag.
    bool wokenByMessage = false;
    HWND window = MakeWindow([](HWND, UINT, WPARAM, LPARAM) -> LRESULT { return 0; });
    QTimer wake;
    wake.setSingleShot(true);
    QObject::connect(&wake, &QTimer::timeout, [&wokenByMessage, window] {
        wokenByMessage = true;
        PostMessageA(window, WM_USER, 0, 0);
    });
    wake.start(3000);
    win::RunModalLoop([&done] { return done; });
    EXPECT_FALSE(wokenByMessage) << "the loop blocked after the flag was set";
    DestroyWindow(window);
}

TEST_F(LoopTest, ModalLoopLeavesAQuitForTheOuterLoop)
{
    TestDeadline deadline(5s);
    HWND window = MakeLoggingWindow();
    PostMessageA(window, WM_USER, 1, 0);
    PostQuitMessage(5);
    PostMessageA(window, WM_USER, 2, 0);
    win::RunModalLoop([] { return false; });

    EXPECT_EQ(OnlyMessage(log, WM_USER).size(), 1u) << "the first message ran inside the modal loop";
    MSG msg;
    std::vector<UINT> outer;
    while (GetMessageA(&msg, nullptr, 0, 0))
        outer.push_back(msg.message);
    EXPECT_EQ(outer, (std::vector<UINT>{WM_USER})) << "the outer loop still gets what followed the quit";
    EXPECT_EQ(msg.wParam, 5u);
}

TEST_F(LoopTest, PeekLetsQtRunItsPendingEvents)
{
    bool ran = false;
    QTimer::singleShot(0, [&ran] { ran = true; });
    MSG msg;
    PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE);
    EXPECT_TRUE(ran);
}

} // namespace
