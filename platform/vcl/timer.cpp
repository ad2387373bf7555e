// TTimer: a hidden window of the platform receives WM_TIMER; OnTimer runs when
// that message is dispatched.
#include "platform/vcl/extctrls.h"

#include "platform/vcl/vcl_internal.h"

namespace {

constexpr UINT_PTR kTimerId = 1;

} // namespace

TTimer::TTimer(TComponent* owner)
    : TComponent(owner)
{
}

TTimer::~TTimer()
{
    if (timerId_)
        KillTimer(window_, timerId_);
    if (window_ && IsWindow(window_))
        DestroyWindow(window_);
}

void TTimer::SetEnabled(bool enabled)
{
    vcl::SetProperty(enabled_, enabled, [this] { UpdateTimer(); });
}

void TTimer::SetInterval(unsigned ms)
{
    vcl::SetProperty(interval_, ms, [this] { UpdateTimer(); });
}

void TTimer::Loaded()
{
    UpdateTimer();
}

// A timer runs while it is enabled, has an interval and a handler.
void TTimer::UpdateTimer()
{
    if (timerId_) {
        KillTimer(window_, timerId_);
        timerId_ = 0;
    }
    if (!enabled_ || interval_ == 0 || !OnTimer)
        return;
    if (!window_)
        window_ = win::CreateWindowWithProc("", 0, 0, 0, 0, 0, nullptr, 0,
            [this](HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
                return WndProc(window, message, wParam, lParam);
            });
    timerId_ = SetTimer(window_, kTimerId, interval_);
    if (!timerId_)
        throw EOutOfResources("Not enough timers available");
}

LRESULT TTimer::WndProc(HWND, UINT message, WPARAM wParam, LPARAM)
{
    // A tick already queued when the timer was stopped is dropped.
    if (message == WM_TIMER && timerId_ && wParam == timerId_)
        vcl::RunGuarded([this] {
            if (OnTimer)
                OnTimer(this);
        });
    return 0;
}
