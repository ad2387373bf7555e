// What the capture service says when a camera fails. The application stays
// silent about its camera, so the service says it: one line on stderr (the
// "orvika.capture" category's warnings, which are on by default) naming the
// camera and what happened, once per occurrence, never per frame.
#pragma once

#include "platform/capture/gstreamer/stream_ends.h"

#include <string>

namespace capture {
void SayCameraProblem(const std::string& camera, const std::string& what);
void SayNoCameraFound();

// The words for why a stream ended: busy, permission denied, unplugged, a
// format the pipeline cannot take, or the pipeline's own text.
std::string ProblemOf(const StreamEnd& end, bool deviceGone);
// The words for a camera whose device path names no node when it is opened.
std::string NotFound(const StreamEnd& end);
// The words for a camera that does not answer for one of its controls
// (`label`): each read or write of it times out.
std::string NotAnswering(const std::string& label);
// The words for a camera whose every frame, in `mode`, is refused.
std::string FramesRefused(const std::string& mode);
// The words for a camera lost with the PipeWire daemon that served it
// (stopped, restarted or crashed).
std::string ServiceGone();
// Whether that end is the camera going away (its node gone, ENODEV, a poll
// error on its descriptor).
bool IsUnplug(const StreamEnd& end, bool deviceGone);
// Whether the camera is there but cannot be had: busy (another program has
// it) or permission denied.
bool IsRefusal(const StreamEnd& end);
// Whether a camera's device node (none: empty) is gone.
bool NodeGone(const std::string& devicePath);
} // namespace capture
