// Cameras that go away and come back during a run, watched from a
// connection's worker thread: the watch's device-monitor questions and its
// opens of a returning camera happen there, never on the UI thread. (The
// source dialog lists cameras and opens the one chosen on the UI thread,
// while the user waits on the dialog.)
//
// Going away shows in one of two ways. A V4L2 camera's source fails on its
// bus (ENODEV, a poll error), which the connection reads on the UI thread. A
// PipeWire camera's source just falls silent when its node is removed, so a
// camera the device monitor listed is looked for in its list once a second
// while it sends nothing; no longer listed is unplugged.
//
// Coming back: once a second, the same camera is looked for (the same name
// in the device monitor's list, or the same device path or description
// opened again). When it opens, its new pipeline takes the dead one's place
// in the worker, the return is said once, and the connection, woken, adopts
// the camera and plays it again if a sequence wants frames.
#pragma once

#include "platform/capture/gstreamer/gst_drivers.h"
#include "platform/capture/gstreamer/pipeline_worker.h"

#include <atomic>
#include <memory>
#include <mutex>

// What the watches report to the connection, shared with the worker, which
// may outlive it.
struct HotPlugNews {
    std::atomic<int> unplugged { -1 }; // the start during which the camera fell silent and left the list
    std::atomic<bool> returned { false };
    std::mutex mutex;
    std::shared_ptr<GstDriver> returnedAs; // guarded; the camera as found again
};

namespace capture {
// Opens a camera's pipeline (READY: the device is opened); null with the
// reason in `why` when it cannot be opened.
std::unique_ptr<CapturePipeline> OpenPipeline(const GstDriver& driver, std::string& why);
// Whether the driver's device node, if it has one, is gone.
bool DeviceGone(const GstDriver& driver);

// While the camera should be sending: after a second of silence, looks once
// a second whether the device monitor still lists it. Only for a camera the
// monitor found (a description or a device path it does not list shows its
// unplug on the bus).
std::function<bool(PipelineWorker::Context&)> UnplugWatch(std::shared_ptr<GstDriver> driver,
    std::shared_ptr<HotPlugNews> news, int start);
// After an unplug: once a second, whether the camera can be opened again.
std::function<bool(PipelineWorker::Context&)> ReturnWatch(std::shared_ptr<GstDriver> driver,
    std::shared_ptr<HotPlugNews> news);
} // namespace capture

// How long a silent camera the monitor found goes before it is looked for,
// and how often a lost one is tried.
inline constexpr gint64 kHotPlugMicroseconds = 1'000'000;
