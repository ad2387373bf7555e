// A camera whose state changes hang (a USB camera whose STREAMOFF or close
// does not return), played by a connection's worker: nothing but the worker
// waits for it. The UI thread's calls answer while a job hangs, destroying
// the worker returns while the pipeline's trip to NULL hangs, every pipeline
// goes to NULL on the worker, and the program's end learns whether a camera
// is still closing.
#include "platform/capture/gstreamer/gst_drivers.h"
#include "platform/capture/gstreamer/gst_support.h"
#include "platform/capture/gstreamer/pipeline_worker.h"
#include "platform/capture/gstreamer/video_format.h"
#include "platform/capture/service/capture_state.h"
#include "tests/platform/capture/camera_lines.h"
#include "tests/platform/capture/capture_fixture.h"
#include "tests/support/modal_dialog.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QEventLoop>
#include <QDialog>
#include <QLabel>

#include <gst/base/gstbasetransform.h>
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <future>
#include <optional>
#include <mutex>
#include <set>
#include <thread>

using namespace std::chrono_literals;

namespace {

// The element's hang, shared by every element made: while held, a change
// down to READY or to NULL waits, and with `opens` the change up from NULL
// too (a camera whose open() hangs).
struct Hang {
    std::mutex mutex;
    std::condition_variable changed;
    bool held = false;
    bool opens = false;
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

bool Hangs(GstStateChange transition)
{
    if (transition == GST_STATE_CHANGE_PAUSED_TO_READY || transition == GST_STATE_CHANGE_READY_TO_NULL)
        return true;
    std::lock_guard lock(TheHang().mutex);
    return transition == GST_STATE_CHANGE_NULL_TO_READY && TheHang().opens;
}

GstStateChangeReturn ChangeState(GstElement* element, GstStateChange transition)
{
    if (Hangs(transition)) {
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
        hang.opens = false;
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

// What the capture category said of the camera, among the lines `lines` has.
QStringList Said(const CameraLines& lines, const char* what)
{
    return lines.Warnings().filter(what);
}

// Waits (at most 10 s) until the line is said.
bool SaidWithin10s(const CameraLines& lines, const char* what)
{
    for (int i = 0; i < 1000 && Said(lines, what).isEmpty(); ++i)
        std::this_thread::sleep_for(10ms);
    return !Said(lines, what).isEmpty();
}

constexpr auto kUnansweredHere = 300ms;

// A stop the camera hangs in is nobody's wait: noted, not said, however long
// it hangs. A start queued behind it is said at once, with what the camera is
// doing; its answer is said when the call returns, and the start then runs.
TEST_F(PipelineWorkerTest, AHangIsSaidOnceAStartWaitsBehindIt)
{
    CameraLines lines;
    auto worker = std::make_unique<PipelineWorker>(HangingCamera(), "Hanging camera", kUnansweredHere);
    Play(*worker);
    Hold();
    worker->post([](PipelineWorker::Context& c) { c.pipeline->halt(); }); // a Stop: STREAMOFF hangs
    ASSERT_TRUE(Hanging());
    std::this_thread::sleep_for(4 * kUnansweredHere);
    EXPECT_TRUE(lines.Warnings().isEmpty()) << lines.Warnings().join("\n").toStdString();

    auto started = std::make_shared<std::promise<void>>();
    std::future<void> ran = started->get_future();
    worker->post([started](PipelineWorker::Context&) { started->set_value(); }, PipelineWorker::Wanted::Yes);
    ASSERT_TRUE(SaidWithin10s(lines, "does not answer")) << "a start queued behind the hang was not said";
    ASSERT_EQ(lines.Warnings().size(), 1);
    EXPECT_TRUE(lines.Warnings()[0].startsWith(
        "orvika: camera \"Hanging camera\" does not answer: stopping its stream has not ended in "))
        << lines.Warnings()[0].toStdString();
    EXPECT_EQ(ran.wait_for(0s), std::future_status::timeout);
    Release();
    ASSERT_TRUE(SaidWithin10s(lines, "answers again"));
    EXPECT_EQ(ran.wait_for(10s), std::future_status::ready) << "the start never ran";
    EXPECT_EQ(Said(lines, "answers again").size(), 1);
    EXPECT_EQ(lines.Warnings().size(), 2);
    worker.reset();
}

// An open someone waits for (the connection's) that the camera hangs in:
// said once past the bound, and nothing more while it goes on hanging.
TEST_F(PipelineWorkerTest, AnOpenThatHangsIsSaidOnce)
{
    CameraLines lines;
    std::string why;
    auto pipeline = CapturePipeline::FromDescription("videotestsrc is-live=true ! orvikahang", why);
    ASSERT_TRUE(pipeline) << why;
    auto worker = std::make_unique<PipelineWorker>(std::move(pipeline), "Slow camera", kUnansweredHere);
    {
        std::lock_guard lock(TheHang().mutex);
        TheHang().opens = true;
    }
    Hold();
    worker->post(
        [](PipelineWorker::Context& c) {
            StreamEnd end;
            c.pipeline->open(end);
        },
        PipelineWorker::Wanted::Yes);
    ASSERT_TRUE(Hanging());
    ASSERT_TRUE(SaidWithin10s(lines, "does not answer: opening it"));
    std::this_thread::sleep_for(4 * kUnansweredHere);
    EXPECT_EQ(lines.Warnings().size(), 1) << lines.Warnings().join("\n").toStdString();
    Release();
    ASSERT_TRUE(SaidWithin10s(lines, "answers again (opening it took"));
    worker.reset();
}

// A camera let go of (its connection ended, another chosen, the program
// ending) while it hangs is not said, whatever waited behind it.
TEST_F(PipelineWorkerTest, ACameraLetGoOfIsNotSaid)
{
    CameraLines lines;
    auto worker = std::make_unique<PipelineWorker>(HangingCamera(), "Hanging camera", kUnansweredHere);
    Play(*worker);
    Hold();
    worker->post([](PipelineWorker::Context& c) { c.pipeline->halt(); });
    worker->post([](PipelineWorker::Context&) {}, PipelineWorker::Wanted::Yes);
    ASSERT_TRUE(Hanging());
    worker.reset();
    std::this_thread::sleep_for(4 * kUnansweredHere);
    Release();
    EXPECT_TRUE(capture::AwaitClosingCameras(10s));
    EXPECT_TRUE(lines.Warnings().isEmpty()) << lines.Warnings().join("\n").toStdString();
}

// A connection to a camera whose open() hangs: connecting, a Start and the
// format dialog all answer while it hangs, the dialog saying the camera is
// still being opened and listing its sizes once it is; the Start queued
// behind the open gives frames once it is through.
class SlowOpenTest : public CaptureTest {
protected:
    void SetUp() override
    {
        CaptureTest::SetUp();
        capture::EnsureGstreamer();
        static const bool registered
            = gst_element_register(nullptr, "orvikahang", GST_RANK_NONE, orvika_hang_get_type());
        ASSERT_TRUE(registered);
        std::lock_guard lock(TheHang().mutex);
        TheHang().held = true;
        TheHang().opens = true;
        TheHang().closedOn.clear();
    }
    void TearDown() override
    {
        Release();
        CaptureTest::TearDown();
        EXPECT_TRUE(capture::AwaitClosingCameras(10s));
    }
    static void Release()
    {
        std::lock_guard lock(TheHang().mutex);
        TheHang().held = false;
        TheHang().changed.notify_all();
    }
    // Whether the camera's open hangs now (waited for up to 10 s): the
    // connect that returned before it did not wait for it.
    static bool OpenHangs()
    {
        Hang& hang = TheHang();
        std::unique_lock lock(hang.mutex);
        return hang.changed.wait_for(lock, 10s, [&] { return hang.waiting > 0; });
    }
};

constexpr const char* kSlowCamera
    = "videotestsrc is-live=true ! video/x-raw,width=640,height=480,framerate=30/1 ! orvikahang";

TEST_F(SlowOpenTest, TheFormatDialogSaysTheCameraIsOpeningAndFillsIn)
{
    TestDeadline deadline(30s);
    capture::CurrentState().drivers = capture::FindCaptureDrivers(kSlowCamera);
    HWND capture = MakeCaptureWindow(false);
    EXPECT_EQ(SendMessageA(capture, WM_CAP_DRIVER_CONNECT, 0, 0), TRUE);
    bool saidOpening = false;
    QStringList listedFirst;
    QStringList listedLater;
    WhenDialogOpens("captureFormatDialog", [&](QDialog& dialog) {
        auto* sizes = dialog.findChild<QComboBox*>("frameSize");
        auto* note = dialog.findChild<QLabel*>("stillOpening");
        saidOpening = note && note->isVisibleTo(&dialog);
        for (int i = 0; i < sizes->count(); ++i)
            listedFirst << sizes->itemText(i);
        Release(); // the open goes through: the list fills in
        for (int i = 0; i < 500 && note && note->isVisibleTo(&dialog); ++i) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
            std::this_thread::sleep_for(10ms);
        }
        for (int i = 0; i < sizes->count(); ++i)
            listedLater << sizes->itemText(i);
        dialog.reject();
    });
    EXPECT_EQ(SendMessageA(capture, WM_CAP_DLG_VIDEOFORMAT, 0, 0), FALSE);
    EXPECT_TRUE(saidOpening) << "the dialog did not say the camera is still being opened";
    EXPECT_EQ(listedFirst, QStringList { "320 x 240" });
    EXPECT_TRUE(listedLater.contains("640 x 480")) << listedLater.join(", ").toStdString();
    EXPECT_TRUE(listedLater.contains("320 x 240")) << "the size in use left out";
}

TEST_F(SlowOpenTest, AStartGivenWhileTheCameraOpensPlaysItOnceOpen)
{
    TestDeadline deadline(30s);
    CameraLines lines;
    capture::CurrentState().drivers = capture::FindCaptureDrivers(kSlowCamera);
    HWND capture = MakeCaptureWindow(false);
    EXPECT_EQ(SendMessageA(capture, WM_CAP_DRIVER_CONNECT, 0, 0), TRUE);
    ASSERT_TRUE(OpenHangs());
    InstallCallbacks(capture);
    AfterMs(1000, [] { Release(); });
    Callbacks().onFrame = [capture](const VIDEOHDR&) {
        if (Callbacks().frames.size() == 3)
            SendMessageA(capture, WM_CAP_STOP, 0, 0);
    };
    std::optional<TickWatch> ticks(owner);
    auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(RunSequence(capture), TRUE);
    EXPECT_GE(std::chrono::steady_clock::now() - started, 1s) << "frames came before the camera was open";
    EXPECT_EQ(Callbacks().frames.size(), 3u);
    EXPECT_LT(ticks->LongestGap(), kHeldTooLong);
    EXPECT_TRUE(lines.Warnings().isEmpty()) << lines.Warnings().join("\n").toStdString();
}

// A camera that fails to open after the connect answered is said once, and
// the window then has no connection, as after a failed connect.
TEST_F(CaptureTest, ACameraThatFailsToOpenLaterIsSaidAndLetGo)
{
    TestDeadline deadline(30s);
    CameraLines lines;
    capture::CurrentState().drivers = capture::FindCaptureDrivers("v4l2src device=/dev/null");
    HWND capture = MakeCaptureWindow(false);
    EXPECT_EQ(SendMessageA(capture, WM_CAP_DRIVER_CONNECT, 0, 0), TRUE) << "connecting waited for the open";
    ASSERT_TRUE(SaidWithin10s(lines, "orvika: camera \"v4l2src device=/dev/null\""));
    EXPECT_EQ(SendMessageA(capture, WM_CAP_SET_PREVIEW, 1, 0), FALSE) << "the failed connection was kept";
    EXPECT_EQ(SendMessageA(capture, WM_CAP_DLG_VIDEOFORMAT, 0, 0), FALSE);
    EXPECT_EQ(lines.Warnings().size(), 1) << lines.Warnings().join("\n").toStdString();
    DestroyWindow(capture);
    EXPECT_TRUE(capture::AwaitClosingCameras(10s));
}

} // namespace
