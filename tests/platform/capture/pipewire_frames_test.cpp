// A PipeWire camera that goes while one of its frames is still on its way
// through the pipeline. PipeWire takes the camera's buffers back the moment
// its node goes; a frame read from them after that reads memory that is no
// longer there. Runs against a PipeWire session of its own, whose camera
// node tests/e2e/pipewire_frame_in_flight.sh names in
// ORVIKA_TEST_PIPEWIRE_NODE; skipped without one.
#include "platform/capture/gstreamer/capture_pipeline.h"
#include "platform/capture/gstreamer/video_format.h"
#include <gtest/gtest.h>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

using namespace std::chrono_literals;

TEST(PipeWireFrames, AFrameOnItsWayWhenTheCameraGoesIsStillOurs)
{
    const char* node = std::getenv("ORVIKA_TEST_PIPEWIRE_NODE");
    if (!node || !*node)
        GTEST_SKIP() << "no PipeWire camera node given (tests/e2e/pipewire_frame_in_flight.sh gives one)";
    // Each frame waits 0.4 s in the source's last step, so that one is held
    // there, taken from PipeWire's buffers and not yet converted, when the
    // camera goes; nothing here stops the pipeline when the camera's end
    // comes, so the held frame then goes on into the conversion.
    std::string why;
    auto pipeline = CapturePipeline::FromDescription(
        std::string("pipewiresrc path=") + node + " ! identity sleep-time=400000", why);
    ASSERT_TRUE(pipeline) << why;
    StreamEnd end;
    ASSERT_TRUE(pipeline->open(end)) << end.text;
    CapsRef mode(gst_caps_from_string("video/x-raw,width=640,height=480"));
    CapsRef delivered = capture::DeliveredCaps(kDefaultFrameSize);
    ASSERT_TRUE(pipeline->configure(mode.get(), delivered.get(), why)) << why;
    ASSERT_TRUE(pipeline->play(end, false)) << end.text;
    auto deadline = std::chrono::steady_clock::now() + 15s;
    while (pipeline->lastFrameTime() == 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(50ms);
    ASSERT_GT(pipeline->lastFrameTime(), 0) << "the camera sent no frame";
    std::this_thread::sleep_for(200ms); // the next frame is held

    gint64 gone = g_get_monotonic_time();
    std::string destroy = std::string("pw-cli destroy ") + node + " >/dev/null";
    ASSERT_EQ(std::system(destroy.c_str()), 0) << destroy;
    std::this_thread::sleep_for(2s);

    // Read from PipeWire's buffers, the held frame would have ended the
    // program by now; it was converted and reached the sink.
    EXPECT_GT(pipeline->lastFrameTime(), gone) << "the frame held when the camera went never arrived";
    pipeline->close();
}
