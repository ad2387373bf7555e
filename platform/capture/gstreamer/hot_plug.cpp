#include "platform/capture/gstreamer/hot_plug.h"
#include "platform/capture/capture_logging.h"
#include "platform/capture/gstreamer/camera_problems.h"
#include "platform/capture/v4l2/v4l2_stream_probe.h"

#include <cerrno>
#include <cstring>

namespace {

// At most once per kHotPlugMicroseconds: the first time at once, or, for a
// pace started by something just done, a period after it.
class Pace {
public:
    Pace() = default;
    explicit Pace(gint64 since)
        : last_(since)
    {
    }

    bool due()
    {
        gint64 now = g_get_monotonic_time();
        if (last_ && now - last_ < kHotPlugMicroseconds)
            return false;
        last_ = now;
        return true;
    }

private:
    gint64 last_ = 0;
};

} // namespace

bool capture::DeviceGone(const GstDriver& driver)
{
    return capture::NodeGone(driver.devicePath());
}

std::unique_ptr<CapturePipeline> capture::OpenPipeline(const GstDriver& driver, std::string& why, bool* refused,
    std::shared_ptr<CallWatch> calls)
{
    std::unique_ptr<CapturePipeline> pipeline = driver.makePipeline(why);
    if (!pipeline)
        return nullptr;
    pipeline->watchCalls(std::move(calls));
    return capture::OpenMade(driver, *pipeline, why, refused) ? std::move(pipeline) : nullptr;
}

bool capture::OpenMade(const GstDriver& driver, CapturePipeline& pipeline, std::string& why, bool* refused)
{
    StreamEnd end;
    if (pipeline.open(end))
        return true;
    // A device path with no node when it is opened: the camera was never
    // there ("not found"); once connected, its going away is an unplug.
    bool gone = DeviceGone(driver);
    why = gone ? capture::NotFound(end) : capture::ProblemOf(end, false);
    if (refused)
        *refused = !gone && capture::IsRefusal(end);
    return false;
}

std::string capture::NodeMissing(const std::string& node)
{
    if (!capture::NodeGone(node))
        return {};
    StreamEnd end;
    end.text = node + ": " + std::strerror(errno);
    return capture::NotFound(end);
}

