/*
 * Turns the words said of a camera into a desktop notification. The words are matched by how they
 * start against a fixed table, which supplies the summary, a plain-language body, a category and
 * whether the camera is gone or back. CameraNews builds the news without sending it, and the
 * Notice functions hand it to notify::Tell. The table depends on wording composed elsewhere,
 * largely in camera_problems.cpp, so the two must change together.
 */
#include "platform/capture/gstreamer/camera_notices.h"

#include "platform/notify/desktop_notices.h"
#include "platform/win/one_line.h"

#include <iterator>
#include <string_view>

namespace {

using notify::Turn;

// A line said of a camera, by the words it starts with, and its bubble: the
// summary (after `Camera "<name>" `), the body in plain words (none: the
// line's own words) and the notification's category. A line not listed is
// told in its own words.
struct Meaning {
    // Compared byte for byte, case included, with the start of the line. Rewording a line without
    // this entry raises no error: the bubble falls back to "has a problem".
    std::string_view starts;
    Turn turn;
    const char* summary;
    const char* body;
    const char* category;
};

// Order matters, as the first match wins: "does not answer for its" must stand before "does not
// answer", or a control that timed out would be told as a whole camera gone silent.
constexpr Meaning kMeanings[] = {
    { "was unplugged", Turn::Gone, "was unplugged",
        "The camera was unplugged. Its picture comes back when it is plugged in again.", "device.removed" },
    { "was lost: the camera service", Turn::Gone, "was lost",
        "The camera service (PipeWire) went away. The camera's picture comes back when the service is running again.",
        "device.removed" },
    { "is back", Turn::Back, "is back", "The camera is back, and its picture is shown again.", "device.added" },
    { "is busy", Turn::None, "is busy", "Another program has the camera open, so its picture cannot be shown.",
        "device.error" },
    { "cannot be opened: permission denied", Turn::None, "cannot be opened",
        "You are not allowed to use the camera (permission denied).", "device.error" },
    { "cannot start streaming", Turn::None, "cannot start",
        "The camera cannot start sending its picture: the USB port it is on has not the bandwidth left for it "
        "(another camera on the same port takes it), or memory ran short. Another USB port may help.",
        "device.error" },
    { "was not found", Turn::None, "was not found", "There is no camera at that address.", "device.error" },
    { "sent no frame for", Turn::None, "sends no picture", nullptr, "device.error" },
    { "sends only frames that do not match", Turn::None, "sends unusable pictures",
        "The camera sends pictures that do not match the format it was asked for, so none can be shown. Choosing "
        "another video format may help.",
        "device.error" },
    { "does not answer for its", Turn::None, "does not answer",
        "The camera does not answer when one of its settings is read or changed, so the video source dialog shows "
        "that setting greyed. Unplugging the camera and plugging it in again may help.",
        "device.error" },
    { "does not answer", Turn::None, "does not answer",
        "The camera does not answer (it may be stuck, or its USB hub resetting). Its picture comes back by itself "
        "when it answers again.",
        "device.error" },
    { "answers again", Turn::None, "answers again", "The camera answers again.", "device" },
};

// Returns a pointer into the static table, so it stays valid, or null when no entry fits, as for
// "ended its stream".
const Meaning* MeaningOf(const std::string& what)
{
    for (const Meaning& meaning : kMeanings)
        if (std::string_view(what).substr(0, meaning.starts.size()) == meaning.starts)
            return &meaning;
    return nullptr;
}

} // namespace

notify::News capture::CameraNews(const std::string& camera, const std::string& what)
{
    // The fields are first filled for a line the table does not know; a match then overwrites
    // them.
    notify::News news;
    news.subject = "Camera \"" + win::OneLine(camera) + "\"";
    // Built from the name alone, so every line about one camera carries the same matter, whatever
    // happened to it.
    news.matter = "camera " + camera;
    news.body = "The camera " + win::OneLine(what) + ".";
    news.summary = news.subject + " has a problem";
    news.category = "device.error";
    if (const Meaning* meaning = MeaningOf(what)) {
        news.turn = meaning->turn;
        news.summary = news.subject + " " + meaning->summary;
        // An entry without a body keeps the line's own words: "sent no frame for" goes on to
        // details that a fixed text would lose.
        if (meaning->body)
            news.body = meaning->body;
        news.category = meaning->category;
    }
    return news;
}

notify::News capture::NoCameraNews()
{
    notify::News news;
    // Cannot coincide with a camera's matter, which has a space after "camera".
    news.matter = news.subject = "cameras";
    news.summary = "No camera found";
    news.body = "Orvika found no camera; sessions run without pictures.";
    news.category = "device.error";
    return news;
}

void capture::NoticeCameraProblem(const std::string& camera, const std::string& what)
{
    notify::Tell(CameraNews(camera, what));
}

void capture::NoticeNoCameraFound() { notify::Tell(NoCameraNews()); }
