/*
 * Turns one setting string into a list of drivers. Each driver pairs a name with a function that
 * makes a pipeline, so the list itself holds no pipelines: connect() makes a new one every time
 * and hands it to GstCaptureConnection::Open. EnsureGstreamer() runs before the setting is looked
 * at, since both the device monitor and the description parser need GStreamer initialised.
 */
#include "platform/capture/gst_drivers.h"
#include "platform/capture/capture_logging.h"
#include "platform/capture/gst_connection.h"

#include <cstdio>
#include <cstdlib>
#include <functional>

namespace {

// SMPTE bars from a live source at a camera's usual rate.
constexpr const char* kTestCamera = "videotestsrc is-live=true pattern=smpte ! video/x-raw,framerate=30/1";

using PipelineMaker = std::function<std::unique_ptr<CapturePipeline>(std::string& why)>;

class GstDriver : public CaptureDriver {
public:
    GstDriver(std::string name, PipelineMaker make)
        : name_(std::move(name))
        , make_(std::move(make))
    {
    }
    std::string name() const override { return name_; }
    std::unique_ptr<CaptureConnection> connect() override
    {
        std::string why;
        // Both steps report into the same why, so the line logged below gives the reason of the
        // one that failed; the caller then gets a null connection.
        std::unique_ptr<CapturePipeline> pipeline = make_(why);
        std::unique_ptr<GstCaptureConnection> connection = pipeline ? GstCaptureConnection::Open(std::move(pipeline), why) : nullptr;
        if (!connection)
            qCInfo(lcCapture) << "cannot open" << name_.c_str() << ":" << why.c_str();
        return connection;
    }

private:
    std::string name_;
    PipelineMaker make_;
};

std::shared_ptr<CaptureDriver> DescriptionDriver(const std::string& name, const std::string& description)
{
    // Captured by copy: the driver keeps the text after the caller's string is gone.
    return std::make_shared<GstDriver>(name, [description](std::string& why) {
        return CapturePipeline::FromDescription(description, why);
    });
}

std::shared_ptr<CaptureDriver> DeviceDriver(GstDevice* device)
{
    gchar* display = gst_device_get_display_name(device);
    std::string name = display ? display : "camera";
    g_free(display);
    // The driver needs a reference of its own, as Cameras() drops the list's. std::function
    // requires a copyable callable, so copies of the lambda share this one reference and the last
    // of them lets it go.
    auto held = std::shared_ptr<GstDevice>(GST_DEVICE(gst_object_ref(device)), [](GstDevice* d) { gst_object_unref(d); });
    return std::make_shared<GstDriver>(name, [held](std::string& why) {
        return CapturePipeline::FromDevice(held.get(), why);
    });
}

std::vector<std::shared_ptr<CaptureDriver>> Cameras()
{
    std::vector<std::shared_ptr<CaptureDriver>> drivers;
    GstRef<GstDeviceMonitor> monitor(gst_device_monitor_new());
    gst_device_monitor_add_filter(monitor.get(), "Video/Source", nullptr);
    GList* devices = gst_device_monitor_get_devices(monitor.get());
    for (GList* l = devices; l; l = l->next) {
        drivers.push_back(DeviceDriver(GST_DEVICE(l->data)));
        qCInfo(lcCapture) << "driver" << drivers.size() - 1 << ":" << drivers.back()->name().c_str();
    }
    g_list_free_full(devices, gst_object_unref);
    if (drivers.empty())
        qCInfo(lcCapture) << "no camera found";
    return drivers;
}

// Whether the description makes a source, checked once so that a typo is
// reported at start rather than at each connection.
bool Parses(const std::string& description, std::string& why)
{
    GError* error = nullptr;
    // TRUE gives the bin ghost pads for its unlinked pads; the fatal flag makes a recoverable
    // problem, such as a missing element, fail instead of leaving a partial bin.
    GstElement* bin = gst_parse_bin_from_description_full(description.c_str(), TRUE, nullptr,
        GST_PARSE_FLAG_FATAL_ERRORS, &error);
    // A new bin's reference is floating; sinking it first makes the unref drop the only one and
    // free the bin.
    if (bin)
        gst_object_unref(gst_object_ref_sink(bin));
    if (!bin || error) {
        why = TakeErrorMessage(error);
        return false;
    }
    return true;
}

} // namespace

std::vector<std::shared_ptr<CaptureDriver>> FindSystemCaptureDrivers()
{
    return FindCaptureDrivers(std::getenv("ORVIKA_CAMERA"));
}

std::vector<std::shared_ptr<CaptureDriver>> FindCaptureDrivers(const char* setting)
{
    EnsureGstreamer();
    if (!setting || !*setting)
        return Cameras();
    std::string choice = setting;
    // The two keywords are tested before parsing, so neither is tried as a description.
    if (choice == "none") {
        qCInfo(lcCapture) << "ORVIKA_CAMERA=none: no driver";
        return {};
    }
    if (choice == "test") {
        qCInfo(lcCapture) << "driver 0: test camera";
        return { DescriptionDriver("Test camera", kTestCamera) };
    }
    std::string why;
    if (!Parses(choice, why)) {
        std::fprintf(stderr, "orvika: ORVIKA_CAMERA=\"%s\" is not a usable GStreamer source (%s); no camera\n",
            choice.c_str(), why.c_str());
        return {};
    }
    qCInfo(lcCapture) << "driver 0:" << choice.c_str();
    return { DescriptionDriver(choice, choice) };
}
