/*
 * Drives the capture tests from one owner window and one process-wide callback record. SetUp
 * drains the thread's message queue and creates the window; PostAction and AfterMs store a closure
 * under a fresh id, then post a message or start a timer carrying that id, and OwnerProc looks the
 * closure up and runs it once. The frame and yield callbacks append to the record, which SetUp and
 * TearDown reset so that frames do not carry over between tests.
 */
#include "tests/platform/capture/capture_fixture.h"

#include "Rec/Rec.h"

namespace {

constexpr UINT kRunAction = WM_APP + 1;

} // namespace

CallbackRecord& Callbacks()
{
    static CallbackRecord record;
    return record;
}

LRESULT RecordingYield(HWND captureWindow)
{
    ++Callbacks().yieldCalls;
    Callbacks().yieldWindow = captureWindow;
    return YieldCallback(captureWindow);
}

LRESULT RecordingFrame(HWND, VIDEOHDR* header)
{
    CallbackRecord& r = Callbacks();
    // Copies only dwBytesUsed bytes, so the record does not depend on the header's buffer after
    // the callback returns.
    r.frames.push_back({ std::vector<BYTE>(header->lpData, header->lpData + header->dwBytesUsed),
        header->dwBufferLength, header->dwBytesUsed, header->dwTimeCaptured, r.yieldCalls });
    if (r.onFrame)
        r.onFrame(*header);
    return TRUE;
}

void CaptureTest::SetUp()
{
    DrainQueue();
    Callbacks() = CallbackRecord {};
    owner = win::CreateWindowWithProc("capture test", 0, 0, 0, 400, 300, nullptr, 0,
        [this](HWND, UINT m, WPARAM wp, LPARAM) { return OwnerProc(m, wp); });
    ASSERT_NE(owner, nullptr);
}

void CaptureTest::TearDown()
{
    DestroyWindow(owner);
    DrainQueue();
    Callbacks() = CallbackRecord {};
}

LRESULT CaptureTest::OwnerProc(UINT message, WPARAM wParam)
{
    if (message != kRunAction && message != WM_TIMER)
        return 0;
    // SetTimer repeats until killed, so this makes an AfterMs action fire once.
    if (message == WM_TIMER)
        KillTimer(owner, wParam);
    auto it = actions_.find(wParam);
    if (it == actions_.end())
        return 0;
    // Taken out of the map before it runs, so an action may queue further actions or pump messages
    // without disturbing itself.
    std::function<void()> action = std::move(it->second);
    actions_.erase(it);
    action();
    return 0;
}

HWND CaptureTest::MakeCaptureWindow(bool connect)
{
    HWND capture = capCreateCaptureWindowA("Capture Window", WS_CHILD, 0, 0, 320, 240, owner, 0);
    if (capture && connect)
        SendMessageA(capture, WM_CAP_DRIVER_CONNECT, 0, 0);
    return capture;
}

void CaptureTest::InstallCallbacks(HWND capture)
{
    SendMessageA(capture, WM_CAP_SET_CALLBACK_YIELD, 0, reinterpret_cast<LPARAM>(&RecordingYield));
    SendMessageA(capture, WM_CAP_SET_CALLBACK_VIDEOSTREAM, 0, reinterpret_cast<LPARAM>(&RecordingFrame));
}

void CaptureTest::SetSettings(HWND capture, CAPTUREPARMS settings)
{
    SendMessageA(capture, WM_CAP_SET_SEQUENCE_SETUP, sizeof settings, reinterpret_cast<LPARAM>(&settings));
}

void CaptureTest::PostAction(std::function<void()> action)
{
    WPARAM id = nextAction_++;
    actions_[id] = std::move(action);
    PostMessageA(owner, kRunAction, id, 0);
}

void CaptureTest::AfterMs(UINT ms, std::function<void()> action)
{
    WPARAM id = nextAction_++;
    actions_[id] = std::move(action);
    SetTimer(owner, id, ms);
}

void CaptureTest::DrainQueue()
{
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
    }
}

TickWatch::TickWatch(HWND owner)
    : window_(win::CreateWindowWithProc("ticker", 0, 0, 0, 10, 10, owner, 0, [this](HWND, UINT m, WPARAM, LPARAM) {
        if (m == WM_TIMER) {
            auto now = std::chrono::steady_clock::now();
            // The gap is measured when a tick arrives, so a hold still in progress is not yet
            // counted.
            longest_ = std::max(longest_, now - last_);
            last_ = now;
        }
        return LRESULT(0);
    }))
{
    SetTimer(window_, 1, 20);
}

TickWatch::~TickWatch()
{
    KillTimer(window_, 1);
    DestroyWindow(window_);
}
