// A camera unplugged during a sequence and plugged back, as a GStreamer
// source the test unplugs: its bus gets the error v4l2src posts for a camera
// that went away, and it cannot be opened again until it is plugged back in.
// The sequence waits for it rather than ending, says each once, delivers
// frames again by itself, and never holds the UI thread: the camera is looked
// for again off the UI thread, and the pipelines left behind are freed.
#include "platform/capture/gstreamer/gst_drivers.h"
#include "platform/capture/service/capture_state.h"
#include "tests/platform/capture/camera_lines.h"
#include "tests/platform/capture/capture_fixture.h"

#include <atomic>
#include <deque>
#include <mutex>
#include <optional>
#include <thread>

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

namespace {

constexpr const char* kName = "Unpluggable camera";

class UnpluggableCamera {
public:
    UnpluggableCamera()
        : driver_(std::make_shared<GstDriver>(kName, [this](std::string& why) { return open(why); }))
    {
    }
    ~UnpluggableCamera()
    {
        if (pipeline_)
            gst_object_unref(pipeline_);
        for (GWeakRef& opened : opened_)
            g_weak_ref_clear(&opened);
    }
    UnpluggableCamera(const UnpluggableCamera&) = delete;
    UnpluggableCamera& operator=(const UnpluggableCamera&) = delete;

    std::shared_ptr<GstDriver> driver() const { return driver_; }
    int opens() const { return opens_; }
    // Calls to open the camera since it was first unplugged, and those of
    // them made on the thread that made the camera (the test's UI thread).
    int opensAfterUnplug() const { return opensAfterUnplug_; }
    int opensAfterUnplugOnUiThread() const { return opensAfterUnplugOnUiThread_; }
    // The pipelines opened before the newest that are not yet finalized.
    int leftBehindAlive()
    {
        std::lock_guard lock(mutex_);
        int alive = 0;
        for (std::size_t n = 0; n + 1 < opened_.size(); ++n)
            if (gpointer pipeline = g_weak_ref_get(&opened_[n])) {
                ++alive;
                gst_object_unref(pipeline);
            }
        return alive;
    }

    void Unplug()
    {
        unpluggedOnce_ = true;
        plugged_ = false;
        std::lock_guard lock(mutex_);
        GError* error = g_error_new_literal(GST_RESOURCE_ERROR, GST_RESOURCE_ERROR_READ, "Could not read from resource.");
        gst_element_post_message(pipeline_, gst_message_new_error(GST_OBJECT(pipeline_), error,
                                                "poll error 1: No such device (19)"));
        g_error_free(error);
    }
    void PlugIn() { plugged_ = true; }

private:
    // Called on the UI thread to connect, on the worker to look for it again.
    std::unique_ptr<CapturePipeline> open(std::string& why)
    {
        if (unpluggedOnce_) {
            ++opensAfterUnplug_;
            if (std::this_thread::get_id() == uiThread_)
                ++opensAfterUnplugOnUiThread_;
        }
        if (!plugged_) {
            why = "Cannot identify device: No such file or directory";
            return nullptr;
        }
        auto pipeline = CapturePipeline::FromDescription(
            "videotestsrc is-live=true pattern=ball ! video/x-raw,framerate=30/1", why);
        if (pipeline) {
            std::lock_guard lock(mutex_);
            if (pipeline_)
                gst_object_unref(pipeline_);
            pipeline_ = GST_ELEMENT(gst_object_ref(pipeline->pipeline()));
            g_weak_ref_init(&opened_.emplace_back(), pipeline_);
            ++opens_;
        }
        return pipeline;
    }

    std::shared_ptr<GstDriver> driver_;
    std::atomic<bool> plugged_ { true };
    std::atomic<int> opens_ { 0 };
    const std::thread::id uiThread_ = std::this_thread::get_id();
    std::atomic<bool> unpluggedOnce_ { false };
    std::atomic<int> opensAfterUnplug_ { 0 };
    std::atomic<int> opensAfterUnplugOnUiThread_ { 0 };
    std::mutex mutex_;
    GstElement* pipeline_ = nullptr; // the newest opened
    std::deque<GWeakRef> opened_; // every pipeline opened, in order (a deque: they never move)
};

const QStringList kUnpluggedAndBack = { QString("orvika: camera \"%1\" was unplugged").arg(kName),
    QString("orvika: camera \"%1\" is back").arg(kName) };

class HotPlugTest : public CaptureTest {
protected:
    void SetUp() override
    {
        CaptureTest::SetUp();
        capture::CurrentState().drivers = std::vector<std::shared_ptr<CaptureDriver>> { camera.driver() };
        capture = MakeCaptureWindow();
        ASSERT_NE(capture, nullptr);
        InstallCallbacks(capture);
        Callbacks().onFrame = [this](const VIDEOHDR&) { frameTimes.push_back(Clock::now()); };
    }

