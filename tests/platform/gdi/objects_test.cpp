// Bitmaps, fonts and contexts as handles: what they describe, who owns them,
// and what a dead or made-up handle does.
#include "platform/win_gdi.h"
#include "tests/platform/gdi/gdi_test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

namespace {

// A non-null value that no creation call returned, for checking that handles are looked up before
// they are used.
HGDIOBJ MadeUpHandle() { return reinterpret_cast<HGDIOBJ>(std::uintptr_t(0x12345678)); }

// One requested size and the row length it must produce. The stride is written out by hand in the
// table, so the test does not repeat the formula it checks.
struct DibCase {
    std::string name;
    int width;
    int height;
    int bitsPerPixel;
    LONG expectedStride;
};

class DibSectionLayout : public testing::TestWithParam<DibCase> {};

TEST_P(DibSectionLayout, HeaderAndMemoryDescribeTheRequestedPicture)
{
    const DibCase& c = GetParam();
    const BITMAPINFO info = DibInfo(c.width, c.height, c.bitsPerPixel);
    void* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    ASSERT_NE(bitmap, nullptr);
    ASSERT_NE(bits, nullptr);

    DIBSECTION section{};
    ASSERT_EQ(GetObjectA(bitmap, sizeof section, &section), int(sizeof(DIBSECTION)));
    // The number of rows without the sign. A height of -7 gives 7 rows, and with a stride of 32 an
    // image size of 224 bytes.
    const LONG rows = c.height < 0 ? -c.height : c.height;
    EXPECT_EQ(section.dsBm.bmBits, bits);
    EXPECT_EQ(section.dsBm.bmWidth, c.width);
    // The two heights differ for a top-down picture: bmHeight is the plain row count, while
    // biHeight below keeps the minus sign.
    EXPECT_EQ(section.dsBm.bmHeight, rows);
    EXPECT_EQ(section.dsBm.bmWidthBytes, c.expectedStride);
    EXPECT_EQ(section.dsBm.bmBitsPixel, c.bitsPerPixel);
    EXPECT_EQ(section.dsBmih.biSize, sizeof(BITMAPINFOHEADER));
    EXPECT_EQ(section.dsBmih.biWidth, c.width);
    EXPECT_EQ(section.dsBmih.biHeight, c.height); // the sign tells the row order
    EXPECT_EQ(section.dsBmih.biBitCount, c.bitsPerPixel);
    EXPECT_EQ(section.dsBmih.biSizeImage, DWORD(c.expectedStride * rows));

    const auto* memory = static_cast<const std::uint8_t*>(bits);
    const std::size_t size = std::size_t(c.expectedStride) * std::size_t(rows);
    EXPECT_EQ(std::count(memory, memory + size, 0), std::ptrdiff_t(size)) << "new memory is zero-filled";
    EXPECT_TRUE(DeleteObject(bitmap));
}

// Rows are padded to 4 bytes: 321 pixels take 963 bytes and become 964, one pixel takes 3 and
// becomes 4, and 10 pixels take 30 and become 32. Five 32-bit pixels take exactly 20.
INSTANTIATE_TEST_SUITE_P(Sizes, DibSectionLayout,
    testing::Values(DibCase{"frame_320x240_24", 320, 240, 24, 960}, DibCase{"odd_width_pads_rows", 321, 240, 24, 964},
        DibCase{"one_pixel_24", 1, 1, 24, 4}, DibCase{"top_down_24", 10, -7, 24, 32},
        DibCase{"thirty_two_bits", 5, 3, 32, 20}),
    [](const auto& info) { return info.param.name; });

// A way to damage one valid header. The lambdas in the table capture nothing, which is what lets
// them convert to this plain function pointer.
struct RefusedCase {
    std::string name;
    void (*spoil)(BITMAPINFOHEADER&);
};

class DibSectionRefused : public testing::TestWithParam<RefusedCase> {};

TEST_P(DibSectionRefused, GivesNullAndNoMemory)
{
    // The header starts out as an ordinary 16 by 16 picture, so the refusal can be put down to
    // what spoil changed.
    BITMAPINFO info = DibInfo(16, 16, 24);
    GetParam().spoil(info.bmiHeader);
    const int before = gdi::LiveGdiObjectCount();
    // Starts as a non-null value, so the null check below proves that the failing call cleared it.
    void* bits = reinterpret_cast<void*>(1);
    EXPECT_EQ(CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0), nullptr);
    EXPECT_EQ(bits, nullptr);
    EXPECT_EQ(gdi::LiveGdiObjectCount(), before);
}

