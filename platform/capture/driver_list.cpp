// The process's driver list: the system's drivers, found once on first use,
// or a list a test put in their place.
#include "platform/capture/capture_driver.h"
#include "platform/capture/gst_drivers.h"

#include <optional>
#include <vector>

namespace {

using DriverList = std::vector<std::shared_ptr<CaptureDriver>>;

DriverList& SystemDrivers()
{
    static DriverList drivers = FindSystemCaptureDrivers();
    return drivers;
}

std::optional<DriverList>& Replacement()
{
    static std::optional<DriverList> replacement;
    return replacement;
}

} // namespace

void SetCaptureDriverList(DriverList drivers)
{
    Replacement() = std::move(drivers);
}

void UseSystemCaptureDriverList()
{
    Replacement().reset();
}

void SetCaptureDriverZero(std::shared_ptr<CaptureDriver> driver)
{
    DriverList& list = Replacement() ? *Replacement() : SystemDrivers();
    if (list.empty())
        list.push_back(std::move(driver));
    else
        list[0] = std::move(driver);
}

std::shared_ptr<CaptureDriver> CaptureDriverAt(std::size_t index)
{
    const DriverList& list = Replacement() ? *Replacement() : SystemDrivers();
    return index < list.size() ? list[index] : nullptr;
}
