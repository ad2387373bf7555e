#include "tests/platform/gdi/gdi_test_support.h"

#include <gtest/gtest.h>

std::uint8_t* TestDib::At(int x, int y) const
{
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
    p[0] = colour.b;
    p[1] = colour.g;
    p[2] = colour.r;
}

std::vector<std::uint8_t> TestDib::Bytes() const
{
    return std::vector<std::uint8_t>(bits, bits + std::size_t(Stride()) * std::size_t(Rows()));
}

BITMAPINFO DibInfo(int width, int height, int bitsPerPixel)
{
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = WORD(bitsPerPixel);
    info.bmiHeader.biCompression = BI_RGB;
    return info;
}

TestDib MakeTestDib(int width, int height, int bitsPerPixel)
{
    const BITMAPINFO info = DibInfo(width, height, bitsPerPixel);
    TestDib dib;
    void* bits = nullptr;
    dib.handle = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    EXPECT_NE(dib.handle, nullptr);
    dib.bits = static_cast<std::uint8_t*>(bits);
    dib.width = width;
    dib.height = height;
    dib.bitsPerPixel = bitsPerPixel;
    return dib;
}

Bgr PatternAt(int x, int y)
{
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
