#include "platform/gdi/gdi_objects.h"

#include <cstdint>
#include <map>
#include <variant>

Q_LOGGING_CATEGORY(lcGdi, "orvika.gdi", QtWarningMsg)

namespace gdi {

namespace {

using Object = std::variant<std::unique_ptr<Bitmap>, std::unique_ptr<Font>, std::unique_ptr<DeviceContext>>;

struct Tables {
    // Far from small integers, so that a stray number is unlikely to name one.
    std::uintptr_t nextId = 0x6D000001;
    std::map<std::uintptr_t, Object> objects;
    int stockCount = 0;
};

Tables& TheTables()
{
    static Tables tables;
    return tables;
}

template <typename Handle, typename T>
Handle Add(std::unique_ptr<T> object)
{
    Tables& tables = TheTables();
    const std::uintptr_t id = tables.nextId++;
    tables.objects.emplace(id, std::move(object));
    return reinterpret_cast<Handle>(id);
}

template <typename T, typename Handle>
T* Find(Handle handle)
{
    if (!handle)
        return nullptr;
    Tables& tables = TheTables();
    auto found = tables.objects.find(reinterpret_cast<std::uintptr_t>(handle));
    if (found == tables.objects.end())
        return nullptr;
    auto* held = std::get_if<std::unique_ptr<T>>(&found->second);
    return held ? held->get() : nullptr;
}

template <typename Handle>
void Remove(Handle handle)
{
    TheTables().objects.erase(reinterpret_cast<std::uintptr_t>(handle));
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
    static const HBITMAP stock = [] {
        HBITMAP handle = AddBitmap(*BitmapPixels::MakeDeviceBitmap(1, 1));
        FindBitmap(handle)->stock = true;
        ++TheTables().stockCount;
        return handle;
    }();
    return stock;
}

HFONT StockFont()
{
    static const HFONT stock = [] {
        HFONT handle = AddFont(DefaultLogFont());
        FindFont(handle)->stock = true;
        ++TheTables().stockCount;
        return handle;
    }();
    return stock;
}

void ForEachDeviceContext(const std::function<void(DeviceContext&)>& visit)
{
    for (auto& [id, object] : TheTables().objects) {
        if (auto* dc = std::get_if<std::unique_ptr<DeviceContext>>(&object))
            visit(**dc);
    }
}

int LiveObjectCount()
{
    const Tables& tables = TheTables();
    return int(tables.objects.size()) - tables.stockCount;
}

} // namespace gdi

int LiveGdiObjectCount() { return gdi::LiveObjectCount(); }
