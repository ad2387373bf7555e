// A camera whose state changes hang (a USB camera whose STREAMOFF or close
// does not return), played by a connection's worker: nothing but the worker
// waits for it. The UI thread's calls answer while a job hangs, destroying
// the worker returns while the pipeline's trip to NULL hangs, every pipeline
// goes to NULL on the worker, and the program's end learns whether a camera
// is still closing.
#include "platform/capture/gstreamer/gst_support.h"
#include "platform/capture/gstreamer/pipeline_worker.h"
#include "platform/capture/gstreamer/video_format.h"
#include "platform/capture/service/capture_state.h"

#include <gst/base/gstbasetransform.h>
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <set>
#include <thread>

using namespace std::chrono_literals;

namespace {

// The element's hang, shared by every element made: while held, a change
// down to READY or to NULL waits.
struct Hang {
    std::mutex mutex;
    std::condition_variable changed;
    bool held = false;
    int waiting = 0; // state changes waiting now
    std::set<std::thread::id> closedOn; // the threads that took one to NULL
};

Hang& TheHang()
{
    static Hang* const hang = new Hang;
    return *hang;
}

struct OrvikaHang {
    GstBaseTransform parent;
};
struct OrvikaHangClass {
    GstBaseTransformClass parent_class;
};

G_DEFINE_TYPE(OrvikaHang, orvika_hang, GST_TYPE_BASE_TRANSFORM)

GstStateChangeReturn ChangeState(GstElement* element, GstStateChange transition)
{
    if (transition == GST_STATE_CHANGE_PAUSED_TO_READY || transition == GST_STATE_CHANGE_READY_TO_NULL) {
        Hang& hang = TheHang();
        std::unique_lock lock(hang.mutex);
        if (transition == GST_STATE_CHANGE_READY_TO_NULL)
            hang.closedOn.insert(std::this_thread::get_id());
        ++hang.waiting;
        hang.changed.notify_all();
        hang.changed.wait(lock, [&] { return !hang.held; });
        --hang.waiting;
        hang.changed.notify_all();
    }
    return GST_ELEMENT_CLASS(orvika_hang_parent_class)->change_state(element, transition);
}

void orvika_hang_class_init(OrvikaHangClass* klass)
{
    static GstStaticPadTemplate sink = GST_STATIC_PAD_TEMPLATE("sink", GST_PAD_SINK, GST_PAD_ALWAYS, GST_STATIC_CAPS_ANY);
    static GstStaticPadTemplate src = GST_STATIC_PAD_TEMPLATE("src", GST_PAD_SRC, GST_PAD_ALWAYS, GST_STATIC_CAPS_ANY);
    GstElementClass* element = GST_ELEMENT_CLASS(klass);
    gst_element_class_add_static_pad_template(element, &sink);
    gst_element_class_add_static_pad_template(element, &src);
    gst_element_class_set_static_metadata(element, "Hanging camera", "Filter/Video", "Hangs in STREAMOFF and close",
        "Orvika tests");
    element->change_state = ChangeState;
    GST_BASE_TRANSFORM_CLASS(klass)->passthrough_on_same_caps = TRUE;
}

void orvika_hang_init(OrvikaHang* self)
{
    gst_base_transform_set_passthrough(GST_BASE_TRANSFORM(self), TRUE);
}

class PipelineWorkerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        capture::EnsureGstreamer();
        static const bool registered
            = gst_element_register(nullptr, "orvikahang", GST_RANK_NONE, orvika_hang_get_type());
        ASSERT_TRUE(registered);
        Hang& hang = TheHang();
        std::lock_guard lock(hang.mutex);
        hang.held = false;
        hang.closedOn.clear();
    }
    void TearDown() override
    {
        Release();
        EXPECT_TRUE(capture::AwaitClosingCameras(10s)) << "a worker never ended after its camera answered";
    }

    static std::unique_ptr<CapturePipeline> HangingCamera()
    {
        std::string why;
        auto pipeline = CapturePipeline::FromDescription(
            "videotestsrc is-live=true ! video/x-raw,format=BGR,width=320,height=240,framerate=30/1 ! orvikahang", why);
        EXPECT_TRUE(pipeline) << why;
        StreamEnd end;
        EXPECT_TRUE(pipeline && pipeline->open(end)) << end.text;
        return pipeline;
    }
    static void Play(PipelineWorker& worker)
    {
        worker.post([](PipelineWorker::Context& c) {
            CapsRef delivered = capture::DeliveredCaps(kDefaultFrameSize);
            PipelineWorker::Played played = c.play(nullptr, delivered.get(), {});
            EXPECT_EQ(played.outcome, PipelineWorker::Played::Playing) << played.problem;
        });
    }
    static void Hold()
    {
        std::lock_guard lock(TheHang().mutex);
        TheHang().held = true;
    }
    static void Release()
    {
        Hang& hang = TheHang();
        std::lock_guard lock(hang.mutex);
        hang.held = false;
        hang.changed.notify_all();
    }
    // Waits (at most 10 s) until a state change hangs.
    static bool Hanging()
    {
        Hang& hang = TheHang();
        std::unique_lock lock(hang.mutex);
        return hang.changed.wait_for(lock, 10s, [&] { return hang.waiting > 0; });
    }
    // Whether `call` returned within 10 s, while the camera hangs: the calls
    // checked never wait on it, so anything near that is a wait on the hang.
    // (The camera is let go when it did not, so that the test ends.)
    template <typename Call>
    static bool Returns(Call call)
    {
        auto done = std::async(std::launch::async, call);
        if (done.wait_for(10s) == std::future_status::ready)
            return true;
        Release();
        return false;
    }
};

