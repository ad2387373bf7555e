// Rectangle copies between bitmaps of either layout, picture rows to picture
// rows, so bottom-up and top-down bitmaps meet the right way up.
#pragma once

#include "platform/gdi/bitmap_pixels.h"

#include <QtCore/QRect>

namespace gdi {

// Copies `from` in `source` to the same-sized rectangle at `to` in
// `destination`. Both rectangles must lie inside their bitmaps. The two may
// be the same bitmap, with overlapping rectangles.
void CopyPixels(const BitmapPixels& source, QRect from, BitmapPixels& destination, QPoint to);

// Writes `image` (the size of `destination`, any format) into `destination`.
void WriteImage(const QImage& image, BitmapPixels& destination);

} // namespace gdi
