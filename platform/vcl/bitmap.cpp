// TBitmap: a DIB section with a canvas.
#include "platform/vcl/graphics.h"
#include "platform/gdi/dib_stride.h"
#include "platform/vcl/vcl_internal.h"

#include <cstring>

// The bitmap's own context is made when first needed and released whenever
// the bitmap handle is asked for or the picture is remade. While the canvas is
// bound to another context, that binding is left alone.
class TBitmap::BitmapCanvas : public TCanvas {
public:
    explicit BitmapCanvas(TBitmap& bitmap) : bitmap_(bitmap) {}

    // Unbinds the canvas first if it is bound to this context, so it isn't left holding a deleted
    // handle. A canvas bound to another context keeps that binding.
    void FreeContext()
    {
        if (!ownDc_)
            return;
        if (HandleAllocated() && Handle() == ownDc_)
            SetHandle(nullptr);
        // The bitmap must be selected out before the context goes: GDI does not delete a bitmap
        // that is still selected into a context.
        SelectObject(ownDc_, previous_);
        DeleteDC(ownDc_);
        ownDc_ = nullptr;
        previous_ = nullptr;
    }

protected:
    void CreateHandle() override
    {
        if (!ownDc_) {
            ownDc_ = CreateCompatibleDC(nullptr);
            // Without a picture (a width or height of zero or less) the context keeps its default
            // bitmap.
            if (bitmap_.bitmap_)
                previous_ = SelectObject(ownDc_, bitmap_.bitmap_);
        }
        SetHandle(ownDc_);
    }

private:
    TBitmap& bitmap_;
    HDC ownDc_ = nullptr;
    HGDIOBJ previous_ = nullptr;
};

TBitmap::TBitmap() = default;

TBitmap::~TBitmap()
{
    FreeContext();
    DeleteObject(bitmap_);
}

void TBitmap::SetWidth(int width)
{
    vcl::SetProperty(width_, width, [this] { Recreate(); });
}

void TBitmap::SetHeight(int height)
{
    vcl::SetProperty(height_, height, [this] { Recreate(); });
}

void TBitmap::SetPixelFormat(TPixelFormat format)
{
    vcl::SetProperty(format_, format, [this] { Recreate(); });
}

TCanvas* TBitmap::Canvas()
{
    if (!canvas_)
        canvas_ = std::make_unique<BitmapCanvas>(*this);
    return canvas_.get();
}

HBITMAP TBitmap::Handle()
{
    // A bitmap can be selected into only one context at a time, so ours lets go before the caller
    // gets the handle.
    FreeContext();
    return bitmap_;
}

void* TBitmap::ScanLine(int row)
{
    if (!bits_ || row < 0 || row >= height_)
        throw Exception("Scan line index out of range");
    // Rows lie bottom-up in memory: with height 3 and stride 12, row 0 (the top) starts at byte 24
    // and row 2 at byte 0.
    return bits_ + std::size_t(height_ - 1 - row) * std::size_t(stride_);
}

void TBitmap::Draw(TCanvas* canvas, int x, int y)
{
    if (canvas)
        BitBlt(canvas->Handle(), x, y, width_, height_, Canvas()->Handle(), 0, 0, SRCCOPY);
}

void TBitmap::FreeContext()
{
    if (canvas_)
        canvas_->FreeContext();
}

// The old pixels are not carried over: a change of size or format gives a new, all-white picture,
// or none while either dimension is zero or less.
void TBitmap::Recreate()
{
    FreeContext();
    DeleteObject(bitmap_);
    bitmap_ = nullptr;
    bits_ = nullptr;
    stride_ = 0;
    if (width_ <= 0 || height_ <= 0)
        return;
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = width_;
    // A positive height makes the DIB bottom-up, which ScanLine's arithmetic relies on.
    info.bmiHeader.biHeight = height_;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = format_ == pf32bit ? 32 : 24;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    bitmap_ = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (!bitmap_)
        throw EOutOfResources("Out of system resources");
    bits_ = static_cast<unsigned char*>(bits);
    // DIB rows are padded to four bytes: 3 pixels at 24 bits take 9 bytes, so the stride is 12.
    stride_ = int(gdi::DibStride(width_, info.bmiHeader.biBitCount));
    std::memset(bits_, 0xFF, std::size_t(stride_) * std::size_t(height_));
}
