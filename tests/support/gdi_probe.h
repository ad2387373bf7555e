// What tests read of the drawing-object tables: the bitmap selected in a
// context, how many objects live, and a bitmap's picture as a Qt image.
#pragma once

#include "platform/win_gdi.h"

#include <QtGui/QImage>

namespace gdi {
// The bitmap selected in the context (its stand-in when none was selected);
// null for a handle that names no live context.
HGDIOBJ GetCurrentObjectBitmap(HDC dc);
// Number of live bitmaps, fonts and contexts, the stock objects not counted;
// lets tests find leaks of copies.
int LiveGdiObjectCount();
// An upright RGB32 copy of a bitmap's picture; a null image for anything that
// is not a live bitmap.
QImage CopyBitmapToImage(HBITMAP bitmap);
} // namespace gdi
