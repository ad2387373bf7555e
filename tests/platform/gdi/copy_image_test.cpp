// CopyImage: a new bitmap with the same picture, owing nothing to its source.
#include "platform/gdi/gdi_qt.h"
#include "platform/win_gdi.h"
#include "tests/platform/gdi/gdi_test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

// Most copies here are made with this pair. LR_CREATEDIBSECTION is the part that yields a bitmap
// whose memory can be read; the test that passes 0 gets a device bitmap instead.
constexpr UINT kRecorderFlags = LR_COPYFROMRESOURCE | LR_CREATEDIBSECTION;

// The copy as the recorder sees it: its DIBSECTION and its memory.
TestDib DescribeCopy(HANDLE copy)
{
    // Zeroed because EXPECT_EQ carries on after a failure: if nothing was filled in, the result
    // has null bits and zero sizes, not stack garbage.
    DIBSECTION section{};
    EXPECT_EQ(GetObjectA(static_cast<HGDIOBJ>(copy), sizeof section, &section), int(sizeof(DIBSECTION)));
    TestDib dib;
    // The result borrows the copy's handle and memory and frees neither. Its bits must not be read
    // once the caller has deleted the copy.
    dib.handle = static_cast<HBITMAP>(copy);
    dib.bits = static_cast<std::uint8_t*>(section.dsBm.bmBits);
    dib.width = section.dsBmih.biWidth;
    // The height keeps its sign, since TestDib::At works out the row order from it.
    dib.height = section.dsBmih.biHeight;
    dib.bitsPerPixel = section.dsBmih.biBitCount;
    return dib;
}

class CopyOfEveryKind : public testing::TestWithParam<BitmapKind> {};

TEST_P(CopyOfEveryKind, IsABottomUp24BitDibSectionOfTheSamePicture)
{
    HBITMAP source = MakePatternBitmap(GetParam(), 320, 240);
    // A size of 0 by 0 stands for the source's own size, so both passes must give the same 320 by
    // 240 copy.
    for (auto [cx, cy] : {std::pair{0, 0}, std::pair{320, 240}}) {
        HANDLE copy = CopyImage(source, IMAGE_BITMAP, cx, cy, kRecorderFlags);
        ASSERT_NE(copy, nullptr);
        ASSERT_NE(copy, static_cast<HANDLE>(source));
        const TestDib dib = DescribeCopy(copy);
        EXPECT_EQ(dib.width, 320);
        // Positive means bottom-up. The top-down source has -240 in its header, so this also
        // proves that the copy does not simply inherit the source's row order.
        EXPECT_EQ(dib.height, 240);
        EXPECT_EQ(dib.bitsPerPixel, 24);
        // ASSERT stops at the first wrong pixel, where EXPECT could report up to 76,800 of them.
        for (int y = 0; y < 240; ++y)
            for (int x = 0; x < 320; ++x)
                ASSERT_EQ(dib.Get(x, y), PatternAt(x, y)) << "at " << x << "," << y;
        EXPECT_TRUE(DeleteObject(static_cast<HGDIOBJ>(copy)));
    }
    DeleteObject(source);
}

INSTANTIATE_TEST_SUITE_P(Kinds, CopyOfEveryKind,
    testing::Values(BitmapKind::Bgr24BottomUp, BitmapKind::Bgr24TopDown, BitmapKind::Bgrx32BottomUp,
        BitmapKind::DeviceBitmap),
    [](const auto& info) { return KindName(info.param); });

