// The desktop's notification of each line said of a camera: the words the
// program says (ProblemOf's among them) find their meaning in plain words,
// one bubble per camera; a line not listed is told in its own words.
#include "platform/capture/gstreamer/camera_notices.h"
#include "platform/capture/gstreamer/camera_problems.h"
#include "platform/capture/gstreamer/gst_support.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using notify::Turn;

std::string Said(GQuark domain, int code, const char* text, bool deviceGone = false)
{
    capture::EnsureGstreamer();
    StreamEnd end;
    end.domain = domain;
    end.code = code;
    end.text = text;
    return capture::ProblemOf(end, deviceGone);
}

TEST(CameraNotices, EachLineSaysWhatHappenedInPlainWords)
{
    struct Case {
        std::string what;
        Turn turn;
        const char* summary; // after `Camera "USB Camera" `
        const char* category;
        const char* words; // in the body
    };
    const Case cases[] = {
        { "was unplugged", Turn::Gone, "was unplugged", "device.removed", "plugged in again" },
        { Said(GST_RESOURCE_ERROR, GST_RESOURCE_ERROR_READ,
              "v4l2src0: Could not read from resource. (poll error 1: No such device (19))"),
            Turn::Gone, "was unplugged", "device.removed", "plugged in again" },
        { "is back", Turn::Back, "is back", "device.added", "shown again" },
        { Said(GST_RESOURCE_ERROR, GST_RESOURCE_ERROR_BUSY, "v4l2src0: Device '/dev/video0' is busy"), Turn::None,
            "is busy", "device.error", "Another program has the camera open" },
        { Said(GST_RESOURCE_ERROR, GST_RESOURCE_ERROR_OPEN_READ_WRITE,
              "v4l2src0: Could not open device (system error: Permission denied)"),
            Turn::None, "cannot be opened", "device.error", "not allowed" },
        { Said(GST_RESOURCE_ERROR, GST_RESOURCE_ERROR_SETTINGS,
              "v4l2src0: Failed to allocate required memory. (Buffer pool activation failed)"),
            Turn::None, "cannot start", "device.error", "bandwidth" },
        { Said(GST_RESOURCE_ERROR, GST_RESOURCE_ERROR_NOT_FOUND, "filesrc0: Resource not found."), Turn::None,
            "was not found", "device.error", "no camera" },
        { capture::ServiceGone(), Turn::Gone, "was lost", "device.removed", "camera service (PipeWire) went away" },
        { "sent no frame for 5 seconds", Turn::None, "sends no picture", "device.error",
            "The camera sent no frame for 5 seconds." },
        // Lines without words of their own here, a later one among them.
        { Said(GST_CORE_ERROR, GST_CORE_ERROR_FAILED, "src: something"), Turn::None, "has a problem", "device.error",
            "The camera failed (src: something)." },
        { "lost its camera service", Turn::None, "has a problem", "device.error",
            "The camera lost its camera service." },
    };
    for (const Case& c : cases) {
        notify::News news = capture::CameraNews("USB Camera", c.what);
        EXPECT_EQ(news.matter, "camera USB Camera") << c.what;
        EXPECT_EQ(news.turn, c.turn) << c.what;
        EXPECT_EQ(news.summary, std::string("Camera \"USB Camera\" ") + c.summary) << c.what;
        EXPECT_EQ(news.category, c.category) << c.what;
        EXPECT_NE(news.body.find(c.words), std::string::npos) << c.what << ": " << news.body;
        EXPECT_EQ(news.urgency, notify::Urgency::Normal) << c.what;
    }
}

TEST(CameraNotices, EachCameraIsAMatterOfItsOwn)
{
    EXPECT_NE(capture::CameraNews("USB Camera (/dev/video0)", "was unplugged").matter,
        capture::CameraNews("USB Camera (/dev/video2)", "was unplugged").matter);
    // A name the terminal would take as an escape sequence is shown as the
    // line on stderr shows it.
    EXPECT_EQ(capture::CameraNews("Cam\x1b[31m", "is back").summary, "Camera \"Cam\\x1b[31m\" is back");
}

} // namespace
