// Helpers for the drawing tests: DIB sections with their memory, read and
// written by picture coordinates with the layout worked out here
// independently of the library.
#pragma once

#include "platform/win_gdi.h"

#include <cstdint>
#include <vector>

struct Bgr {
    BYTE b, g, r;
    bool operator==(const Bgr&) const = default;
};

struct TestDib {
    HBITMAP handle = nullptr;
    std::uint8_t* bits = nullptr;
    int width = 0;
    int height = 0; // as in the header: negative for top-down rows
    int bitsPerPixel = 24;

    int Rows() const { return height < 0 ? -height : height; }
    int Stride() const { return (width * bitsPerPixel + 31) / 32 * 4; }
    // Picture row 0 is the top row; positive heights store it last.
    std::uint8_t* At(int x, int y) const;
    Bgr Get(int x, int y) const;
    void Set(int x, int y, Bgr colour) const;
    std::vector<std::uint8_t> Bytes() const;
};

BITMAPINFO DibInfo(int width, int height, int bitsPerPixel);
TestDib MakeTestDib(int width, int height, int bitsPerPixel = 24);

// A picture where neighbouring pixels differ and no pixel is pure blue.
Bgr PatternAt(int x, int y);
void FillPattern(const TestDib& dib);

// A memory context with `bitmap` selected.
HDC ContextWith(HBITMAP bitmap);
