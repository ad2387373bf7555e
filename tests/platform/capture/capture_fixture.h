// Shared fixture for the capture-service tests: a top-level window of the
// test's own (whose posted WM_APP messages run actions the test queued), a
// capture window under it, and callbacks that record what the service calls.
#pragma once

#include "platform/capture/service/capture_window_state.h"
#include "tests/support/capture_support.h"
#include "tests/support/deadline.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <map>
#include <vector>

struct DeliveredFrame {
    std::vector<BYTE> bytes;
    DWORD bufferLength;
    DWORD bytesUsed;
    DWORD timeCaptured;
    int yieldCallsBefore; // yield calls made when the frame arrived
};

// What the callbacks saw; plain functions cannot capture, so it is global.
struct CallbackRecord {
    int yieldCalls = 0;
    std::vector<DeliveredFrame> frames;
    HWND yieldWindow = nullptr;
    // Runs inside the frame callback after the frame was recorded.
    std::function<void(const VIDEOHDR&)> onFrame;
};
CallbackRecord& Callbacks();

// The application's yield callback (one message removed and dispatched per
// call), counted.
LRESULT RecordingYield(HWND captureWindow);
LRESULT RecordingFrame(HWND captureWindow, VIDEOHDR* header);

// A window that ticks every 20 ms, standing for the user's clicks: the
// longest gap between its ticks tells whether anything held the UI thread.
// A hold the user notices (a freeze, 1.5 s and more) exceeds kHeldTooLong; a
// loaded two-core machine under the sanitizers delays ticks by less.
inline constexpr std::chrono::milliseconds kHeldTooLong { 1000 };
class TickWatch {
public:
    explicit TickWatch(HWND owner);
    ~TickWatch();
    TickWatch(const TickWatch&) = delete;
    TickWatch& operator=(const TickWatch&) = delete;
    std::chrono::steady_clock::duration LongestGap() const { return longest_; }

private:
    HWND window_;
    std::chrono::steady_clock::time_point last_ = std::chrono::steady_clock::now();
    std::chrono::steady_clock::duration longest_ {};
};

class CaptureTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // A capture window under the test's window, connected to driver 0 when
    // `connect` says so.
    HWND MakeCaptureWindow(bool connect = true);
    void InstallCallbacks(HWND capture);
    LRESULT RunSequence(HWND capture) { return SendMessageA(capture, WM_CAP_SEQUENCE_NOFILE, 0, 0); }
    void SetSettings(HWND capture, CAPTUREPARMS settings);

    // Posts a message to the test's window whose dispatch runs `action`.
    void PostAction(std::function<void()> action);
    // Calls `action` from the test's window after `ms` (a platform timer).
    void AfterMs(UINT ms, std::function<void()> action);

    static void DrainQueue();

    HWND owner = nullptr;

private:
    LRESULT OwnerProc(UINT message, WPARAM wParam);

    std::map<WPARAM, std::function<void()>> actions_;
    WPARAM nextAction_ = 1;
};
