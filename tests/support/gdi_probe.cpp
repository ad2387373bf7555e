/*
 * Looks up entries in the current drawing-object tables without changing them.
 */
#include "tests/support/gdi_probe.h"

#include "platform/gdi/gdi_objects.h"

HGDIOBJ gdi::GetCurrentObjectBitmap(HDC handle)
{
    const gdi::DeviceContext* dc = gdi::FindDeviceContext(handle);
    return dc ? dc->bitmap : nullptr;
}

int gdi::LiveGdiObjectCount()
{
    const gdi::ObjectTables& tables = gdi::CurrentTables();
    // Stock objects sit in the same table, so 5 entries with both stock objects made count as 3.
    const int stock = (tables.stockBitmap ? 1 : 0) + (tables.stockFont ? 1 : 0);
    return int(tables.objects.size()) - stock;
}

QImage gdi::CopyBitmapToImage(HBITMAP bitmap)
{
    const gdi::Bitmap* entry = gdi::FindBitmap(bitmap);
    return entry ? entry->pixels.UprightImage() : QImage();
}
