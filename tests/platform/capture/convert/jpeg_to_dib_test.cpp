// MJPEG frames into the DIB: upright in their colours, at a DCT scale when
// the delivered size is a half, quarter or eighth of the camera's, and every
// kind of damaged frame a cheap camera sends refused whole.
#include "platform/capture/convert/dib_convert.h"
#include "platform/capture/convert/jpeg_to_dib.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <jpeglib.h>

namespace {

// A JPEG of `width` x `height`: the top half orange, the bottom half teal
// (BGR {40, 140, 230} and {160, 120, 30}), its luma sampled `h` x `v` times
// the chroma (2 x 2 is 4:2:0, as webcams send; 2 x 1 is 4:2:2).
std::vector<std::uint8_t> Bands(int width, int height, int h = 2, int v = 2)
{
    jpeg_compress_struct c {};
    jpeg_error_mgr errors {};
    c.err = jpeg_std_error(&errors);
    jpeg_create_compress(&c);
    unsigned char* out = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&c, &out, &size);
    c.image_width = JDIMENSION(width);
    c.image_height = JDIMENSION(height);
    c.input_components = 3;
    c.in_color_space = JCS_EXT_BGR;
    jpeg_set_defaults(&c);
    jpeg_set_quality(&c, 90, TRUE);
    c.comp_info[0].h_samp_factor = h;
    c.comp_info[0].v_samp_factor = v;
    jpeg_start_compress(&c, TRUE);
    std::vector<std::uint8_t> row(std::size_t(width) * 3);
    while (c.next_scanline < c.image_height) {
        const bool top = int(c.next_scanline) < height / 2;
        for (int x = 0; x < width; ++x) {
            row[x * 3] = top ? 40 : 160;
            row[x * 3 + 1] = top ? 140 : 120;
            row[x * 3 + 2] = top ? 230 : 30;
        }
        JSAMPROW line = row.data();
        jpeg_write_scanlines(&c, &line, 1);
    }
    jpeg_finish_compress(&c);
    jpeg_destroy_compress(&c);
    std::vector<std::uint8_t> bytes(out, out + size);
    std::free(out);
    return bytes;
}

struct JpegCase {
    const char* name;
    int width, height;       // the camera's
    int outWidth, outHeight; // delivered
    int decodedWidth;        // after the DCT scale
    int h = 2, v = 2;        // the luma's sampling
};

void PrintTo(const JpegCase& c, std::ostream* os)
{
    *os << c.name;
}

class JpegToDibTest : public ::testing::TestWithParam<JpegCase> {};

TEST_P(JpegToDibTest, DecodesTheBandsUprightAtTheSmallestScale)
{
    const JpegCase& c = GetParam();
    std::vector<std::uint8_t> jpeg = Bands(c.width, c.height, c.h, c.v);
    const std::size_t stride = std::size_t((c.outWidth * 3 + 3) / 4 * 4);
    std::vector<std::uint8_t> dib(capture::DibBytes(c.outWidth, c.outHeight), 0xEE);
    capture::JpegToDib decoder;
    std::string why;

    ASSERT_TRUE(decoder.decode(jpeg.data(), jpeg.size(), c.outWidth, c.outHeight, dib.data(), why)) << why;

    EXPECT_EQ(decoder.decodedWidth(), c.decodedWidth);
    const int margin = 4 + c.outHeight / 16;
    for (int dibRow = 0; dibRow < c.outHeight; ++dibRow) {
        const int pictureRow = c.outHeight - 1 - dibRow;
        const std::uint8_t* line = dib.data() + std::size_t(dibRow) * stride;
        for (std::size_t pad = std::size_t(c.outWidth) * 3; pad < stride; ++pad)
            ASSERT_EQ(line[pad], 0) << "padding of DIB row " << dibRow;
        if (std::abs(pictureRow - c.outHeight / 2) <= margin)
            continue;
        const bool top = pictureRow < c.outHeight / 2;
        const int expect[3] = { top ? 40 : 160, top ? 140 : 120, top ? 230 : 30 };
        for (int x = 0; x < c.outWidth; ++x)
            for (int k = 0; k < 3; ++k)
                ASSERT_NEAR(line[x * 3 + k], expect[k], 8) << "picture row " << pictureRow << " x " << x;
    }
}

INSTANTIATE_TEST_SUITE_P(Capture, JpegToDibTest,
    ::testing::Values(JpegCase { "same_size", 320, 240, 320, 240, 320 },
        JpegCase { "quarter_of_1280x720", 1280, 720, 320, 180, 320 },
        JpegCase { "quarter_then_scaled", 1280, 720, 320, 240, 640 }, // 240 > 720/4: half, then scaled
        JpegCase { "half", 640, 480, 320, 240, 320 },
        JpegCase { "eighth", 1280, 960, 160, 120, 160 },
        JpegCase { "scaled_up_odd", 160, 120, 161, 121, 160 },
        JpegCase { "yuv422_half", 640, 480, 320, 240, 320, 2, 1 },
        JpegCase { "yuv444_scaled", 1280, 720, 320, 240, 640, 1, 1 },
        JpegCase { "yuv440_as_bgr", 640, 480, 320, 240, 320, 1, 2 }), // no planar layout: decoded as BGR
    [](const ::testing::TestParamInfo<JpegCase>& info) { return std::string(info.param.name); });

// A cheap camera's damaged frames: each refused, saying why, and the
// decoder takes the next good frame as if nothing had happened.
TEST(JpegToDib, RefusesDamagedFramesAndGoesOn)
{
    std::vector<std::uint8_t> good = Bands(320, 240);
    std::vector<std::uint8_t> cut(good.begin(), good.begin() + std::ptrdiff_t(good.size() / 2));
    std::vector<std::uint8_t> garbage = good;
    std::srand(7);
    for (std::size_t i = good.size() / 3; i < good.size() / 3 + 400; ++i)
        garbage[i] = std::uint8_t(std::rand());
    std::vector<std::uint8_t> notJpeg(4000, 0x41);
    std::vector<std::uint8_t> headerOnly(good.begin(), good.begin() + 200);
    const std::pair<const char*, std::vector<std::uint8_t>> damaged[] = {
        { "empty", {} },
        { "not a JPEG", notJpeg },
        { "cut short", cut },
        { "header only", headerOnly },
        { "garbage in the scan", garbage },
    };
    std::vector<std::uint8_t> dib(capture::DibBytes(320, 240));
    capture::JpegToDib decoder;
    for (const auto& [name, bytes] : damaged) {
        std::string why;
        EXPECT_FALSE(decoder.decode(bytes.data(), bytes.size(), 320, 240, dib.data(), why)) << name;
        EXPECT_FALSE(why.empty()) << name;
        ASSERT_TRUE(decoder.decode(good.data(), good.size(), 320, 240, dib.data(), why)) << "after " << name << ": " << why;
        EXPECT_NEAR(dib[dib.size() - 320 * 3 + 2], 230, 8) << "the top row's red after " << name;
    }
}

} // namespace
