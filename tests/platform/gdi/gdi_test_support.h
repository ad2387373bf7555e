// Helpers for the drawing tests: DIB sections with their memory, read and
// written by picture coordinates with the layout worked out here
// independently of the library.
#pragma once

#include "platform/win_gdi.h"
#include "tests/support/dib_section.h"
#include "tests/support/gdi_probe.h"

#include <QtGui/QImage>

#include <cstdint>
#include <ostream>
#include <string>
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
    // The bytes of one row in memory: whole pixels (3 or 4 bytes each), the
    // row padded to a multiple of 4 bytes.
    int Stride() const { return (width * (bitsPerPixel / 8) + 3) / 4 * 4; }
    // Picture row 0 is the top row; positive heights store it last.
    std::uint8_t* At(int x, int y) const;
    Bgr Get(int x, int y) const;
    void Set(int x, int y, Bgr colour) const;
    std::vector<std::uint8_t> Bytes() const;
};

TestDib MakeTestDib(int width, int height, int bitsPerPixel = 24);

// A picture where neighbouring pixels differ and no pixel is pure blue.
Bgr PatternAt(int x, int y);
void FillPattern(const TestDib& dib);

// The bitmap kinds that drawing works on, for tables of cases.
enum class BitmapKind { Bgr24BottomUp, Bgr24TopDown, Bgrx32BottomUp, DeviceBitmap };
std::string KindName(BitmapKind kind);
void PrintTo(BitmapKind kind, std::ostream* out);
// A bitmap of that kind holding PatternAt's picture.
HBITMAP MakePatternBitmap(BitmapKind kind, int width, int height);

// Every pixel of the two upright pictures has the same colour (the unused
// fourth byte of 32-bit pixels is ignored).
bool SamePicture(const QImage& a, const QImage& b);
Bgr PixelOf(const QImage& picture, int x, int y);

// A memory context with `bitmap` selected.
HDC ContextWith(HBITMAP bitmap);
