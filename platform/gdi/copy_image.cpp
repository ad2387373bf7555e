// CopyImage for bitmaps: a new bitmap holding the same picture, independent of
// its source from the moment it is made.
#include "platform/gdi/gdi_objects.h"
#include "platform/gdi/pixel_copy.h"

#include <cstdint>

namespace {

enum class CopyKind { DeviceBitmap, DibSection };

// Fill::Uninitialised for a copy that writes every byte of the new memory.
std::optional<gdi::BitmapPixels> MakeCopyTarget(int width, int height, CopyKind kind, gdi::BitmapPixels::Fill fill)
{
    if (kind == CopyKind::DeviceBitmap)
        return gdi::BitmapPixels::MakeDeviceBitmap(width, height);
    BITMAPINFOHEADER header{};
    header.biSize = sizeof(BITMAPINFOHEADER);
    header.biWidth = width;
    header.biHeight = height;
    header.biPlanes = 1;
    header.biBitCount = 24;
    header.biCompression = BI_RGB;
    return gdi::BitmapPixels::MakeDib(header, fill);
}

void FillCopy(const gdi::BitmapPixels& source, gdi::BitmapPixels& target)
{
    if (source.Width() == target.Width() && source.Height() == target.Height()) {
        CopyPixels(source, QRect(0, 0, source.Width(), source.Height()), target, QPoint(0, 0));
        return;
    }
    const QImage scaled = source.UprightImage().scaled(
        target.Width(), target.Height(), Qt::IgnoreAspectRatio, Qt::FastTransformation);
    WriteImage(scaled, target);
}

} // namespace

HANDLE CopyImage(HANDLE image, UINT type, int cx, int cy, UINT flags)
{
    const gdi::Bitmap* source = gdi::FindBitmap(static_cast<HGDIOBJ>(image));
    if (type != IMAGE_BITMAP || !source || cx < 0 || cy < 0) {
        qCDebug(lcGdi) << "CopyImage: not a live bitmap, or a negative size";
        return nullptr;
    }
    const int width = cx ? cx : source->pixels.Width();
    const int height = cy ? cy : source->pixels.Height();
    // A copy at the same size sets every pixel; rows with padding and scaled
    // copies leave bytes that must start as zero.
    const bool sameSize = width == source->pixels.Width() && height == source->pixels.Height();
    using Fill = gdi::BitmapPixels::Fill;
    const Fill fill = !sameSize || (std::int64_t(width) * 3) % 4 != 0 ? Fill::Zeroed : Fill::Uninitialised;
    const CopyKind kind = flags & LR_CREATEDIBSECTION ? CopyKind::DibSection : CopyKind::DeviceBitmap;
    auto target = MakeCopyTarget(width, height, kind, fill);
    if (!target)
        return nullptr;
    FillCopy(source->pixels, *target);
    return gdi::AddBitmap(std::move(*target));
}
