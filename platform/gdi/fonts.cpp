#include "platform/gdi/fonts.h"

#include "platform/gdi/gdi_objects.h"

#include <QtGui/QFontMetrics>

#include <algorithm>
#include <cstring>

namespace gdi {

namespace {

constexpr int kDefaultPixelSize = 11;

QString FaceName(const LOGFONTA& logFont)
{
    const char* face = logFont.lfFaceName;
    return QString::fromUtf8(face, qsizetype(strnlen(face, LF_FACESIZE)));
}

// A positive height asks for the whole cell (ascent plus descent) to be that
// tall; shrink the character size until it fits.
int PixelSizeForCell(QFont font, int cellHeight)
{
    font.setPixelSize(cellHeight);
    const int height = QFontMetrics(font).height();
    if (height <= cellHeight)
        return cellHeight;
    return std::max(1, cellHeight * cellHeight / height);
}

} // namespace

QFont FontFromLogFont(const LOGFONTA& logFont)
{
    // QFont(QString()) would pick a serif face; QFont() is the default sans.
    QFont font;
    const QString face = FaceName(logFont);
    if (face.isEmpty())
        font.setStyleHint(QFont::SansSerif);
    else
        font.setFamily(face);
    if (logFont.lfHeight < 0)
        font.setPixelSize(-logFont.lfHeight);
    else if (logFont.lfHeight > 0)
        font.setPixelSize(PixelSizeForCell(font, logFont.lfHeight));
    else
        font.setPixelSize(kDefaultPixelSize);
    // Qt's weights run on the same 1..1000 scale; 0 means "don't care".
    font.setWeight(logFont.lfWeight > 0 ? QFont::Weight(std::clamp<int>(logFont.lfWeight, 1, 1000)) : QFont::Normal);
    font.setItalic(logFont.lfItalic != 0);
    font.setUnderline(logFont.lfUnderline != 0);
    font.setStrikeOut(logFont.lfStrikeOut != 0);
    font.setStyleStrategy(QFont::NoAntialias);
    return font;
}

} // namespace gdi

HFONT CreateFontIndirectA(const LOGFONTA* font)
{
    if (!font)
        return nullptr;
    return gdi::AddFont(*font);
}
