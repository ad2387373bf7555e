// A V4L2 camera's own name, as its driver gives it (QUERYCAP's card:
// "Integrated Camera", "USB2.0 HD UVC WebCam"): one question to the device,
// which is opened without blocking and closed at once.
#pragma once

#include <string>

namespace capture {
// Empty when the node cannot be opened or asked (gone, busy at open, no
// permission, not a V4L2 device).
std::string V4l2CardName(const std::string& path);
} // namespace capture