INSTANTIATE_TEST_SUITE_P(Headers, DibSectionRefused,
    testing::Values(RefusedCase{"eight_bits", [](BITMAPINFOHEADER& h) { h.biBitCount = 8; }},
        RefusedCase{"sixteen_bits", [](BITMAPINFOHEADER& h) { h.biBitCount = 16; }},
        RefusedCase{"one_bit", [](BITMAPINFOHEADER& h) { h.biBitCount = 1; }},
        RefusedCase{"bitfields", [](BITMAPINFOHEADER& h) { h.biCompression = 3; }},
        RefusedCase{"zero_width", [](BITMAPINFOHEADER& h) { h.biWidth = 0; }},
        RefusedCase{"negative_width", [](BITMAPINFOHEADER& h) { h.biWidth = -4; }},
        RefusedCase{"zero_height", [](BITMAPINFOHEADER& h) { h.biHeight = 0; }},
        RefusedCase{"two_planes", [](BITMAPINFOHEADER& h) { h.biPlanes = 2; }},
        RefusedCase{"short_header", [](BITMAPINFOHEADER& h) { h.biSize = 12; }},
        RefusedCase{"beyond_two_gigabytes", [](BITMAPINFOHEADER& h) {
            // 40,000 pixels of 3 bytes are 120,000 bytes a row, and 40,000 such rows make 4.8
            // billion bytes. That overflows 32-bit arithmetic too, so the size has to be worked
            // out in a wider type to be refused reliably.
            h.biWidth = 40000;
            h.biHeight = 40000;
        }}),
    [](const auto& info) { return info.param.name; });

TEST(DibSection, NullHeaderIsRefused)
{
    void* bits = reinterpret_cast<void*>(1);
    EXPECT_EQ(CreateDIBSection(nullptr, nullptr, DIB_RGB_COLORS, &bits, nullptr, 0), nullptr);
    EXPECT_EQ(bits, nullptr);
}

// Readers copy biSizeImage bytes from the memory: the kept header must never
// claim more than there is.
TEST(DibSection, SizeImageAlwaysDescribesTheMemory)
{
    // Nothing claimed, too little and too much: the stored size must come out as 960 * 240 =
    // 230,400 in all three cases.
    for (DWORD claimed : {DWORD(0), DWORD(100), DWORD(10'000'000)}) {
        BITMAPINFO info = DibInfo(320, 240, 24);
        info.bmiHeader.biSizeImage = claimed;
        // The pointer that would receive the memory address is null here, and creation must still
        // succeed.
        HBITMAP bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, nullptr, nullptr, 0);
        ASSERT_NE(bitmap, nullptr);
        DIBSECTION section{};
        GetObjectA(bitmap, sizeof section, &section);
        EXPECT_EQ(section.dsBmih.biSizeImage, 230'400u) << "claimed " << claimed;
        DeleteObject(bitmap);
    }
}

// The size is what the caller says its buffer holds, and expected is the return value, which is
// also the number of bytes that may be written.
struct GetObjectCase {
    std::string name;
    enum Kind { Dib, DeviceBitmap, Font, Null, MadeUp, Deleted } kind;
    int size;
    int expected;
};

class GetObjectSizes : public testing::TestWithParam<GetObjectCase> {};

