#include "platform/gdi/bitmap_pixels.h"

#include <algorithm>
#include <cstdlib>
#include <limits>
#include <new>

namespace gdi {

namespace {

// QImage counts bytes per line and image sizes in int, and biSizeImage is a
// DWORD: keep every bitmap well inside both.
constexpr std::int64_t kMaxBytes = std::numeric_limits<std::int32_t>::max();

std::int64_t PaddedStride(std::int64_t width, int bitsPerPixel)
{
    return (width * bitsPerPixel + 31) / 32 * 4;
}

bool SizeFits(std::int64_t width, std::int64_t height, int bitsPerPixel)
{
    if (width <= 0 || height <= 0)
        return false;
    std::int64_t stride = PaddedStride(width, bitsPerPixel);
    return stride <= kMaxBytes / height;
}

QImage::Format ImageFormat(int bitsPerPixel)
{
    return bitsPerPixel == 24 ? QImage::Format_BGR888 : QImage::Format_RGB32;
}

} // namespace

BitmapPixels::BitmapPixels(int width, int height, int bitsPerPixel, bool bottomUp, bool isDib)
    : width_(width)
    , height_(height)
    , bitsPerPixel_(bitsPerPixel)
    , stride_(int(PaddedStride(width, bitsPerPixel)))
    , bottomUp_(bottomUp)
    , isDib_(isDib)
{
}

bool BitmapPixels::Allocate(bool zeroFilled)
{
    if (zeroFilled)
        memory_.reset(new (std::nothrow) std::uint8_t[ByteSize()]());
    else
        memory_.reset(new (std::nothrow) std::uint8_t[ByteSize()]);
    return memory_ != nullptr;
}

std::optional<BitmapPixels> BitmapPixels::MakeDib(const BITMAPINFOHEADER& requested, bool zeroFilled)
{
    const int bits = requested.biBitCount;
    if (requested.biSize < sizeof(BITMAPINFOHEADER) || requested.biPlanes != 1 || requested.biCompression != BI_RGB
        || (bits != 24 && bits != 32))
        return std::nullopt;
    const std::int64_t height = std::llabs(std::int64_t(requested.biHeight));
    if (!SizeFits(requested.biWidth, height, bits))
        return std::nullopt;
    BitmapPixels pixels(requested.biWidth, int(height), bits, requested.biHeight > 0, true);
    if (!pixels.Allocate(zeroFilled))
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
    BitmapPixels pixels(width, height, 32, false, false);
    if (!pixels.Allocate(false))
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
