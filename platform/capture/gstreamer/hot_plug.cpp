#include "platform/capture/gstreamer/hot_plug.h"
#include "platform/capture/capture_logging.h"
#include "platform/capture/gstreamer/camera_problems.h"

#include <unistd.h>

namespace {

// At most once per kHotPlugMicroseconds.
class Pace {
public:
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
    return !driver.devicePath().empty() && access(driver.devicePath().c_str(), F_OK) != 0;
}

std::unique_ptr<CapturePipeline> capture::OpenPipeline(const GstDriver& driver, std::string& why)
{
    std::unique_ptr<CapturePipeline> pipeline = driver.makePipeline(why);
    if (!pipeline)
        return nullptr;
    StreamEnd end;
    if (pipeline->open(end))
        return pipeline;
    // A device path with no node when it is opened: the camera was never
    // there ("not found"); once connected, its going away is an unplug.
    why = DeviceGone(driver) ? capture::NotFound(end) : capture::ProblemOf(end, false);
    return nullptr;
}

std::function<bool(PipelineWorker::Context&)> capture::UnplugWatch(std::shared_ptr<GstDriver> driver,
    std::shared_ptr<HotPlugNews> news, int start)
{
    auto pace = std::make_shared<Pace>();
    return [driver, news, start, pace](PipelineWorker::Context& c) {
        gint64 last = std::max(c.pipeline->lastFrameTime(), c.watchSince);
        if (g_get_monotonic_time() - last < kHotPlugMicroseconds || !pace->due())
            return false;
        if (capture::StillListed(*driver))
            return false;
        qCInfo(lcCapture) << driver->Name().c_str() << "is silent and no longer listed";
        news->unplugged = start;
        win::WakeMessageLoop();
        return true;
    };
}

std::function<bool(PipelineWorker::Context&)> capture::ReturnWatch(std::shared_ptr<GstDriver> driver,
    std::shared_ptr<HotPlugNews> news)
{
    auto pace = std::make_shared<Pace>();
    return [driver, news, pace](PipelineWorker::Context& c) {
        if (!pace->due())
            return false;
        std::shared_ptr<GstDriver> again = capture::FindAgain(driver);
        if (!again)
            return false;
        std::string why;
        std::unique_ptr<CapturePipeline> pipeline = capture::OpenPipeline(*again, why);
        if (!pipeline) {
            qCInfo(lcCapture) << driver->Name().c_str() << "is not back yet:" << why.c_str();
            return false;
        }
        c.replacePipeline(std::move(pipeline));
        {
            std::lock_guard lock(news->mutex);
            news->returnedAs = again;
        }
        news->returned = true;
        capture::SayCameraProblem(driver->Name(), "is back");
        win::WakeMessageLoop();
        return true;
    };
}
