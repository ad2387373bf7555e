// GetObjectA: what a bitmap or font looks like from outside. The sizes are
// those of our records (64-bit pointers), so callers compare with sizeof.
#include "platform/gdi/gdi_objects.h"

#include <cstring>

namespace {

BITMAP DescribeBitmap(gdi::BitmapPixels& pixels)
{
    BITMAP bitmap{};
    bitmap.bmWidth = pixels.Width();
    bitmap.bmHeight = pixels.Height();
    bitmap.bmWidthBytes = pixels.Stride();
    bitmap.bmPlanes = 1;
    bitmap.bmBitsPixel = WORD(pixels.BitsPerPixel());
    bitmap.bmBits = pixels.IsDib() ? pixels.Memory() : nullptr;
    return bitmap;
}

int GetBitmapObject(gdi::BitmapPixels& pixels, int size, void* out)
{
    const bool wholeSection = pixels.IsDib() && (!out || size >= int(sizeof(DIBSECTION)));
    if (wholeSection) {
        if (out) {
            DIBSECTION section{};
            section.dsBm = DescribeBitmap(pixels);
            section.dsBmih = pixels.Header();
            std::memcpy(out, &section, sizeof section);
        }
        return int(sizeof(DIBSECTION));
    }
    if (out && size < int(sizeof(BITMAP)))
        return 0;
    if (out) {
        const BITMAP bitmap = DescribeBitmap(pixels);
        std::memcpy(out, &bitmap, sizeof bitmap);
    }
    return int(sizeof(BITMAP));
}

int GetFontObject(const gdi::Font& font, int size, void* out)
{
    if (out && size < int(sizeof(LOGFONTA)))
        return 0;
    if (out)
        std::memcpy(out, &font.logFont, sizeof(LOGFONTA));
    return int(sizeof(LOGFONTA));
}

} // namespace

// With no buffer, the answer is the size that a large enough buffer would get.
int GetObjectA(HGDIOBJ object, int size, void* out)
{
    if (gdi::Bitmap* bitmap = gdi::FindBitmap(object))
        return GetBitmapObject(bitmap->pixels, size, out);
    if (const gdi::Font* font = gdi::FindFont(object))
        return GetFontObject(*font, size, out);
    return 0;
}