TEST_F(PipelineWorkerTest, TheUiThreadsCallsAnswerWhileAJobHangs)
{
    auto worker = std::make_unique<PipelineWorker>(HangingCamera(), "Hanging camera");
    Play(*worker);
    TakenFrame frame;
    for (int i = 0; i < 200 && !worker->takeFrame(frame); ++i)
        std::this_thread::sleep_for(10ms);
    ASSERT_EQ(frame.width, 320) << "the camera never sent a frame";
    Hold();
    worker->post([](PipelineWorker::Context& c) { c.pipeline->halt(); }); // a Stop: STREAMOFF hangs
    ASSERT_TRUE(Hanging());
    PipelineWorker& w = *worker;
    EXPECT_TRUE(Returns([&] {
        w.hasFrames();
        w.takeFrame(frame);
        w.takeEnd();
    }));
    // Destroyed while the halt still hangs, with the close still to come.
    EXPECT_TRUE(Returns([&] { worker.reset(); }));
    EXPECT_FALSE(capture::AwaitClosingCameras(100ms)) << "the worker ended while its camera hung";
    Release();
    EXPECT_TRUE(capture::AwaitClosingCameras(10s));
}

TEST_F(PipelineWorkerTest, DestroyingTheWorkerDoesNotWaitForAHangingClose)
{
    auto worker = std::make_unique<PipelineWorker>(HangingCamera(), "Hanging camera");
    Play(*worker);
    worker->post([](PipelineWorker::Context& c) { c.pipeline->halt(); }); // stopped: READY, the close to come
    std::promise<void> halted;
    worker->post([&](PipelineWorker::Context&) { halted.set_value(); });
    ASSERT_EQ(halted.get_future().wait_for(10s), std::future_status::ready);
    Hold();
    EXPECT_TRUE(Returns([&] { worker.reset(); }));
    ASSERT_TRUE(Hanging()) << "the pipeline never went to NULL";
    EXPECT_FALSE(capture::AwaitClosingCameras(100ms));
    Release();
    EXPECT_TRUE(capture::AwaitClosingCameras(10s));
}

// The pipelines the worker replaces, and its last one, go to NULL on the
// worker however busily the UI thread takes frames meanwhile.
TEST_F(PipelineWorkerTest, EveryPipelineGoesToNullOnTheWorker)
{
    auto worker = std::make_unique<PipelineWorker>(HangingCamera(), "Hanging camera");
    Play(*worker);
    std::atomic<int> replaced { 0 };
    for (int i = 0; i < 5; ++i)
        worker->post([&](PipelineWorker::Context& c) {
            c.replacePipeline(HangingCamera());
            CapsRef delivered = capture::DeliveredCaps(kDefaultFrameSize);
            c.play(nullptr, delivered.get(), {});
            ++replaced;
        });
    TakenFrame frame;
    while (replaced < 5) {
        worker->takeFrame(frame);
        worker->hasFrames();
        worker->takeEnd();
    }
    worker.reset();
    ASSERT_TRUE(capture::AwaitClosingCameras(10s));
    std::lock_guard lock(TheHang().mutex);
    EXPECT_EQ(TheHang().closedOn.count(std::this_thread::get_id()), 0u) << "the UI thread took a pipeline to NULL";
    EXPECT_EQ(TheHang().closedOn.size(), 1u) << "one worker thread closes every pipeline";
}

} // namespace
