// Shared fixture for the window-layer tests: every test starts with an empty
// queue and leaves no window, timer or message behind for the next one.
#pragma once

#include "platform/win_messages.h"

#include <gtest/gtest.h>

#include <ostream>
#include <vector>

struct Received {
    HWND window;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;

    bool operator==(const Received&) const = default;
};

inline void PrintTo(const Received& r, std::ostream* os)
{
    *os << "{window " << r.window << ", message 0x" << std::hex << r.message << std::dec << ", " << r.wParam
        << ", " << r.lParam << "}";
}

class WinTest : public ::testing::Test {
protected:
    void SetUp() override { DrainQueue(); }

    void TearDown() override
    {
        for (HWND window : windows_)
            DestroyWindow(window);
        DrainQueue();
    }

    // A window whose procedure records what it receives into `log` and
    // answers with `result`.
    HWND MakeLoggingWindow(HWND parent = nullptr, LRESULT result = 0)
    {
        return MakeWindow(
            [this, result](HWND w, UINT m, WPARAM wp, LPARAM lp) -> LRESULT {
                log.push_back(Received{w, m, wp, lp});
                return result;
            },
            parent);
    }

    // The procedure may capture the fixture, but no local of the test: the
    // window lives until TearDown.
    HWND MakeWindow(WNDPROC proc, HWND parent = nullptr, DWORD style = 0)
    {
        HWND window = win::CreateWindowWithProc("test", style | (parent ? WS_CHILD : 0), 0, 0, 10, 10, parent, 0,
            std::move(proc));
        windows_.push_back(window);
        return window;
    }

    static void DrainQueue()
    {
        MSG msg;
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
        }
    }

    static constexpr int kDefaultLimit = 10000;

    std::vector<Received> log;

private:
    std::vector<HWND> windows_;
};

// Only the messages of one kind, in the order received.
inline std::vector<Received> OnlyMessage(const std::vector<Received>& log, UINT message)
{
    std::vector<Received> result;
    for (const Received& r : log) {
        if (r.message == message)
            result.push_back(r);
    }
    return result;
}