// Makes a fresh object for one case. The caller must delete the Dib, DeviceBitmap and Font
// results; the other kinds leave nothing to free.
HGDIOBJ MakeObject(GetObjectCase::Kind kind)
{
    switch (kind) {
    case GetObjectCase::Dib:
        return MakeTestDib(320, 240).handle;
    case GetObjectCase::DeviceBitmap:
        return CreateCompatibleBitmap(nullptr, 320, 240);
    case GetObjectCase::Font: {
        LOGFONTA font{};
        font.lfHeight = -11;
        return CreateFontIndirectA(&font);
    }
    case GetObjectCase::Null:
        return nullptr;
    case GetObjectCase::MadeUp:
        return MadeUpHandle();
    // The handle was valid once, unlike the made-up one, so this covers a lookup of something
    // already removed.
    case GetObjectCase::Deleted: {
        HGDIOBJ dead = MakeTestDib(8, 8).handle;
        DeleteObject(dead);
        return dead;
    }
    }
    return nullptr;
}

TEST_P(GetObjectSizes, ReturnsTheSizeOfWhatItFilled)
{
    const GetObjectCase& c = GetParam();
    HGDIOBJ object = MakeObject(c.kind);
    // Aligned to 8 because the structures written into it can contain pointers.
    alignas(8) unsigned char buffer[256];
    // The marker shows which bytes were touched: from the expected size onwards each must still be
    // 0xAB. When 0 is expected, that covers the whole buffer.
    std::memset(buffer, 0xAB, sizeof buffer);
    EXPECT_EQ(GetObjectA(object, c.size, buffer), c.expected);
    for (std::size_t i = std::size_t(std::max(c.expected, 0)); i < sizeof buffer; ++i) {
        ASSERT_EQ(buffer[i], 0xAB) << "wrote past the returned size at byte " << i;
    }
    // The null, made-up and deleted kinds have nothing left to delete.
    if (c.kind == GetObjectCase::Dib || c.kind == GetObjectCase::DeviceBitmap || c.kind == GetObjectCase::Font) {
        EXPECT_TRUE(DeleteObject(object));
    }
}

// A DIB section gives the whole DIBSECTION when there is room and just its BITMAP part when asked
// for that much, but nothing when one byte short of it. A device bitmap gives a BITMAP however
// much room is offered.
INSTANTIATE_TEST_SUITE_P(Objects, GetObjectSizes,
    testing::Values(GetObjectCase{"dib_section_whole", GetObjectCase::Dib, sizeof(DIBSECTION), sizeof(DIBSECTION)},
        GetObjectCase{"dib_section_bitmap_only", GetObjectCase::Dib, sizeof(BITMAP), sizeof(BITMAP)},
        GetObjectCase{"dib_section_too_small", GetObjectCase::Dib, sizeof(BITMAP) - 1, 0},
        GetObjectCase{"device_bitmap", GetObjectCase::DeviceBitmap, sizeof(DIBSECTION), sizeof(BITMAP)},
        GetObjectCase{"font", GetObjectCase::Font, sizeof(DIBSECTION), sizeof(LOGFONTA)},
        GetObjectCase{"null", GetObjectCase::Null, sizeof(DIBSECTION), 0},
        GetObjectCase{"made_up", GetObjectCase::MadeUp, sizeof(DIBSECTION), 0},
        GetObjectCase{"deleted", GetObjectCase::Deleted, sizeof(DIBSECTION), 0}),
    [](const auto& info) { return info.param.name; });

TEST(DeviceBitmap, KeepsItsPixelsToItself)
{
    HBITMAP bitmap = CreateCompatibleBitmap(nullptr, 17, 5);
    ASSERT_NE(bitmap, nullptr);
    BITMAP description{};
    ASSERT_EQ(GetObjectA(bitmap, sizeof description, &description), int(sizeof(BITMAP)));
    EXPECT_EQ(description.bmWidth, 17);
    EXPECT_EQ(description.bmHeight, 5);
    // The null pointer is how a caller can tell a device bitmap from a DIB section, whose bmBits
    // points at its memory.
    EXPECT_EQ(description.bmBits, nullptr);
    EXPECT_TRUE(DeleteObject(bitmap));
    // Zero and negative sizes are refused, unlike in CopyImage, where 0 by 0 means the source's
    // size.
    for (auto [w, h] : {std::pair{0, 5}, std::pair{5, 0}, std::pair{-1, 5}})
        EXPECT_EQ(CreateCompatibleBitmap(nullptr, w, h), nullptr) << w << "x" << h;
}

