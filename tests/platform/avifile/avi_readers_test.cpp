// Files read by the players people use: ffprobe, ffmpeg and GStreamer.
#include "tests/platform/avifile/avi_service_fixture.h"

namespace {

// Holds a file to one raw bgr24 stream at 20 frames a second, whose header count, frames read and
// demuxed buffers all equal `frames`. Pixels are not compared here; the test below does that
// separately.
void ExpectReadWhole(const std::string& file, int frames)
{
    avitest::ProbeResult p = avitest::Probe(file);
    EXPECT_EQ(p.status, 0);
    // Checked apart from the status, since ffprobe can print errors and still exit with 0.
    EXPECT_EQ(p.errors, "");
    EXPECT_EQ(p.streams, 1);
    EXPECT_EQ(p.stream["codec_name"], "rawvideo");
    EXPECT_EQ(p.stream["pix_fmt"], "bgr24");
    EXPECT_EQ(p.stream["r_frame_rate"], "20/1");
    EXPECT_EQ(p.stream["nb_frames"], std::to_string(frames));
    EXPECT_EQ(p.stream["nb_read_frames"], std::to_string(frames));
    auto buffers = avitest::GstBufferSizes(file);
    // A failure returns from this helper only, before `buffers` is dereferenced; the calling test
    // carries on.
    ASSERT_TRUE(buffers.has_value()) << "GStreamer failed on " << file;
    EXPECT_EQ(buffers->size(), std::size_t(frames));
    for (std::uint32_t size : *buffers)
        EXPECT_EQ(size, std::uint32_t(kFrameBytes));
}

} // namespace

TEST_F(AviServiceTest, RecordingAcrossSegmentsIsReadWholeByEveryReader)
{
    // At four frames a segment, 14 frames end in a fourth segment of two, and 12 fill three.
    struct Case {
        std::uint64_t limit;
        int frames;
    };
    // Four frames a segment; the last case ends exactly on a segment's end.
    for (Case c : {Case{1000000, 14}, Case{1000000, 12}, Case{0, 5}}) {
        SCOPED_TRACE("limit " + std::to_string(c.limit) + ", " + std::to_string(c.frames) + " frames");
        avi::SetSegmentLimit(c.limit);
        // Named by frame count, so cases need different counts to keep their files apart.
        std::string file = path("segments-" + std::to_string(c.frames) + ".avi");
        record(file, c.frames);
        ExpectReadWhole(file, c.frames);
        expectDecodedFrames(file, c.frames);
    }
}
