/*
 * Checks the life of window handles: creation, sending, destruction and visibility. Creating,
 * sending and destroying call the window's procedure directly, before the call returns, so no test
 * here runs a message loop. Most checks read the fixture's log, or a local the procedure sets,
 * right after the call. TearDown destroys the fixture's windows again, which is harmless for those
 * already gone because a dead handle is refused.
 */
#include "tests/platform/win/win_fixture.h"

#include <algorithm>

namespace {

using WindowsTest = WinTest;

TEST_F(WindowsTest, CreateSendsCreateBeforeReturning)
{
    HWND window = MakeLoggingWindow();
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(IsWindow(window));
    // The logged handle equals the returned one, so the procedure gets the final handle while
    // CreateWindowWithProc is still running.
    EXPECT_EQ(log, (std::vector<Received>{{window, WM_CREATE, 0, 0}}));
}

TEST_F(WindowsTest, SendReturnsTheProcedureResultAfterItRan)
{
    bool handled = false;
    HWND window = MakeWindow([&handled](HWND, UINT message, WPARAM wParam, LPARAM lParam) -> LRESULT {
        if (message != WM_USER)
            return 0;
        handled = true;
        // For wParam 4 and lParam 2 this gives 4 * 100 + 2 = 402, which shows that both arguments
        // and the result came through.
        return LRESULT(wParam) * 100 + lParam;
    });
    EXPECT_EQ(SendMessageA(window, WM_USER, 4, 2), 402);
    EXPECT_TRUE(handled) << "the procedure ran inside SendMessageA";
    // The procedure refers to a local of this test, so the window must go before the test returns.
    DestroyWindow(window);
}

TEST_F(WindowsTest, SendToADeadOrMadeUpWindowReturnsZero)
{
    HWND window = MakeLoggingWindow(nullptr, 5);
    // The answer of 5 from the live window makes the zeros below mean that no procedure answered.
    EXPECT_EQ(SendMessageA(window, WM_USER, 0, 0), 5);
    DestroyWindow(window);
    log.clear();
    EXPECT_EQ(SendMessageA(window, WM_USER, 0, 0), 0);
    EXPECT_EQ(SendMessageA(reinterpret_cast<HWND>(0x1234), WM_USER, 0, 0), 0);
    EXPECT_EQ(SendMessageA(nullptr, WM_USER, 0, 0), 0);
    EXPECT_TRUE(log.empty());
}

TEST_F(WindowsTest, DestroyTakesChildrenFirstAndLeavesNoHandleAlive)
{
    HWND parent = MakeLoggingWindow();
    HWND child = MakeLoggingWindow(parent);
    HWND grandchild = MakeLoggingWindow(child);
    HWND sibling = MakeLoggingWindow(parent);
    ASSERT_EQ(GetParent(grandchild), child);
    ASSERT_EQ(GetParent(child), parent);
    log.clear();

    EXPECT_TRUE(DestroyWindow(parent));

    for (HWND window : {parent, child, grandchild, sibling})
        EXPECT_FALSE(IsWindow(window));
    const auto destroyed = OnlyMessage(log, WM_DESTROY);
    ASSERT_EQ(destroyed.size(), 4u);
    // Index of a window's WM_DESTROY among the four; a smaller index means destroyed earlier. The
    // order between child and sibling is left open.
    auto position = [&](HWND w) {
        return std::find_if(destroyed.begin(), destroyed.end(), [w](const Received& r) { return r.window == w; })
            - destroyed.begin();
    };
    EXPECT_LT(position(grandchild), position(child));
    EXPECT_LT(position(child), position(parent));
    EXPECT_LT(position(sibling), position(parent));
    EXPECT_FALSE(DestroyWindow(parent)) << "a second destroy is refused";
}

TEST_F(WindowsTest, MadeUpHandlesAreNotWindows)
{
    HWND live = MakeLoggingWindow();
    // Covers null, small numbers, a value close to a real handle, and all bits set, which would go
    // wrong if a handle were used as a pointer or an unchecked index.
    for (HWND made : {static_cast<HWND>(nullptr), reinterpret_cast<HWND>(1), reinterpret_cast<HWND>(0xFFFF),
             reinterpret_cast<HWND>(reinterpret_cast<std::uintptr_t>(live) + 1000),
             reinterpret_cast<HWND>(~std::uintptr_t(0))}) {
        EXPECT_FALSE(IsWindow(made)) << made;
        EXPECT_FALSE(UpdateWindow(made));
        EXPECT_EQ(GetParent(made), nullptr);
    }
    EXPECT_TRUE(UpdateWindow(live));
}

TEST_F(WindowsTest, HandlesAreNeverReused)
{
    HWND first = MakeLoggingWindow();
    DestroyWindow(first);
    HWND second = MakeLoggingWindow();
    // Reuse would let a stale handle reach a window it was never meant for.
    EXPECT_NE(first, second);
    EXPECT_FALSE(IsWindow(first));
}

TEST_F(WindowsTest, ChildOfADeadParentIsRefused)
{
    HWND parent = MakeLoggingWindow();
    DestroyWindow(parent);
    log.clear();
    EXPECT_EQ(MakeLoggingWindow(parent), nullptr);
    EXPECT_TRUE(log.empty()) << "no procedure runs for a refused window";
}

TEST_F(WindowsTest, CreateRefusedByItsProcedureYieldsNoWindow)
{
    // The procedure answers -1 to everything, and -1 to WM_CREATE refuses the window. The
    // procedure still gets WM_DESTROY, so it can release what it set up, and the handle it saw is
    // dead afterwards.
    HWND refused = MakeLoggingWindow(nullptr, -1);
    EXPECT_EQ(refused, nullptr);
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0].message, WM_CREATE);
    EXPECT_EQ(log[1].message, WM_DESTROY);
    EXPECT_FALSE(IsWindow(log[0].window));
}

