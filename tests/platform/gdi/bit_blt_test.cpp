// BitBlt: plain copies between bitmaps of any layout, clipped to both.
#include "platform/gdi/gdi_qt.h"
#include "platform/win_gdi.h"
#include "tests/platform/gdi/gdi_test_support.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <string>

namespace {

// Copies between small bitmaps through device contexts and checks where every pixel or byte ends
// up. Most tests fill a source with a known pattern, copy with BitBlt, and compare the target with
// a formula worked out in picture coordinates, whatever the memory order of the rows. They go from
// a plain full copy through mixed layouts, clipping and overlap to the calls that must be refused.
// Each test deletes its contexts before the bitmaps in them, since GDI does not let a bitmap be
// deleted while it is selected.
TEST(BitBlt, CopiesAWholeFrameOneToOne)
{
    const TestDib source = MakeTestDib(320, 240);
    FillPattern(source);
    const TestDib target = MakeTestDib(320, 240);
    HDC from = ContextWith(source.handle);
    HDC to = ContextWith(target.handle);
    ASSERT_TRUE(BitBlt(to, 0, 0, 320, 240, from, 0, 0, SRCCOPY));
    EXPECT_EQ(target.Bytes(), source.Bytes());
    DeleteDC(from);
    DeleteDC(to);
    DeleteObject(source.handle);
    DeleteObject(target.handle);
}

// The top row of the picture is the last row in memory of a bottom-up DIB,
// and the first of a top-down one: a copy between the two reverses the
// memory order and keeps the picture.
TEST(BitBlt, TopOfThePictureLandsInTheLastRowInMemory)
{
    // The negative height makes this DIB top-down, and at 32 bits a pixel, so the copy has to
    // change the depth as well as the row order.
    const TestDib source = MakeTestDib(320, -240, 32);
    source.bits[0] = 11; // first row in memory: the top row here
    source.bits[1] = 22;
    source.bits[2] = 33;
    const TestDib target = MakeTestDib(320, 240);
    HDC from = ContextWith(source.handle);
    HDC to = ContextWith(target.handle);
    ASSERT_TRUE(BitBlt(to, 0, 0, 320, 240, from, 0, 0, SRCCOPY));
    // A row of 320 pixels at 3 bytes is 960 bytes, already a multiple of four and so without
    // padding; row 239 is the last of 240.
    const std::uint8_t* lastRow = target.bits + 239 * 960;
    EXPECT_EQ(lastRow[0], 11);
    EXPECT_EQ(lastRow[1], 22);
    EXPECT_EQ(lastRow[2], 33);
    EXPECT_EQ(target.bits[0], 0) << "the bottom row stays untouched";
    // Bytes lie in memory as blue, green, red, so 11, 22, 33 reads back as red 33, green 22, blue
    // 11. Reading through the image checks the picture position apart from the memory offset
    // above.
    EXPECT_EQ(gdi::CopyBitmapToImage(target.handle).pixel(0, 0), qRgb(33, 22, 11));
    DeleteDC(from);
    DeleteDC(to);
    DeleteObject(source.handle);
    DeleteObject(target.handle);
}

struct KindPair {
    BitmapKind from;
    BitmapKind to;
};

class BitBltAcrossKinds : public testing::TestWithParam<KindPair> {};

TEST_P(BitBltAcrossKinds, KeepsThePicture)
{
    // At 41 pixels a 24-bit row takes 123 bytes and is padded to 124, so a copy that took rows as
    // unpadded would drift. Unequal odd sides also expose swapped axes.
    HBITMAP source = MakePatternBitmap(GetParam().from, 41, 23);
    // Starts as the device bitmap and is replaced for the three DIB kinds; the first handle is
    // deleted before it is overwritten, or it would leak.
    HBITMAP target = CreateCompatibleBitmap(nullptr, 41, 23);
    if (GetParam().to != BitmapKind::DeviceBitmap) {
        DeleteObject(target);
        const bool topDown = GetParam().to == BitmapKind::Bgr24TopDown;
        target = MakeTestDib(41, topDown ? -23 : 23, GetParam().to == BitmapKind::Bgrx32BottomUp ? 32 : 24).handle;
    }
    HDC from = ContextWith(source);
    HDC to = ContextWith(target);
    ASSERT_TRUE(BitBlt(to, 0, 0, 41, 23, from, 0, 0, SRCCOPY));
    const QImage picture = gdi::CopyBitmapToImage(target);
    // Has to stop the test on a mismatch, because the loops below read pixels up to 40,22.
    ASSERT_EQ(picture.size(), QSize(41, 23));
    for (int y = 0; y < 23; ++y)
        for (int x = 0; x < 41; ++x)
            ASSERT_EQ(PixelOf(picture, x, y), PatternAt(x, y)) << "at " << x << "," << y;
    DeleteDC(from);
    DeleteDC(to);
    DeleteObject(source);
    DeleteObject(target);
}

// Gives all sixteen ordered pairs, a kind with itself included, so each conversion is tried in
// both directions.
std::vector<KindPair> AllPairs()
{
    const BitmapKind kinds[] = {BitmapKind::Bgr24BottomUp, BitmapKind::Bgr24TopDown, BitmapKind::Bgrx32BottomUp,
        BitmapKind::DeviceBitmap};
    std::vector<KindPair> pairs;
    for (BitmapKind from : kinds)
        for (BitmapKind to : kinds)
            pairs.push_back({from, to});
    return pairs;
}

INSTANTIATE_TEST_SUITE_P(Kinds, BitBltAcrossKinds, testing::ValuesIn(AllPairs()),
    [](const auto& info) { return KindName(info.param.from) + "_to_" + KindName(info.param.to); });

// The name becomes part of the test's name, so it must be unique and hold only letters, digits and
// underscores.
struct ClipCase {
    std::string name;
    int x, y, width, height, srcX, srcY;
};

class BitBltClipping : public testing::TestWithParam<ClipCase> {};

// Checked pixel by pixel against the plain definition: destination pixel
// (dx, dy) inside the requested rectangle takes source pixel
// (srcX + dx - x, srcY + dy - y) when that exists; every other pixel stays.
TEST_P(BitBltClipping, CopiesExactlyThePartInsideBoth)
{
    const ClipCase& c = GetParam();
    const TestDib source = MakeTestDib(40, 30);
    FillPattern(source);
    const TestDib target = MakeTestDib(64, 48);
    // A filler colour rather than a blank target, so that pixels wrongly cleared outside the
    // copied part show up as well as those wrongly copied.
    const Bgr untouched{1, 2, 3};
    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 64; ++x)
            target.Set(x, y, untouched);
    HDC from = ContextWith(source.handle);
    HDC to = ContextWith(target.handle);
    // Success is expected even where nothing overlaps: clipping everything away is not a failure.
    ASSERT_TRUE(BitBlt(to, c.x, c.y, c.width, c.height, from, c.srcX, c.srcY, SRCCOPY));
    for (std::int64_t dy = 0; dy < 48; ++dy)
        for (std::int64_t dx = 0; dx < 64; ++dx) {
            // The 64-bit loop variables keep these sums from overflowing: in extreme_offsets, sx
            // at dx 0 is INT_MAX - INT_MIN, or 4294967295, which does not fit an int. The right
            // and bottom edges are widened below for the same reason, as 2 + INT_MAX would
            // overflow in huge_size.
            const std::int64_t sx = c.srcX + dx - c.x;
            const std::int64_t sy = c.srcY + dy - c.y;
            const bool inRequest = dx >= c.x && dx < std::int64_t(c.x) + c.width && dy >= c.y
                && dy < std::int64_t(c.y) + c.height;
            const bool inSource = sx >= 0 && sx < 40 && sy >= 0 && sy < 30;
            const Bgr expected = inRequest && inSource ? PatternAt(int(sx), int(sy)) : untouched;
            ASSERT_EQ(target.Get(int(dx), int(dy)), expected) << "at " << dx << "," << dy;
        }
    DeleteDC(from);
    DeleteDC(to);
    DeleteObject(source.handle);
    DeleteObject(target.handle);
}

