#include "tests/platform/win/win_fixture.h"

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

TEST(PlatformInitializeTest, SecondCallKeepsTheApplication)
{
    QCoreApplication* before = QCoreApplication::instance();
    ASSERT_NE(before, nullptr);
    char name[] = "again";
    char* argv[] = {name, nullptr};
    PlatformInitialize(1, argv);
    EXPECT_EQ(QCoreApplication::instance(), before);
}

TEST_F(LoopTest, WaitMessageReturnsWhenAnotherThreadWakesIt)
{
    TestDeadline deadline(10s);
    std::atomic<bool> woken{false};
    std::thread waker([&woken] {
        std::this_thread::sleep_for(100ms);
        woken = true;
        WakeMessageLoop();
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
    HWND window = MakeWindow([&ticks](HWND self, UINT message, WPARAM, LPARAM) -> LRESULT {
        if (message == WM_TIMER && ++ticks == 3)
            KillTimer(self, 1);
        return 0;
    });
    SetTimer(window, 1, 20);
    RunModalLoop([&ticks] { return ticks >= 3; });
    EXPECT_EQ(ticks, 3);
    DestroyWindow(window);
}

TEST_F(LoopTest, ModalLoopEndsWhenAQtEventSaysSo)
{
    // A dialog's button sets the flag from inside Qt's event handling, with no
    // message of ours behind it: the loop must notice before blocking.
    TestDeadline deadline(5s);
    bool done = false;
    QTimer::singleShot(20, [&done] { done = true; });
    RunModalLoop([&done] { return done; });
    EXPECT_TRUE(done);
}

TEST_F(LoopTest, ModalLoopLeavesAQuitForTheOuterLoop)
{
    TestDeadline deadline(5s);
    HWND window = MakeLoggingWindow();
    PostMessageA(window, WM_USER, 1, 0);
    PostQuitMessage(5);
    PostMessageA(window, WM_USER, 2, 0);
    RunModalLoop([] { return false; });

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