    // Frames that arrived in [from, to).
    int FramesBetween(Clock::time_point from, Clock::time_point to) const
    {
        return int(std::count_if(frameTimes.begin(), frameTimes.end(), [&](auto t) { return t >= from && t < to; }));
    }
    void StopAfterMs(UINT ms)
    {
        AfterMs(ms, [this] { SendMessageA(capture, WM_CAP_STOP, 0, 0); });
    }
    // The camera was looked for again after the unplug, never on the UI
    // thread, and every pipeline it replaced is freed within a few seconds
    // (closing one may finish on another thread).
    void ExpectReopenedOffTheUiThreadAndOldPipelinesFreed()
    {
        EXPECT_GE(camera.opensAfterUnplug(), 1);
        EXPECT_EQ(camera.opensAfterUnplugOnUiThread(), 0) << "the camera was opened again on the UI thread";
        Clock::time_point until = Clock::now() + 5s;
        while (camera.leftBehindAlive() > 0 && Clock::now() < until) {
            DrainQueue();
            std::this_thread::sleep_for(20ms);
        }
        EXPECT_EQ(camera.leftBehindAlive(), 0) << "a pipeline left behind was not freed";
    }

    CameraLines lines;
    UnpluggableCamera camera;
    HWND capture = nullptr;
    std::vector<Clock::time_point> frameTimes;
};

TEST_F(HotPlugTest, TheSequenceWaitsForTheCameraAndTakesItBackByItself)
{
    TestDeadline deadline(30s);
    Clock::time_point unplugged, pluggedIn;
    AfterMs(1000, [&] {
        unplugged = Clock::now();
        camera.Unplug();
    });
    AfterMs(2500, [&] {
        pluggedIn = Clock::now();
        camera.PlugIn();
    });
    StopAfterMs(5000);
    std::optional<TickWatch> ticks(owner);

    Clock::time_point started = Clock::now();
    EXPECT_EQ(RunSequence(capture), TRUE);
    Clock::time_point ended = Clock::now();

    EXPECT_GE(ended - started, 4900ms) << "the sequence ended before the Stop";
    EXPECT_EQ(lines.Warnings(), kUnpluggedAndBack);
    // Frames in the second before the unplug (30 when nothing is slowed),
    // none while the camera is away (those already on their way aside), and
    // frames again soon after the plug-in: at least a third of a second's
    // before the Stop 2.5 s later.
    EXPECT_GE(FramesBetween(started, unplugged), 5);
    EXPECT_EQ(FramesBetween(unplugged + 500ms, pluggedIn), 0);
    EXPECT_GE(FramesBetween(pluggedIn, ended), 10);
    EXPECT_EQ(camera.opens(), 2);
    EXPECT_LT(ticks->LongestGap(), kHeldTooLong);
    ExpectReopenedOffTheUiThreadAndOldPipelinesFreed();
}

// Stopped while the camera is away, the next sequence waits for it too.
TEST_F(HotPlugTest, ACameraStillAwayAtTheNextStartIsWaitedForThere)
{
    TestDeadline deadline(30s);
    AfterMs(800, [&] { camera.Unplug(); });
    StopAfterMs(1500);
    EXPECT_EQ(RunSequence(capture), TRUE);
    const std::size_t firstSequence = frameTimes.size();
    EXPECT_GE(firstSequence, 5u);

    Clock::time_point pluggedIn;
    AfterMs(700, [&] {
        pluggedIn = Clock::now();
        camera.PlugIn();
    });
    StopAfterMs(3000);
    std::optional<TickWatch> ticks(owner);
    Clock::time_point started = Clock::now();
    EXPECT_EQ(RunSequence(capture), TRUE);
    Clock::time_point ended = Clock::now();

    EXPECT_GE(ended - started, 2900ms);
    EXPECT_EQ(FramesBetween(started, pluggedIn), 0);
    EXPECT_GE(FramesBetween(pluggedIn, ended), 10);
    EXPECT_EQ(lines.Warnings(), kUnpluggedAndBack);
    EXPECT_LT(ticks->LongestGap(), kHeldTooLong);
    EXPECT_EQ(camera.opens(), 2);
    ExpectReopenedOffTheUiThreadAndOldPipelinesFreed();
}

// A camera that never comes back: said once, and the sequence still runs
// until it is stopped.
TEST_F(HotPlugTest, ACameraThatStaysAwayIsSaidOnceAndTheSequenceRunsOn)
{
    TestDeadline deadline(30s);
    AfterMs(500, [&] { camera.Unplug(); });
    StopAfterMs(3500);
    std::optional<TickWatch> ticks(owner);
    Clock::time_point started = Clock::now();
    EXPECT_EQ(RunSequence(capture), TRUE);
    EXPECT_GE(Clock::now() - started, 3400ms);
    EXPECT_EQ(lines.Warnings(), QStringList { kUnpluggedAndBack[0] });
    EXPECT_EQ(camera.opens(), 1);
    EXPECT_LT(ticks->LongestGap(), kHeldTooLong);
    // Looked for each second while away, each time off the UI thread.
    EXPECT_GE(camera.opensAfterUnplug(), 2);
    EXPECT_EQ(camera.opensAfterUnplugOnUiThread(), 0) << "the camera was looked for on the UI thread";
}

} // namespace
