/*
 * Puts a camera's failure into words and says them twice, as a warning in the log and as a desktop
 * notification. ProblemOf sorts a stream's end by GStreamer's error domain and code, and by
 * phrases in the message where the code alone does not tell. IsUnplug and IsRefusal give callers
 * the same verdicts as yes or no, from the same tests, so words and decisions agree. The opening
 * words of each result also choose the notification in camera_notices.cpp.
 */
#include "platform/capture/gstreamer/camera_problems.h"
#include "platform/capture/capture_logging.h"
#include "platform/capture/gstreamer/camera_notices.h"

#include <unistd.h>

namespace {

bool Mentions(const std::string& text, const char* words)
{
    return text.find(words) != std::string::npos;
}

std::string Format(const StreamEnd& end)
{
    return "sends a format the pipeline cannot take (" + end.text + ")";
}

} // namespace

void capture::SayCameraProblem(const std::string& camera, const std::string& what)
{
    // Both values go into one arg call, which fills the places in a single pass: a "%2" inside a
    // camera's name stays as it is.
    qCWarning(lcCapture).noquote() << QString("orvika: camera \"%1\" %2").arg(camera.c_str(), what.c_str());
    capture::NoticeCameraProblem(camera, what);
}

void capture::SayNoCameraFound()
{
    qCWarning(lcCapture).noquote() << "orvika: no camera found; sessions run without pictures"
                                      " (ORVIKA_CAMERA=test gives the built-in test camera)";
    capture::NoticeNoCameraFound();
}

std::string capture::NotFound(const StreamEnd& end)
{
    return "was not found (" + end.text + ")";
}

std::string capture::NotAnswering(const std::string& label)
{
    // The label comes after the fixed words, so the notification's table can match their start
    // whatever the control is called.
    return "does not answer for its " + label + " control (the request timed out)";
}

std::string capture::FramesRefused(const std::string& mode)
{
    return "sends only frames that do not match its mode (" + mode + "): none can be shown, so the picture stands still";
}

std::string capture::ServiceGone()
{
    return "was lost: the camera service (PipeWire) is gone";
}

// V4L2 says an unplug as ENODEV on the next call, or as POLLERR on the
// descriptor the source waits on: v4l2src's "Could not read from resource"
// with a poll error.
bool capture::IsUnplug(const StreamEnd& end, bool deviceGone)
{
    // Tested before deviceGone: a stream that ended in order is not an unplug, even if the node
    // has gone since.
    if (end.endOfStream)
        return false;
    const std::string& text = end.text;
    if (deviceGone || Mentions(text, "No such device") || Mentions(text, "disconnected"))
        return true;
    // The read code alone is not enough, since other failed reads carry it too; the poll error in
    // the text must go with it.
    return end.domain == GST_RESOURCE_ERROR && end.code == GST_RESOURCE_ERROR_READ && Mentions(text, "poll error");
}

namespace {

bool Busy(const StreamEnd& end)
{
    // The text is searched as well, for a resource error that carries the system's reason under
    // another code.
    return end.domain == GST_RESOURCE_ERROR
        && (end.code == GST_RESOURCE_ERROR_BUSY || Mentions(end.text, "Device or resource busy"));
}

// A V4L2 camera refused at its start (STREAMON): uvcvideo answers ENOSPC
// when the USB bus has not the bandwidth left for the mode; v4l2src 1.22
// reports that, and buffers it could not have, alike, without the reason.
bool CannotStart(const StreamEnd& end)
{
    return end.domain == GST_RESOURCE_ERROR && Mentions(end.text, "Buffer pool activation failed");
}

bool Denied(const StreamEnd& end)
{
    return end.domain == GST_RESOURCE_ERROR
        && (end.code == GST_RESOURCE_ERROR_NOT_AUTHORIZED || Mentions(end.text, "Permission denied"));
}

} // namespace

bool capture::IsRefusal(const StreamEnd& end)
{
    return !end.endOfStream && (Busy(end) || Denied(end));
}

// The first test that fits gives the words, so the order is part of the result. Unplug goes before
// busy and denied: with deviceGone set, an error reading "Device or resource busy" yields "was
// unplugged (...)", and without it "is busy: ...".
std::string capture::ProblemOf(const StreamEnd& end, bool deviceGone)
{
    if (end.endOfStream)
        return "ended its stream";
    const std::string& text = end.text;
    if (IsUnplug(end, deviceGone))
        return "was unplugged (" + text + ")";
    if (Busy(end))
        return "is busy: another program has it open (" + text + ")";
    if (Denied(end))
        return "cannot be opened: permission denied (" + text + ")";
    if (end.domain == GST_RESOURCE_ERROR && end.code == GST_RESOURCE_ERROR_NOT_FOUND)
        return NotFound(end);
    if (CannotStart(end))
        return "cannot start streaming: its USB bus has not the bandwidth left for it, or its buffers could not "
               "be had ("
            + text + ")";
    if (end.domain == GST_CORE_ERROR && end.code == GST_CORE_ERROR_NEGOTIATION)
        return Format(end);
    if (end.domain == GST_STREAM_ERROR
        && (end.code == GST_STREAM_ERROR_FORMAT || end.code == GST_STREAM_ERROR_WRONG_TYPE
            || end.code == GST_STREAM_ERROR_CODEC_NOT_FOUND || end.code == GST_STREAM_ERROR_DECODE))
        return Format(end);
    // A source whose caps were refused downstream can report a general stream error, with
    // "not-negotiated" only in its text, so this looks at neither domain nor code.
    if (Mentions(text, "not-negotiated"))
        return Format(end);
    return "failed (" + text + ")";
}

bool capture::NodeGone(const std::string& devicePath)
{
    // Asks only whether the path exists, so a node the user may not open is not gone. An empty
    // path, a camera without a node, gives false.
    return !devicePath.empty() && access(devicePath.c_str(), F_OK) != 0;
}
