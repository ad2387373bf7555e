// The GStreamer drivers of this process, as ORVIKA_CAMERA chooses them:
// unset, the cameras the device monitor finds, in its order; "test", the
// built-in test camera; "none", no driver; anything else, that source
// description as driver 0 (or no driver, with one line on stderr, when it
// does not parse).
#pragma once

#include "platform/capture/capture_driver.h"

#include <vector>

std::vector<std::shared_ptr<CaptureDriver>> FindSystemCaptureDrivers();
// The same for a given setting (null or empty: unset).
std::vector<std::shared_ptr<CaptureDriver>> FindCaptureDrivers(const char* setting);
