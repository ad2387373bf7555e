// The driver's video format dialog: frame size and pixel depth.
// Object names, for tests that drive it offscreen: the dialog
// "captureFormatDialog", its combo boxes "frameSize" (entries "W x H") and
// "bitCount", its button box "buttons".
#pragma once

#include "platform/capture/frame_size.h"

#include <optional>
#include <vector>

struct FormatChoice {
    FrameSize size;
    int bitCount;
};

namespace capture {
// Shows the dialog modally; the choice when the user pressed OK.
std::optional<FormatChoice> AskVideoFormat(const std::vector<FrameSize>& offered, FormatChoice current);
} // namespace capture
