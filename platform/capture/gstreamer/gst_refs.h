// Owning references to GStreamer objects and caps, released when they go.
#pragma once

// GLib defines TRUE and FALSE as macros when they are not yet defined, and
// win_types.h defines them as constants: the constants must come first.
#include "platform/win_messages.h"

#include <gst/gst.h>

#include <memory>

struct GstObjectUnref {
    void operator()(gpointer object) const { gst_object_unref(object); }
};
template <typename T>
using GstRef = std::unique_ptr<T, GstObjectUnref>;

struct GstCapsUnref {
    void operator()(GstCaps* caps) const { gst_caps_unref(caps); }
};
using CapsRef = std::unique_ptr<GstCaps, GstCapsUnref>;
