/*
 * Builds bitmaps with a known picture and reads them back, so that drawing tests can compare
 * pixels and raw memory. TestDib turns picture coordinates into addresses, and PatternAt defines
 * the picture that FillPattern writes through it. MakePatternBitmap combines these for each bitmap
 * kind, going through two contexts when the pixels cannot be reached directly. Nothing here frees
 * what it returns: callers delete the bitmaps and contexts, with a context going before the bitmap
 * selected into it.
 */
#include "tests/platform/gdi/gdi_test_support.h"

#include <gtest/gtest.h>

#include "platform/gdi/gdi_qt.h"

std::uint8_t* TestDib::At(int x, int y) const
{
    // With height 240, y = 0 gives memory row 239 and y = 239 gives row 0; a negative height uses
    // y as it is. Coordinates are not checked, so callers must stay inside the picture.
    const int memoryRow = height > 0 ? height - 1 - y : y;
    return bits + std::size_t(memoryRow) * std::size_t(Stride()) + std::size_t(x) * std::size_t(bitsPerPixel / 8);
}

Bgr TestDib::Get(int x, int y) const
{
    const std::uint8_t* p = At(x, y);
    return Bgr{p[0], p[1], p[2]};
}

void TestDib::Set(int x, int y, Bgr colour) const
{
    std::uint8_t* p = At(x, y);
    // Writes three bytes, leaving the fourth byte of a 32-bit pixel as it was.
    p[0] = colour.b;
    p[1] = colour.g;
    p[2] = colour.r;
}

std::vector<std::uint8_t> TestDib::Bytes() const
{
    // Memory order with padding included, so equal results mean equal layout as well as equal
    // pictures.
    return std::vector<std::uint8_t>(bits, bits + std::size_t(Stride()) * std::size_t(Rows()));
}

TestDib MakeTestDib(int width, int height, int bitsPerPixel)
{
    TestDib dib;
    void* bits = nullptr;
    dib.handle = MakeDibSection(width, height, bitsPerPixel, &bits);
    EXPECT_NE(dib.handle, nullptr);
    dib.bits = static_cast<std::uint8_t*>(bits);
    dib.width = width;
    dib.height = height;
    dib.bitsPerPixel = bitsPerPixel;
    DIBSECTION section {};
    // Checks the row length worked out by Stride against the one the library reports, since At
    // depends on the two agreeing.
    if (dib.handle && GetObjectA(dib.handle, sizeof section, &section) == int(sizeof section)) {
        EXPECT_EQ(section.dsBm.bmWidthBytes, dib.Stride()) << "the row length of a " << width << " pixel wide DIB";
    }
    return dib;
}

Bgr PatternAt(int x, int y)
{
    // The 0x7F mask keeps blue at 127 or less. Pixel (10, 20) gives blue 90, green 70 and red 270
    // & 0xFF = 14.
    return Bgr{BYTE((x * 7 + y) & 0x7F), BYTE((x + y * 3) & 0xFF), BYTE((x * 5 + y * 11) & 0xFF)};
}

void FillPattern(const TestDib& dib)
{
    for (int y = 0; y < dib.Rows(); ++y)
        for (int x = 0; x < dib.width; ++x)
            dib.Set(x, y, PatternAt(x, y));
}

HDC ContextWith(HBITMAP bitmap)
{
    HDC dc = CreateCompatibleDC(nullptr);
    EXPECT_NE(SelectObject(dc, bitmap), nullptr);
    return dc;
}

std::string KindName(BitmapKind kind)
{
    switch (kind) {
    case BitmapKind::Bgr24BottomUp:
        return "bgr24_bottom_up";
    case BitmapKind::Bgr24TopDown:
        return "bgr24_top_down";
    case BitmapKind::Bgrx32BottomUp:
        return "bgrx32_bottom_up";
    case BitmapKind::DeviceBitmap:
        return "device_bitmap";
    }
    return "unknown";
}

void PrintTo(BitmapKind kind, std::ostream* out) { *out << KindName(kind); }

HBITMAP MakePatternBitmap(BitmapKind kind, int width, int height)
{
    switch (kind) {
    case BitmapKind::Bgr24BottomUp:
    case BitmapKind::Bgr24TopDown:
    case BitmapKind::Bgrx32BottomUp: {
        const bool topDown = kind == BitmapKind::Bgr24TopDown;
        const TestDib dib = MakeTestDib(width, topDown ? -height : height, kind == BitmapKind::Bgrx32BottomUp ? 32 : 24);
        FillPattern(dib);
        return dib.handle;
    }
    case BitmapKind::DeviceBitmap: {
        // Its pixels are private: put the picture in through a copy.
        const TestDib pattern = MakeTestDib(width, height);
        FillPattern(pattern);
        HBITMAP bitmap = CreateCompatibleBitmap(nullptr, width, height);
        HDC from = ContextWith(pattern.handle);
        HDC to = ContextWith(bitmap);
        EXPECT_TRUE(BitBlt(to, 0, 0, width, height, from, 0, 0, SRCCOPY));
        // Both contexts go before the pattern is deleted and the bitmap returned: a selected
        // bitmap can be neither deleted nor selected into another context.
        DeleteDC(from);
        DeleteDC(to);
        DeleteObject(pattern.handle);
        return bitmap;
    }
    }
    return nullptr;
}

Bgr PixelOf(const QImage& picture, int x, int y)
{
    const QRgb rgb = picture.pixel(x, y);
    return Bgr{BYTE(qBlue(rgb)), BYTE(qGreen(rgb)), BYTE(qRed(rgb))};
}

bool SamePicture(const QImage& a, const QImage& b)
{
    if (a.size() != b.size())
        return false;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            if (!(PixelOf(a, x, y) == PixelOf(b, x, y)))
                return false;
    return true;
}