// With the target at -5,-7, pixel 0,0 takes source 5,7 and the copy ends at 24,22. With the source
// at -6,-4 and the target at 10,10, the first pixel written is 16,14, which takes source 0,0. The
// huge size is cut by the source alone: columns 2 to 40 take 1 to 39, and rows 3 to 31 take 1 to
// 29. A source x of 40 is one past the last column, so nothing is copied.
INSTANTIATE_TEST_SUITE_P(Rectangles, BitBltClipping,
    testing::Values(ClipCase{"inside", 5, 6, 20, 10, 3, 4},
        ClipCase{"off_the_top_left_of_the_target", -5, -7, 30, 30, 0, 0},
        ClipCase{"off_the_bottom_right_of_the_target", 50, 40, 30, 30, 0, 0},
        ClipCase{"past_the_end_of_the_source", 0, 0, 64, 48, 25, 20},
        ClipCase{"before_the_start_of_the_source", 10, 10, 30, 30, -6, -4},
        ClipCase{"entirely_outside", 100, 100, 10, 10, 0, 0},
        ClipCase{"source_entirely_outside", 0, 0, 10, 10, 40, 0},
        ClipCase{"empty", 3, 3, 0, 0, 0, 0},
        ClipCase{"huge_size", 2, 3, INT_MAX, INT_MAX, 1, 1},
        ClipCase{"extreme_offsets", INT_MIN, INT_MAX, INT_MAX, INT_MAX, INT_MAX, INT_MIN}),
    [](const auto& info) { return info.param.name; });

