// BitBlt: a plain source copy between the bitmaps of two contexts.
#include "platform/gdi/gdi_objects.h"
#include "platform/gdi/pixel_copy.h"

#include <algorithm>
#include <cstdint>

namespace {

struct Span {
    int destination; // first pixel in the destination
    int source;      // the matching first pixel in the source
    int length;      // 0 when nothing is left
};

// One axis of the clip: the part of [at, at + length) that lies inside the
// destination and whose counterpart from `from` lies inside the source. In
// 64 bits, since callers may pass any int.
Span ClipAxis(int at, int length, int destinationSize, int from, int sourceSize)
{
    const std::int64_t shift = std::int64_t(at) - from;
    const std::int64_t begin = std::max<std::int64_t>({at, 0, shift});
    const std::int64_t end = std::min<std::int64_t>({std::int64_t(at) + length, destinationSize, shift + sourceSize});
    if (end <= begin)
        return Span{0, 0, 0};
    return Span{int(begin), int(begin - shift), int(end - begin)};
}

} // namespace

BOOL BitBlt(HDC dst, int x, int y, int width, int height, HDC src, int srcX, int srcY, DWORD rop)
{
    const gdi::DeviceContext* to = gdi::FindDeviceContext(dst);
    const gdi::DeviceContext* from = gdi::FindDeviceContext(src);
    if (rop != SRCCOPY || !to || !from || width < 0 || height < 0) {
        qCDebug(lcGdi) << "BitBlt: refused (only SRCCOPY between live contexts)";
        return FALSE;
    }
    gdi::Bitmap* target = gdi::FindBitmap(to->bitmap);
    const gdi::Bitmap* source = gdi::FindBitmap(from->bitmap);
    if (!target || !source)
        return FALSE;
    const Span across = ClipAxis(x, width, target->pixels.Width(), srcX, source->pixels.Width());
    const Span down = ClipAxis(y, height, target->pixels.Height(), srcY, source->pixels.Height());
    if (across.length == 0 || down.length == 0)
        return TRUE;
    CopyPixels(source->pixels, QRect(across.source, down.source, across.length, down.length), target->pixels,
        QPoint(across.destination, down.destination));
    gdi::NotifyDrawn(dst);
    return TRUE;
}
