// The thread that changes a connection's pipeline state. A camera can hold
// a state change for seconds (a PipeWire camera that fails to negotiate, a
// USB camera whose STREAMOFF or close hangs), so the UI thread only hands
// jobs over and goes on; the jobs run here one after another, in the order
// given. The worker also watches a streaming camera for stalls, and runs the
// hot-plug watches (hot_plug.h): whether a silent camera is gone, and whether
// a lost one is back, when it then puts a new pipeline in place of the dead
// one.
//
// Who owns what: the worker thread owns the pipeline (the job context's),
// and every pipeline goes to NULL and is released there, outside the lock
// the UI thread takes. The UI thread reaches the pipeline only through the
// calls below, under that lock, and keeps nothing of it: a taken frame is
// traded into a buffer of its own, and the source dialog's element controls
// are made and dropped within jobs (camera_controls.h). So a camera whose
// close hangs holds up no one but this thread.
//
// A connection's first pipeline comes to the worker made but not opened: the
// first job opens it and probes what the camera offers, and publishes what
// it found (opened()); a failed open is said there, and its pipeline goes to
// NULL and is released there. The calls that wait on the camera are watched
// (call_watch.h), so that a camera that does not answer is said while the
// worker waits on it.
//
// Destroying the worker asks the thread to take the pipeline down and waits
// only a moment for it: a pipeline still stuck then finishes on its own, and
// at the program's end capture::AwaitClosingCameras() (capture_state.h)
// tells whether every worker has.
#pragma once

#include "platform/capture/gstreamer/capture_pipeline.h"

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>

class PipelineWorker {
public:
    struct Shared;

    // How a play of the camera went.
    struct Played {
        enum Outcome { Playing, Unusable, Unplugged, Refused } outcome;
        std::string problem; // in the words said to the user (empty when playing)
    };

    // What a job works on: the pipeline, the stall watch and the hot-plug
    // watches. While the camera should be sending, no frame for five seconds
    // is said once.
    struct Context {
        std::unique_ptr<CapturePipeline> pipeline;
        bool watching = false;
        gint64 watchSince = 0;
        bool stallSaid = false;
        bool refusalSaid = false; // frames that come but never fit the mode
        // Each runs about every quarter second between jobs while set, until
        // it returns true.
        std::function<bool(Context&)> unplugWatch;
        std::function<bool(Context&)> returnWatch;
        // The camera was unplugged: said, its pipeline closed, its return
        // looked for.
        bool lost = false;
        // Back after an unplug while a sequence wants frames: said back once
        // it streams. What it last refused with (busy, permission), said once.
        bool backPending = false;
        std::string refusal;
        // What the camera was last played as: its mode and the delivered
        // format, for playing it again when it is back.
        std::shared_ptr<GstCaps> mode;
        std::shared_ptr<GstCaps> delivered;
        // What the camera offers, probed once when it was opened (null
        // until then, and for good when it could not be opened).
        std::shared_ptr<GstCaps> modes;
        Shared* shared = nullptr;
        std::shared_ptr<CallWatch> calls;

        void watchForStalls(bool on)
        {
            watching = on;
            watchSince = g_get_monotonic_time();
            stallSaid = false;
            refusalSaid = false;
        }
        // The one way the camera is played: halted, configured in `mode` with
        // the `delivered` format, and played. `devicePath` (empty for none)
        // tells a camera that failed because it is gone from one that refused.
        Played play(const GstCaps* modeCaps, const GstCaps* deliveredCaps, const std::string& devicePath,
            bool wake = true);
        // Puts another pipeline (or none) in place of this one, for the
        // jobs and the UI thread alike; the old one is closed here.
        void replacePipeline(std::unique_ptr<CapturePipeline> replacement);
        // What the first job found, for the UI thread: the camera open with
        // these modes, or not opened (said already; the pipeline let go).
        void publishOpen(std::shared_ptr<GstCaps> offered);
        void publishOpenFailed();
        // The camera's name as it is said from here on.
        void renameCamera(const std::string& camera);
    };
    using Job = std::function<void(Context&)>;

    // Whether someone waits for a job (the open, a start, the source
    // dialog's picture): a call that hangs in it, or before it, is said
    // (call_watch.h).
    enum class Wanted { No, Yes };

    // What the open found, as the UI thread reads it.
    struct Opened {
        enum Stage { Opening, Open, Failed } stage = Opening;
        std::shared_ptr<GstCaps> modes; // when open
    };

    // `pipeline` may be opened already, or be opened by the first job.
    // `unanswered`: how long a call may wait on the camera before that is
    // said (call_watch.h).
    PipelineWorker(std::unique_ptr<CapturePipeline> pipeline, std::string camera,
        std::chrono::milliseconds unanswered = kUnanswered);
    ~PipelineWorker();
    PipelineWorker(const PipelineWorker&) = delete;
    PipelineWorker& operator=(const PipelineWorker&) = delete;

    void post(Job job, Wanted wanted = Wanted::No);

    // For the UI thread (safe from any): none of these waits on the camera.
    // Trades the oldest frame made for `into`'s buffer.
    bool takeFrame(TakenFrame& into);
    bool hasFrames();
    std::optional<StreamEnd> takeEnd();
    Opened opened();
    // The same, waiting up to `bound` while the camera is being opened: for
    // a dialog that lists what a camera opened in a moment offers as it
    // comes up, and says a slower one is still being opened.
    Opened opened(std::chrono::milliseconds bound);

private:
    std::shared_ptr<Shared> shared_;
};
