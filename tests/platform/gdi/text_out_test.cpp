// Text drawn into bitmaps: exact colours, where it lands, which way up.
#include "platform/gdi/gdi_qt.h"
#include "platform/win_gdi.h"
#include "tests/platform/gdi/gdi_test_support.h"

#include <gtest/gtest.h>

#include <QtGui/QFontInfo>
#include <QtGui/QFontMetrics>

#include <algorithm>
#include <cstring>
#include <map>

namespace {

// Components stand in memory order, blue first, so this is what RGB(0, 0, 255) must leave in a
// 24-bit pixel.
constexpr Bgr kBlue{255, 0, 0};
constexpr Bgr kRed{0, 0, 255};
const char kStamp[] = "12:34:56:78 Frame >0";

// Rows of the picture that hold changed pixels, with how many changed in each.
using RowCounts = std::map<int, int>;

// minX and maxX start beyond opposite ends so that the first changed pixel sets both. With no
// change at all rows stays empty, so a caller must check changed before it reads the first or last
// row.
struct Change {
    RowCounts rows;
    int minX = 1 << 30;
    int maxX = -1;
    int changed = 0;
    int notBlue = 0;
};

// Walks the size of `after`, so `before` must be at least as large. A glyph pixel that falls on a
// background pixel of its own colour goes uncounted, because only differences are seen.
Change Compare(const QImage& before, const QImage& after, Bgr glyph)
{
    Change change;
    for (int y = 0; y < after.height(); ++y)
        for (int x = 0; x < after.width(); ++x) {
            if (PixelOf(before, x, y) == PixelOf(after, x, y))
                continue;
            ++change.changed;
            ++change.rows[y];
            change.minX = std::min(change.minX, x);
            change.maxX = std::max(change.maxX, x);
            if (!(PixelOf(after, x, y) == glyph))
                ++change.notBlue;
        }
    return change;
}

// The frame case, read straight from memory: a 320x240 24-bit DIB whose
// first row in memory is the bottom row of the picture.
TEST(TextOut, BlueTransparentTextChangesOnlyGlyphPixelsInTheLastRowsInMemory)
{
    const TestDib dib = MakeTestDib(320, 240);
    FillPattern(dib);
    const std::vector<std::uint8_t> before = dib.Bytes();
    HDC dc = ContextWith(dib.handle);
    SetTextColor(dc, RGB(0, 0, 255));
    SetBkMode(dc, TRANSPARENT);
    ASSERT_TRUE(TextOutA(dc, 10, 10, kStamp, int(std::strlen(kStamp))));

    // 320 pixels of 3 bytes make 960, already a multiple of four, so the rows have no padding.
    const int stride = 960;
    int glyphPixels = 0;
    int lowestMemoryRow = 240;
    for (int memoryRow = 0; memoryRow < 240; ++memoryRow)
        for (int x = 0; x < 320; ++x) {
            // For example, pixel 10 of memory row 229 begins at 229 * 960 + 10 * 3 = 219870.
            const std::size_t at = std::size_t(memoryRow) * stride + std::size_t(x) * 3;
            if (std::memcmp(&before[at], dib.bits + at, 3) == 0)
                continue;
            ++glyphPixels;
            lowestMemoryRow = std::min(lowestMemoryRow, memoryRow);
            EXPECT_EQ((Bgr{dib.bits[at], dib.bits[at + 1], dib.bits[at + 2]}), kBlue)
                << "pixel " << x << " in memory row " << memoryRow << " is not exactly the text colour";
        }
    // Keeps the colour check from passing merely because nothing was drawn.
    EXPECT_GT(glyphPixels, 50);
    // Text at y = 10 of an 11-pixel font lies in picture rows 10..~25, that is
    // memory rows 214..229, counted from the start of the memory.
    EXPECT_GE(lowestMemoryRow, 240 - 10 - 20);
    // Picture row p is memory row 239 - p, so row 10, the first the text may touch, is memory row
    // 229.
    EXPECT_LE(lowestMemoryRow, 229);
    // The context goes first: GDI does not delete a bitmap that is still selected into one.
    DeleteDC(dc);
    DeleteObject(dib.handle);
}

// Runs the same check once per bitmap kind, as row order and pixel size must not show in the
// result.
class TextOnEveryKind : public testing::TestWithParam<BitmapKind> {};

TEST_P(TextOnEveryKind, GlyphsAreExactInTheirCellAndUpright)
{
    HBITMAP bitmap = MakePatternBitmap(GetParam(), 320, 240);
    const QImage before = gdi::CopyBitmapToImage(bitmap);
    HDC dc = ContextWith(bitmap);
    SetTextColor(dc, RGB(0, 0, 255));
    SetBkMode(dc, TRANSPARENT);
    // A row of T's: the widest glyph row is the bar, at the top when upright.
    ASSERT_TRUE(TextOutA(dc, 10, 10, "TTTTTT", 6));

    const Change change = Compare(before, gdi::CopyBitmapToImage(bitmap), kBlue);
    // An assertion that stops the test, since begin() and rbegin() below need a row in the map.
    ASSERT_GT(change.changed, 20);
    EXPECT_EQ(change.notBlue, 0);
    // No font was selected into the context, so the font for a null handle is the one whose
    // metrics bound the text.
    const QFontMetrics metrics(gdi::FontFromHandle(nullptr));
    EXPECT_GE(change.rows.begin()->first, 10);
    EXPECT_LT(change.rows.rbegin()->first, 10 + metrics.height());
    EXPECT_GE(change.minX, 10);
    EXPECT_LT(change.maxX, 10 + metrics.horizontalAdvance("TTTTTT"));
    // The map is sorted, so begin() is the topmost changed row. Upright T's start with six wide
    // bars and end with six narrow stems; upside down, the two counts change places and the factor
    // of two fails.
    const int topRow = change.rows.begin()->second;
    const int bottomRow = change.rows.rbegin()->second;
    EXPECT_GT(topRow, 2 * bottomRow) << "the bar of the T's is not on top: text upside down";
    DeleteDC(dc);
    DeleteObject(bitmap);
}

INSTANTIATE_TEST_SUITE_P(Kinds, TextOnEveryKind,
    testing::Values(BitmapKind::Bgr24BottomUp, BitmapKind::Bgr24TopDown, BitmapKind::Bgrx32BottomUp,
        BitmapKind::DeviceBitmap),
    [](const auto& info) { return KindName(info.param); });

TEST(TextOut, OpaqueModeFillsTheTextCellWithTheBackgroundColour)
{
    HBITMAP bitmap = MakePatternBitmap(BitmapKind::Bgr24BottomUp, 320, 240);
    const QImage before = gdi::CopyBitmapToImage(bitmap);
    HDC dc = ContextWith(bitmap);
    // No SetBkMode here: the test relies on a new context being opaque, as GDI's default is.
    SetTextColor(dc, RGB(0, 0, 255));
    SetBkColor(dc, RGB(255, 0, 0));
    ASSERT_TRUE(TextOutA(dc, 30, 40, "Hello", 5));

    const QImage after = gdi::CopyBitmapToImage(bitmap);
    const QFontMetrics metrics(gdi::FontFromHandle(nullptr));
    // The rectangle covers x from 30 to 30 + width - 1 and y from 40 to 40 + height - 1;
    // contains() counts its edges as inside.
    const QRect cell(30, 40, metrics.horizontalAdvance("Hello"), metrics.height());
    int blue = 0;
    int red = 0;
    for (int y = 0; y < 240; ++y)
        for (int x = 0; x < 320; ++x) {
            const Bgr pixel = PixelOf(after, x, y);
            if (!cell.contains(x, y)) {
                ASSERT_EQ(pixel, PixelOf(before, x, y)) << "outside the cell at " << x << "," << y;
                continue;
            }
            ASSERT_TRUE(pixel == kBlue || pixel == kRed) << "inside the cell at " << x << "," << y;
            (pixel == kBlue ? blue : red)++;
        }
    EXPECT_GT(blue, 10);
    EXPECT_GT(red, blue);
    DeleteDC(dc);
    DeleteObject(bitmap);
}

// White text on the zero-filled (black) memory.
int GlyphRowSpan(HFONT font, const char* text)
{
    // Measures the ink, not the cell: it draws the text, then finds the highest and lowest rows
    // with a pixel that is not black. Text taller than 100 rows would be cut off and measured
    // short.
    const TestDib dib = MakeTestDib(200, 100);
    HDC dc = ContextWith(dib.handle);
    if (font)
        SelectObject(dc, font);
    SetTextColor(dc, RGB(255, 255, 255));
    SetBkMode(dc, TRANSPARENT);
    TextOutA(dc, 0, 0, text, int(std::strlen(text)));
    // Start values that cross, so a picture with no ink ends with bottom < top and gives 0. With
    // ink in rows 2 to 9 the result is 9 - 2 + 1 = 8.
    int top = 100;
    int bottom = -1;
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 200; ++x)
            if (!(dib.Get(x, y) == Bgr{0, 0, 0})) {
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
    DeleteDC(dc);
    DeleteObject(dib.handle);
    return bottom < top ? 0 : bottom - top + 1;
}

TEST(TextOut, SelectedFontSetsTheCharacterSize)
{
    LOGFONTA logFont{};
    // Negative means the character height without the internal leading, here 30 pixels. A capital
    // H fills only part of that, hence the range 18 to 30.
    logFont.lfHeight = -30;
    HFONT big = CreateFontIndirectA(&logFont);
    const int defaultSpan = GlyphRowSpan(nullptr, "H");
    const int bigSpan = GlyphRowSpan(big, "H");
    EXPECT_GT(defaultSpan, 4);
    EXPECT_LE(defaultSpan, 11);
    EXPECT_GE(bigSpan, 18);
    EXPECT_LE(bigSpan, 30);
    DeleteObject(big);
}

// The length counts bytes of UTF-8, as the application's strings do.
TEST(TextOut, TakesUtf8AndCountsBytes)
{
    const char text[] = "啟動"; // two characters, three bytes each
    auto changedPixels = [&](int length) {
        const TestDib dib = MakeTestDib(100, 40);
        HDC dc = ContextWith(dib.handle);
        SetTextColor(dc, RGB(255, 255, 255));
        SetBkMode(dc, TRANSPARENT);
        EXPECT_TRUE(TextOutA(dc, 2, 2, text, length));
        const std::vector<std::uint8_t> bytes = dib.Bytes();
        DeleteDC(dc);
        DeleteObject(dib.handle);
        // Counts bytes, not pixels: a white pixel adds three. That is enough for telling none,
        // some and more apart.
        return std::count(bytes.begin(), bytes.end(), 255);
    };
    const auto first = changedPixels(3);
    const auto both = changedPixels(6);
    EXPECT_GT(first, 0);
    EXPECT_GT(both, first);
    EXPECT_EQ(changedPixels(0), 0);
}

TEST(TextOut, RefusesBadArgumentsWithoutDrawing)
{
    const TestDib dib = MakeTestDib(40, 20);
    HDC dc = ContextWith(dib.handle);
    EXPECT_FALSE(TextOutA(dc, 0, 0, "abc", -1));
    EXPECT_FALSE(TextOutA(dc, 0, 0, nullptr, 3));
    EXPECT_FALSE(TextOutA(nullptr, 0, 0, "abc", 3));
    // Null text is accepted when the length is zero, for then nothing is read from it.
    EXPECT_TRUE(TextOutA(dc, 0, 0, nullptr, 0));
    const std::vector<std::uint8_t> bytes = dib.Bytes();
    EXPECT_EQ(std::count(bytes.begin(), bytes.end(), 0), std::ptrdiff_t(bytes.size()));
    // Far outside the picture: clipped, nothing written.
    EXPECT_TRUE(TextOutA(dc, -100000, 500000, "abc", 3));
    EXPECT_EQ(dib.Bytes(), bytes);
    DeleteDC(dc);
    DeleteObject(dib.handle);
}

// A height below zero is a character height, above zero a whole cell height, and zero takes the
// default of 11 pixels. The name becomes part of the test's name.
struct FontCase {
    std::string name;
    LONG height;
    LONG weight;
    BYTE italic;
    int expectedPixelSize; // 0: only the cell height is checked
    int expectedWeight;    // Qt's, on the same 1..1000 scale
};

class FontMapping : public testing::TestWithParam<FontCase> {};

TEST_P(FontMapping, LogicalFontBecomesAnAliasedQtFont)
{
    const FontCase& c = GetParam();
    LOGFONTA logFont{};
    logFont.lfHeight = c.height;
    logFont.lfWeight = c.weight;
    logFont.lfItalic = c.italic;
    HFONT handle = CreateFontIndirectA(&logFont);
    const QFont font = gdi::FontFromHandle(handle);
    if (c.expectedPixelSize)
        EXPECT_EQ(font.pixelSize(), c.expectedPixelSize);
    else
        EXPECT_LE(QFontMetrics(font).height(), c.height) << "a positive height is the whole cell";
    EXPECT_EQ(int(font.weight()), c.expectedWeight);
    EXPECT_EQ(font.italic(), c.italic != 0);
    EXPECT_EQ(font.styleStrategy() & QFont::NoAntialias, QFont::NoAntialias);
    DeleteObject(handle);
}

INSTANTIATE_TEST_SUITE_P(Fonts, FontMapping,
    testing::Values(FontCase{"default_height", 0, 0, 0, 11, 400}, FontCase{"character_height", -20, FW_NORMAL, 0, 20, 400},
        FontCase{"bold", -11, FW_BOLD, 0, 11, 700}, FontCase{"italic", -14, FW_NORMAL, 1, 14, 400},
        FontCase{"cell_height", 24, FW_NORMAL, 0, 0, 400}, FontCase{"light", -11, 300, 0, 11, 300},
        FontCase{"heaviest", -11, 1000, 0, 11, 1000}),
    [](const auto& info) { return info.param.name; });

TEST(FontMapping, DefaultFontIsElevenPixelSansSerif)
{
    const QFont font = gdi::FontFromHandle(nullptr);
    EXPECT_EQ(font.pixelSize(), 11);
    EXPECT_EQ(font.styleStrategy() & QFont::NoAntialias, QFont::NoAntialias);
    // QFont(QString()) would resolve to a serif face here.
    EXPECT_EQ(QFontInfo(font).family(), QFontInfo(QFont()).family());
}

TEST(DrawHook, CalledAfterEachDrawingIntoItsContextOnly)
{
    const TestDib target = MakeTestDib(32, 32);
    const TestDib source = MakeTestDib(32, 32);
    HDC to = ContextWith(target.handle);
    HDC from = ContextWith(source.handle);
    int toCalls = 0;
    int fromCalls = 0;
    std::vector<std::uint8_t> seen;
    gdi::SetDrawHook(to, [&] {
        ++toCalls;
        seen = target.Bytes(); // drawn already when the hook runs
    });
    gdi::SetDrawHook(from, [&] { ++fromCalls; });

    SetTextColor(to, RGB(255, 255, 255));
    EXPECT_TRUE(TextOutA(to, 0, 0, "x", 1));
    EXPECT_EQ(toCalls, 1);
    // Equal bytes show that the hook ran after the pixels were in place, not before.
    EXPECT_EQ(seen, target.Bytes());
    EXPECT_TRUE(BitBlt(to, 0, 0, 32, 32, from, 0, 0, SRCCOPY));
    EXPECT_EQ(toCalls, 2);
    EXPECT_EQ(fromCalls, 0) << "the source of a copy is not drawn into";
    // The last argument, 0, is not a raster operation BitBlt takes here, so the call fails and the
    // hook must stay silent.
    EXPECT_FALSE(BitBlt(to, 0, 0, 32, 32, from, 0, 0, 0));
    EXPECT_EQ(toCalls, 2) << "a refused copy draws nothing";

    // An empty function takes the hook away; the text below is still drawn.
    gdi::SetDrawHook(to, {});
    EXPECT_TRUE(TextOutA(to, 0, 0, "x", 1));
    EXPECT_EQ(toCalls, 2);
    DeleteDC(to);
    DeleteDC(from);
    DeleteObject(target.handle);
    DeleteObject(source.handle);
}

TEST(DrawHook, MayDeleteItsOwnContext)
{
    const TestDib dib = MakeTestDib(16, 16);
    HDC dc = ContextWith(dib.handle);
    bool ran = false;
    // The hook runs inside TextOutA, so the context is deleted while that call is still under way.
    // TextOutA must still return TRUE.
    gdi::SetDrawHook(dc, [&] {
        ran = true;
        EXPECT_TRUE(DeleteDC(dc));
    });
    EXPECT_TRUE(TextOutA(dc, 0, 0, "x", 1));
    EXPECT_TRUE(ran);
    EXPECT_TRUE(DeleteObject(dib.handle)) << "released with its context";
}

} // namespace
