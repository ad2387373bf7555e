#include "platform/capture/gstreamer/gst_support.h"

void capture::EnsureGstreamer()
{
    // GStreamer is initialised once per process and never shut down (its
    // plugin registry and type system outlive any one platform state).
    static const bool initialised = [] {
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
