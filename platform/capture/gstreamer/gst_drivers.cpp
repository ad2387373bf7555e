#include "platform/capture/gstreamer/gst_drivers.h"
#include "platform/capture/gstreamer/camera_problems.h"
#include "platform/capture/capture_logging.h"
#include "platform/capture/gstreamer/camera_service.h"
#include "platform/capture/gstreamer/gst_connection.h"
#include "platform/capture/gstreamer/gst_support.h"

#include <QString>

#include <cstdlib>
#include <initializer_list>
#include <mutex>
#include <utility>

namespace {

// SMPTE bars from a live source at a camera's usual rate.
constexpr const char* kTestCamera = "videotestsrc is-live=true pattern=smpte ! video/x-raw,framerate=30/1";

std::shared_ptr<GstDriver> DescriptionDriver(const std::string& name, const std::string& description)
{
    return std::make_shared<GstDriver>(name, [description](std::string& why) {
        return CapturePipeline::FromDescription(description, why);
    });
}

// The first of these device properties that the device has.
std::string PropertyOf(GstDevice* device, std::initializer_list<const char*> fields)
{
    GstStructure* properties = gst_device_get_properties(device);
    std::string found;
    if (properties) {
        for (const char* field : fields)
            if (const char* value = gst_structure_get_string(properties, field); value && found.empty())
                found = value;
        gst_structure_free(properties);
    }
    return found;
}

std::shared_ptr<GstDriver> DeviceDriver(GstDevice* device)
{
    gchar* display = gst_device_get_display_name(device);
    std::string name = display ? display : "camera";
    g_free(display);
    auto held = std::shared_ptr<GstDevice>(GST_DEVICE(gst_object_ref(device)), [](GstDevice* d) { gst_object_unref(d); });
    return std::make_shared<GstDriver>(
        name, [held](std::string& why) { return CapturePipeline::FromDevice(held.get(), why); },
        CapsRef(gst_device_get_caps(device)), PropertyOf(device, { "device.path", "api.v4l2.path" }), FoundBy::Monitor,
        PropertyOf(device, { "object.serial" }));
}

// Whether the description makes a source, checked once so that a typo is
// reported at start rather than at each connection.
bool Parses(const std::string& description, std::string& why)
{
    std::string text = description + " ! identity";
    GError* error = nullptr;
    GstElement* bin = gst_parse_bin_from_description_full(text.c_str(), TRUE, nullptr, GST_PARSE_FLAG_FATAL_ERRORS, &error);
    if (bin)
        gst_object_unref(gst_object_ref_sink(bin));
    if (!bin || error) {
        why = capture::TakeErrorMessage(error);
        return false;
    }
    return true;
}

std::shared_ptr<GstDriver> CameraNamed(const std::string& choice)
{
    std::vector<std::shared_ptr<GstDriver>> cameras = capture::FindCameras();
    for (const auto& camera : cameras)
        if (camera->Name() == choice || (!camera->devicePath().empty() && camera->devicePath() == choice))
            return camera;
    for (const auto& camera : cameras)
        if (QString::fromStdString(camera->Name()).compare(QString::fromStdString(choice), Qt::CaseInsensitive) == 0)
            return camera;
    return nullptr;
}

// The device monitor, started on first use and kept, running, for the rest of
// the process: its providers keep the list of cameras up to date on threads
// of their own, so asking it (from any thread) is a look at that list. It is
// not a monitor made and dropped per question: a probing monitor's PipeWire
// provider leaves its node listeners on the PipeWire connection it shares
// with a streaming PipeWire source, and the removal of a node then calls
// into the freed provider (a crash, seen on a camera unplugged mid-session).
//
// Kept with it, a link to the PipeWire daemon it lists from
// (camera_service.h). Once that daemon is gone, the monitor's PipeWire
// provider lists the dead daemon's nodes for as long as it runs, so the
// monitor is made anew, by a hot-plug watch (never the UI thread), once a
// daemon answers again. The old one is stopped before the new one starts,
// and only once the lost camera's pipeline is closed. GStreamer keeps one
// provider of a kind while any monitor holds it: a monitor started while
// the old one still runs is handed the old list. Stopped, the provider lets
// its connection go, the last one to hold it, and with it the node
// listeners it left there, while the provider is still alive to hear them;
// only then does it connect anew.
struct KeptMonitor {
    std::mutex mutex;
    bool made = false;
    bool renewing = false;
    GstDeviceMonitor* monitor = nullptr; // null while it is made anew
    capture::ServiceLink service;
};

KeptMonitor& Kept()
{
    static auto* const kept = new KeptMonitor; // never destroyed, as the monitor itself
    return *kept;
}

GstDeviceMonitor* StartMonitor()
{
    GstDeviceMonitor* m = gst_device_monitor_new();
    gst_device_monitor_add_filter(m, "Video/Source", nullptr);
    if (!gst_device_monitor_start(m)) // no provider runs: asking it then probes
        qCInfo(lcCapture) << "the device monitor did not start";
    // Its list is all we read; the added and removed messages it posts
    // would pile up on a bus nobody pops.
    GstBus* bus = gst_device_monitor_get_bus(m);
    gst_bus_set_flushing(bus, TRUE);
    gst_object_unref(bus);
    return m;
}

// The devices listed now (none while the monitor is made anew), the monitor
// started on the first call.
GList* ListedDevices()
{
    KeptMonitor& kept = Kept();
    std::lock_guard lock(kept.mutex);
    if (!kept.made) {
        kept.service = capture::ServiceLink(capture::PipeWireSocketPath());
        kept.monitor = StartMonitor();
        kept.made = true;
    }
    return kept.monitor ? gst_device_monitor_get_devices(kept.monitor) : nullptr;
}

bool KeptServiceGone()
{
    KeptMonitor& kept = Kept();
    std::lock_guard lock(kept.mutex);
    return kept.made && kept.service.hungUp();
}

// On a hot-plug watch's thread, the lost camera's pipeline closed: once the
// daemon the monitor listed from is gone and another answers, the monitor is
// made anew. False while the list is still the dead daemon's.
bool ListingFromLiveService()
{
    KeptMonitor& kept = Kept();
    if (!KeptServiceGone())
        return true;
    capture::ServiceLink service(capture::PipeWireSocketPath());
    if (!service.connected())
        return false; // no daemon answers yet
    GstDeviceMonitor* old = nullptr;
    {
        std::lock_guard lock(kept.mutex);
        if (kept.renewing)
            return false;
        kept.renewing = true;
        old = std::exchange(kept.monitor, nullptr);
    }
    if (old) {
        gst_device_monitor_stop(old);
        gst_object_unref(old);
    }
    GstDeviceMonitor* fresh = StartMonitor();
    {
        std::lock_guard lock(kept.mutex);
        kept.monitor = fresh;
        kept.service = std::move(service);
        kept.renewing = false;
    }
    qCInfo(lcCapture) << "the camera service answers again: the list of cameras is made anew";
    return true;
}

std::vector<std::shared_ptr<CaptureDriver>> One(std::shared_ptr<CaptureDriver> driver)
{
    qCInfo(lcCapture) << "driver 0:" << driver->Name().c_str();
    return { std::move(driver) };
}

} // namespace

