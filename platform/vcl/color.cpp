// Colours: system colours come from the application's palette, so what the
// toolkit paints matches what Qt paints.
#include "platform/vcl/graphics.h"

#include <QApplication>
#include <QPalette>

namespace {

// Indexes of the system colours that the toolkit names (clWindowText,
// clBtnFace), the low byte of a negative TColor.
enum SystemColor {
    kWindowText = 8,
    kBtnFace = 15,
};

COLORREF FromQColor(const QColor& c)
{
    return RGB(BYTE(c.red()), BYTE(c.green()), BYTE(c.blue()));
}

// Without a running application the classic desktop colours stand in.
COLORREF Fallback(int index)
{
    return index == kBtnFace ? RGB(0xF0, 0xF0, 0xF0) : RGB(0, 0, 0);
}

QPalette::ColorRole Role(int index)
{
    return index == kBtnFace ? QPalette::Button : QPalette::WindowText;
}

} // namespace

COLORREF ColorToRGB(TColor color)
{
    if (color >= 0)
        return COLORREF(color) & 0xFFFFFF;
    const int index = color & 0xFF;
    if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
        return Fallback(index);
    return FromQColor(QApplication::palette().color(QPalette::Active, Role(index)));
}
