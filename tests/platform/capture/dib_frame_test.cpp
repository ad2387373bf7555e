// A delivered GStreamer frame becomes a DIB: rows reversed, each padded to
// 4 bytes with zeros, read at GStreamer's own stride, and never read or sized
// beyond what its caps say.
#include "platform/capture/gstreamer/dib_frame.h"
#include "platform/capture/gstreamer/gst_support.h"
#include "tests/platform/capture/camera_lines.h"
#include "tests/support/jpeg_frames.h"

#include <QLoggingCategory>

#include <gst/video/video.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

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

// UYVY is left to GStreamer's converter: the sink never takes it raw.
TEST(DibFrame, RefusesAFrameThatIsNeitherBgrNorADirectFormat)
{
    capture::EnsureGstreamer();
    GstCaps* caps = gst_caps_from_string("video/x-raw,format=UYVY,width=4,height=4,framerate=30/1");
    GstBuffer* buffer = gst_buffer_new_allocate(nullptr, 32, nullptr);
    GstSample* sample = gst_sample_new(buffer, caps, nullptr, nullptr);
    DibFrame frame;
    EXPECT_FALSE(frame.assign(sample));
    gst_sample_unref(sample);
    gst_buffer_unref(buffer);
    gst_caps_unref(caps);
}

// A camera's raw frame converted here, against GStreamer's own converter
// making BGR of the same frame at the same size (what the pipeline did before
// the sink took raw frames): the same picture within a few levels, upright.
// The picture is smooth (gradients), so the two scalers' filters agree too.
struct RawCase {
    GstVideoFormat format;
    int width, height;       // the camera's
    int outWidth, outHeight; // delivered
    const char* colorimetry; // null: GStreamer's default for the size
};

void PrintTo(const RawCase& c, std::ostream* os)
{
    *os << gst_video_format_to_string(c.format) << " " << c.width << "x" << c.height << " to " << c.outWidth << "x"
        << c.outHeight << " " << (c.colorimetry ? c.colorimetry : "default");
}

GstVideoInfo InfoOf(GstVideoFormat format, int width, int height, const char* colorimetry)
{
    GstVideoInfo info;
    gst_video_info_set_format(&info, format, width, height);
    if (colorimetry)
        gst_video_colorimetry_from_string(&info.colorimetry, colorimetry);
    return info;
}

// Converts `from` into a new buffer of `to` with GStreamer's converter.
GstBuffer* GstConvert(GstBuffer* buffer, const GstVideoInfo& from, const GstVideoInfo& to)
{
    GstBuffer* out = gst_buffer_new_allocate(nullptr, GST_VIDEO_INFO_SIZE(&to), nullptr);
    GstVideoFrame in, result;
    EXPECT_TRUE(gst_video_frame_map(&in, const_cast<GstVideoInfo*>(&from), buffer, GST_MAP_READ));
    EXPECT_TRUE(gst_video_frame_map(&result, const_cast<GstVideoInfo*>(&to), out, GST_MAP_WRITE));
    GstVideoConverter* converter = gst_video_converter_new(
        const_cast<GstVideoInfo*>(&from), const_cast<GstVideoInfo*>(&to), nullptr);
    gst_video_converter_frame(converter, &in, &result);
    gst_video_converter_free(converter);
    gst_video_frame_unmap(&in);
    gst_video_frame_unmap(&result);
    return out;
}

class DibFrameRawTest : public ::testing::TestWithParam<RawCase> {};

