// TCanvas: text and pictures through a device context.
#include "platform/vcl/graphics.h"

TCanvas::TCanvas() = default;

TCanvas::~TCanvas() = default;

HDC TCanvas::Handle()
{
    if (!dc_)
        CreateHandle();
    return dc_;
}

void TCanvas::SetHandle(HDC dc)
{
    dc_ = dc;
}

// A bound context may have been used by others since the last text, so the
// attributes are selected every time.
void TCanvas::SelectAttributes()
{
    SelectObject(dc_, font_.Handle());
    SetTextColor(dc_, ColorToRGB(font_.Color()));
    if (brush_.Style() == bsSolid) {
        SetBkMode(dc_, OPAQUE);
        SetBkColor(dc_, ColorToRGB(brush_.Color()));
    } else {
        SetBkMode(dc_, TRANSPARENT);
    }
}

void TCanvas::TextOut(int x, int y, const String& text)
{
    if (!Handle())
        return;
    SelectAttributes();
    TextOutA(dc_, x, y, text.data(), int(text.size()));
}

void TCanvas::Draw(int x, int y, TGraphic* graphic)
{
    if (graphic)
        graphic->Draw(this, x, y);
}
