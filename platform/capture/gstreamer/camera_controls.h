// The source dialog's controls of a connection's camera, kept off the UI
// thread: a camera may take seconds to answer a read or write of a control
// (uvcvideo waits 5 s for each before it gives up with ETIMEDOUT), so the UI
// thread only posts changes and reads snapshots (PostedSettings), and never
// opens the node, calls an ioctl on it or changes an element's state.
//
// A V4L2 camera's controls are reached through a node of their own
// (V4l2Controls), on a thread of the connection's own that owns that node:
// not on the camera's worker (pipeline_worker.h), because a control that does
// not answer would then hold up, for 5 s per read or write, the jobs queued
// behind it (a Start, a Stop, the hot-plug watches), while the stream itself
// has a descriptor of its own that the stuck control request does not touch.
// The thread also follows the camera's unplug and return while the dialog is
// open, letting go of the node and opening it again there.
//
// Controls of the pipeline's own elements (colour balance channels, a test
// source's pattern), for a camera without a V4L2 node, are reached on the
// camera's worker instead: the elements belong to the pipeline, which the
// worker may close or replace at any time, and only it may touch them.
//
// Who owns what: the UI thread owns CameraControls and ElementControlPanel;
// the controls thread owns V4l2Controls (the node's descriptor) and closes
// it; the worker makes and drops the element controls within each job. What
// they share (ControlDesk) is plain data, safe to drop on either thread.
#pragma once

#include "platform/capture/dialogs/source_dialog.h"
#include "platform/capture/gstreamer/pipeline_worker.h"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>

// How long a dialog about to open waits for the controls' listing: what a
// camera that answers gives in a few milliseconds is there when the dialog
// shows, and one that does not answer cannot hold up the window noticeably.
constexpr std::chrono::milliseconds kListingWait { 200 };

// The changes posted and not yet made, the snapshot last published, and the
// call on a control now in progress, shared by the UI thread and the thread
// that reaches the controls.
class ControlDesk {
public:
    struct Change {
        enum Kind { List, Set, Apply, Close } kind = List;
        PostedSettings::Values values; // Set: the one control's
        std::string path;              // List: the node the camera was at when the dialog opened
        unsigned number = 0;
    };
    using Clock = std::chrono::steady_clock;

    // UI side. Numbers the change and queues it: a Set right after a Set of
    // the same control that has not begun takes its place.
    unsigned post(Change change);
    // The snapshot; a control whose call has run past `bound` by `now` is
    // shown not answering, its label in `silent` (else left empty).
    PostedSettings::Snapshot latest(Clock::time_point now, Clock::duration bound, std::string& silent);
    // Every control shown awaited until it is read again (a dialog opens).
    void awaitAll();
    // Waits up to `bound` until the change `number` is made, or no longer
    // once the thread is in a call on the camera.
    void awaitMade(unsigned number, std::chrono::milliseconds bound);
    void finish();

    // The thread's side. The next change, waiting up to `upTo` for one;
    // none on time, or when told to quit and none is left.
    std::optional<Change> nextChange(std::chrono::milliseconds upTo = std::chrono::milliseconds(0));
    bool quitting();
    // done: the number of the last change made (0: as before).
    void publish(std::vector<SourceControl> controls, bool listed, bool reachable, unsigned done);
    // The call about to reach the camera for a control (empty: it ended).
    void calling(const std::string& name, const std::string& label);

    // True once for each control's label: it is to be said now.
    bool firstToSay(const std::string& label);

private:
    std::mutex mutex_;
    std::condition_variable wake_;      // a change posted, or the end
    std::condition_variable published_; // a snapshot published
    std::deque<Change> changes_;
    unsigned posted_ = 0;
    bool quit_ = false;
    PostedSettings::Snapshot snapshot_;
    std::string callingName_;
    std::string callingLabel_;
    Clock::time_point callingSince_;
    std::set<std::string> said_;
};

// A V4L2 camera's controls for the source dialog, on a thread of their own
// (see above). Made on the UI thread; destroying it lets the thread make the
// changes already posted, let go of the node and end by itself.
class CameraControls : public PostedSettings {
public:
    // Where the camera's node is now, given where it was when the dialog
    // opened: none while it is lost (unplugged, or back but not yet had
    // again). Called on the controls thread.
    using WhereNow = std::function<std::optional<std::string>(const std::string& path)>;

    CameraControls(std::string camera, WhereNow whereNow);
    ~CameraControls() override;
    CameraControls(const CameraControls&) = delete;
    CameraControls& operator=(const CameraControls&) = delete;

    // A dialog opens: the node at `path` opened (again), its controls listed
    // and read one by one, each shown as it comes. Until then the dialog
    // shows what was known of them, greyed. Waits a moment for the listing
    // (kListingWait), never longer.
    void open(const std::string& path);
    // The dialog is gone: the node let go of once the changes posted are made.
    void close();

    Snapshot Latest() override;
    unsigned Set(const std::string& name, int value) override;
    unsigned Apply(const Values& values) override;

private:
    std::string camera_;
    std::shared_ptr<ControlDesk> desk_;
};

// The controls of a pipeline's elements, made on the camera's worker: a
// dialog's own (listed when made), for a camera without a V4L2 node.
class ElementControlPanel : public PostedSettings {
public:
    // Waits a moment for the worker's listing (kListingWait), never longer:
    // a worker held up by its camera leaves the dialog to fill in later.
    explicit ElementControlPanel(PipelineWorker& worker);

    Snapshot Latest() override;
    unsigned Set(const std::string& name, int value) override;
    unsigned Apply(const Values& values) override;

private:
    unsigned post(ControlDesk::Change change);

    PipelineWorker& worker_;
    std::shared_ptr<ControlDesk> desk_ = std::make_shared<ControlDesk>();
};
