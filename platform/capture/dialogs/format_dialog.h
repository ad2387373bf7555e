// The driver's video format dialog: frame size and pixel depth.
// Object names, for tests that drive it offscreen: the dialog
// "captureFormatDialog", its combo boxes "frameSize" (entries "W x H") and
// "bitCount", its button box "buttons", and while the sizes are not yet
// known, the label "stillOpening".
#pragma once

#include "platform/capture/frame_size.h"

#include <functional>
#include <optional>
#include <vector>

struct FormatChoice {
    FrameSize size;
    int bitCount;
};

namespace capture {
// The sizes offered, once they are known (nothing while they are not).
using LaterSizes = std::function<std::optional<std::vector<FrameSize>>()>;

// Shows the dialog modally; the choice when the user pressed OK. With
// `later`, the camera is still being opened: the dialog says so, offers the
// current size, and asks `later` four times a second for the others, which
// it lists when they come.
std::optional<FormatChoice> AskVideoFormat(const std::vector<FrameSize>& offered, FormatChoice current,
    const LaterSizes& later = {});
} // namespace capture