namespace {

// The words of a problem without the source's own details, which name a new
// element each attempt: a refusal is said again only when its words change.
std::string WordsOf(const std::string& problem)
{
    return problem.substr(0, problem.find(" ("));
}

// Says a refusal unless it was the last thing said of the camera.
void SayRefusal(PipelineWorker::Context& c, const GstDriver& driver, const std::string& problem)
{
    if (WordsOf(problem) != c.refusal)
        capture::SayCameraProblem(driver.Name(), problem);
    c.refusal = WordsOf(problem);
}

void SayBack(PipelineWorker::Context& c, const GstDriver& driver, HotPlugNews& news)
{
    c.backPending = false;
    c.refusal.clear();
    news.returning = false;
    capture::SayCameraProblem(driver.Name(), "is back");
}

// The watch looks at the bus four times a second; the UI thread takes the
// ends it does not leave to the worker.
bool LostOnTheBus(PipelineWorker::Context& c, const std::shared_ptr<GstDriver>& driver,
    const std::shared_ptr<HotPlugNews>& news, int start)
{
    std::optional<StreamEnd> end = c.pipeline->ends().peek();
    if (!end)
        return false;
    bool gone = capture::DeviceGone(*driver);
    if (capture::IsUnplug(*end, gone)) {
        capture::LoseCamera(c, driver, news, start, end->text);
        return true;
    }
    if (c.backPending) {
        capture::RefuseReturn(c, driver, news, start, capture::ProblemOf(*end, gone));
        return true;
    }
    return false;
}

// A camera back (or opened anew) played in the mode it last played; a
// failure on the way is lost again or a refusal, its return looked for.
bool PlayReturned(PipelineWorker::Context& c, const std::shared_ptr<GstDriver>& driver,
    const std::shared_ptr<HotPlugNews>& news, int start)
{
    PipelineWorker::Played played = c.play(c.mode.get(), c.delivered.get(), driver->devicePath());
    switch (played.outcome) {
    case PipelineWorker::Played::Playing:
        return true;
    case PipelineWorker::Played::Unplugged: // gone again
        capture::LoseCamera(c, driver, news, start, played.problem);
        return false;
    default:
        capture::RefuseReturn(c, driver, news, start, played.problem);
        return false;
    }
}

// A camera back while a sequence wants frames: played at once, in the mode it
// last played, whatever the UI thread is doing.
bool PlayAgain(PipelineWorker::Context& c, const std::shared_ptr<GstDriver>& driver,
    const std::shared_ptr<HotPlugNews>& news, int start)
{
    if (!PlayReturned(c, driver, news, start))
        return false;
    c.watchForStalls(true);
    c.unplugWatch = capture::UnplugWatch(driver, news, start);
    return true;
}

// The pipeline closed (its ends dropped) before the connection may look at
// ends again, so that it never takes the end the worker acts on. A camera
// that was just tried (it refused) is tried again a period later, not at the
// watch's first look.
void AwaitReturn(PipelineWorker::Context& c, const std::shared_ptr<GstDriver>& driver,
    const std::shared_ptr<HotPlugNews>& news, int start, bool justTried = false)
{
    c.lost = true;
    c.backPending = false;
    c.watchForStalls(false);
    c.unplugWatch = nullptr;
    c.pipeline->close();
    c.returnWatch = capture::ReturnWatch(driver, news, justTried);
    news->gone = true;
    news->unplugged = start;
    news->returning = false;
    win::WakeMessageLoop();
}

// A PipeWire camera silent since its stall was said, its daemon there and
// still listing it: opened anew and played in the mode it played, in place
// of the silent pipeline, watched by the same watch. The stall stays said
// (not said again until it sends); the camera is said back at its first
// frame, and until then its ends are the worker's.
void PlayAnew(PipelineWorker::Context& c, const std::shared_ptr<GstDriver>& driver,
    const std::shared_ptr<HotPlugNews>& news, int start)
{
    std::string why;
    std::unique_ptr<CapturePipeline> pipeline = capture::OpenPipeline(*driver, why, nullptr, c.calls);
    if (!pipeline) {
        qCInfo(lcCapture) << driver->Name().c_str() << "could not be opened anew:" << why.c_str();
        return;
    }
    qCInfo(lcCapture) << driver->Name().c_str() << "is silent with its camera service there: played anew";
    c.replacePipeline(std::move(pipeline));
    c.backPending = true;
    news->returning = true;
    PlayReturned(c, driver, news, start);
}

} // namespace

void capture::LoseWithService(PipelineWorker::Context& c, const std::shared_ptr<GstDriver>& driver,
    const std::shared_ptr<HotPlugNews>& news, int start)
{
    if (c.lost)
        return;
    capture::SayCameraProblem(driver->Name(), capture::ServiceGone());
    qCInfo(lcCapture) << driver->Name().c_str() << "lost: its PipeWire daemon is gone";
    AwaitReturn(c, driver, news, start);
}

void capture::LoseCamera(PipelineWorker::Context& c, const std::shared_ptr<GstDriver>& driver,
    const std::shared_ptr<HotPlugNews>& news, int start, const std::string& details)
{
    if (c.lost)
        return;
    capture::SayCameraProblem(driver->Name(), "was unplugged");
    qCInfo(lcCapture) << driver->Name().c_str() << "unplugged:" << details.c_str();
    AwaitReturn(c, driver, news, start);
}

void capture::RefuseReturn(PipelineWorker::Context& c, const std::shared_ptr<GstDriver>& driver,
    const std::shared_ptr<HotPlugNews>& news, int start, const std::string& problem)
{
    SayRefusal(c, *driver, problem);
    qCInfo(lcCapture) << driver->Name().c_str() << "is not back yet:" << problem.c_str();
    AwaitReturn(c, driver, news, start, true);
}

