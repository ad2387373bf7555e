// The test side of the capture service: putting a scripted driver (or none)
// in the capture service's driver list, and a log of the capture messages that
// reached capture windows, kept through the window layer's observer.
#pragma once

#include "platform/capture/service/capture_window_state.h"
#include "tests/support/scripted_driver.h"

#include <cstddef>
#include <vector>

// Makes a scripted driver 0 the only driver. When driver 0 is a scripted
// driver already, its script is replaced in place, so windows connected to it
// read the new one at their next sequence or dialog.
ScriptedCaptureDriver& UseScriptedCaptureDriver(const ScriptedCapture& script);
void UseNoCaptureDriver();

namespace capture {
// The state of a live capture window; null for any other handle.
std::shared_ptr<CaptureWindowState> FindCaptureWindow(HWND window);
// The settings a capture window holds now (the defaults for a handle that
// names no capture window).
CAPTUREPARMS CaptureSettingsOf(HWND captureWindow);
// True while a capture sequence runs on that window.
bool CaptureSequenceRunning(HWND captureWindow);
} // namespace capture

struct CaptureMessageRecord {
    HWND window;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    LRESULT result;
};

// Every WM_CAP_* message that reached a capture window's procedure in this
// test, in the order they arrived. The result is filled in when the procedure
// returns, so a WM_CAP_SEQUENCE_NOFILE record comes before the WM_CAP_STOP
// that ended it. Kept through the window layer's message observer, which
// StartCaptureMessageLog takes (the test entry point calls it for every test).
void StartCaptureMessages();
const std::vector<CaptureMessageRecord>& CaptureMessages();
// The message numbers only, in order.
std::vector<UINT> CaptureMessageNumbers();
// Forgets what was logged; a call still open then lands nowhere.
void ForgetCaptureMessages();
