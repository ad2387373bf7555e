/*
 * Keeps bitmaps, fonts and device contexts in one map of CurrentTables(), keyed by the number
 * inside the handle. Add stores an object and makes its handle, Find turns a handle back into a
 * pointer of the asked kind, and Remove destroys the object. The stock bitmap and font are
 * ordinary entries, made on demand and then flagged.
 */
#include "platform/gdi/gdi_objects.h"

Q_LOGGING_CATEGORY(lcGdi, "orvika.gdi", QtWarningMsg)

namespace gdi {

namespace {

template <typename Handle, typename T>
Handle Add(std::unique_ptr<T> object)
{
    ObjectTables& tables = CurrentTables();
    const std::uintptr_t id = tables.nextId++;
    // The map owns the object on the heap, so a pointer from Find stays good while other entries
    // come and go.
    tables.objects.emplace(id, std::move(object));
    return reinterpret_cast<Handle>(id);
}

template <typename T, typename Handle>
T* Find(Handle handle)
{
    if (!handle)
        return nullptr;
    ObjectTables& tables = CurrentTables();
    auto found = tables.objects.find(reinterpret_cast<std::uintptr_t>(handle));
    if (found == tables.objects.end())
        return nullptr;
    // Another kind gives null here, so a font handle asked for as a bitmap finds nothing.
    auto* held = std::get_if<std::unique_ptr<T>>(&found->second);
    return held ? held->get() : nullptr;
}

template <typename Handle>
void Remove(Handle handle)
{
    // Frees the object at once without looking at stock or selectedIn; DeleteObject checks those
    // first.
    CurrentTables().objects.erase(reinterpret_cast<std::uintptr_t>(handle));
}

LOGFONTA DefaultLogFont()
{
    LOGFONTA logFont{};
    logFont.lfHeight = -11; // 8 points at 96 dots per inch
    logFont.lfWeight = FW_NORMAL;
    logFont.lfQuality = NONANTIALIASED_QUALITY;
    return logFont;
}

} // namespace

HBITMAP AddBitmap(BitmapPixels pixels)
{
    return Add<HBITMAP>(std::make_unique<Bitmap>(Bitmap{std::move(pixels)}));
}

HFONT AddFont(const LOGFONTA& logFont)
{
    return Add<HFONT>(std::make_unique<Font>(Font{logFont, false, std::nullopt}));
}

HDC AddDeviceContext()
{
    return Add<HDC>(std::make_unique<DeviceContext>());
}

Bitmap* FindBitmap(HGDIOBJ handle) { return Find<Bitmap>(handle); }
Font* FindFont(HGDIOBJ handle) { return Find<Font>(handle); }
DeviceContext* FindDeviceContext(HDC handle) { return Find<DeviceContext>(handle); }

void RemoveObject(HGDIOBJ handle) { Remove(handle); }
void RemoveDeviceContext(HDC handle) { Remove(handle); }

HBITMAP StockBitmap()
{
    ObjectTables& tables = CurrentTables();
    if (!tables.stockBitmap) {
        tables.stockBitmap = AddBitmap(*BitmapPixels::MakeDeviceBitmap(1, 1));
        FindBitmap(tables.stockBitmap)->stock = true;
    }
    return tables.stockBitmap;
}

HFONT StockFont()
{
    ObjectTables& tables = CurrentTables();
    if (!tables.stockFont) {
        tables.stockFont = AddFont(DefaultLogFont());
        FindFont(tables.stockFont)->stock = true;
    }
    return tables.stockFont;
}

void ForEachDeviceContext(const std::function<void(DeviceContext&)>& visit)
{
    // A visitor may add objects, as DeleteFont can through StockFont, since inserting into a map
    // keeps its iterators valid; it must not remove the visited one.
    for (auto& [id, object] : CurrentTables().objects) {
        if (auto* dc = std::get_if<std::unique_ptr<DeviceContext>>(&object))
            visit(**dc);
    }
}

} // namespace gdi