TEST_F(WindowsTest, ProceduresMayCreateAndDestroyWindowsWhileTheyRun)
{
    // A parent whose WM_DESTROY destroys an unrelated window and whose child's
    // WM_DESTROY creates a new window: the table changes under every call.
    HWND bystander = MakeLoggingWindow();
    HWND createdDuringDestroy = nullptr;
    HWND parent = MakeWindow([this, bystander](HWND, UINT message, WPARAM, LPARAM) -> LRESULT {
        if (message == WM_DESTROY)
            DestroyWindow(bystander);
        return 0;
    });
    MakeWindow(
        [this, &createdDuringDestroy](HWND self, UINT message, WPARAM, LPARAM) -> LRESULT {
            if (message == WM_DESTROY) {
                // The new window has no parent, so it is outside the tree being destroyed and must
                // survive. Making it also adds to the window table while the destruction is under
                // way.
                createdDuringDestroy = MakeLoggingWindow();
                // If this nested call sent WM_DESTROY again, the handler would call itself without
                // end. The same holds for the parent on the next line, whose destruction led here.
                DestroyWindow(self); // again, from inside its own destruction
                DestroyWindow(GetParent(self));
            }
            return 0;
        },
        parent);

    EXPECT_TRUE(DestroyWindow(parent));
    EXPECT_FALSE(IsWindow(parent));
    EXPECT_FALSE(IsWindow(bystander));
    ASSERT_NE(createdDuringDestroy, nullptr);
    EXPECT_TRUE(IsWindow(createdDuringDestroy));
    DestroyWindow(createdDuringDestroy);
}

TEST_F(WindowsTest, ProcedureMayDestroyItsWindowDuringSend)
{
    HWND window = MakeWindow([](HWND self, UINT message, WPARAM, LPARAM) -> LRESULT {
        if (message == WM_CLOSE)
            DestroyWindow(self);
        // Runs after the window is gone, so the procedure must outlive its window until it
        // returns, and its answer of 1 must still reach the sender.
        return message == WM_CLOSE ? 1 : 0;
    });
    EXPECT_EQ(SendMessageA(window, WM_CLOSE, 0, 0), 1);
    EXPECT_FALSE(IsWindow(window));
}

TEST_F(WindowsTest, VisibleOnlyWhenItAndEveryAncestorAreVisible)
{
    // These windows have an empty procedure, since only their styles and parents matter here.
    HWND shown = MakeWindow({}, nullptr, WS_VISIBLE);
    HWND hidden = MakeWindow({}, nullptr, 0);
    HWND shownUnderShown = MakeWindow({}, shown, WS_VISIBLE);
    HWND shownUnderHidden = MakeWindow({}, hidden, WS_VISIBLE);
    HWND hiddenUnderShown = MakeWindow({}, shown, 0);
    EXPECT_TRUE(IsWindowVisible(shown));
    EXPECT_FALSE(IsWindowVisible(hidden));
    EXPECT_TRUE(IsWindowVisible(shownUnderShown));
    // Its own WS_VISIBLE is set, but the hidden parent decides. In the next line the parent is
    // visible and the window's own missing style decides.
    EXPECT_FALSE(IsWindowVisible(shownUnderHidden));
    EXPECT_FALSE(IsWindowVisible(hiddenUnderShown));
    DestroyWindow(shown);
    EXPECT_FALSE(IsWindowVisible(shown));
}

} // namespace