TEST_P(DibFrameRawTest, MatchesGStreamersConverterUpright)
{
    const RawCase& c = GetParam();
    capture::EnsureGstreamer();
    // Blue across, green down, red along the diagonal.
    GstVideoInfo bgr = InfoOf(GST_VIDEO_FORMAT_BGR, c.width, c.height, nullptr);
    GstBuffer* picture = gst_buffer_new_allocate(nullptr, GST_VIDEO_INFO_SIZE(&bgr), nullptr);
    {
        GstMapInfo map;
        gst_buffer_map(picture, &map, GST_MAP_WRITE);
        const int stride = GST_VIDEO_INFO_PLANE_STRIDE(&bgr, 0);
        for (int row = 0; row < c.height; ++row)
            for (int x = 0; x < c.width; ++x) {
                BYTE* p = map.data + row * stride + x * 3;
                p[0] = BYTE(20 + 215 * x / c.width);
                p[1] = BYTE(20 + 215 * row / c.height);
                p[2] = BYTE(20 + 215 * (x + row) / (c.width + c.height));
            }
        gst_buffer_unmap(picture, &map);
    }
    GstVideoInfo raw = InfoOf(c.format, c.width, c.height, c.colorimetry);
    GstBuffer* camera = GstConvert(picture, bgr, raw);
    GstVideoInfo delivered = InfoOf(GST_VIDEO_FORMAT_BGR, c.outWidth, c.outHeight, nullptr);
    GstBuffer* reference = GstConvert(camera, raw, delivered);
    GstCaps* caps = gst_video_info_to_caps(&raw);
    GstSample* sample = gst_sample_new(camera, caps, nullptr, nullptr);
    DibFrame frame;

    ASSERT_TRUE(frame.assign(sample, c.outWidth, c.outHeight));

    const std::size_t dibStride = std::size_t((c.outWidth * 3 + 3) / 4 * 4);
    ASSERT_EQ(frame.size(), dibStride * std::size_t(c.outHeight));
    GstMapInfo map;
    gst_buffer_map(reference, &map, GST_MAP_READ);
    const int stride = GST_VIDEO_INFO_PLANE_STRIDE(&delivered, 0);
    int worst = 0;
    double total = 0;
    for (int row = 0; row < c.outHeight; ++row) {
        const BYTE* ours = frame.data() + std::size_t(c.outHeight - 1 - row) * dibStride; // bottom-up
        const BYTE* theirs = map.data + row * stride;
        for (int i = 0; i < c.outWidth * 3; ++i) {
            const int d = std::abs(int(ours[i]) - int(theirs[i]));
            worst = std::max(worst, d);
            total += d;
        }
        for (std::size_t pad = std::size_t(c.outWidth) * 3; pad < dibStride; ++pad)
            ASSERT_EQ(ours[pad], 0) << "padding of picture row " << row;
    }
    gst_buffer_unmap(reference, &map);
    // The two round differently (2-3 levels on average). More where the
    // scalers' filters part (a quarter of a large picture) or where GStreamer
    // takes a large picture as BT.709: libyuv's limited-range blue
    // coefficient (7 bits: 2.0 for 2.11) falls a few levels short on strong
    // blues. A picture upside down, or in the wrong matrix or range, is
    // tens of levels off.
    const bool hd = c.width >= 1280;
    EXPECT_LE(worst, hd ? 20 : 14) << "largest difference in one channel";
    EXPECT_LE(total / (double(c.outWidth) * c.outHeight * 3), hd ? 4.0 : 3.0) << "mean difference";
    gst_sample_unref(sample);
    gst_caps_unref(caps);
    gst_buffer_unref(camera);
    gst_buffer_unref(reference);
    gst_buffer_unref(picture);
}

INSTANTIATE_TEST_SUITE_P(Capture, DibFrameRawTest,
    ::testing::Values(RawCase { GST_VIDEO_FORMAT_YUY2, 320, 240, 320, 240, nullptr },
        RawCase { GST_VIDEO_FORMAT_YUY2, 640, 480, 320, 240, nullptr },
        RawCase { GST_VIDEO_FORMAT_YUY2, 160, 120, 320, 240, nullptr },
        RawCase { GST_VIDEO_FORMAT_YUY2, 320, 240, 161, 121, nullptr },
        RawCase { GST_VIDEO_FORMAT_I420, 320, 240, 320, 240, nullptr },
        RawCase { GST_VIDEO_FORMAT_I420, 1280, 720, 320, 240, nullptr },
        RawCase { GST_VIDEO_FORMAT_I420, 1280, 720, 320, 240, "1:4:0:0" }, // a JPEG decoder's: full range
        RawCase { GST_VIDEO_FORMAT_Y42B, 640, 480, 640, 480, "1:4:0:0" },
        RawCase { GST_VIDEO_FORMAT_Y42B, 1280, 720, 320, 240, nullptr },
        RawCase { GST_VIDEO_FORMAT_Y444, 320, 240, 320, 240, nullptr },
        RawCase { GST_VIDEO_FORMAT_Y444, 640, 480, 322, 242, nullptr },
        RawCase { GST_VIDEO_FORMAT_NV12, 320, 240, 320, 240, nullptr },
        RawCase { GST_VIDEO_FORMAT_NV12, 1280, 720, 640, 480, nullptr }));

