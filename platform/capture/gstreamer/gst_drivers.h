// The GStreamer drivers of this process, as ORVIKA_CAMERA chooses them:
// unset, the cameras the device monitor finds, in its order; "test", the
// built-in test camera; "none", no driver; a device path (/dev/video2) or a
// camera's name as the device monitor lists it, that camera as driver 0;
// anything else, that source description as driver 0 (or no driver, with
// one line on stderr, when it does not parse).
#pragma once

#include "platform/capture/capture_driver.h"
#include "platform/capture/gstreamer/capture_pipeline.h"

#include <functional>
#include <mutex>
#include <vector>

// How a driver's camera was found, which is how it is found again after an
// unplug: by the device monitor, under the same name; or as a device path or
// source description, opened again.
enum class FoundBy { Choice, Monitor };

// One camera or source description behind a driver.
class GstDriver : public CaptureDriver, public std::enable_shared_from_this<GstDriver> {
public:
    using PipelineMaker = std::function<std::unique_ptr<CapturePipeline>(std::string& why)>;

    GstDriver(std::string name, PipelineMaker make, CapsRef deviceCaps = nullptr, std::string devicePath = {},
        FoundBy foundBy = FoundBy::Choice, std::string deviceSerial = {});
    // A camera given by its device path alone, not yet asked its name, is
    // named by its path until it is opened; from any thread.
    std::string Name() const override;
    // Connecting returns at once: the camera is opened on the connection's
    // worker. Null only when it cannot be opened for a reason known without
    // asking it (no such device node, a pipeline that cannot be made).
    std::unique_ptr<CaptureConnection> Connect() override;
    // On the worker, the camera open: a camera named by its path is named by
    // its own name and the path from here on ("USB Camera (/dev/video2)"),
    // the name telling which camera it is, the path which of two alike.
    void learnCardName(const std::string& card);
    // The driver of a V4L2 node given by its path, named so once opened.
    static std::shared_ptr<GstDriver> OfNode(const std::string& path);

    std::unique_ptr<CapturePipeline> makePipeline(std::string& why) const { return make_(why); }
    // The modes the device monitor lists (null for a description): what a
    // PipeWire camera can do, which it only tells its source once streaming.
    const GstCaps* deviceCaps() const { return deviceCaps_.get(); }
    // The V4L2 device node behind it, if any.
    const std::string& devicePath() const { return devicePath_; }
    FoundBy foundBy() const { return foundBy_; }
    // PipeWire's serial number of the camera's node, if any: unlike its id
    // and name, a node made again under the same name gets a new one. Only
    // the cameras PipeWire lists have one.
    const std::string& deviceSerial() const { return deviceSerial_; }
    bool throughPipeWire() const { return !deviceSerial_.empty(); }

private:
    mutable std::mutex nameMutex_;
    std::string name_; // guarded
    bool namedByPath_ = false;
    PipelineMaker make_;
    CapsRef deviceCaps_;
    std::string devicePath_;
    FoundBy foundBy_;
    std::string deviceSerial_;
};

namespace capture {
// The cameras the device monitor lists now, in its order. The monitor is
// started on the first call and kept running.
std::vector<std::shared_ptr<GstDriver>> FindCameras();

// For the hot-plug watches, off the UI thread. Whether the monitor still lists the camera (always
// true for one it did not find). The camera as it can be opened again: the
// same name in the monitor's list now (the same device path first), or the
// driver itself for a path or description; null while the monitor lists no
// such camera.
bool StillListed(const GstDriver& driver);
std::shared_ptr<GstDriver> FindAgain(const std::shared_ptr<GstDriver>& driver);
// For the hot-plug watches: whether the PipeWire daemon that listed this
// camera is gone (camera_service.h; false for a camera PipeWire did not
// list). FindAgain() then first waits for a daemon to answer again, and
// makes the device list anew from it: on the watch's thread, never the UI
// thread, and only once the lost camera's pipeline is closed.
bool CameraServiceGone(const GstDriver& driver);

std::vector<std::shared_ptr<CaptureDriver>> FindSystemCaptureDrivers();
// The same for a given setting (null or empty: unset).
std::vector<std::shared_ptr<CaptureDriver>> FindCaptureDrivers(const char* setting);
} // namespace capture
