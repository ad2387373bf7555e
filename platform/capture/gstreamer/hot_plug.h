// Cameras that go away and come back during a run, watched from a
// connection's worker thread: the watch's device-monitor questions and its
// opens of a returning camera happen there, never on the UI thread. (The
// source dialog lists cameras on the UI thread, while the user waits on the
// dialog; the one chosen is opened on a worker of its own.)
//
// Going away shows in one of three ways. A V4L2 camera's source fails on its
// bus (ENODEV, a poll error); the worker looks at the bus four times a
// second while the camera streams, so the unplug is said when it happens,
// whatever the UI thread is doing (a modal dialog, a long handler). A
// PipeWire camera's source just falls silent when its node is removed, so a
// camera the device monitor listed is looked for in its list once a second
// while it sends nothing; no longer listed is unplugged. A PipeWire camera
// also falls silent when the PipeWire daemon goes (restarted, crashed), and
// the monitor then lists the dead daemon's nodes for ever: so a silent one is
// first asked whether its daemon is gone (camera_service.h), which is said
// as the camera service gone, not as an unplug. Either way the worker says
// it, closes the dead pipeline and looks for the camera's return; the
// connection, woken, waits with the last picture.
//
// A PipeWire daemon that hangs keeps its connections and its list: its
// cameras just send nothing, said as any camera that sent no frame for 5
// seconds. Its streams stay silent after it goes on, so a PipeWire camera
// still silent then, with its daemon still there and still listing it, is
// opened anew and played again in the mode it played (the open waits on the
// worker for as long as the daemon hangs), and again each 5 seconds it stays
// silent; it is said back at its first frame. The silence is not said again
// meanwhile.
//
// Coming back: once a second, the same camera is looked for (the same name
// in the device monitor's list, or the same device path or description
// opened again). A camera that is there but cannot be had (busy because
// another program took it meanwhile, permission denied) is said once and
// tried again at the same pace. When it opens, its new pipeline takes the
// dead one's place in the worker and the connection, woken, adopts it. With
// no sequence wanting frames its return is said then; otherwise the worker
// plays it again at once, in the mode it last played, and says it back when
// its first frame comes. A refusal on the way (busy at format setting or at
// stream start) closes it again, is said once, and the return is looked for
// again.
//
// Every attempt's pipeline, failed or dead, is taken to NULL and released
// on the worker: nothing of it stays.
#pragma once

#include "platform/capture/gstreamer/gst_drivers.h"
#include "platform/capture/gstreamer/pipeline_worker.h"

#include <atomic>
#include <memory>
#include <mutex>

// What the watches report to the connection, shared with the worker, which
// may outlive it.
struct HotPlugNews {
    std::atomic<int> unplugged { -1 }; // the start during which the camera was lost (said by the worker)
    std::atomic<bool> returned { false };
    // Lost now: set when the worker closes the camera's dead pipeline, and
    // cleared when it has the camera again (returnedAs then says where).
    std::atomic<bool> gone { false };
    std::atomic<int> wanted { -1 };        // the start whose sequence wants frames (set by the connection)
    std::atomic<int> playedBack { -1 };    // the start the worker played the returned camera for
    std::atomic<bool> returning { false }; // back and played, not yet streaming: its ends are the worker's
    std::mutex mutex;
    std::shared_ptr<GstDriver> returnedAs; // guarded; the camera as found again
};

namespace capture {
// Opens a camera's pipeline (READY: the device is opened), its calls
// watched by `calls`; null with the reason in `why` when it cannot be
// opened, and with `refused` set when the camera is there but cannot be had
// (busy, permission denied). On a worker.
std::unique_ptr<CapturePipeline> OpenPipeline(const GstDriver& driver, std::string& why, bool* refused = nullptr,
    std::shared_ptr<CallWatch> calls = nullptr);
// The same for a pipeline made already; false when it could not be opened
// (it is then in NULL).
bool OpenMade(const GstDriver& driver, CapturePipeline& pipeline, std::string& why, bool* refused = nullptr);
// The words for a camera whose device node is not there when it is to be
// opened (empty when it is, or it has none): looked at without asking the
// device anything.
std::string NodeMissing(const std::string& node);
// Whether the driver's device node, if it has one, is gone.
bool DeviceGone(const GstDriver& driver);

// While the camera should be sending: an unplug on its bus; for a camera the
// monitor found, after a second of silence, whether the monitor still lists
// it (once a second). For a camera just back, its first frame (said back) or
// a refusal.
std::function<bool(PipelineWorker::Context&)> UnplugWatch(std::shared_ptr<GstDriver> driver,
    std::shared_ptr<HotPlugNews> news, int start);
// On the worker: the camera is gone. Said once, its pipeline closed, its
// return looked for; the connection learns it through `news`.
void LoseCamera(PipelineWorker::Context& c, const std::shared_ptr<GstDriver>& driver,
    const std::shared_ptr<HotPlugNews>& news, int start, const std::string& details);
// On the worker: the PipeWire daemon that served the camera is gone. Said
// once as that, its pipeline closed, its return looked for as after an
// unplug: in the device list made anew once a daemon answers again.
void LoseWithService(PipelineWorker::Context& c, const std::shared_ptr<GstDriver>& driver,
    const std::shared_ptr<HotPlugNews>& news, int start);
// On the worker: a camera back after an unplug refused to start (`problem`).
// Said unless it was the last thing said of it; then as lost again.
void RefuseReturn(PipelineWorker::Context& c, const std::shared_ptr<GstDriver>& driver,
    const std::shared_ptr<HotPlugNews>& news, int start, const std::string& problem);
// While no sequence plays a camera with a device node (idle, or played for
// the source dialog): the node gone is an unplug, said and its dead
// pipeline closed at once, four times a second at most after it. A
// descriptor held on an unplugged camera keeps its number taken, so that a
// camera let go of only at the next start would have come back at another
// number. None for a camera without a node.
std::function<bool(PipelineWorker::Context&)> IdleWatch(std::shared_ptr<GstDriver> driver,
    std::shared_ptr<HotPlugNews> news);
// After an unplug: once a second, whether the camera can be opened again;
// the first look at once, or a second after a try that was `justTried`.
std::function<bool(PipelineWorker::Context&)> ReturnWatch(std::shared_ptr<GstDriver> driver,
    std::shared_ptr<HotPlugNews> news, bool justTried = false);
} // namespace capture

// How long a silent camera the monitor found goes before it is looked for,
// and how often a lost one is tried.
inline constexpr gint64 kHotPlugMicroseconds = 1'000'000;
// How long a PipeWire camera stays silent, its daemon there, before it is
// opened anew (the stall is said at the same time), and between two tries.
inline constexpr gint64 kPlayAnewMicroseconds = 5'000'000;
