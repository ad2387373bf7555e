// The frames a sink hands over, without a camera: the newest two wait, the
// taker gets each in a buffer that is then its own, and buffers go round
// rather than being made per frame.
#include "platform/capture/gstreamer/frame_handoff.h"
#include "platform/capture/gstreamer/gst_support.h"

#include <gst/video/video.h>
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <set>
#include <thread>
#include <vector>

namespace {

constexpr int kWidth = 8;
constexpr int kHeight = 4;
constexpr std::size_t kDibSize = 24 * 4; // 8 pixels of 3 bytes a row, already a multiple of 4

struct Caps {
    CapsRef caps;
    Caps()
    {
        capture::EnsureGstreamer();
        GstVideoInfo info;
        gst_video_info_set_format(&info, GST_VIDEO_FORMAT_BGR, kWidth, kHeight);
        caps.reset(gst_video_info_to_caps(&info));
    }
};

// A BGR frame whose every byte is `value`, with `pts` as its time.
GstBuffer* Frame(BYTE value, GstClockTime pts)
{
    GstBuffer* buffer = gst_buffer_new_allocate(nullptr, kWidth * 3 * kHeight, nullptr);
    gst_buffer_memset(buffer, 0, value, kWidth * 3 * kHeight);
    GST_BUFFER_PTS(buffer) = pts;
    return buffer;
}

void Make(FrameHandoff& handoff, const Caps& caps, BYTE value)
{
    GstBuffer* buffer = Frame(value, GstClockTime(value) * GST_MSECOND);
    handoff.make(caps.caps.get(), buffer);
    gst_buffer_unref(buffer);
}

bool Holds(const TakenFrame& frame, BYTE value)
{
    if (frame.size != kDibSize || frame.bytes.size() < kDibSize)
        return false;
    for (std::size_t i = 0; i < kDibSize; ++i)
        if (frame.bytes[i] != value)
            return false;
    return frame.width == kWidth && frame.height == kHeight && frame.pts == GstClockTime(value) * GST_MSECOND;
}

TEST(FrameHandoffTest, TheNewestTwoWaitOldestFirst)
{
    Caps caps;
    FrameHandoff handoff;
    TakenFrame taken;
    EXPECT_FALSE(handoff.take(taken));
    EXPECT_EQ(handoff.lastFrameTime(), 0);
    for (BYTE value : { 1, 2, 3 }) // a taker that fell behind loses the oldest
        Make(handoff, caps, value);
    EXPECT_GT(handoff.lastFrameTime(), 0);
    ASSERT_TRUE(handoff.take(taken));
    EXPECT_TRUE(Holds(taken, 2));
    ASSERT_TRUE(handoff.take(taken));
    EXPECT_TRUE(Holds(taken, 3));
    EXPECT_FALSE(handoff.hasFrames());
    EXPECT_FALSE(handoff.take(taken));
    EXPECT_TRUE(Holds(taken, 3)) << "a take with nothing waiting leaves the taker's frame as it was";
}

TEST(FrameHandoffTest, ADroppedStreamGivesNothing)
{
    Caps caps;
    FrameHandoff handoff;
    Make(handoff, caps, 7);
    Make(handoff, caps, 8);
    handoff.drop();
    TakenFrame taken;
    EXPECT_FALSE(handoff.hasFrames());
    EXPECT_FALSE(handoff.take(taken));
    Make(handoff, caps, 9);
    ASSERT_TRUE(handoff.take(taken));
    EXPECT_TRUE(Holds(taken, 9));
}

// The taken frame is the taker's: more frames made, and the hand-off gone
// with its pipeline, leave it as it was.
TEST(FrameHandoffTest, ATakenFrameOutlivesTheHandoff)
{
    Caps caps;
    TakenFrame taken;
    {
        auto handoff = std::make_unique<FrameHandoff>();
        Make(*handoff, caps, 5);
        ASSERT_TRUE(handoff->take(taken));
        for (BYTE value : { 6, 7, 8, 9 })
            Make(*handoff, caps, value);
    }
    EXPECT_TRUE(Holds(taken, 5));
}

// Frames are traded, not copied into new buffers: over many frames made and
// taken, a handful of buffers go round.
TEST(FrameHandoffTest, BuffersGoRound)
{
    Caps caps;
    FrameHandoff handoff;
    TakenFrame taken;
    std::set<const BYTE*> buffers;
    for (int i = 0; i < 200; ++i) {
        Make(handoff, caps, BYTE(i));
        if (i % 3 != 0) // now and then the taker falls behind
            continue;
        ASSERT_TRUE(handoff.take(taken));
        EXPECT_TRUE(Holds(taken, BYTE(i)) || Holds(taken, BYTE(i - 1))) << "frame " << i;
        buffers.insert(taken.bytes.data());
    }
    EXPECT_LE(buffers.size(), 5u);
}

TEST(FrameHandoffTest, AFrameThatCannotBeMadeIsNotQueued)
{
    capture::EnsureGstreamer();
    FrameHandoff handoff;
    CapsRef gray(gst_caps_from_string("video/x-raw,format=GRAY16_LE,width=8,height=4"));
    GstBuffer* buffer = Frame(1, 0);
    handoff.make(gray.get(), buffer);
    gst_buffer_unref(buffer);
    TakenFrame taken;
    EXPECT_FALSE(handoff.take(taken));
}

// Frames that come and are refused are told from a silent camera: since
// when they have been refused, and in what mode; a frame made ends the run.
TEST(FrameHandoffTest, ARunOfRefusedFramesIsToldUntilOneIsMade)
{
    Caps caps;
    FrameHandoff handoff;
    CapsRef gray(gst_caps_from_string("video/x-raw,format=GRAY16_LE,width=8,height=4"));
    auto refuse = [&] {
        GstBuffer* buffer = Frame(1, 0);
        handoff.make(gray.get(), buffer);
        gst_buffer_unref(buffer);
    };
    EXPECT_EQ(handoff.refusedSince(), 0);
    refuse();
    const gint64 first = handoff.refusedSince();
    EXPECT_GT(first, 0);
    EXPECT_NE(handoff.refusedIn().find("GRAY16_LE"), std::string::npos) << handoff.refusedIn();
    g_usleep(2000);
    refuse();
    EXPECT_EQ(handoff.refusedSince(), first) << "the run's start moved";
    EXPECT_GT(handoff.lastFrameTime(), first) << "a refused frame still counts as one that came";
    Make(handoff, caps, 7);
    EXPECT_EQ(handoff.refusedSince(), 0);
    refuse();
    EXPECT_GT(handoff.refusedSince(), first);
}

// The sink's streaming thread makes frames while the taker takes them, and
// now and then a halt drops what waits, as in a session: every frame taken is
// whole (one value, its own time and size) and newer than the one before, and
// none is taken twice. Under ThreadSanitizer (label `threads`) a make, take or
// drop that touched the queue or a buffer outside the lock is a race found.
TEST(FrameHandoffTest, AMakerAndATakerOnTwoThreads)
{
    Caps caps;
    FrameHandoff handoff;
    constexpr int kFrames = 3000;
    std::atomic<bool> made { false };
    std::thread maker([&] {
        for (int i = 1; i <= kFrames; ++i) {
            GstBuffer* buffer = Frame(BYTE(i % 251), GstClockTime(i) * GST_MSECOND);
            handoff.make(caps.caps.get(), buffer);
            gst_buffer_unref(buffer);
            if (i % 16 == 0)
                std::this_thread::yield();
        }
        made = true;
    });
    TakenFrame taken;
    GstClockTime last = 0;
    int takes = 0;
    int broken = 0;
    for (int turn = 0; !made.load() || handoff.hasFrames(); ++turn) {
        if (turn % 97 == 96)
            handoff.drop();
        if (!handoff.take(taken)) {
            std::this_thread::yield();
            continue;
        }
        ++takes;
        const GstClockTime n = taken.pts / GST_MSECOND;
        bool whole = taken.pts > last && taken.pts % GST_MSECOND == 0 && n >= 1 && n <= GstClockTime(kFrames)
            && taken.size == kDibSize && taken.bytes.size() >= kDibSize && taken.width == kWidth
            && taken.height == kHeight;
        for (std::size_t i = 0; whole && i < kDibSize; ++i)
            whole = taken.bytes[i] == BYTE(n % 251);
        broken += whole ? 0 : 1;
        last = taken.pts;
    }
    maker.join();
    EXPECT_EQ(broken, 0) << "of " << takes << " frames taken";
    EXPECT_GT(takes, 0);
}

} // namespace
