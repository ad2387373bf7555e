// The tables behind HBITMAP, HFONT and HDC.
//
// Every object gets an id from one counter shared by all kinds, cast to its
// handle type; ids are never reused, so a handle names at most one object for
// the life of the process and a deleted or made-up handle finds nothing. The
// tables belong to the UI thread, like every drawing call.
//
// Stock objects (the 1x1 bitmap that a new memory context starts with, and the
// default font) are shared by every context, never freed and not counted as
// live objects.
#pragma once

#include "platform/gdi/bitmap_pixels.h"
#include "platform/win_gdi.h"

#include <QtCore/QLoggingCategory>
#include <QtGui/QFont>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <variant>

Q_DECLARE_LOGGING_CATEGORY(lcGdi)

namespace gdi {

struct Bitmap {
    BitmapPixels pixels;
    HDC selectedIn = nullptr; // the one context this bitmap is selected into
    bool stock = false;
};

struct Font {
    LOGFONTA logFont{};
    bool stock = false;
    std::optional<QFont> qfont; // made from logFont at the first use
};

struct DeviceContext {
    HBITMAP bitmap = nullptr;
    HFONT font = nullptr;
    COLORREF textColor = RGB(0, 0, 0);
    COLORREF backgroundColor = RGB(255, 255, 255);
    int backgroundMode = OPAQUE;
    std::function<void()> drawHook;
};

// The tables themselves, one set per platform state: the platform's
// composition root makes and destroys them.
struct ObjectTables {
    using Object = std::variant<std::unique_ptr<Bitmap>, std::unique_ptr<Font>, std::unique_ptr<DeviceContext>>;
    // Far from small integers, so that a stray number is unlikely to name one.
    std::uintptr_t nextId = 0x6D000001;
    std::map<std::uintptr_t, Object> objects;
    HBITMAP stockBitmap = nullptr; // made at first use
    HFONT stockFont = nullptr;
};

// The live platform's tables; using them without one ends the process with a
// sentence saying so.
ObjectTables& CurrentTables();

HBITMAP AddBitmap(BitmapPixels pixels);
HFONT AddFont(const LOGFONTA& logFont);
HDC AddDeviceContext();

// Null for a null, unknown or deleted handle, or one of another kind.
Bitmap* FindBitmap(HGDIOBJ handle);
Font* FindFont(HGDIOBJ handle);
DeviceContext* FindDeviceContext(HDC handle);

void RemoveObject(HGDIOBJ handle);
void RemoveDeviceContext(HDC handle);

HBITMAP StockBitmap();
HFONT StockFont();

// Every live context, for fixing up the ones that still name a deleted font.
void ForEachDeviceContext(const std::function<void(DeviceContext&)>& visit);

// Runs the context's draw hook, if any, after something was drawn into it.
// The hook may make or delete drawing objects, this context included.
void NotifyDrawn(HDC handle);

} // namespace gdi
