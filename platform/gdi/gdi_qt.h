// Qt's view of drawing objects, for the toolkit and tests (never for the
// application, which sees only handles).
#pragma once

#include "platform/win_gdi.h"

#include <QtGui/QFont>
#include <QtGui/QImage>

namespace gdi {
// The font that TextOutA uses for a font handle; the default font for a null
// or dead handle.
QFont FontFromHandle(HFONT font);
} // namespace gdi