TEST(Font, KeepsItsLogicalFont)
{
    LOGFONTA font{};
    font.lfHeight = -20;
    font.lfWeight = FW_BOLD;
    font.lfItalic = 1;
    std::strcpy(font.lfFaceName, "DejaVu Sans");
    HFONT handle = CreateFontIndirectA(&font);
    ASSERT_NE(handle, nullptr);
    LOGFONTA back{};
    ASSERT_EQ(GetObjectA(handle, sizeof back, &back), int(sizeof(LOGFONTA)));
    // The height must come back with its sign, as it was given and not as a converted size.
    EXPECT_EQ(back.lfHeight, -20);
    EXPECT_EQ(back.lfWeight, FW_BOLD);
    EXPECT_EQ(back.lfItalic, 1);
    EXPECT_STREQ(back.lfFaceName, "DejaVu Sans");
    EXPECT_TRUE(DeleteObject(handle));
    EXPECT_EQ(CreateFontIndirectA(nullptr), nullptr);
}

TEST(DeleteObject, RefusesABitmapSelectedIntoAContext)
{
    const TestDib dib = MakeTestDib(32, 32);
    HDC dc = CreateCompatibleDC(nullptr);
    // The replaced bitmap is kept because selecting it again is one of the two ways to release the
    // DIB; the next test uses the other.
    HGDIOBJ standIn = SelectObject(dc, dib.handle);
    EXPECT_FALSE(DeleteObject(dib.handle));
    DIBSECTION section{};
    // The refused deletion must leave the object whole: it can still be described, and its context
    // can still draw on it.
    EXPECT_EQ(GetObjectA(dib.handle, sizeof section, &section), int(sizeof(DIBSECTION))) << "still alive";
    EXPECT_TRUE(TextOutA(dc, 0, 0, "still drawable", 14));

    EXPECT_EQ(SelectObject(dc, standIn), dib.handle);
    EXPECT_TRUE(DeleteObject(dib.handle));
    EXPECT_TRUE(DeleteDC(dc));
}

TEST(DeleteObject, DeletingTheContextReleasesItsBitmap)
{
    const TestDib dib = MakeTestDib(32, 32);
    HDC dc = ContextWith(dib.handle);
    EXPECT_FALSE(DeleteObject(dib.handle));
    // The bitmap was never deselected by hand. Deleting the context frees it for deletion but does
    // not delete it, so the next call still has an object to remove.
    EXPECT_TRUE(DeleteDC(dc));
    EXPECT_TRUE(DeleteObject(dib.handle));
}

TEST(DeleteObject, NullAndUnknownHandlesDoNothing)
{
    const int before = gdi::LiveGdiObjectCount();
    EXPECT_EQ(DeleteObject(nullptr), 0);
    EXPECT_FALSE(DeleteObject(MadeUpHandle()));
    EXPECT_EQ(gdi::LiveGdiObjectCount(), before);
}

