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
// Destroying the worker asks the thread to take the pipeline down and waits
// only a moment for it: a pipeline still stuck then finishes on its own, and
// at the program's end capture::AwaitClosingCameras() (capture_state.h)
// tells whether every worker has.
#pragma once

#include "platform/capture/gstreamer/capture_pipeline.h"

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
        Shared* shared = nullptr;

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
        // Puts another pipeline in place of this one, for the jobs and the
        // UI thread alike; the old one is closed here.
        void replacePipeline(std::unique_ptr<CapturePipeline> replacement);
    };
    using Job = std::function<void(Context&)>;

    PipelineWorker(std::unique_ptr<CapturePipeline> pipeline, std::string camera);
    ~PipelineWorker();
    PipelineWorker(const PipelineWorker&) = delete;
    PipelineWorker& operator=(const PipelineWorker&) = delete;

    void post(Job job);

    // For the UI thread (safe from any): none of these waits on the camera.
    // Trades the oldest frame made for `into`'s buffer.
    bool takeFrame(TakenFrame& into);
    bool hasFrames();
    std::optional<StreamEnd> takeEnd();

private:
    std::shared_ptr<Shared> shared_;
};
