// TextOutA: text drawn with QPainter straight into the selected bitmap.
#include "platform/gdi/gdi_qt.h"
#include "platform/gdi/gdi_objects.h"

#include <QtGui/QPainter>

namespace {

QColor ToQColor(COLORREF color) { return QColor(GetRValue(color), GetGValue(color), GetBValue(color)); }

void DrawTextCell(const gdi::DeviceContext& dc, gdi::BitmapPixels& pixels, QPoint at, const QString& text)
{
    QPainter painter(&pixels.MemoryView());
    // Bottom-up memory: draw through a flip so that the text reads upright
    // when the rows are read bottom-up. (A QImage with a negative stride over
    // the last row is not an option: QImage silently replaces it.)
    if (pixels.BottomUp()) {
        painter.translate(0, pixels.Height());
        painter.scale(1, -1);
    }
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setRenderHint(QPainter::TextAntialiasing, false);
    painter.setFont(gdi::FontFromHandle(dc.font));
    const QFontMetrics metrics = painter.fontMetrics();
    if (dc.backgroundMode == OPAQUE)
        painter.fillRect(QRect(at.x(), at.y(), metrics.horizontalAdvance(text), metrics.height()),
            ToQColor(dc.backgroundColor));
    painter.setPen(ToQColor(dc.textColor));
    painter.drawText(QPoint(at.x(), at.y() + metrics.ascent()), text);
}

} // namespace

BOOL TextOutA(HDC handle, int x, int y, const char* text, int length)
{
    gdi::DeviceContext* dc = gdi::FindDeviceContext(handle);
    if (!dc || length < 0 || (!text && length > 0))
        return FALSE;
    gdi::Bitmap* bitmap = gdi::FindBitmap(dc->bitmap);
    if (!bitmap)
        return FALSE;
    if (length == 0)
        return TRUE;
    DrawTextCell(*dc, bitmap->pixels, QPoint(x, y), QString::fromUtf8(text, length));
    gdi::NotifyDrawn(handle);
    return TRUE;
}
