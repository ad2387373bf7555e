// Memory device contexts: what is selected into them and how they draw.
#include "platform/gdi/gdi_objects.h"

#include <utility>

namespace {

// The link is kept on both sides: dc.bitmap names the bitmap and entry.selectedIn names the
// context, which DeleteObject reads before freeing. A refusal comes before either side changes, so
// the old selection stays.
HGDIOBJ SelectBitmap(HDC handle, gdi::DeviceContext& dc, HBITMAP bitmap, gdi::Bitmap& entry)
{
    const HBITMAP previous = dc.bitmap;
    // Must come before the check below, which would refuse a bitmap already selected here because
    // of its own selectedIn.
    if (bitmap == previous)
        return previous;
    // A bitmap can be the target of one context at a time.
    if (!entry.stock && entry.selectedIn) {
        qCDebug(lcGdi) << "SelectObject: the bitmap is already selected into another context";
        return nullptr;
    }
    if (gdi::Bitmap* old = gdi::FindBitmap(previous))
        old->selectedIn = nullptr;
    // Left unmarked, the stock bitmap can sit in many contexts at once.
    if (!entry.stock)
        entry.selectedIn = handle;
    dc.bitmap = bitmap;
    return previous;
}

// A font keeps no link back to its contexts, so several may share it; DeleteFont walks the
// contexts instead.
HGDIOBJ SelectFont(gdi::DeviceContext& dc, HFONT font)
{
    const HFONT previous = dc.font;
    dc.font = font;
    return previous;
}

} // namespace

HDC CreateCompatibleDC(HDC)
{
    HDC handle = gdi::AddDeviceContext();
    gdi::DeviceContext* dc = gdi::FindDeviceContext(handle);
    // Starting from real handles gives the first SelectObject a non-null previous handle to
    // return.
    dc->bitmap = gdi::StockBitmap();
    dc->font = gdi::StockFont();
    return handle;
}

BOOL DeleteDC(HDC handle)
{
    gdi::DeviceContext* dc = gdi::FindDeviceContext(handle);
    if (!dc)
        return FALSE;
    // Otherwise selectedIn would go on naming a dead context, and the bitmap could be neither
    // deleted nor selected again.
    if (gdi::Bitmap* bitmap = gdi::FindBitmap(dc->bitmap); bitmap && !bitmap->stock)
        bitmap->selectedIn = nullptr;
    gdi::RemoveDeviceContext(handle);
    return TRUE;
}

HGDIOBJ SelectObject(HDC handle, HGDIOBJ object)
{
    gdi::DeviceContext* dc = gdi::FindDeviceContext(handle);
    if (!dc)
        return nullptr;
    if (gdi::Bitmap* bitmap = gdi::FindBitmap(object))
        return SelectBitmap(handle, *dc, static_cast<HBITMAP>(object), *bitmap);
    if (gdi::FindFont(object))
        return SelectFont(*dc, static_cast<HFONT>(object));
    qCDebug(lcGdi) << "SelectObject: not a live bitmap or font";
    return nullptr;
}

COLORREF SetTextColor(HDC handle, COLORREF color)
{
    gdi::DeviceContext* dc = gdi::FindDeviceContext(handle);
    if (!dc)
        return CLR_INVALID;
    return std::exchange(dc->textColor, color);
}

COLORREF SetBkColor(HDC handle, COLORREF color)
{
    gdi::DeviceContext* dc = gdi::FindDeviceContext(handle);
    if (!dc)
        return CLR_INVALID;
    return std::exchange(dc->backgroundColor, color);
}

int SetBkMode(HDC handle, int mode)
{
    gdi::DeviceContext* dc = gdi::FindDeviceContext(handle);
    // Zero can only mean failure here, since neither accepted mode is 0.
    if (!dc || (mode != TRANSPARENT && mode != OPAQUE))
        return 0;
    return std::exchange(dc->backgroundMode, mode);
}

void gdi::SetDrawHook(HDC handle, std::function<void()> changed)
{
    if (gdi::DeviceContext* dc = gdi::FindDeviceContext(handle))
        dc->drawHook = std::move(changed);
}

namespace gdi {

void NotifyDrawn(HDC handle)
{
    const DeviceContext* dc = FindDeviceContext(handle);
    if (!dc || !dc->drawHook)
        return;
    // A copy: the hook may replace itself or delete the context.
    const std::function<void()> hook = dc->drawHook;
    // Comes last because dc may dangle once the hook has run.
    hook();
}

} // namespace gdi
