#include "platform/gdi/bitmap_pixels.h"

#include "platform/gdi/dib_stride.h"

#include <algorithm>
#include <cstdlib>
#include <limits>
#include <new>

namespace gdi {

namespace {

// QImage counts bytes per line and image sizes in int, and biSizeImage is a
// DWORD: keep every bitmap well inside both.
constexpr std::int64_t kMaxBytes = std::numeric_limits<std::int32_t>::max();

bool SizeFits(std::int64_t width, std::int64_t height, int bitsPerPixel)
{
    if (width <= 0 || height <= 0)
        return false;
    std::int64_t stride = DibStride(width, bitsPerPixel);
    return stride <= kMaxBytes / height;
}

QImage::Format ImageFormat(int bitsPerPixel)
{
    return bitsPerPixel == 24 ? QImage::Format_BGR888 : QImage::Format_RGB32;
}

} // namespace

BitmapPixels::BitmapPixels(int width, int height, int bitsPerPixel, RowOrder order, Kind kind)
    : width_(width)
    , height_(height)
    , bitsPerPixel_(bitsPerPixel)
    , stride_(int(DibStride(width, bitsPerPixel)))
    , bottomUp_(order == RowOrder::BottomUp)
    , isDib_(kind == Kind::Dib)
{
}

bool BitmapPixels::Allocate(Fill fill)
{
    if (fill == Fill::Zeroed)
        memory_.reset(new (std::nothrow) std::uint8_t[ByteSize()]());
    else
        memory_.reset(new (std::nothrow) std::uint8_t[ByteSize()]);
    return memory_ != nullptr;
}

std::optional<BitmapPixels> BitmapPixels::MakeDib(const BITMAPINFOHEADER& requested, Fill fill)
{
    const int bits = requested.biBitCount;
    if (requested.biSize < sizeof(BITMAPINFOHEADER) || requested.biPlanes != 1 || requested.biCompression != BI_RGB
        || (bits != 24 && bits != 32))
        return std::nullopt;
    const std::int64_t height = std::llabs(std::int64_t(requested.biHeight));
    if (!SizeFits(requested.biWidth, height, bits))
        return std::nullopt;
    const RowOrder order = requested.biHeight > 0 ? RowOrder::BottomUp : RowOrder::TopDown;
    BitmapPixels pixels(requested.biWidth, int(height), bits, order, Kind::Dib);
    if (!pixels.Allocate(fill))
        return std::nullopt;
    pixels.header_ = requested;
    pixels.header_.biSize = sizeof(BITMAPINFOHEADER);
    // The size always describes the memory: readers copy biSizeImage bytes
    // from it, so a larger value from the caller would send them past the end.
    pixels.header_.biSizeImage = DWORD(pixels.ByteSize());
    // No colour table is kept for these depths.
    pixels.header_.biClrUsed = 0;
    pixels.header_.biClrImportant = 0;
    return pixels;
}

std::optional<BitmapPixels> BitmapPixels::MakeDeviceBitmap(int width, int height)
{
    if (!SizeFits(width, height, 32))
        return std::nullopt;
    BitmapPixels pixels(width, height, 32, RowOrder::TopDown, Kind::DeviceBitmap);
    if (!pixels.Allocate(Fill::Uninitialised))
        return std::nullopt;
    // Opaque black: QImage takes the fourth byte of RGB32 as 0xFF.
    auto* words = reinterpret_cast<std::uint32_t*>(pixels.Memory());
    std::fill(words, words + pixels.ByteSize() / 4, 0xFF000000u);
    return pixels;
}

std::uint8_t* BitmapPixels::Row(int row)
{
    const int memoryRow = bottomUp_ ? height_ - 1 - row : row;
    return memory_.get() + std::size_t(memoryRow) * std::size_t(stride_);
}

const std::uint8_t* BitmapPixels::Row(int row) const
{
    return const_cast<BitmapPixels*>(this)->Row(row);
}

QImage& BitmapPixels::MemoryView()
{
    if (view_.isNull())
        view_ = QImage(memory_.get(), width_, height_, stride_, ImageFormat(bitsPerPixel_));
    return view_;
}

QImage BitmapPixels::UprightImage() const
{
    const QImage view(memory_.get(), width_, height_, stride_, ImageFormat(bitsPerPixel_));
    // mirrored() and convertToFormat() both make new images; copy() covers
    // the one case where neither would and the result would share our memory.
    if (bottomUp_)
        return view.mirrored(false, true).convertToFormat(QImage::Format_RGB32);
    if (bitsPerPixel_ == 32)
        return view.copy();
    return view.convertToFormat(QImage::Format_RGB32);
}

} // namespace gdi
