// Qt's view of drawing objects, for the toolkit and tests (never for the
// application, which sees only handles).
#pragma once

#include "platform/win_gdi.h"

#include <QtGui/QFont>
#include <QtGui/QImage>

namespace gdi {
// An upright RGB32 copy of a bitmap's picture; a null image for anything that
// is not a live bitmap.
QImage CopyBitmapToImage(HBITMAP bitmap);

// The font that TextOutA uses for a font handle; the default font for a null
// or dead handle.
QFont FontFromHandle(HFONT font);
} // namespace gdi