// After deletion a handle names nothing, for every operation, and a new
// object never takes over an old handle.
TEST(DeleteObject, DeletedHandlesAreDeadEverywhere)
{
    // The baseline for the whole test, taken before anything is made, so the last check covers all
    // the objects created in between.
    const int before = gdi::LiveGdiObjectCount();
    const TestDib dib = MakeTestDib(16, 16);
    LOGFONTA logFont{};
    HFONT font = CreateFontIndirectA(&logFont);
    HDC dc = CreateCompatibleDC(nullptr);
    EXPECT_EQ(gdi::LiveGdiObjectCount(), before + 3);

    EXPECT_TRUE(DeleteObject(dib.handle));
    EXPECT_TRUE(DeleteObject(font));
    EXPECT_TRUE(DeleteDC(dc));
    EXPECT_EQ(gdi::LiveGdiObjectCount(), before);

    // Same size and kind as the deleted DIB and made straight after it, the likeliest moment for a
    // handle to be reused.
    const TestDib next = MakeTestDib(16, 16);
    EXPECT_NE(next.handle, dib.handle);

    // A working context, so that the failures below that involve it come from the other, dead
    // handle.
    HDC live = CreateCompatibleDC(nullptr);
    DIBSECTION section{};
    EXPECT_EQ(GetObjectA(dib.handle, sizeof section, &section), 0);
    EXPECT_EQ(GetObjectA(font, sizeof section, &section), 0);
    EXPECT_FALSE(DeleteObject(dib.handle));
    EXPECT_FALSE(DeleteObject(font));
    EXPECT_FALSE(DeleteDC(dc));
    EXPECT_EQ(SelectObject(live, dib.handle), nullptr);
    EXPECT_EQ(SelectObject(live, font), nullptr);
    // The reverse of the two lines above: a live bitmap and a dead context. As the select fails,
    // the bitmap stays free and can be deleted at the end.
    EXPECT_EQ(SelectObject(dc, next.handle), nullptr);
    EXPECT_EQ(CopyImage(dib.handle, IMAGE_BITMAP, 0, 0, LR_CREATEDIBSECTION), nullptr);
    EXPECT_EQ(gdi::GetCurrentObjectBitmap(dc), nullptr);
    // Each setter reports failure in its own way: CLR_INVALID for the colours and 0 for the mode,
    // since those are not values a successful call returns here.
    EXPECT_EQ(SetTextColor(dc, RGB(1, 2, 3)), CLR_INVALID);
    EXPECT_EQ(SetBkColor(dc, RGB(1, 2, 3)), CLR_INVALID);
    EXPECT_EQ(SetBkMode(dc, TRANSPARENT), 0);
    EXPECT_FALSE(TextOutA(dc, 0, 0, "x", 1));
    // The dead context is tried as the destination and then as the source, because BitBlt has to
    // check both.
    EXPECT_FALSE(BitBlt(dc, 0, 0, 1, 1, live, 0, 0, SRCCOPY));
    EXPECT_FALSE(BitBlt(live, 0, 0, 1, 1, dc, 0, 0, SRCCOPY));

    DeleteDC(live);
    DeleteObject(next.handle);
    EXPECT_EQ(gdi::LiveGdiObjectCount(), before);
}

TEST(Context, StartsWithAStandInBitmapAndTheDefaults)
{
    HDC dc = CreateCompatibleDC(nullptr);
    ASSERT_NE(dc, nullptr);
    HGDIOBJ standIn = gdi::GetCurrentObjectBitmap(dc);
    ASSERT_NE(standIn, nullptr);
    BITMAP description{};
    ASSERT_EQ(GetObjectA(standIn, sizeof description, &description), int(sizeof(BITMAP)));
    EXPECT_EQ(description.bmWidth, 1);
    EXPECT_EQ(description.bmHeight, 1);
    // Setters return the previous value, so the first call to each one reveals the default: black
    // text on a white, opaque background.
    EXPECT_EQ(SetTextColor(dc, RGB(0, 0, 255)), RGB(0, 0, 0));
    EXPECT_EQ(SetBkColor(dc, RGB(0, 0, 0)), RGB(255, 255, 255));
    EXPECT_EQ(SetBkMode(dc, TRANSPARENT), OPAQUE);
    EXPECT_EQ(SetBkMode(dc, 7), 0) << "no such mode";
    // Getting TRANSPARENT back shows that the refused mode 7 left the earlier setting in place.
    EXPECT_EQ(SetBkMode(dc, OPAQUE), TRANSPARENT);
    EXPECT_TRUE(DeleteDC(dc));
}

