// The process's driver list: the system's drivers, found on first use, or a
// list a test put in the capture service's state. Driver 0 is "the camera".
#pragma once

#include "platform/capture/capture_driver.h"

#include <cstddef>
#include <memory>
#include <vector>

namespace capture {
std::vector<std::shared_ptr<CaptureDriver>>& CaptureDrivers();
// The driver with that index in the list, or null.
std::shared_ptr<CaptureDriver> CaptureDriverAt(std::size_t index);
// Puts another driver in place of driver 0 for the rest of the process (the
// camera a connection switched to in the video source dialog).
void SetCaptureDriverZero(std::shared_ptr<CaptureDriver> driver);
// The cameras the system has now (plugged in since the list was made,
// perhaps), for the source dialog of a window without a camera. Asks the
// device monitor: a moment's wait, for a dialog the user opened.
std::vector<std::shared_ptr<CaptureDriver>> CamerasFoundNow();
} // namespace capture
