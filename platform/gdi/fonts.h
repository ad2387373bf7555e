// Fonts as Qt sees them.
#pragma once

#include "platform/win_gdi.h"

#include <QtGui/QFont>

namespace gdi {

// The Qt font for a logical font: a negative height is the pixel size of the
// characters, a positive one the height of the whole cell, 0 the default 11
// pixels. An empty face name means the default sans-serif face. Always
// without anti-aliasing, so that every glyph pixel is exactly the text colour.
QFont FontFromLogFont(const LOGFONTA& logFont);

} // namespace gdi
