// TPaintBox: a drawing area that keeps what was drawn on it. Its canvas draws
// into a DIB surface of the box's size; every drawing operation schedules a
// repaint, which shows the surface.
#include "platform/vcl/extctrls.h"
#include "platform/gdi/dib_stride.h"

#include "platform/vcl/forms.h"

#include <QImage>
#include <QPainter>
#include <QPointer>
#include <QWidget>

namespace {

// The surface rows are bottom-up: view them top-down memory first, then flip.
class PaintBoxWidget : public QWidget {
public:
    std::function<const unsigned char*(int& width, int& height, int& stride)> surface;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        int width = 0, height = 0, stride = 0;
        const unsigned char* bits = surface ? surface(width, height, stride) : nullptr;
        if (!bits)
            return;
        // One pass makes the upright 32-bit picture the backing store takes
        // as is; a flipped BGR888 image would be converted and transformed by
        // the paint engine on every repaint.
        if (upright_.width() != width || upright_.height() != height)
            upright_ = QImage(width, height, QImage::Format_RGB32);
        for (int row = 0; row < height; ++row) {
            const unsigned char* in = bits + std::ptrdiff_t(height - 1 - row) * stride;
            auto* out = reinterpret_cast<QRgb*>(upright_.scanLine(row));
            for (int x = 0; x < width; ++x, in += 3)
                out[x] = qRgb(in[2], in[1], in[0]);
        }
        painter.drawImage(0, 0, upright_);
    }

private:
    QImage upright_;
};

class PaintBoxCanvas : public TCanvas {
public:
    explicit PaintBoxCanvas(std::function<HDC()> make) : make_(std::move(make)) {}

protected:
    void CreateHandle() override { SetHandle(make_()); }

private:
    std::function<HDC()> make_;
};

} // namespace

struct TPaintBox::Impl {
    QPointer<PaintBoxWidget> widget;
    std::unique_ptr<PaintBoxCanvas> canvas;
    HBITMAP surface = nullptr;
    unsigned char* bits = nullptr;
    int width = 0, height = 0, stride = 0;
    HDC dc = nullptr;
    HGDIOBJ previous = nullptr;

    ~Impl()
    {
        if (dc) {
            SelectObject(dc, previous);
            DeleteDC(dc);
        }
        DeleteObject(surface);
        delete widget;
    }
};

TPaintBox::TPaintBox(TComponent* owner)
    : TControl(owner), impl_(std::make_unique<Impl>())
{
    impl_->widget = new PaintBoxWidget;
    impl_->widget->setAttribute(Qt::WA_OpaquePaintEvent);
    impl_->widget->surface = [this](int& width, int& height, int& stride) -> const unsigned char* {
        Surface();
        width = impl_->width;
        height = impl_->height;
        stride = impl_->stride;
        return impl_->bits;
    };
}

TPaintBox::~TPaintBox() = default;

QWidget* TPaintBox::Widget() const
{
    return impl_->widget.data();
}

TCanvas* TPaintBox::Canvas()
{
    if (!impl_->canvas)
        impl_->canvas = std::make_unique<PaintBoxCanvas>([this]() -> HDC {
            Surface();
            Impl& d = *impl_;
            if (!d.dc) {
                d.dc = CreateCompatibleDC(nullptr);
                if (d.surface)
                    d.previous = SelectObject(d.dc, d.surface);
                gdi::SetDrawHook(d.dc, [widget = d.widget] {
                    if (widget)
                        widget->update();
                });
            }
            return d.dc;
        });
    return impl_->canvas.get();
}

// Made at the first need, at the box's size and in its parent's colour; a
// new size makes a new surface.
HBITMAP TPaintBox::Surface() const
{
    Impl& d = *impl_;
    if (d.surface && d.width == Width() && d.height == Height())
        return d.surface;
    if (Width() <= 0 || Height() <= 0)
        return d.surface;
    BITMAPINFO info{};
    info.bmiHeader = {sizeof(BITMAPINFOHEADER), Width(), Height(), 1, 24, BI_RGB, 0, 0, 0, 0, 0};
    void* bits = nullptr;
    HBITMAP surface = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (!surface)
        return d.surface;
    const auto* form = dynamic_cast<const TForm*>(Parent());
    const COLORREF fill = ColorToRGB(form ? form->Color() : clBtnFace);
    const auto stride = gdi::DibStride(Width(), 24);
    auto* rows = static_cast<unsigned char*>(bits);
    for (int y = 0; y < Height(); ++y)
        for (int x = 0; x < Width(); ++x) {
            unsigned char* pixel = rows + std::size_t(y) * std::size_t(stride) + std::size_t(x) * 3;
            pixel[0] = GetBValue(fill);
            pixel[1] = GetGValue(fill);
            pixel[2] = GetRValue(fill);
        }
    if (d.dc) {
        HGDIOBJ old = SelectObject(d.dc, surface);
        if (!d.previous)
            d.previous = old;
    }
    DeleteObject(d.surface);
    d.surface = surface;
    d.bits = rows;
    d.width = Width();
    d.height = Height();
    d.stride = stride;
    return surface;
}

void TPaintBox::BoundsChanged()
{
    TControl::BoundsChanged();
    if (impl_->surface) {
        Surface();
        if (impl_->widget)
            impl_->widget->update();
    }
}
