// A delivered GStreamer frame becomes a DIB: rows reversed, each padded to
// 4 bytes with zeros, read at GStreamer's own stride.
#include "platform/capture/gstreamer/dib_frame.h"
#include "platform/capture/gstreamer/gst_support.h"

#include <gst/video/video.h>
#include <gtest/gtest.h>

namespace {

// A BGR sample whose pixel (row, x) holds bytes {row, x, 0x5A}, rows laid
// out top-down at `stride` bytes with 0xEE in the gaps.
GstSample* Sample(int width, int height, std::size_t stride)
{
    capture::EnsureGstreamer();
    GstBuffer* buffer = gst_buffer_new_allocate(nullptr, stride * height, nullptr);
    GstMapInfo map;
    gst_buffer_map(buffer, &map, GST_MAP_WRITE);
    std::fill(map.data, map.data + map.size, 0xEE);
    for (int row = 0; row < height; ++row)
        for (int x = 0; x < width; ++x) {
            BYTE* p = map.data + row * stride + x * 3;
            p[0] = BYTE(row);
            p[1] = BYTE(x);
            p[2] = 0x5A;
        }
    gst_buffer_unmap(buffer, &map);
    GstVideoInfo info;
    gst_video_info_set_format(&info, GST_VIDEO_FORMAT_BGR, width, height);
    gsize offsets[GST_VIDEO_MAX_PLANES] = { 0 };
    gint strides[GST_VIDEO_MAX_PLANES] = { gint(stride) };
    gst_buffer_add_video_meta_full(buffer, GST_VIDEO_FRAME_FLAG_NONE, GST_VIDEO_FORMAT_BGR, width, height, 1,
        offsets, strides);
    GstCaps* caps = gst_video_info_to_caps(&info);
    GstSample* sample = gst_sample_new(buffer, caps, nullptr, nullptr);
    gst_buffer_unref(buffer);
    gst_caps_unref(caps);
    return sample;
}

// A bottom-up 24-bit DIB of `stride` bytes a row (its padding zero) holding
// the picture Sample makes.
void ExpectDib(const DibFrame& frame, int width, int height, std::size_t stride)
{
    ASSERT_EQ(frame.size(), stride * height);
    for (int row = 0; row < height; ++row) {
        const BYTE* line = frame.data() + (height - 1 - row) * stride; // bottom-up
        for (int x = 0; x < width; ++x) {
            ASSERT_EQ(line[x * 3], BYTE(row)) << "row " << row << " x " << x;
            ASSERT_EQ(line[x * 3 + 1], BYTE(x)) << "row " << row << " x " << x;
            ASSERT_EQ(line[x * 3 + 2], 0x5A) << "row " << row << " x " << x;
        }
        for (std::size_t pad = std::size_t(width) * 3; pad < stride; ++pad)
            ASSERT_EQ(line[pad], 0) << "padding of row " << row;
    }
}

struct DibCase {
    int width;
    int height;
    std::size_t gstStride;
    std::size_t dibStride;
};

class DibFrameTest : public ::testing::TestWithParam<DibCase> {};

TEST_P(DibFrameTest, ReversesRowsAndPadsThem)
{
    const DibCase& c = GetParam();
    GstSample* sample = Sample(c.width, c.height, c.gstStride);
    DibFrame frame;

    ASSERT_TRUE(frame.assign(sample));

    ExpectDib(frame, c.width, c.height, c.dibStride);
    gst_sample_unref(sample);
}

INSTANTIATE_TEST_SUITE_P(Capture, DibFrameTest,
    ::testing::Values(DibCase { 320, 240, 960, 960 }, DibCase { 5, 3, 16, 16 }, DibCase { 5, 3, 32, 16 },
        DibCase { 1, 1, 4, 4 }, DibCase { 321, 2, 964, 964 }, DibCase { 2, 2, 8, 8 }));

TEST(DibFrame, ReusedForASmallerFrameAfterALargerOne)
{
    DibFrame frame;
    GstSample* large = Sample(8, 6, 24);
    GstSample* small = Sample(5, 3, 16);
    ASSERT_TRUE(frame.assign(large));
    const BYTE* first = frame.data();

    ASSERT_TRUE(frame.assign(small));

    EXPECT_EQ(frame.data(), first) << "no new buffer for a frame that fits";
    ExpectDib(frame, 5, 3, 16);
    gst_sample_unref(large);
    gst_sample_unref(small);
}

TEST(DibFrame, RefusesAFrameThatIsNotBgr)
{
    capture::EnsureGstreamer();
    GstCaps* caps = gst_caps_from_string("video/x-raw,format=I420,width=4,height=4,framerate=30/1");
    GstBuffer* buffer = gst_buffer_new_allocate(nullptr, 24, nullptr);
    GstSample* sample = gst_sample_new(buffer, caps, nullptr, nullptr);
    DibFrame frame;
    EXPECT_FALSE(frame.assign(sample));
    gst_sample_unref(sample);
    gst_buffer_unref(buffer);
    gst_caps_unref(caps);
}

} // namespace