GstDriver::GstDriver(std::string name, PipelineMaker make, CapsRef deviceCaps, std::string devicePath, FoundBy foundBy,
    std::string deviceSerial)
    : name_(std::move(name))
    , make_(std::move(make))
    , deviceCaps_(std::move(deviceCaps))
    , devicePath_(std::move(devicePath))
    , foundBy_(foundBy)
    , deviceSerial_(std::move(deviceSerial))
{
}

std::string GstDriver::Name() const
{
    std::lock_guard lock(nameMutex_);
    return name_;
}

void GstDriver::learnCardName(const std::string& card)
{
    std::lock_guard lock(nameMutex_);
    if (!namedByPath_ || card.empty())
        return;
    name_ = card + " (" + devicePath_ + ")";
    namedByPath_ = false;
}

std::shared_ptr<GstDriver> GstDriver::OfNode(const std::string& path)
{
    auto driver = std::make_shared<GstDriver>(
        path, [path](std::string& why) { return CapturePipeline::FromV4l2Node(path, why); }, nullptr, path);
    driver->namedByPath_ = true;
    return driver;
}

std::unique_ptr<CaptureConnection> GstDriver::Connect()
{
    std::string why;
    std::unique_ptr<CaptureConnection> connection = GstCaptureConnection::Open(shared_from_this(), why);
    if (!connection)
        capture::SayCameraProblem(Name(), why);
    return connection;
}

