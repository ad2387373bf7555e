/*
 * Maps window handles to weak pointers, so an entry never keeps its state alive.
 */
#include "platform/capture/service/capture_window_state.h"
#include "platform/capture/service/capture_state.h"

namespace {

std::map<HWND, std::weak_ptr<CaptureWindowState>>& Table()
{
    return capture::CurrentState().windows;
}

} // namespace

void capture::RegisterCaptureWindow(const std::shared_ptr<CaptureWindowState>& state)
{
    // A handle registered again gets the new state.
    Table()[state->window] = state;
}

void capture::UnregisterCaptureWindow(HWND window)
{
    Table().erase(window);
}
