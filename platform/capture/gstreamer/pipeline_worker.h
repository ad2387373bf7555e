// The thread that changes a connection's pipeline state. A camera can hold
// a state change for seconds (a PipeWire camera that fails to negotiate, a
// driver that hangs), so the UI thread only hands jobs over and goes on; the
// jobs run here one after another, in the order given. The worker also
// watches a streaming camera for stalls, and runs the hot-plug watches
// (hot_plug.h): whether a silent camera is gone, and whether a lost one is
// back, when it then puts a new pipeline in place of the dead one.
//
// Destroying the worker asks the thread to take the pipeline down and waits
// only a moment for it: a pipeline still stuck then finishes on its own.
#pragma once

#include "platform/capture/gstreamer/capture_pipeline.h"

#include <functional>
#include <memory>
#include <string>

class PipelineWorker {
public:
    struct Shared;

    // What a job works on: the pipeline, the stall watch and the hot-plug
    // watches. While the camera should be sending, no frame for five seconds
    // is said once.
    struct Context {
        std::shared_ptr<CapturePipeline> pipeline;
        bool watching = false;
        gint64 watchSince = 0;
        bool stallSaid = false;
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
        }
        // Puts another pipeline in place of this one, for the jobs and the
        // UI thread alike; the old one is closed here.
        void replacePipeline(std::unique_ptr<CapturePipeline> replacement);
    };
    using Job = std::function<void(Context&)>;

    PipelineWorker(std::unique_ptr<CapturePipeline> pipeline, std::string camera);
    ~PipelineWorker();
    PipelineWorker(const PipelineWorker&) = delete;
    PipelineWorker& operator=(const PipelineWorker&) = delete;

    // For what is safe from any thread: pulling frames, taking an end. The
    // reference keeps a pipeline the worker has just replaced alive for as
    // long as the caller holds it.
    std::shared_ptr<CapturePipeline> pipeline() const;
    void post(Job job);

private:
    std::shared_ptr<Shared> shared_;
};
