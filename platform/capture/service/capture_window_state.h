// What the capture service keeps for one capture window: its settings, its
// connection to a driver, the installed callbacks and the sequence state.
// The window's procedure owns it; the table below finds it by handle.
#pragma once

#include "platform/capture/capture_driver.h"

#include <memory>

struct CaptureWindowState {
    HWND window = nullptr;
    CAPTUREPARMS settings {};
    std::unique_ptr<CaptureConnection> connection;
    CAPYIELDCALLBACK yieldCallback = nullptr;
    CAPVIDEOCALLBACK videoCallback = nullptr;
    bool sequenceRunning = false;
    bool stopRequested = false;
};

namespace capture {
void RegisterCaptureWindow(const std::shared_ptr<CaptureWindowState>& state);
void UnregisterCaptureWindow(HWND window);

// Runs a sequence on the calling thread until it ends; FALSE when refused.
LRESULT RunCaptureSequence(const std::shared_ptr<CaptureWindowState>& state);

// The settings a new capture window starts with.
CAPTUREPARMS CaptureServiceDefaults();
} // namespace capture