std::vector<std::shared_ptr<GstDriver>> capture::FindCameras()
{
    capture::EnsureGstreamer();
    std::vector<std::shared_ptr<GstDriver>> cameras;
    GList* devices = ListedDevices();
    for (GList* l = devices; l; l = l->next)
        cameras.push_back(DeviceDriver(GST_DEVICE(l->data)));
    g_list_free_full(devices, gst_object_unref);
    return cameras;
}

std::shared_ptr<GstDriver> capture::FindAgain(const std::shared_ptr<GstDriver>& driver)
{
    if (driver->foundBy() != FoundBy::Monitor)
        return driver;
    if (driver->throughPipeWire() && !ListingFromLiveService())
        return nullptr;
    std::vector<std::shared_ptr<GstDriver>> cameras = capture::FindCameras();
    std::shared_ptr<GstDriver> found;
    for (const auto& camera : cameras)
        if (camera->Name() == driver->Name() && (!found || camera->devicePath() == driver->devicePath()))
            found = camera;
    return found;
}

bool capture::StillListed(const GstDriver& driver)
{
    if (driver.foundBy() != FoundBy::Monitor)
        return true;
    // A PipeWire camera removed and made again within a moment is listed
    // under its name again, but the stream of the old node is dead.
    for (const auto& camera : capture::FindCameras())
        if (camera->Name() == driver.Name() && camera->devicePath() == driver.devicePath()
            && camera->deviceSerial() == driver.deviceSerial())
            return true;
    return false;
}

bool capture::CameraServiceGone(const GstDriver& driver)
{
    return driver.throughPipeWire() && KeptServiceGone();
}

std::vector<std::shared_ptr<CaptureDriver>> capture::FindSystemCaptureDrivers()
{
    return capture::FindCaptureDrivers(std::getenv("ORVIKA_CAMERA"));
}

std::vector<std::shared_ptr<CaptureDriver>> capture::FindCaptureDrivers(const char* setting)
{
    capture::EnsureGstreamer();
    if (!setting || !*setting) {
        std::vector<std::shared_ptr<CaptureDriver>> drivers;
        for (auto& camera : capture::FindCameras()) {
            qCInfo(lcCapture) << "driver" << drivers.size() << ":" << camera->Name().c_str()
                              << camera->devicePath().c_str();
            drivers.push_back(std::move(camera));
        }
        if (drivers.empty())
            capture::SayNoCameraFound();
        return drivers;
    }
    std::string choice = setting;
    if (choice == "none") {
        qCInfo(lcCapture) << "ORVIKA_CAMERA=none: no driver";
        return {};
    }
    if (choice == "test")
        return One(DescriptionDriver("Test camera", kTestCamera));
    // A description is told first, so that starting with one asks the
    // device monitor nothing; a camera's name or a device path does not
    // parse as one.
    std::string why;
    if (Parses(choice, why))
        return One(DescriptionDriver(choice, choice));
    if (auto camera = CameraNamed(choice))
        return One(camera);
    if (choice.rfind("/dev/", 0) == 0) // a V4L2 node the monitor does not list (yet)
        return One(GstDriver::OfNode(choice));
    qCWarning(lcCapture).noquote() << QString("orvika: ORVIKA_CAMERA=\"%1\" is neither a camera found nor a usable "
                                              "GStreamer source (%2); no camera").arg(choice.c_str(), why.c_str());
    return {};
}
