// The conversion room by itself: each camera layout, at its own size and
// scaled, becomes a bottom-up BGR DIB with the colours the YUV matrix gives,
// zero padding and the picture upright.
#include "platform/capture/convert/dib_convert.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

using capture::CameraLayout;
using capture::CameraPicture;
using capture::YuvMatrix;

namespace {

// Samples as a camera stores them, each 0 to 255, with u and v centred on 128 for no colour.
struct Yuv {
    int y, u, v;
};

// The textbook equations, independent of any library.
void ExpectedBgr(Yuv c, YuvMatrix matrix, bool full, double out[3])
{
    // The BT.601 weights of red and blue in luma; BT.709 replaces them below. Green's weight is
    // whatever remains, so the three sum to 1.
    double kr = 0.299, kb = 0.114;
    if (matrix == YuvMatrix::Bt709) {
        kr = 0.2126;
        kb = 0.0722;
    }
    const double kg = 1 - kr - kb;
    // Limited range puts luma at 16 to 235 and chroma at 16 to 240, hence the divisors 219 and
    // 224. For y 150, u 90, v 170 in limited BT.601, y is 0.612, pb is -0.170 and pr is 0.188,
    // which gives about blue 79, green 137 and red 223.
    const double y = full ? c.y / 255.0 : (c.y - 16) / 219.0;
    const double pb = full ? (c.u - 128) / 255.0 : (c.u - 128) / 224.0;
    const double pr = full ? (c.v - 128) / 255.0 : (c.v - 128) / 224.0;
    const double r = y + 2 * (1 - kr) * pr;
    const double b = y + 2 * (1 - kb) * pb;
    // Green has no direct formula here: it is what is left of luma after the red and blue shares,
    // so r and b must be computed first.
    const double g = (y - kr * r - kb * b) / kg;
    // Stored blue first, to match the byte order of a DIB pixel. Clamped because some YUV triples
    // fall outside the RGB range.
    out[0] = std::clamp(b * 255, 0.0, 255.0);
    out[1] = std::clamp(g * 255, 0.0, 255.0);
    out[2] = std::clamp(r * 255, 0.0, 255.0);
}

// A two-band picture (top band `top`, the rest `bottom`) laid out as the
// camera would send it, each row `slack` bytes longer than it needs.
struct Picture {
    std::vector<std::uint8_t> bytes;
    // Its plane pointers point into `bytes`. Moving a Picture keeps them valid, since the vector
    // hands over its buffer, but in a copy they would still point at the original.
    CameraPicture view;
};

Picture Make(CameraLayout layout, int width, int height, Yuv top, Yuv bottom, int slack = 8)
{
    Picture p;
    auto colour = [&](int row) { return row < height / 2 ? top : bottom; };
    // Subsampled chroma rounds up so an odd last column or row still has a sample: width 33 gives
    // 17 and height 17 gives 9.
    const int cw = (width + 1) / 2;
    const int ch = (height + 1) / 2;
    int sizes[3][2] {}; // row bytes, rows
    switch (layout) {
    case CameraLayout::Yuy2:
        // Two pixels share four bytes, and an odd last pixel still takes a whole group: width 33
        // needs 17 groups, or 68 bytes.
        sizes[0][0] = cw * 4, sizes[0][1] = height;
        break;
    case CameraLayout::I420:
        sizes[0][0] = width, sizes[0][1] = height, sizes[1][0] = sizes[2][0] = cw, sizes[1][1] = sizes[2][1] = ch;
        break;
    case CameraLayout::Y42B:
        sizes[0][0] = width, sizes[0][1] = height, sizes[1][0] = sizes[2][0] = cw;
        sizes[1][1] = sizes[2][1] = height;
        break;
    case CameraLayout::Y444:
        for (auto& s : sizes)
            s[0] = width, s[1] = height;
        break;
    case CameraLayout::Nv12:
        sizes[0][0] = width, sizes[0][1] = height, sizes[1][0] = cw * 2, sizes[1][1] = ch;
        break;
    }
    std::size_t offsets[3] {};
    std::size_t total = 0;
    for (int i = 0; i < 3; ++i) {
        offsets[i] = total;
        if (sizes[i][0])
            total += std::size_t(sizes[i][0] + slack) * std::size_t(sizes[i][1]);
    }
    // Bytes that are not picture samples, such as the slack after each row, keep this value, so a
    // converter that ignored the strides would mix it into the colours.
    p.bytes.assign(total, 0x55);
    p.view.layout = layout;
    p.view.width = width;
    p.view.height = height;
    for (int i = 0; i < 3; ++i)
        if (sizes[i][0]) {
            p.view.planes[i] = p.bytes.data() + offsets[i];
            p.view.strides[i] = sizes[i][0] + slack;
            // Counts the slack after the last row too. The size tests below rely on this: taking
            // off 8 bytes leaves the last row just complete, taking off 9 cuts into it.
            p.view.sizes[i] = std::size_t(sizes[i][0] + slack) * std::size_t(sizes[i][1]);
        }
    auto at = [&](int plane, int row, int x) -> std::uint8_t& {
        return p.bytes[offsets[plane] + std::size_t(row) * std::size_t(sizes[plane][0] + slack) + std::size_t(x)];
    };
    for (int row = 0; row < height; ++row)
        for (int x = 0; x < width; ++x) {
            Yuv c = colour(row);
            switch (layout) {
            case CameraLayout::Yuy2:
                at(0, row, x * 2) = std::uint8_t(c.y);
                // Each group is luma, u, luma, v, so x / 2 * 4 finds the group and offsets 1 and 3
                // its chroma.
                at(0, row, (x / 2) * 4 + 1) = std::uint8_t(c.u);
                at(0, row, (x / 2) * 4 + 3) = std::uint8_t(c.v);
                break;
            case CameraLayout::I420:
                at(0, row, x) = std::uint8_t(c.y);
                // Two rows write the same chroma sample. Taking the colour of the even row for
                // both makes them agree even when the band border falls between them, as with
                // height 6, where rows 2 and 3 belong to different bands.
                at(1, row / 2, x / 2) = std::uint8_t(colour(row / 2 * 2).u);
                at(2, row / 2, x / 2) = std::uint8_t(colour(row / 2 * 2).v);
                break;
            case CameraLayout::Y42B:
                at(0, row, x) = std::uint8_t(c.y);
                at(1, row, x / 2) = std::uint8_t(c.u);
                at(2, row, x / 2) = std::uint8_t(c.v);
                break;
            case CameraLayout::Y444:
                at(0, row, x) = std::uint8_t(c.y);
                at(1, row, x) = std::uint8_t(c.u);
                at(2, row, x) = std::uint8_t(c.v);
                break;
            case CameraLayout::Nv12:
                at(0, row, x) = std::uint8_t(c.y);
                // NV12 interleaves the chroma in one plane, u before v, so each pair of pixels has
                // two bytes there.
                at(1, row / 2, (x / 2) * 2) = std::uint8_t(colour(row / 2 * 2).u);
                at(1, row / 2, (x / 2) * 2 + 1) = std::uint8_t(colour(row / 2 * 2).v);
                break;
            }
        }
    return p;
}

struct ConvertCase {
    const char* name;
    CameraLayout layout;
    int width, height;       // the camera's
    int outWidth, outHeight; // delivered
    YuvMatrix matrix = YuvMatrix::Bt601;
    bool fullRange = false;
};

// GoogleTest finds this by argument-dependent lookup and shows the case's name in a failure
// instead of a dump of its bytes.
void PrintTo(const ConvertCase& c, std::ostream* os)
{
    *os << c.name;
}

// GoogleTest accepts only letters, digits and underscores in these names and needs them unique,
// which binds the `name` of each new case.
std::string NameOf(const ::testing::TestParamInfo<ConvertCase>& info)
{
    return info.param.name;
}

class DibConvertTest : public ::testing::TestWithParam<ConvertCase> {};

TEST_P(DibConvertTest, GivesTheBandsUprightInTheirColours)
{
    const ConvertCase& c = GetParam();
    // The bands differ clearly in brightness and in hue, so an upside-down picture or swapped
    // chroma planes cannot pass.
    const Yuv top { 150, 90, 170 }, bottom { 70, 170, 100 };
    Picture picture = Make(c.layout, c.width, c.height, top, bottom);
    picture.view.matrix = c.matrix;
    picture.view.fullRange = c.fullRange;
    // DIB rows are padded to a multiple of four bytes: width 161 needs 483 bytes and gets 484,
    // width 322 needs 966 and gets 968, while 320 needs no padding.
    const std::size_t stride = std::size_t((c.outWidth * 3 + 3) / 4 * 4);
    ASSERT_EQ(capture::DibBytes(c.outWidth, c.outHeight), stride * std::size_t(c.outHeight));
    // Prefilled with a non-zero value, so padding the converter leaves unwritten fails the zero
    // check.
    std::vector<std::uint8_t> dib(capture::DibBytes(c.outWidth, c.outHeight), 0xEE);
    capture::DibConverter converter;

    ASSERT_TRUE(converter.convert(picture.view, c.outWidth, c.outHeight, dib.data()));

    double expectTop[3], expectBottom[3];
    ExpectedBgr(top, c.matrix, c.fullRange, expectTop);
    ExpectedBgr(bottom, c.matrix, c.fullRange, expectBottom);
    // Rows near the bands' border mix them (chroma siting, scaling): only
    // those well inside a band are checked. A DIB's first row is the bottom.
    const int margin = 4 + c.outHeight / 16;
    // libyuv keeps the blue coefficient in 7 bits: for limited-range BT.709
    // it is 2.0 rather than 2.11, a few levels short on strong blues.
    const double tolerance = c.matrix == YuvMatrix::Bt709 && !c.fullRange ? 6.0 : 3.0;
    // For a delivered height of 240 the margin is 19: picture rows 0 to 100 are compared with the
    // top colour, 140 to 239 with the bottom one, and those between have only their padding
    // checked.
    for (int dibRow = 0; dibRow < c.outHeight; ++dibRow) {
        const int pictureRow = c.outHeight - 1 - dibRow;
        const std::uint8_t* line = dib.data() + std::size_t(dibRow) * stride;
        for (std::size_t pad = std::size_t(c.outWidth) * 3; pad < stride; ++pad)
            ASSERT_EQ(line[pad], 0) << "padding of DIB row " << dibRow;
        const double* expect = nullptr;
        if (pictureRow < c.outHeight / 2 - margin)
            expect = expectTop;
        else if (pictureRow > c.outHeight / 2 + margin)
            expect = expectBottom;
        if (!expect)
            continue;
        for (int x = 0; x < c.outWidth; ++x)
            for (int k = 0; k < 3; ++k)
                ASSERT_NEAR(line[x * 3 + k], expect[k], tolerance)
                    << "picture row " << pictureRow << " x " << x << " channel " << k;
    }
}

// Beyond the plain layouts, the cases cover shrinking, enlarging, odd sizes at either end and
// widths that need padding. The last three vary range and matrix, one of them together with
// scaling.
INSTANTIATE_TEST_SUITE_P(Capture, DibConvertTest,
    ::testing::Values(ConvertCase { "yuy2_320x240", CameraLayout::Yuy2, 320, 240, 320, 240 },
        ConvertCase { "yuy2_640x480_to_320x240", CameraLayout::Yuy2, 640, 480, 320, 240 },
        ConvertCase { "yuy2_160x120_to_322x242", CameraLayout::Yuy2, 160, 120, 322, 242 },
        ConvertCase { "yuy2_odd_161x121", CameraLayout::Yuy2, 161, 121, 161, 121 },
        ConvertCase { "i420_320x240", CameraLayout::I420, 320, 240, 320, 240 },
        ConvertCase { "i420_1280x720_to_320x240", CameraLayout::I420, 1280, 720, 320, 240 },
        ConvertCase { "i420_odd_161x121_to_97x51", CameraLayout::I420, 161, 121, 97, 51 },
        ConvertCase { "y42b_320x240", CameraLayout::Y42B, 320, 240, 320, 240 },
        ConvertCase { "y42b_640x480_to_160x120", CameraLayout::Y42B, 640, 480, 160, 120 },
        ConvertCase { "y444_320x240", CameraLayout::Y444, 320, 240, 320, 240 },
        ConvertCase { "y444_320x240_to_161x121", CameraLayout::Y444, 320, 240, 161, 121 },
        ConvertCase { "nv12_320x240", CameraLayout::Nv12, 320, 240, 320, 240 },
        ConvertCase { "nv12_640x480_to_320x240", CameraLayout::Nv12, 640, 480, 320, 240 },
        ConvertCase { "i420_full_range", CameraLayout::I420, 320, 240, 320, 240, YuvMatrix::Bt601, true },
        ConvertCase { "yuy2_bt709", CameraLayout::Yuy2, 320, 240, 320, 240, YuvMatrix::Bt709 },
        ConvertCase { "nv12_bt709_full_range_scaled", CameraLayout::Nv12, 640, 480, 320, 240, YuvMatrix::Bt709,
            true }),
    NameOf);

// What cannot be a picture leaves the DIB as it was.
TEST(DibConvert, RefusesWhatIsNoPicture)
{
    Picture good = Make(CameraLayout::I420, 16, 8, { 100, 128, 128 }, { 100, 128, 128 });
    std::vector<std::uint8_t> dib(capture::DibBytes(16, 8), 0xEE);
    capture::DibConverter converter;
    CameraPicture noPlane = good.view;
    // I420 needs all three planes; this removes the v plane and leaves the rest good.
    noPlane.planes[2] = nullptr;
    CameraPicture shortRows = good.view;
    // One byte less than the 16 a luma row needs.
    shortRows.strides[0] = 15;
    CameraPicture empty = good.view;
    empty.height = 0;
    for (const CameraPicture& bad : { noPlane, shortRows, empty })
        EXPECT_FALSE(converter.convert(bad, 16, 8, dib.data()));
    EXPECT_FALSE(converter.convert(good.view, 0, 8, dib.data()));
    // One buffer serves every refused call, since a write by any of them would leave a trace here.
    EXPECT_TRUE(std::all_of(dib.begin(), dib.end(), [](std::uint8_t b) { return b == 0xEE; }));
    EXPECT_EQ(capture::DibBytes(0, 8), 0u);
}

// A plane is read only within its size: rows at a stride the buffer cannot
// hold, a plane a byte short, a picture far larger than its bytes (what a
// buffer's metadata could claim) are refused before anything is read or
// sized from them. A plane that holds exactly its last row (no padding
// after it) is a picture.
TEST(DibConvert, ReadsAPlaneOnlyWithinItsSize)
{
    struct Case {
        const char* name;
        CameraLayout layout;
        int width, height;
        // A plain function pointer is enough because the lambdas below capture nothing.
        void (*spoil)(CameraPicture&); // null: the picture is good as made
        bool made;
    };
    // Worked for 33x17 YUY2: rows of 68 bytes at a stride of 76 make 1292 bytes, and the last row
    // ends at 16 * 76 + 68 = 1284, so 8 bytes fewer is accepted and 9 refused. A stride of 66
    // would hold 33 pixels at two bytes each but not the 17th group.
    const Case cases[] = {
        { "yuy2 as made", CameraLayout::Yuy2, 33, 17, nullptr, true },
        { "yuy2 last row exactly", CameraLayout::Yuy2, 33, 17, [](CameraPicture& p) { p.sizes[0] -= 8; }, true },
        { "yuy2 a byte short", CameraLayout::Yuy2, 33, 17, [](CameraPicture& p) { p.sizes[0] -= 9; }, false },
        { "yuy2 odd width's last pair cut", CameraLayout::Yuy2, 33, 17, [](CameraPicture& p) { p.strides[0] = 66; },
            false },
        { "yuy2 stride beyond the buffer", CameraLayout::Yuy2, 33, 17,
            [](CameraPicture& p) { p.strides[0] = 4096; }, false },
        { "i420 v plane a byte short", CameraLayout::I420, 33, 17, [](CameraPicture& p) { p.sizes[2] -= 9; },
            false },
        { "i420 v plane last row exactly", CameraLayout::I420, 33, 17, [](CameraPicture& p) { p.sizes[2] -= 8; },
            true },
        { "nv12 uv plane a byte short", CameraLayout::Nv12, 33, 17, [](CameraPicture& p) { p.sizes[1] -= 9; },
            false },
        { "y444 u plane missing its size", CameraLayout::Y444, 33, 17, [](CameraPicture& p) { p.sizes[1] = 0; },
            false },
        { "y42b claiming 65000x65000", CameraLayout::Y42B, 33, 17,
            [](CameraPicture& p) {
                p.width = p.height = 65000;
                // The strides are made to suit the claimed width, so the rows look plausible and
                // only the unchanged plane sizes give the claim away.
                p.strides[0] = 65000, p.strides[1] = p.strides[2] = 32500;
            },
            false },
        { "yuy2 claiming 65000x65000", CameraLayout::Yuy2, 33, 17,
            [](CameraPicture& p) {
                p.width = p.height = 65000;
                // At this stride the plane would take 130000 * 65000, about 8.45 billion bytes,
                // which does not fit in 32 bits; a check done in 32-bit arithmetic could wrap and
                // accept it.
                p.strides[0] = 130000;
            },
            false },
    };
    for (const Case& c : cases) {
        Picture picture = Make(c.layout, c.width, c.height, { 100, 128, 128 }, { 100, 128, 128 });
        if (c.spoil)
            c.spoil(picture.view);
        std::vector<std::uint8_t> dib(capture::DibBytes(16, 8), 0xEE);
        // A new converter for each case, so the scratch size below reflects this picture and not
        // an earlier accepted one.
        capture::DibConverter converter;
        EXPECT_EQ(converter.convert(picture.view, 16, 8, dib.data()), c.made) << c.name;
        if (!c.made) {
            EXPECT_EQ(converter.scratchBytes(), 0u) << c.name << ": nothing sized from a refused picture";
            EXPECT_TRUE(std::all_of(dib.begin(), dib.end(), [](std::uint8_t b) { return b == 0xEE; })) << c.name;
        }
    }
}

} // namespace