TEST(BitBlt, OverlappingCopyWithinOneBitmapReadsTheOldPixels)
{
    const TestDib dib = MakeTestDib(64, 48);
    FillPattern(dib);
    HDC dc = ContextWith(dib.handle);
    // Shifts the picture right by 5 and down by 3 within itself. A plain forward copy would fail:
    // pixel 10,6 takes 5,3, which by then would already hold the old 0,0.
    ASSERT_TRUE(BitBlt(dc, 5, 3, 50, 40, dc, 0, 0, SRCCOPY));
    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 64; ++x) {
            const bool moved = x >= 5 && x < 55 && y >= 3 && y < 43;
            ASSERT_EQ(dib.Get(x, y), moved ? PatternAt(x - 5, y - 3) : PatternAt(x, y)) << "at " << x << "," << y;
        }
    DeleteDC(dc);
    DeleteObject(dib.handle);
}

// Full-width bands of unpadded rows between bitmaps of one layout, bottom-up
// and top-down, to another bitmap or moved within one (overlapping both ways):
// every row lands where the plain definition puts it.
TEST(BitBlt, FullWidthBandsLandRowForRow)
{
    struct Band {
        int y, rows, srcY;
    };
    // The bands cover the whole picture, a short move down, two separate areas, overlapping moves
    // of four rows down and four up, and a band that runs off the end: from y 25 only five of its
    // twenty rows fit.
    const Band bands[] = {{0, 30, 0}, {5, 10, 0}, {0, 10, 12}, {7, 20, 3}, {3, 20, 7}, {25, 20, 0}};
    // Turning the row order round also reverses which way an overlapping move goes in memory, so
    // each shifted band is tried towards higher and lower addresses.
    for (int height : {30, -30}) {
        for (bool within : {false, true}) {
            for (const Band& b : bands) {
                SCOPED_TRACE(std::string(height > 0 ? "bottom-up" : "top-down") + (within ? ", within one" : "")
                    + ", band y=" + std::to_string(b.y) + " srcY=" + std::to_string(b.srcY));
                const TestDib source = MakeTestDib(40, height);
                FillPattern(source);
                const TestDib other = MakeTestDib(40, height);
                const Bgr untouched{1, 2, 3};
                for (int y = 0; y < 30; ++y)
                    for (int x = 0; x < 40; ++x)
                        other.Set(x, y, untouched);
                // Within one bitmap the source is its own target; the other bitmap is still made,
                // so the clean-up is the same in both cases.
                const TestDib& target = within ? source : other;
                HDC from = ContextWith(source.handle);
                HDC to = within ? from : ContextWith(other.handle);
                ASSERT_TRUE(BitBlt(to, 0, b.y, 40, b.rows, from, 0, b.srcY, SRCCOPY));
                for (int y = 0; y < 30; ++y) {
                    // For the band at y 7 with srcY 3, row 7 takes row 3 and row 26 takes row 22;
                    // rows outside 7 to 26 must keep what they held.
                    const int sy = b.srcY + y - b.y;
                    const bool moved = y >= b.y && y < b.y + b.rows && sy >= 0 && sy < 30;
                    for (int x = 0; x < 40; ++x) {
                        const Bgr before = within ? PatternAt(x, y) : untouched;
                        ASSERT_EQ(target.Get(x, y), moved ? PatternAt(x, sy) : before) << "at " << x << "," << y;
                    }
                }
                // Within one bitmap both names stand for the same context, which must be deleted
                // only once.
                if (!within)
                    DeleteDC(to);
                DeleteDC(from);
                DeleteObject(source.handle);
                DeleteObject(other.handle);
            }
        }
    }
}

TEST(BitBlt, RefusesOtherOperationsAndDeadContexts)
{
    const TestDib source = MakeTestDib(8, 8);
    FillPattern(source);
    const TestDib target = MakeTestDib(8, 8);
    HDC from = ContextWith(source.handle);
    HDC to = ContextWith(target.handle);
    // Taken before the calls, so one comparison at the end shows that none of the four refusals
    // wrote anything.
    const std::vector<std::uint8_t> before = target.Bytes();
    const DWORD SRCPAINT = 0x00EE0086;
    EXPECT_FALSE(BitBlt(to, 0, 0, 8, 8, from, 0, 0, SRCPAINT));
    // A negative width is refused, unlike the zero size in the clipping cases, which succeeds and
    // copies nothing.
    EXPECT_FALSE(BitBlt(to, 0, 0, -8, 8, from, 0, 0, SRCCOPY));
    EXPECT_FALSE(BitBlt(nullptr, 0, 0, 8, 8, from, 0, 0, SRCCOPY));
    EXPECT_FALSE(BitBlt(to, 0, 0, 8, 8, nullptr, 0, 0, SRCCOPY));
    EXPECT_EQ(target.Bytes(), before);
    DeleteDC(from);
    DeleteDC(to);
    DeleteObject(source.handle);
    DeleteObject(target.handle);
}

} // namespace