TEST(Context, SelectReturnsWhatItReplaces)
{
    const TestDib first = MakeTestDib(8, 8);
    const TestDib second = MakeTestDib(8, 8);
    LOGFONTA logFont{};
    HFONT font = CreateFontIndirectA(&logFont);
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ standIn = gdi::GetCurrentObjectBitmap(dc);

    EXPECT_EQ(SelectObject(dc, first.handle), standIn);
    EXPECT_EQ(gdi::GetCurrentObjectBitmap(dc), first.handle);
    EXPECT_EQ(SelectObject(dc, first.handle), first.handle) << "selecting it again changes nothing";
    EXPECT_EQ(SelectObject(dc, second.handle), first.handle);
    // Replacing the first bitmap is enough to release it, although the context is still alive.
    EXPECT_TRUE(DeleteObject(first.handle)) << "no longer selected";

    // Fonts and bitmaps are selected separately: this returns the default font, and the second
    // bitmap stays selected throughout.
    HGDIOBJ defaultFont = SelectObject(dc, font);
    ASSERT_NE(defaultFont, nullptr);
    EXPECT_EQ(SelectObject(dc, defaultFont), font);

    // Neither an unknown handle nor null may disturb the selection, which the check after them
    // confirms.
    EXPECT_EQ(SelectObject(dc, MadeUpHandle()), nullptr);
    EXPECT_EQ(SelectObject(dc, nullptr), nullptr);
    EXPECT_EQ(gdi::GetCurrentObjectBitmap(dc), second.handle) << "a failed select changes nothing";

    // The second bitmap is still selected at this point, so the context has to go before it can be
    // deleted.
    EXPECT_TRUE(DeleteDC(dc));
    EXPECT_TRUE(DeleteObject(second.handle));
    EXPECT_TRUE(DeleteObject(font));
}

TEST(Context, ABitmapTargetsOneContextAtATime)
{
    const TestDib dib = MakeTestDib(8, 8);
    HDC first = ContextWith(dib.handle);
    HDC second = CreateCompatibleDC(nullptr);
    HGDIOBJ secondStandIn = gdi::GetCurrentObjectBitmap(second);
    EXPECT_EQ(SelectObject(second, dib.handle), nullptr);
    EXPECT_EQ(gdi::GetCurrentObjectBitmap(second), secondStandIn);
    EXPECT_TRUE(DeleteDC(first));
    EXPECT_EQ(SelectObject(second, dib.handle), secondStandIn) << "free again once its context is gone";
    EXPECT_TRUE(DeleteDC(second));
    EXPECT_TRUE(DeleteObject(dib.handle));
}

// A context whose font is deleted goes on drawing with the default font.
TEST(Context, SurvivesTheDeletionOfItsFont)
{
    const TestDib dib = MakeTestDib(64, 32);
    HDC dc = ContextWith(dib.handle);
    LOGFONTA logFont{};
    logFont.lfHeight = -14;
    HFONT font = CreateFontIndirectA(&logFont);
    SelectObject(dc, font);
    // Unlike a bitmap, a font can be deleted while it is selected.
    EXPECT_TRUE(DeleteObject(font));
    EXPECT_TRUE(TextOutA(dc, 0, 0, "Ag", 2));
    // Selecting a new font reveals what the context fell back to: the handle it returns must
    // describe a live font, not the deleted one.
    HGDIOBJ previous = SelectObject(dc, CreateFontIndirectA(&logFont));
    LOGFONTA back{};
    EXPECT_EQ(GetObjectA(previous, sizeof back, &back), int(sizeof(LOGFONTA))) << "a live font came back";
    // Puts the fallback font back, which returns the font made above, so that one is deleted
    // without ever having had a name of its own.
    DeleteObject(SelectObject(dc, previous));
    DeleteDC(dc);
    DeleteObject(dib.handle);
}

TEST(Context, DeleteDcOfNullOrMadeUpHandleFails)
{
    EXPECT_FALSE(DeleteDC(nullptr));
    // A small invented value typed as a context, so DeleteDC has to reject a handle that is not
    // null but names nothing.
    EXPECT_FALSE(DeleteDC(reinterpret_cast<HDC>(std::uintptr_t(0x777))));
}

TEST(SetRect, FillsTheFourValues)
{
    // Starts with nines, which none of the new values equal, so a field that was not written would
    // be noticed, even one that should become 0.
    RECT rect{9, 9, 9, 9};
    EXPECT_TRUE(SetRect(&rect, 0, 0, 320, 240));
    EXPECT_EQ(rect.left, 0);
    EXPECT_EQ(rect.top, 0);
    EXPECT_EQ(rect.right, 320);
    EXPECT_EQ(rect.bottom, 240);
    EXPECT_FALSE(SetRect(nullptr, 1, 2, 3, 4));
}

} // namespace
