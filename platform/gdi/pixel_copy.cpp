/*
 * Moves pixels between 24 and 32 bit bitmaps, addressing rows by their place in the picture so
 * that either row order works. CopyPixels first tries one block move, and otherwise goes row by
 * row through ConvertRow, reading from a snapshot when both sides are the same bitmap. WriteImage
 * lets Qt convert the whole image to the target's layout and then copies its rows.
 */
#include "platform/gdi/pixel_copy.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace gdi {

namespace {

void ConvertRow(const std::uint8_t* from, int fromBytes, std::uint8_t* to, int toBytes, int pixels)
{
    if (fromBytes == toBytes) {
        std::memmove(to, from, std::size_t(pixels) * std::size_t(toBytes));
        return;
    }
    // The three colour bytes sit in the same order in both layouts, so 4 to 3 bytes drops the last
    // one and 3 to 4 fills it with 0xFF.
    for (int i = 0; i < pixels; ++i, from += fromBytes, to += toBytes) {
        to[0] = from[0];
        to[1] = from[1];
        to[2] = from[2];
        if (toBytes == 4)
            to[3] = 0xFF;
    }
}

// The source rectangle copied out, for copies within one bitmap.
std::vector<std::uint8_t> Snapshot(const BitmapPixels& source, QRect from)
{
    const int bytes = source.BytesPerPixel();
    const std::size_t rowBytes = std::size_t(from.width()) * std::size_t(bytes);
    std::vector<std::uint8_t> copy(rowBytes * std::size_t(from.height()));
    for (int row = 0; row < from.height(); ++row)
        std::memcpy(copy.data() + rowBytes * std::size_t(row), source.Row(from.y() + row) + from.x() * bytes, rowBytes);
    return copy;
}

// Whole unpadded rows between bitmaps of one layout: the rows sit back to
// back in both, so the copy is one block.
bool SameWholeRows(const BitmapPixels& source, QRect from, const BitmapPixels& destination, QPoint to)
{
    // Padding rules the block out: at 24 bits, 4 pixels fill a 12 byte stride exactly, but 5
    // pixels take 15 bytes of 16 and go row by row.
    const int width = source.Width();
    return from.x() == 0 && to.x() == 0 && from.width() == width && destination.Width() == width
        && source.BitsPerPixel() == destination.BitsPerPixel() && source.BottomUp() == destination.BottomUp()
        && source.Stride() == width * source.BytesPerPixel() && destination.Stride() == source.Stride();
}

} // namespace

void CopyPixels(const BitmapPixels& source, QRect from, BitmapPixels& destination, QPoint to)
{
    if (from.isEmpty())
        return;
    const int fromBytes = source.BytesPerPixel();
    const int toBytes = destination.BytesPerPixel();
    if (SameWholeRows(source, from, destination, to)) {
        // One block in memory on both sides, in the same order.
        const int last = from.height() - 1;
        // The first picture row has the lowest address in a top-down bitmap and the highest in a
        // bottom-up one; the smaller of the two ends starts the block either way.
        const std::uint8_t* in = std::min(source.Row(from.y()), source.Row(from.y() + last));
        std::uint8_t* out = std::min(destination.Row(to.y()), destination.Row(to.y() + last));
        // Not memcpy, because both blocks may overlap within one bitmap.
        std::memmove(out, in, std::size_t(source.Stride()) * std::size_t(from.height()));
        return;
    }
    std::vector<std::uint8_t> snapshot;
    // Without the copy, moving a rectangle down over itself would overwrite source rows before
    // they are read.
    if (&source == &destination)
        snapshot = Snapshot(source, from);
    const std::size_t snapshotRow = std::size_t(from.width()) * std::size_t(fromBytes);
    for (int row = 0; row < from.height(); ++row) {
        const std::uint8_t* in = snapshot.empty() ? source.Row(from.y() + row) + from.x() * fromBytes
                                                  : snapshot.data() + snapshotRow * std::size_t(row);
        std::uint8_t* out = destination.Row(to.y() + row) + to.x() * toBytes;
        ConvertRow(in, fromBytes, out, toBytes, from.width());
    }
}

void WriteImage(const QImage& image, BitmapPixels& destination)
{
    const QImage::Format format =
        destination.BitsPerPixel() == 24 ? QImage::Format_BGR888 : QImage::Format_RGB32;
    const QImage converted = image.convertToFormat(format);
    // Only pixel bytes are written, so row padding keeps what it held.
    const std::size_t rowBytes = std::size_t(destination.Width()) * std::size_t(destination.BytesPerPixel());
    for (int row = 0; row < destination.Height(); ++row)
        std::memcpy(destination.Row(row), converted.constScanLine(row), rowBytes);
}

} // namespace gdi
