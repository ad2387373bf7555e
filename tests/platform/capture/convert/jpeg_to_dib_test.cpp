// MJPEG frames into the DIB: upright in their colours, at a DCT scale when
// the delivered size is a half, quarter or eighth of the camera's; every
// kind of damaged frame a cheap camera sends refused whole, and so is a frame
// whose header is not the camera's mode.
#include "platform/capture/convert/dib_convert.h"
#include "platform/capture/convert/jpeg_to_dib.h"
#include "tests/support/jpeg_frames.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

using test_jpeg::Bands;
using test_jpeg::WithHeaderSize;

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
    decoder.setMode(c.width, c.height);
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
    decoder.setMode(320, 240);
    for (const auto& [name, bytes] : damaged) {
        std::string why;
        EXPECT_FALSE(decoder.decode(bytes.data(), bytes.size(), 320, 240, dib.data(), why)) << name;
        EXPECT_FALSE(why.empty()) << name;
        ASSERT_TRUE(decoder.decode(good.data(), good.size(), 320, 240, dib.data(), why)) << "after " << name << ": " << why;
        EXPECT_NEAR(dib[dib.size() - 320 * 3 + 2], 230, 8) << "the top row's red after " << name;
    }
}

// A frame whose header is not the camera's mode is refused before anything
// is sized from it, and what the decoder keeps stays what the mode and the
// delivered size need (a 1/2-scale decode of 320x240, scaled to 160x100:
// both scratch buffers in use). A 65000x65000 header would have it ask for
// 8125x8125x4 bytes at a 1/8 scale.
TEST(JpegToDib, RefusesAHeaderThatIsNotTheModeAndStaysBounded)
{
    const std::vector<std::uint8_t> good = Bands(320, 240);
    const struct {
        const char* name;
        std::vector<std::uint8_t> bytes;
        const char* says;
    } liars[] = {
        { "65000x65000", WithHeaderSize(good, 65000, 65000), "the header says 65000x65000" },
        { "twice the mode", WithHeaderSize(good, 640, 480), "the header says 640x480" },
        { "a real frame of another size", Bands(640, 480), "the header says 640x480" },
        { "smaller than the mode", Bands(160, 120), "the header says 160x120" },
        { "turned", WithHeaderSize(good, 240, 320), "the header says 240x320" },
    };
    const int outWidth = 160, outHeight = 100;
    const std::size_t bound = 4 * 320 * 240 + 4 * std::size_t(outWidth) * outHeight;
    std::vector<std::uint8_t> dib(capture::DibBytes(outWidth, outHeight));
    capture::JpegToDib decoder;
    std::string why;
    EXPECT_FALSE(decoder.decode(good.data(), good.size(), outWidth, outHeight, dib.data(), why)) << "before a mode";
    EXPECT_NE(why.find("mode"), std::string::npos) << why;
    decoder.setMode(320, 240);
    for (const auto& liar : liars) {
        why.clear();
        EXPECT_FALSE(decoder.decode(liar.bytes.data(), liar.bytes.size(), outWidth, outHeight, dib.data(), why))
            << liar.name;
        EXPECT_NE(why.find(liar.says), std::string::npos) << liar.name << ": " << why;
        EXPECT_NE(why.find("320x240"), std::string::npos) << liar.name << ": " << why;
        EXPECT_LE(decoder.scratchBytes(), bound) << liar.name;
        ASSERT_TRUE(decoder.decode(good.data(), good.size(), outWidth, outHeight, dib.data(), why))
            << "after " << liar.name << ": " << why;
        EXPECT_EQ(decoder.decodedWidth(), 160) << "after " << liar.name;
        EXPECT_LE(decoder.scratchBytes(), bound) << "after " << liar.name;
    }
}

} // namespace