std::function<bool(PipelineWorker::Context&)> capture::UnplugWatch(std::shared_ptr<GstDriver> driver,
    std::shared_ptr<HotPlugNews> news, int start)
{
    auto pace = std::make_shared<Pace>();
    auto playedAnew = std::make_shared<gint64>(0);
    return [driver, news, start, pace, playedAnew](PipelineWorker::Context& c) {
        if (LostOnTheBus(c, driver, news, start))
            return true;
        if (c.backPending && c.pipeline->lastFrameTime() > 0)
            SayBack(c, *driver, *news);
        if (driver->foundBy() != FoundBy::Monitor)
            return false;
        gint64 last = std::max(c.pipeline->lastFrameTime(), c.watchSince);
        gint64 now = g_get_monotonic_time();
        if (now - last < kHotPlugMicroseconds || !pace->due())
            return false;
        if (capture::CameraServiceGone(*driver)) {
            capture::LoseWithService(c, driver, news, start);
            return true;
        }
        if (capture::StillListed(*driver)) {
            bool silentStill = c.stallSaid && now - std::max(last, *playedAnew) >= kPlayAnewMicroseconds;
            if (driver->throughPipeWire() && silentStill) {
                *playedAnew = now;
                PlayAnew(c, driver, news, start);
                return c.lost; // refused on the way: lost, with the return watch
            }
            return false;
        }
        capture::LoseCamera(c, driver, news, start, "silent and no longer listed");
        return true;
    };
}

std::function<bool(PipelineWorker::Context&)> capture::IdleWatch(std::shared_ptr<GstDriver> driver,
    std::shared_ptr<HotPlugNews> news)
{
    if (driver->devicePath().empty())
        return nullptr;
    return [driver, news](PipelineWorker::Context& c) {
        if (!capture::DeviceGone(*driver))
            return false;
        capture::LoseCamera(c, driver, news, -1, "its device node went while no sequence played it");
        return true;
    };
}

std::function<bool(PipelineWorker::Context&)> capture::ReturnWatch(std::shared_ptr<GstDriver> driver,
    std::shared_ptr<HotPlugNews> news, bool justTried)
{
    auto pace = justTried ? std::make_shared<Pace>(g_get_monotonic_time()) : std::make_shared<Pace>();
    return [driver, news, pace, justTried](PipelineWorker::Context& c) {
        if (!pace->due())
            return false;
        std::shared_ptr<GstDriver> again = capture::FindAgain(driver);
        if (!again)
            return false;
        // A V4L2 camera that refused its start is asked itself first: a
        // pipeline refused at STREAMON leaves its buffers mapped.
        if (justTried && again->devicePath().rfind("/dev/video", 0) == 0) {
            std::string refusal = capture::V4l2StreamRefusal(again->devicePath());
            if (!refusal.empty()) {
                qCInfo(lcCapture) << driver->Name().c_str() << "is not back yet:" << refusal.c_str();
                return false;
            }
        }
        std::string why;
        bool refused = false;
        std::unique_ptr<CapturePipeline> pipeline = capture::OpenPipeline(*again, why, &refused, c.calls);
        if (!pipeline) {
            // There, but another program took it meanwhile, or its
            // permissions changed.
            if (refused)
                SayRefusal(c, *driver, why);
            qCInfo(lcCapture) << driver->Name().c_str() << "is not back yet:" << why.c_str();
            return false;
        }
        c.replacePipeline(std::move(pipeline));
        c.lost = false;
        {
            std::lock_guard lock(news->mutex);
            news->returnedAs = again;
        }
        news->gone = false;
        const int start = news->wanted;
        if (start < 0) {
            SayBack(c, *driver, *news);
            c.unplugWatch = capture::IdleWatch(again, news);
        } else if (c.delivered) {
            c.backPending = true; // said once it streams
            news->returning = true;
            if (!PlayAgain(c, again, news, start)) // watched as the camera found again
                return true; // refused: lost again, with a new watch
            news->playedBack = start;
        } else {
            c.backPending = true;
            news->returning = true;
        }
        news->returned = true;
        win::WakeMessageLoop();
        return true;
    };
}
