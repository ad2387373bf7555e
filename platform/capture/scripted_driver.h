// A scripted capture driver and a record of the capture messages, for tests.
//
// The capture service numbers its drivers once per process (ORVIKA_CAMERA).
// A test replaces that list here before it creates capture windows: with no
// driver at all, or with one scripted driver 0 whose answers and frames come
// from a ScriptedCapture. A window that is already connected to the scripted
// driver reads the script afresh at the start of each sequence and each
// dialog, so a test may change frames or answers between sequences.
//
// Everything here is for the UI thread, like the capture service itself.
#pragma once

#include "platform/capture_service.h"

#include <vector>

// The answers below are the driver's, so they apply to a window connected to
// it; a window with no driver accepts callbacks and refuses the rest.
struct ScriptedCapture {
    bool connects = true;               // WM_CAP_DRIVER_CONNECT answers TRUE
    bool overlayAccepted = false;       // WM_CAP_SET_OVERLAY answers TRUE (else 0)
    bool refuseYieldCallback = false;   // WM_CAP_SET_CALLBACK_YIELD answers 0
    bool refuseVideoCallback = false;   // WM_CAP_SET_CALLBACK_VIDEOSTREAM answers 0
    bool refuseSequence = false;        // WM_CAP_SEQUENCE_NOFILE answers FALSE at once
    // Delivered in order, one per pass of the sequence loop, from the first
    // again in every sequence. Any length, empty included.
    std::vector<std::vector<BYTE>> frames;
    // 0: a frame on every pass. Otherwise at most one frame per this many
    // milliseconds; the loop blocks in between as it does for a camera.
    unsigned frameIntervalMs = 0;
    // True: the sequence ends by itself once every frame was delivered (a
    // driver reaching the end of its stream). False: it waits for a stop.
    bool endAfterFrames = false;
    bool dialogsAccept = true;          // the two dialogs answer TRUE (OK) or FALSE (Cancel), shown nowhere
};

// Replace the process's driver list; windows created afterwards see it.
void UseScriptedCaptureDriver(const ScriptedCapture& script);
void UseNoCaptureDriver();
// Back to the drivers that ORVIKA_CAMERA chooses (cameras, test camera, ...).
void UseSystemCaptureDrivers();

// Every WM_CAP_* message that reached a capture window, in the order they
// arrived. The result is filled in when the window's procedure returns, so a
// WM_CAP_SEQUENCE_NOFILE record comes before the WM_CAP_STOP that ended it.
struct CaptureMessageRecord {
    HWND window;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    LRESULT result;
};
std::vector<CaptureMessageRecord> CaptureMessageLog();
void ClearCaptureMessageLog();

// The settings a new capture window starts with.
CAPTUREPARMS CaptureServiceDefaults();
// The settings a capture window holds now (the defaults for a handle that
// names no capture window).
CAPTUREPARMS CaptureSettingsOf(HWND captureWindow);
// True while a capture sequence runs on that window.
bool CaptureSequenceRunning(HWND captureWindow);
