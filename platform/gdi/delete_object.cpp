// DeleteObject: the end of a bitmap or a font.
#include "platform/gdi/gdi_objects.h"

namespace {

// Stock objects are shared by every context and outlive all of them; deleting
// one is accepted and does nothing.
BOOL DeleteBitmap(HGDIOBJ handle, const gdi::Bitmap& bitmap)
{
    if (bitmap.stock)
        return TRUE;
    // Its context would go on drawing into freed memory.
    if (bitmap.selectedIn) {
        qCDebug(lcGdi) << "DeleteObject: the bitmap is still selected into a context";
        return FALSE;
    }
    gdi::RemoveObject(handle);
    return TRUE;
}

// A context may still hold the font; it falls back to the default one rather
// than keep a handle that names nothing.
BOOL DeleteFont(HGDIOBJ handle, const gdi::Font& font)
{
    if (font.stock)
        return TRUE;
    gdi::ForEachDeviceContext([handle](gdi::DeviceContext& dc) {
        if (dc.font == handle)
            dc.font = gdi::StockFont();
    });
    gdi::RemoveObject(handle);
    return TRUE;
}

} // namespace

BOOL DeleteObject(HGDIOBJ object)
{
    if (const gdi::Bitmap* bitmap = gdi::FindBitmap(object))
        return DeleteBitmap(object, *bitmap);
    if (const gdi::Font* font = gdi::FindFont(object))
        return DeleteFont(object, *font);
    return FALSE;
}
