// capCreateCaptureWindowA and the capture window's procedure.
#include "platform/capture/service/capture_window_state.h"
#include "platform/capture/capture_logging.h"
#include "platform/capture/service/driver_list.h"
#include "platform/capture/dialogs/source_dialog.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr UINT kLastCaptureMessage = WM_CAP_START + 0x100;

bool IsCaptureMessage(UINT message)
{
    return message >= WM_CAP_START && message < kLastCaptureMessage;
}

LRESULT ConnectDriver(CaptureWindowState& s, WPARAM index)
{
    if (s.sequenceRunning)
        return FALSE;
    s.connection.reset();
    auto driver = capture::CaptureDriverAt(index);
    if (driver)
        s.connection = driver->Connect();
    return s.connection ? TRUE : FALSE;
}

LRESULT CopySettings(void* to, const void* from, WPARAM size)
{
    if (!to || !from)
        return FALSE;
    std::memcpy(to, from, std::min<std::size_t>(size, sizeof(CAPTUREPARMS)));
    return TRUE;
}

LRESULT InstallYield(CaptureWindowState& s, LPARAM callback)
{
    if (s.connection && !s.connection->Supports(CaptureFeature::YieldCallback))
        return FALSE;
    s.yieldCallback = reinterpret_cast<CAPYIELDCALLBACK>(callback);
    return TRUE;
}

LRESULT InstallVideo(CaptureWindowState& s, LPARAM callback)
{
    if (s.connection && !s.connection->Supports(CaptureFeature::VideoCallback))
        return FALSE;
    s.videoCallback = reinterpret_cast<CAPVIDEOCALLBACK>(callback);
    return TRUE;
}

// A window without a camera: one plugged in since start-up is offered, and
// the one chosen becomes driver 0 and is connected. Driver 0 changes only so.
LRESULT ChooseCamera(CaptureWindowState& s)
{
    std::vector<std::shared_ptr<CaptureDriver>> cameras = capture::CamerasFoundNow();
    if (cameras.empty()) {
        capture::ShowNoCamera();
        return FALSE;
    }
    std::vector<std::string> names;
    for (const auto& camera : cameras)
        names.push_back(camera->Name());
    std::optional<int> chosen = capture::AskCamera(names);
    if (!chosen || *chosen < 0 || std::size_t(*chosen) >= cameras.size() || s.sequenceRunning)
        return FALSE;
    capture::SetCaptureDriverZero(cameras[std::size_t(*chosen)]);
    qCInfo(lcCapture) << "driver 0 is now" << names[std::size_t(*chosen)].c_str();
    s.connection = cameras[std::size_t(*chosen)]->Connect();
    return s.connection ? TRUE : FALSE;
}

LRESULT RequestStop(CaptureWindowState& s)
{
    if (!s.sequenceRunning)
        return FALSE;
    s.stopRequested = true;
    return TRUE;
}

LRESULT SourceDialog(CaptureWindowState& s)
{
    if (!s.connection)
        return ChooseCamera(s);
    SourceDialogResult result = s.connection->SourceDialog();
    if (result.switchedTo)
        capture::SetCaptureDriverZero(std::move(result.switchedTo));
    return result.confirmed ? TRUE : FALSE;
}

// A camera whose open failed after the connect answered (said by its
// driver) leaves the window without a connection, as a failed connect does;
// not during a sequence, which holds the connection and ends by itself.
void DropFailedConnection(CaptureWindowState& s)
{
    if (s.connection && !s.sequenceRunning && s.connection->Failed())
        s.connection.reset();
}

// A camera that came back under another driver object stays driver 0 if it
// was.
void FollowDriverChange(CaptureWindowState& s)
{
    if (!s.connection)
        return;
    if (std::optional<DriverChange> change = s.connection->TakeDriverChange())
        if (capture::CaptureDriverAt(0) == change->from)
            capture::SetCaptureDriverZero(std::move(change->to));
}

LRESULT HandleCaptureMessage(const std::shared_ptr<CaptureWindowState>& state, UINT message, WPARAM wParam,
    LPARAM lParam)
{
    CaptureWindowState& s = *state;
    DropFailedConnection(s);
    FollowDriverChange(s);
    auto* record = reinterpret_cast<void*>(lParam);
    switch (message) {
    case WM_CAP_DRIVER_CONNECT:
        return ConnectDriver(s, wParam);
    case WM_CAP_DRIVER_DISCONNECT:
        if (s.sequenceRunning || !s.connection)
            return FALSE;
        s.connection.reset();
        return TRUE;
    case WM_CAP_SET_OVERLAY:
        return s.connection && s.connection->Supports(CaptureFeature::Overlay) ? TRUE : FALSE;
    case WM_CAP_SET_PREVIEW:
        return s.connection ? TRUE : FALSE;
    case WM_CAP_GET_SEQUENCE_SETUP:
        return CopySettings(record, &s.settings, wParam);
    case WM_CAP_SET_SEQUENCE_SETUP:
        return CopySettings(&s.settings, record, wParam);
    case WM_CAP_SET_CALLBACK_YIELD:
        return InstallYield(s, lParam);
    case WM_CAP_SET_CALLBACK_VIDEOSTREAM:
        return InstallVideo(s, lParam);
    case WM_CAP_SEQUENCE_NOFILE:
        return capture::RunCaptureSequence(state);
    case WM_CAP_STOP:
    case WM_CAP_ABORT:
        return RequestStop(s);
    case WM_CAP_DLG_VIDEOFORMAT:
        return s.connection && s.connection->FormatDialog() ? TRUE : FALSE;
    case WM_CAP_DLG_VIDEOSOURCE:
        return SourceDialog(s);
    default:
        return FALSE;
    }
}

// Takes its own reference: a handler dispatched during a sequence may
// destroy the window, and with it the procedure that holds the state.
LRESULT CaptureWindowProc(std::shared_ptr<CaptureWindowState> state, HWND window, UINT message, WPARAM wParam,
    LPARAM lParam)
{
    if (message == WM_CREATE) {
        state->window = window;
        capture::RegisterCaptureWindow(state);
        return 0;
    }
    if (message == WM_DESTROY) {
        // A sequence still running further up the stack ends at its next
        // pass and releases the connection when it returns.
        state->stopRequested = true;
        if (!state->sequenceRunning)
            state->connection.reset();
        capture::UnregisterCaptureWindow(window);
        return 0;
    }
    if (!IsCaptureMessage(message))
        return 0;
    return HandleCaptureMessage(state, message, wParam, lParam);
}

} // namespace

HWND capCreateCaptureWindowA(const char* title, DWORD style, int x, int y, int width, int height, HWND parent,
    int id)
{
    auto state = std::make_shared<CaptureWindowState>();
    state->settings = capture::CaptureServiceDefaults();
    // Nothing to show: there is no hardware overlay, and the picture reaches
    // the application through the frame callback. So the window stays hidden.
    return win::CreateWindowWithProc(title, style & ~WS_VISIBLE, x, y, width, height, parent, UINT(id),
        [state](HWND w, UINT m, WPARAM wp, LPARAM lp) { return CaptureWindowProc(state, w, m, wp, lp); });
}
