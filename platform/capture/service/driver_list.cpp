// The process's driver list, kept in the capture service's state: the system's drivers,
// found on first use, or a list a test put there.
#include "platform/capture/service/driver_list.h"
#include "platform/capture/gstreamer/gst_drivers.h"
#include "platform/capture/service/capture_state.h"

std::vector<std::shared_ptr<CaptureDriver>>& capture::CaptureDrivers()
{
    auto& drivers = capture::CurrentState().drivers;
    if (!drivers)
        drivers = capture::FindSystemCaptureDrivers();
    return *drivers;
}

std::shared_ptr<CaptureDriver> capture::CaptureDriverAt(std::size_t index)
{
    const auto& list = capture::CaptureDrivers();
    return index < list.size() ? list[index] : nullptr;
}

void capture::SetCaptureDriverZero(std::shared_ptr<CaptureDriver> driver)
{
    auto& list = capture::CaptureDrivers();
    if (list.empty())
        list.push_back(std::move(driver));
    else
        list[0] = std::move(driver);
}

std::vector<std::shared_ptr<CaptureDriver>> capture::CamerasFoundNow()
{
    if (const auto& found = capture::CurrentState().camerasFound)
        return *found;
    std::vector<std::shared_ptr<CaptureDriver>> cameras;
    for (auto& camera : capture::FindCameras())
        cameras.push_back(std::move(camera));
    return cameras;
}
