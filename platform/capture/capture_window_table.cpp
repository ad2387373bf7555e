/*
 * Finds capture window states by handle through weak pointers, so the table keeps no state alive.
 */
#include "platform/capture/capture_window_state.h"
#include "platform/platform_state.h"

namespace {

std::map<HWND, std::weak_ptr<CaptureWindowState>>& Table()
{
    return platform::CurrentState().captureWindows;
}

} // namespace

void RegisterCaptureWindow(const std::shared_ptr<CaptureWindowState>& state)
{
    // A handle registered again replaces its earlier entry.
    Table()[state->window] = state;
}

void UnregisterCaptureWindow(HWND window)
{
    Table().erase(window);
}

std::shared_ptr<CaptureWindowState> FindCaptureWindow(HWND window)
{
    auto it = Table().find(window);
    // Null for an unknown window, and equally for one whose state is gone but was not
    // unregistered.
    return it == Table().end() ? nullptr : it->second.lock();
}

CAPTUREPARMS CaptureSettingsOf(HWND captureWindow)
{
    auto state = FindCaptureWindow(captureWindow);
    return state ? state->settings : CaptureServiceDefaults();
}

bool CaptureSequenceRunning(HWND captureWindow)
{
    auto state = FindCaptureWindow(captureWindow);
    return state && state->sequenceRunning;
}
