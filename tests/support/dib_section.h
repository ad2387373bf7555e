// The DIB sections tests and benchmarks hand to the platform: bottom-up, no
// colour table, as the main window's frames are.
#pragma once

#include "platform/win_gdi.h"

inline BITMAPINFO DibInfo(int width, int height, int bitsPerPixel)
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

// Null when the platform refuses the format; `bits` receives the pixels.
inline HBITMAP MakeDibSection(int width, int height, int bitsPerPixel, void** bits)
{
    const BITMAPINFO info = DibInfo(width, height, bitsPerPixel);
    return CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, bits, nullptr, 0);
}