TEST(CopyImage, CopyIsIndependentOfItsSource)
{
    const TestDib source = MakeTestDib(320, 240);
    FillPattern(source);
    HANDLE copy = CopyImage(source.handle, IMAGE_BITMAP, 320, 240, kRecorderFlags);
    ASSERT_NE(copy, nullptr);
    const TestDib dib = DescribeCopy(copy);
    // Separate memory is the precondition for the rest: with shared bits, the comparison below
    // would pass without proving anything.
    ASSERT_NE(dib.bits, source.bits);
    // A snapshot taken before either side is changed, so later comparisons do not depend on the
    // source.
    const std::vector<std::uint8_t> copied = dib.Bytes();
    EXPECT_EQ(copied, source.Bytes());

    // 230,400 is the whole memory: 320 pixels of 3 bytes make rows of 960 bytes, which need no
    // padding, times 240 rows.
    std::fill(source.bits, source.bits + 230'400, 0x5A);
    EXPECT_EQ(dib.Bytes(), copied) << "changing the source changed the copy";
    std::fill(dib.bits, dib.bits + 230'400, 0xC3);
    EXPECT_EQ(source.Bytes(), std::vector<std::uint8_t>(230'400, 0x5A)) << "changing the copy changed the source";
    EXPECT_TRUE(DeleteObject(static_cast<HGDIOBJ>(copy)));
    // Reads the source's memory after the copy is gone, so a deletion that also released the
    // source's pixels would show up here.
    EXPECT_EQ(source.Get(0, 0), (Bgr{0x5A, 0x5A, 0x5A})) << "the source outlives its copy";
    DeleteObject(source.handle);
}

// The copy's memory is what the recorder writes out whole: every byte is
// the picture's, and row padding is zero whatever the source's holds.
TEST(CopyImage, EveryByteOfTheCopyIsDefined)
{
    for (int width : {40, 41}) { // rows of 120 bytes, and of 123 padded to 124
        SCOPED_TRACE("width " + std::to_string(width));
        const TestDib source = MakeTestDib(width, 30);
        // The order matters: FillPattern writes pixel bytes and skips padding, so at width 41 the
        // last byte of each row still holds 0xAB when the copy is made.
        std::fill(source.bits, source.bits + source.Stride() * 30, 0xAB);
        FillPattern(source);
        HANDLE copy = CopyImage(source.handle, IMAGE_BITMAP, 0, 0, kRecorderFlags);
        ASSERT_NE(copy, nullptr);
        const TestDib dib = DescribeCopy(copy);
        std::vector<std::uint8_t> expected = source.Bytes();
        // Clears the tail of each memory row in the expected bytes: byte 123 alone at width 41,
        // and an empty range at width 40.
        for (int row = 0; row < 30; ++row)
            std::fill(expected.begin() + row * source.Stride() + width * 3,
                expected.begin() + (row + 1) * source.Stride(), 0);
        EXPECT_EQ(dib.Bytes(), expected);
        EXPECT_TRUE(DeleteObject(static_cast<HGDIOBJ>(copy)));
        DeleteObject(source.handle);
    }
}

// The record bitmap may still be selected into its canvas's context.
TEST(CopyImage, CopiesABitmapSelectedIntoAContextWithWhatWasDrawn)
{
    const TestDib source = MakeTestDib(320, 240);
    FillPattern(source);
    HDC dc = ContextWith(source.handle);
    SetTextColor(dc, RGB(0, 0, 255));
    SetBkMode(dc, TRANSPARENT);
    // Drawing after the pattern is in place makes the source differ from PatternAt, so the copy
    // has to take the current pixels.
    TextOutA(dc, 10, 10, "Frame >7", 8);
    HANDLE copy = CopyImage(source.handle, IMAGE_BITMAP, 320, 240, kRecorderFlags);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(DescribeCopy(copy).Bytes(), source.Bytes());
    EXPECT_FALSE(DeleteObject(source.handle)) << "the source is still selected";
    EXPECT_TRUE(DeleteObject(static_cast<HGDIOBJ>(copy)));
    // The context goes first, because a bitmap cannot be deleted while it is selected.
    DeleteDC(dc);
    DeleteObject(source.handle);
}

TEST(CopyImage, EachCopyIsOneLiveObjectUntilDeleted)
{
    const TestDib source = MakeTestDib(32, 32);
    // Counted after the source exists, so the source is part of the baseline and only the copies
    // move the number.
    const int before = gdi::LiveGdiObjectCount();
    for (int i = 0; i < 5; ++i) {
        HANDLE copy = CopyImage(source.handle, IMAGE_BITMAP, 32, 32, kRecorderFlags);
        // The sum stays at one more on each pass. A copy that left something behind would make the
        // second pass read at least before + 2.
        EXPECT_EQ(gdi::LiveGdiObjectCount(), before + 1);
        DeleteObject(static_cast<HGDIOBJ>(copy));
    }
    EXPECT_EQ(gdi::LiveGdiObjectCount(), before);
    DeleteObject(source.handle);
}

TEST(CopyImage, WithoutDibSectionFlagGivesADeviceBitmap)
{
    HBITMAP source = MakePatternBitmap(BitmapKind::Bgr24BottomUp, 30, 20);
    HANDLE copy = CopyImage(source, IMAGE_BITMAP, 0, 0, 0);
    ASSERT_NE(copy, nullptr);
    BITMAP description{};
    EXPECT_EQ(GetObjectA(static_cast<HGDIOBJ>(copy), sizeof(DIBSECTION), &description), int(sizeof(BITMAP)));
    // Both sides are read through CopyBitmapToImage because a device bitmap has no bits pointer to
    // compare.
    EXPECT_TRUE(SamePicture(gdi::CopyBitmapToImage(static_cast<HBITMAP>(copy)), gdi::CopyBitmapToImage(source)));
    DeleteObject(static_cast<HGDIOBJ>(copy));
    DeleteObject(source);
}

TEST(CopyImage, ScalesToARequestedSize)
{
    const TestDib source = MakeTestDib(2, 2);
    // Four different blue values, so any pixel of the enlarged copy tells which source pixel it
    // came from.
    source.Set(0, 0, Bgr{10, 0, 0});
    source.Set(1, 0, Bgr{20, 0, 0});
    source.Set(0, 1, Bgr{30, 0, 0});
    source.Set(1, 1, Bgr{40, 0, 0});
    HANDLE copy = CopyImage(source.handle, IMAGE_BITMAP, 4, 6, kRecorderFlags);
    ASSERT_NE(copy, nullptr);
    const TestDib dib = DescribeCopy(copy);
    EXPECT_EQ(dib.width, 4);
    EXPECT_EQ(dib.height, 6);
    // Each source pixel becomes a block 2 wide and 3 high with no blending. Pixel (3, 2) of the
    // copy maps to (1, 0) and must hold blue 20.
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 4; ++x)
            EXPECT_EQ(dib.Get(x, y), source.Get(x / 2, y / 3)) << "at " << x << "," << y;
    DeleteObject(static_cast<HGDIOBJ>(copy));
    DeleteObject(source.handle);
}

TEST(CopyImage, RefusesWhatItCannotCopy)
{
    const TestDib source = MakeTestDib(8, 8);
    LOGFONTA logFont{};
    HFONT font = CreateFontIndirectA(&logFont);
    // Taken after the source and the font are made, so the final count shows whether a refused
    // call left an object behind.
    const int before = gdi::LiveGdiObjectCount();
    const UINT IMAGE_ICON = 1;
    EXPECT_EQ(CopyImage(source.handle, IMAGE_ICON, 0, 0, kRecorderFlags), nullptr);
    EXPECT_EQ(CopyImage(nullptr, IMAGE_BITMAP, 0, 0, kRecorderFlags), nullptr);
    // The font is a live handle of the wrong type, a different case from the null handle above.
    EXPECT_EQ(CopyImage(font, IMAGE_BITMAP, 0, 0, kRecorderFlags), nullptr);
    EXPECT_EQ(CopyImage(source.handle, IMAGE_BITMAP, -1, 8, kRecorderFlags), nullptr);
    EXPECT_EQ(gdi::LiveGdiObjectCount(), before);
    DeleteObject(font);
    DeleteObject(source.handle);
}

} // namespace
