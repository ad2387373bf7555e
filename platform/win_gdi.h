// Bitmaps, device contexts, fonts and the few drawing operations the program
// uses.
//
// A DIB section owns a BITMAPINFOHEADER and pixel memory that the caller can
// read and write: rows padded to 4 bytes, bottom-up for a positive height (the
// first row in memory is the bottom row of the picture). A device-dependent
// bitmap keeps its pixels to itself. A device context (HDC) holds a selected
// bitmap, a font, a text colour, a background colour and a background mode;
// text is drawn with QPainter on an image that views the DIB memory.
#pragma once

#include "platform/win_types.h"

#include <functional>

using COLORREF = DWORD;
constexpr COLORREF RGB(BYTE r, BYTE g, BYTE b) { return COLORREF(r) | (COLORREF(g) << 8) | (COLORREF(b) << 16); }
constexpr BYTE GetRValue(COLORREF c) { return BYTE(c & 0xFF); }
constexpr BYTE GetGValue(COLORREF c) { return BYTE((c >> 8) & 0xFF); }
constexpr BYTE GetBValue(COLORREF c) { return BYTE((c >> 16) & 0xFF); }

inline constexpr COLORREF CLR_INVALID = 0xFFFFFFFF;

inline constexpr DWORD BI_RGB = 0;
inline constexpr UINT DIB_RGB_COLORS = 0;
inline constexpr UINT IMAGE_BITMAP = 0;
inline constexpr UINT LR_CREATEDIBSECTION = 0x2000;
inline constexpr UINT LR_COPYFROMRESOURCE = 0x4000;
inline constexpr DWORD SRCCOPY = 0x00CC0020;
inline constexpr int TRANSPARENT = 1;
inline constexpr int OPAQUE = 2;
inline constexpr BYTE NONANTIALIASED_QUALITY = 3;
inline constexpr LONG FW_NORMAL = 400;
inline constexpr LONG FW_BOLD = 700;

struct BITMAP {
    LONG bmType;
    LONG bmWidth;
    LONG bmHeight;
    LONG bmWidthBytes;
    WORD bmPlanes;
    WORD bmBitsPixel;
    void* bmBits;
};

struct BITMAPINFOHEADER {
    DWORD biSize;
    LONG biWidth;
    LONG biHeight;
    WORD biPlanes;
    WORD biBitCount;
    DWORD biCompression;
    DWORD biSizeImage;
    LONG biXPelsPerMeter;
    LONG biYPelsPerMeter;
    DWORD biClrUsed;
    DWORD biClrImportant;
};
static_assert(sizeof(BITMAPINFOHEADER) == 40, "the header is stored as is in files");

struct RGBQUAD {
    BYTE rgbBlue;
    BYTE rgbGreen;
    BYTE rgbRed;
    BYTE rgbReserved;
};

struct BITMAPINFO {
    BITMAPINFOHEADER bmiHeader;
    RGBQUAD bmiColors[1];
};

struct DIBSECTION {
    BITMAP dsBm;
    BITMAPINFOHEADER dsBmih;
    DWORD dsBitfields[3];
    HANDLE dshSection;
    DWORD dsOffset;
};

inline constexpr int LF_FACESIZE = 32;
struct LOGFONTA {
    LONG lfHeight; // negative: character height in pixels; positive: cell height
    LONG lfWidth;
    LONG lfEscapement;
    LONG lfOrientation;
    LONG lfWeight;
    BYTE lfItalic;
    BYTE lfUnderline;
    BYTE lfStrikeOut;
    BYTE lfCharSet;
    BYTE lfOutPrecision;
    BYTE lfClipPrecision;
    BYTE lfQuality;
    BYTE lfPitchAndFamily;
    char lfFaceName[LF_FACESIZE]; // UTF-8; empty for the default sans-serif face
};

// Bitmaps.
HBITMAP CreateDIBSection(HDC dc, const BITMAPINFO* info, UINT usage, void** bits, HANDLE section, DWORD offset);
HBITMAP CreateCompatibleBitmap(HDC dc, int width, int height);
// IMAGE_BITMAP only. With LR_CREATEDIBSECTION the copy is a new, independent
// DIB section of the requested size (0 keeps the source's); null on failure.
HANDLE CopyImage(HANDLE image, UINT type, int cx, int cy, UINT flags);
// DIB section: fills a DIBSECTION and returns sizeof(DIBSECTION) when `size`
// allows it, else a BITMAP. Device-dependent bitmap: sizeof(BITMAP). Font:
// sizeof(LOGFONTA). Anything else: 0.
int GetObjectA(HGDIOBJ object, int size, void* out);
// Frees a bitmap or font; a bitmap still selected into a context is refused.
// A null handle does nothing (and returns 0).
BOOL DeleteObject(HGDIOBJ object);

// Fonts.
HFONT CreateFontIndirectA(const LOGFONTA* font);

// Device contexts. A memory context starts with no bitmap of its own (a 1x1
// stand-in, as usual), the default font, black text, a white opaque background.
HDC CreateCompatibleDC(HDC dc);
BOOL DeleteDC(HDC dc);
// Selects a bitmap or a font; returns the one it replaces, null on failure.
HGDIOBJ SelectObject(HDC dc, HGDIOBJ object);
COLORREF SetTextColor(HDC dc, COLORREF color);
COLORREF SetBkColor(HDC dc, COLORREF color);
int SetBkMode(HDC dc, int mode);
// Draws UTF-8 text with its top-left corner at (x, y) in the selected bitmap.
BOOL TextOutA(HDC dc, int x, int y, const char* text, int length);
// Plain source copy between the bitmaps selected in the two contexts, clipped
// to both.
BOOL BitBlt(HDC dst, int x, int y, int width, int height, HDC src, int srcX, int srcY, DWORD rop);

BOOL SetRect(RECT* rect, int left, int top, int right, int bottom);

// The platform's own calls, beside the Windows-named ones above.
namespace gdi {

// Calls `changed` after every drawing operation into this context; the
// toolkit uses it to put what was drawn on screen at once. Empty to remove.
void SetDrawHook(HDC dc, std::function<void()> changed);

} // namespace gdi
