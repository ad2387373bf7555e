// Sources that behave like real cameras, as GStreamer descriptions: several
// raw modes, MJPEG only, no mode at the requested rate, a stall, an error
// during a session, nothing the pipeline can take. Each gives either the
// upright 320x240 picture or one line that says what happened, never one
// line per frame; and none holds the UI thread.
#include "platform/capture/gstreamer/camera_problems.h"
#include "platform/capture/capture_driver.h"
#include "platform/capture/gstreamer/gst_drivers.h"
#include "platform/capture/gstreamer/gst_support.h"
#include "platform/capture/service/capture_state.h"
#include "tests/platform/capture/camera_lines.h"
#include "tests/platform/capture/capture_fixture.h"

#include <array>
#include <atomic>
#include <cstdio>
#include <optional>

using namespace std::chrono_literals;

namespace {

constexpr std::size_t kFrameBytes = 320 * 240 * 3;

struct FakeCamera {
    const char* name;
    const char* description;
    bool pictures;      // the stamped bars arrive at 320x240
    const char* opened; // part of the mode opened, as the category says it
    const char* said;   // part of the one line said, or null for none
    bool endsByItself;
};

// GStreamer's own criticals (a null released, a bad argument): none may come
// from how the capture service drives it.
std::atomic<int> g_criticals{0};

void CountCritical(const gchar*, GLogLevelFlags, const gchar* message, gpointer)
{
    ++g_criticals;
    std::fprintf(stderr, "GStreamer-CRITICAL: %s\n", message);
}

// Collects what the capture category says, and counts GStreamer's
// criticals until the capture windows and their workers are gone.
class CaptureSaysTest : public CaptureTest {
protected:
    void SetUp() override
    {
        g_criticals = 0;
        criticalHandler_ = g_log_set_handler("GStreamer", GLogLevelFlags(G_LOG_LEVEL_CRITICAL | G_LOG_FLAG_FATAL),
            CountCritical, nullptr);
        CaptureTest::SetUp();
    }
    void TearDown() override
    {
        CaptureTest::TearDown();
        g_log_remove_handler("GStreamer", criticalHandler_);
        EXPECT_EQ(g_criticals.load(), 0);
    }
    QStringList Warnings() const { return lines_.Warnings(); }
    QStringList Infos() const { return lines_.Infos(); }

private:
    CameraLines lines_;
    guint criticalHandler_ = 0;
};

class FakeCameraTest : public CaptureSaysTest, public ::testing::WithParamInterface<FakeCamera> {};

using Pixel = std::array<int, 3>;

Pixel PixelAt(const std::vector<BYTE>& frame, int rowFromTop, int x)
{
    std::size_t at = std::size_t(239 - rowFromTop) * 960 + std::size_t(x) * 3;
    return { frame[at], frame[at + 1], frame[at + 2] };
}

TEST_P(FakeCameraTest, GivesThePictureOrSaysWhyOnce)
{
    TestDeadline deadline(40s);
    const FakeCamera& camera = GetParam();
    capture::CurrentState().drivers = capture::FindCaptureDrivers(camera.description);
    HWND capture = MakeCaptureWindow();
    InstallCallbacks(capture);
    CAPTUREPARMS settings = capture::CaptureSettingsOf(capture);
    settings.dwRequestMicroSecPerFrame = 33334;
    SetSettings(capture, settings);
    // Long enough for the five seconds of a stall to pass.
    AfterMs(6500, [capture] { SendMessageA(capture, WM_CAP_STOP, 0, 0); });
    // The ticks stand for the clicks: the loop must keep dispatching.
    std::optional<TickWatch> ticks(owner);

    auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(RunSequence(capture), TRUE);
    auto ran = std::chrono::steady_clock::now() - started;
    auto longestGap = ticks->LongestGap();
    ticks.reset();

    const auto& frames = Callbacks().frames;
    if (camera.pictures) {
        ASSERT_GE(frames.size(), 10u) << Infos().join("\n").toStdString() << Warnings().join("\n").toStdString();
        EXPECT_EQ(frames.back().bufferLength, kFrameBytes);
        // Upright SMPTE bars: light grey top left, blue top right (below
        // the black band that keeps a wide picture's shape).
        Pixel grey = PixelAt(frames.back().bytes, 40, 20);
        Pixel blue = PixelAt(frames.back().bytes, 40, 300);
        for (int c : grey)
            EXPECT_GT(c, 150);
        EXPECT_GT(blue[0], 150);
        EXPECT_LT(blue[2], 70);
    } else {
        EXPECT_LE(frames.size(), 12u);
    }
    if (camera.opened) {
        EXPECT_EQ(Infos().filter("opening").filter(camera.opened).size(), 1) << Infos().join("\n").toStdString();
    }
    QStringList warnings = Warnings();
    if (camera.said) {
        ASSERT_EQ(warnings.size(), 1) << warnings.join("\n").toStdString();
        EXPECT_TRUE(warnings[0].startsWith("orvika: camera \"")) << warnings[0].toStdString();
        EXPECT_TRUE(warnings[0].contains(camera.said)) << warnings[0].toStdString();
    } else {
        EXPECT_TRUE(warnings.isEmpty()) << warnings.join("\n").toStdString();
    }
    if (camera.endsByItself) {
        EXPECT_LT(ran, 6s) << "ended by itself, before the Stop at 6.5 s";
    } else { // until the Stop at 6.5 s, and not held up after it
        EXPECT_GE(ran, 6s);
        EXPECT_LT(ran, 6500ms + kHeldTooLong);
    }
    EXPECT_LT(longestGap, kHeldTooLong);
}

INSTANTIATE_TEST_SUITE_P(Capture, FakeCameraTest,
    ::testing::Values(
        FakeCamera { "SeveralRawModes",
            "videotestsrc is-live=true ! capsfilter caps=\"video/x-raw,width=1280,height=720,framerate=10/1;"
            "video/x-raw,width=640,height=480,framerate=30/1; video/x-raw,width=320,height=240,framerate=30/1\"",
            true, "width=(int)320, height=(int)240, framerate=(fraction)30/1", nullptr, false },
        FakeCamera { "MjpegOnly",
            "videotestsrc is-live=true ! video/x-raw,width=1280,height=720,framerate=30/1 ! jpegenc", true,
            "image/jpeg", nullptr, false },
        FakeCamera { "WithoutTheRequestedRate", "videotestsrc is-live=true ! video/x-raw,framerate=12/1", true,
            "framerate=(fraction)12/1", nullptr, false },
        FakeCamera { "Stall", "videotestsrc is-live=true ! valve drop=true", false, nullptr,
            "sent no frame for 5 seconds", false },
        FakeCamera { "ErrorDuringASession", "videotestsrc is-live=true ! identity error-after=10", false, nullptr,
            "failed", true },
        // Each frame holds its streaming thread for 1.5 s, so stopping the
        // camera waits that long: on the worker, never on the UI thread.
        FakeCamera { "SlowToStop", "videotestsrc is-live=true ! identity sleep-time=1500000", false, nullptr, nullptr,
            false },
        FakeCamera { "NothingThePipelineTakes", "audiotestsrc is-live=true", false, nullptr,
            "offers no format the pipeline can take", true },
        // The source fails before it could tell any caps: no mode is chosen.
        FakeCamera { "SourceThatNeverGivesCaps", "filesrc location=/nonexistent/orvika.avi ! decodebin", false,
            nullptr, "was not found", true }),
    [](const auto& info) { return std::string(info.param.name); });

// A device path with no node behind it was never there: "not found", not
// "unplugged".
TEST_F(CaptureSaysTest, ADevicePathWithNoNodeIsNotFound)
{
    TestDeadline deadline(40s);
    auto drivers = capture::FindCaptureDrivers("/dev/orvika-no-such-node");
    ASSERT_EQ(drivers.size(), 1u);
    EXPECT_EQ(drivers[0]->Connect(), nullptr);
    QStringList warnings = Warnings();
    ASSERT_EQ(warnings.size(), 1) << warnings.join("\n").toStdString();
    EXPECT_TRUE(warnings[0].startsWith("orvika: camera \"/dev/orvika-no-such-node\" was not found ("))
        << warnings[0].toStdString();
}

// How a stream's end is put into words.
struct ProblemCase {
    const char* name;
    GQuark domain;
    int code;
    const char* text;
    bool deviceGone;
    const char* words;
};

class ProblemWordsTest : public ::testing::TestWithParam<ProblemCase> {};

TEST_P(ProblemWordsTest, NamesWhatHappened)
{
    capture::EnsureGstreamer();
    StreamEnd end;
    end.domain = GetParam().domain;
    end.code = GetParam().code;
    end.text = GetParam().text;
    std::string words = capture::ProblemOf(end, GetParam().deviceGone);
    EXPECT_EQ(words.rfind(GetParam().words, 0), 0u) << words;
}

INSTANTIATE_TEST_SUITE_P(Capture, ProblemWordsTest,
    ::testing::Values(
        ProblemCase { "Busy", GST_RESOURCE_ERROR, GST_RESOURCE_ERROR_BUSY, "v4l2src0: Device '/dev/video0' is busy",
            false, "is busy: another program has it open" },
        ProblemCase { "PermissionDenied", GST_RESOURCE_ERROR, GST_RESOURCE_ERROR_OPEN_READ_WRITE,
            "v4l2src0: Could not open device (system error: Permission denied)", false,
            "cannot be opened: permission denied" },
        ProblemCase { "UnpluggedDevice", GST_RESOURCE_ERROR, GST_RESOURCE_ERROR_READ,
            "v4l2src0: Could not read from resource. (poll error 1: No such device (19))", false, "was unplugged" },
        ProblemCase { "NotFound", GST_RESOURCE_ERROR, GST_RESOURCE_ERROR_NOT_FOUND,
            "filesrc0: Resource not found.", false, "was not found" },
        // POLLERR on the descriptor v4l2src waits on: whatever errno the
        // poll left behind.
        ProblemCase { "PollError", GST_RESOURCE_ERROR, GST_RESOURCE_ERROR_READ,
            "v4l2src0: Could not read from resource. (gstv4l2bufferpool.c(1253): poll error 1: Success (0))", false,
            "was unplugged" },
        // A refused STREAMON (ENOSPC: no USB bandwidth left), as v4l2src
        // reports it.
        ProblemCase { "StreamRefusedAtStart", GST_RESOURCE_ERROR, GST_RESOURCE_ERROR_SETTINGS,
            "v4l2src0: Failed to allocate required memory. (gstv4l2src.c(950): gst_v4l2src_decide_allocation (): "
            "/GstPipeline:pipeline0/GstV4l2Src:v4l2src0:\nBuffer pool activation failed)",
            false, "cannot start streaming: its USB bus has not the bandwidth left for it" },
        ProblemCase { "ReadErrorWithoutPollError", GST_RESOURCE_ERROR, GST_RESOURCE_ERROR_READ,
            "src: Could not read from resource. (short read)", false, "failed" },
        ProblemCase { "NodeGone", GST_RESOURCE_ERROR, GST_RESOURCE_ERROR_FAILED, "v4l2src0: Failed", true,
            "was unplugged" },
        ProblemCase { "NotNegotiated", GST_STREAM_ERROR, GST_STREAM_ERROR_FAILED,
            "src: Internal data stream error. (streaming stopped, reason not-negotiated (-4))", false,
            "sends a format the pipeline cannot take" },
        ProblemCase { "Other", GST_CORE_ERROR, GST_CORE_ERROR_FAILED, "src: something", false, "failed (src: something)" }),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
