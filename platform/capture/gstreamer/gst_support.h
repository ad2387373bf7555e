// GStreamer's one-time initialisation, and its caps and errors as text, for
// the capture service's internals.
#pragma once

// GLib defines TRUE and FALSE as macros when they are not yet defined, and
// win_types.h defines them as constants: the constants must come first.
#include "platform/win_messages.h"

#include <gst/gst.h>

#include <string>

namespace capture {
// Initialises GStreamer once per process (without touching argv).
void EnsureGstreamer();

// Caps as text, for the log.
std::string CapsText(const GstCaps* caps);

// The message of a GError, which is freed.
std::string TakeErrorMessage(GError* error);
} // namespace capture