// A camera that lies in a frame's header about its size: the frame is left
// out, noted in the debug category only, and the frame made before stays
// until the next good one.
TEST(DibFrame, LeavesOutAnMjpegFrameWhoseHeaderIsNotTheMode)
{
    capture::EnsureGstreamer();
    CameraLines lines;
    QLoggingCategory::setFilterRules("orvika.capture.debug=true");
    GstCaps* caps = gst_caps_from_string("image/jpeg,width=320,height=240,framerate=30/1");
    const std::vector<std::uint8_t> good = test_jpeg::Bands(320, 240);
    const std::vector<std::uint8_t> liar = test_jpeg::WithHeaderSize(good, 65000, 65000);
    auto buffer = [](const std::vector<std::uint8_t>& bytes) {
        return gst_buffer_new_memdup(bytes.data(), bytes.size());
    };
    GstBuffer* first = buffer(good);
    GstBuffer* lying = buffer(liar);
    DibFrame frame;

    ASSERT_TRUE(frame.assign(caps, first, 160, 120));
    const std::vector<BYTE> made(frame.data(), frame.data() + frame.size());
    EXPECT_FALSE(frame.assign(caps, lying, 160, 120));
    EXPECT_TRUE(frame.mjpeg());
    EXPECT_EQ(std::vector<BYTE>(frame.data(), frame.data() + frame.size()), made);
    EXPECT_TRUE(frame.assign(caps, first, 160, 120));

    EXPECT_TRUE(lines.Warnings().isEmpty()) << lines.Warnings().join("\n").toStdString();
    EXPECT_TRUE(lines.Infos().contains(
        "skipped a damaged MJPEG frame: the header says 65000x65000, the camera's mode is 320x240"))
        << lines.Infos().join("\n").toStdString();
    gst_buffer_unref(first);
    gst_buffer_unref(lying);
    gst_caps_unref(caps);
}

// A raw frame whose buffer says, through its video meta, that it is laid out
// otherwise than its caps: only the caps' picture is read, and only where
// the buffer has it. A 320x240 YUY2 or BGR frame (or an I420 one) of mid-grey.
struct MetaCase {
    const char* name;
    GstVideoFormat format;
    gsize bufferBytes;  // 0: the caps' size
    guint metaWidth, metaHeight;
    gint strides[3];
    gsize offsets[3];
    bool made;
};

void PrintTo(const MetaCase& c, std::ostream* os)
{
    *os << c.name;
}

class DibFrameMetaTest : public ::testing::TestWithParam<MetaCase> {};

TEST_P(DibFrameMetaTest, ReadsOnlyTheCapsPictureWithinTheBuffer)
{
    const MetaCase& c = GetParam();
    capture::EnsureGstreamer();
    GstVideoInfo info;
    gst_video_info_set_format(&info, c.format, 320, 240);
    const gsize bytes = c.bufferBytes ? c.bufferBytes : GST_VIDEO_INFO_SIZE(&info);
    GstBuffer* buffer = gst_buffer_new_allocate(nullptr, bytes, nullptr);
    gst_buffer_memset(buffer, 0, 128, bytes);
    gsize offsets[GST_VIDEO_MAX_PLANES] = { c.offsets[0], c.offsets[1], c.offsets[2] };
    gint strides[GST_VIDEO_MAX_PLANES] = { c.strides[0], c.strides[1], c.strides[2] };
    gst_buffer_add_video_meta_full(buffer, GST_VIDEO_FRAME_FLAG_NONE, c.format, c.metaWidth, c.metaHeight,
        GST_VIDEO_INFO_N_PLANES(&info), offsets, strides);
    GstCaps* caps = gst_video_info_to_caps(&info);
    DibFrame frame;

    EXPECT_EQ(frame.assign(caps, buffer, 320, 240), c.made);

    if (c.made) {
        ASSERT_EQ(frame.size(), std::size_t(960 * 240));
        EXPECT_NEAR(frame.data()[960 * 120 + 480], 128, 12) << "the middle of the picture";
    }
    gst_caps_unref(caps);
    gst_buffer_unref(buffer);
}

INSTANTIATE_TEST_SUITE_P(Capture, DibFrameMetaTest,
    ::testing::Values(
        MetaCase { "yuy2_stride_beyond_the_buffer", GST_VIDEO_FORMAT_YUY2, 0, 320, 240, { 1280 }, {}, false },
        MetaCase { "yuy2_a_row_short", GST_VIDEO_FORMAT_YUY2, 640 * 239, 320, 240, { 640 }, {}, false },
        MetaCase { "yuy2_meta_larger_than_the_caps", GST_VIDEO_FORMAT_YUY2, 0, 65000, 65000, { 640 }, {}, true },
        MetaCase { "yuy2_meta_smaller_than_the_caps", GST_VIDEO_FORMAT_YUY2, 0, 160, 120, { 320 }, {}, false },
        MetaCase { "bgr_stride_beyond_the_buffer", GST_VIDEO_FORMAT_BGR, 0, 320, 240, { 4096 }, {}, false },
        MetaCase { "i420_v_plane_past_the_end", GST_VIDEO_FORMAT_I420, 0, 320, 240, { 320, 160, 160 },
            { 0, 320 * 240, 320 * 240 + 160 * 120 + 8 }, false },
        MetaCase { "i420_as_laid_out", GST_VIDEO_FORMAT_I420, 0, 320, 240, { 320, 160, 160 },
            { 0, 320 * 240, 320 * 240 + 160 * 120 }, true }),
    [](const ::testing::TestParamInfo<MetaCase>& info) { return std::string(info.param.name); });

} // namespace
