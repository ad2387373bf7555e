#include "platform/capture/gstreamer/gst_support.h"

void capture::EnsureGstreamer()
{
    // GStreamer is initialised once per process and never shut down (its
    // plugin registry and type system outlive any one platform state).
    static const bool initialised = [] {
        // A V4L2 camera that can orphan its buffers (every videobuf2 driver
        // since Linux 5.0, uvcvideo among them) has v4l2src orphan its buffer
        // pool at each stop; GStreamer 1.22 then never frees that pool, its
        // duplicate of the device descriptor, its poll sockets and its mapped
        // buffers. Drained instead, the pool goes whole. A drain waits for the
        // buffers the pool lent, which only the worker's stops do.
        g_setenv("GST_V4L2_FORCE_DRAIN", "1", FALSE);
        gst_init(nullptr, nullptr);
        return true;
    }();
    (void)initialised;
}

std::string capture::TakeErrorMessage(GError* error)
{
    if (!error)
        return "unknown error";
    std::string message = error->message ? error->message : "unknown error";
    g_error_free(error);
    return message;
}

std::string capture::CapsText(const GstCaps* caps)
{
    if (!caps)
        return "(none)";
    gchar* text = gst_caps_to_string(caps);
    std::string result = text;
    g_free(text);
    return result;
}
