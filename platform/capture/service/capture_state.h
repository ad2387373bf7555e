// What the capture service keeps between calls: the process's driver list and
// the live capture windows. The platform's composition root makes and
// destroys it.
#pragma once

#include "platform/capture/capture_driver.h"

#include <chrono>
#include <map>
#include <memory>
#include <optional>
#include <vector>

struct CaptureWindowState;

namespace capture {

struct State {
    // Filled on first use (the device monitor is slow, and most of a run may
    // never need it); a test puts its own list here before it connects.
    std::optional<std::vector<std::shared_ptr<CaptureDriver>>> drivers;
    // The cameras the system has now, as a test puts them; without, the
    // device monitor is asked each time.
    std::optional<std::vector<std::shared_ptr<CaptureDriver>>> camerasFound;
    std::map<HWND, std::weak_ptr<CaptureWindowState>> windows;
};

// The live platform's; using it without one ends the process with a sentence
// saying so.
State& CurrentState();

// Waits, up to `bound`, until every thread that closes a camera has ended,
// whether or not a platform state lives; false if one is still in a
// camera's call.
bool AwaitClosingCameras(std::chrono::milliseconds bound);
// The same for the threads that reach the source dialog's controls.
bool AwaitControlThreads(std::chrono::milliseconds bound);

} // namespace capture
