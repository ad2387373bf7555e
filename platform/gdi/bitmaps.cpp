// Making bitmaps: DIB sections whose memory the caller sees, and
// device-dependent bitmaps whose memory it does not.
#include "platform/gdi/gdi_objects.h"

HBITMAP CreateDIBSection(HDC, const BITMAPINFO* info, UINT, void** bits, HANDLE section, DWORD)
{
    if (bits)
        *bits = nullptr;
    // Sections backed by a file mapping are not offered.
    if (!info || section) {
        qCDebug(lcGdi) << "CreateDIBSection: no header, or a file-mapping section";
        return nullptr;
    }
    auto pixels = gdi::BitmapPixels::MakeDib(info->bmiHeader);
    if (!pixels) {
        qCDebug(lcGdi) << "CreateDIBSection: refused" << info->bmiHeader.biWidth << "x" << info->bmiHeader.biHeight
                       << "at" << info->bmiHeader.biBitCount << "bits";
        return nullptr;
    }
    HBITMAP handle = gdi::AddBitmap(std::move(*pixels));
    if (bits)
        *bits = gdi::FindBitmap(handle)->pixels.Memory();
    return handle;
}

HBITMAP CreateCompatibleBitmap(HDC, int width, int height)
{
    auto pixels = gdi::BitmapPixels::MakeDeviceBitmap(width, height);
    if (!pixels) {
        qCDebug(lcGdi) << "CreateCompatibleBitmap: refused" << width << "x" << height;
        return nullptr;
    }
    return gdi::AddBitmap(std::move(*pixels));
}
