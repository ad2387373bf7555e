// Whether a V4L2 camera would start streaming now, asked of the device with
// one buffer that is never mapped, then let go: REQBUFS, STREAMON,
// STREAMOFF, REQBUFS 0, close. GStreamer's camera source (1.22) keeps the
// mappings of its buffers when its start is refused at STREAMON (no USB
// bandwidth left, another program streaming), so a camera that keeps
// refusing is asked this way before a pipeline is made for it again.
#pragma once

#include <string>

namespace capture {
// Empty when the camera would stream, or when the question cannot be asked
// (the node cannot be opened, the driver does not answer it): the pipeline
// then finds out itself. Else the call that was refused and the driver's
// reason ("STREAMON: No space left on device").
std::string V4l2StreamRefusal(const std::string& path);
} // namespace capture
