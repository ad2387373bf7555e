// Colours: system colours come from the application's palette, so what the
// toolkit paints matches what Qt paints.
#include "platform/vcl/graphics.h"

#include <QApplication>
#include <QPalette>

namespace {

// Indexes of the system colours, the low byte of a negative TColor.
enum SystemColor {
    kMenu = 4,
    kWindow = 5,
    kMenuText = 7,
    kWindowText = 8,
    kHighlight = 13,
    kHighlightText = 14,
    kBtnFace = 15,
    kBtnShadow = 16,
    kGrayText = 17,
    kBtnText = 18,
    kBtnHighlight = 20,
};

COLORREF FromQColor(const QColor& c)
{
    return RGB(BYTE(c.red()), BYTE(c.green()), BYTE(c.blue()));
}

// Without a running application the classic desktop colours stand in.
COLORREF Fallback(int index)
{
    switch (index) {
    case kBtnFace:
    case kMenu:
        return RGB(0xF0, 0xF0, 0xF0);
    case kWindow:
    case kHighlightText:
    case kBtnHighlight:
        return RGB(0xFF, 0xFF, 0xFF);
    case kHighlight:
        return RGB(0x00, 0x78, 0xD7);
    case kBtnShadow:
    case kGrayText:
        return RGB(0xA0, 0xA0, 0xA0);
    }
    return RGB(0, 0, 0);
}

QPalette::ColorRole Role(int index)
{
    switch (index) {
    case kMenu:
        return QPalette::Window;
    case kWindow:
        return QPalette::Base;
    case kHighlight:
        return QPalette::Highlight;
    case kHighlightText:
        return QPalette::HighlightedText;
    case kBtnFace:
        return QPalette::Button;
    case kBtnShadow:
        return QPalette::Dark;
    case kGrayText:
        return QPalette::PlaceholderText;
    case kBtnText:
        return QPalette::ButtonText;
    case kBtnHighlight:
        return QPalette::Light;
    }
    return QPalette::WindowText;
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
