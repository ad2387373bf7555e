// The thread that changes a connection's pipeline state. A camera can hold
// a state change for seconds (a PipeWire camera that fails to negotiate, a
// driver that hangs), so the UI thread only hands jobs over and goes on; the
// jobs run here one after another, in the order given. The worker also
// watches a streaming camera for stalls.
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
    // What a job works on: the pipeline, and the stall watch. While the
    // camera should be sending, no frame for five seconds is said once.
    struct Context {
        CapturePipeline& pipeline;
        bool watching = false;
        gint64 watchSince = 0;
        bool stallSaid = false;
        void watchForStalls(bool on)
        {
            watching = on;
            watchSince = g_get_monotonic_time();
            stallSaid = false;
        }
    };
    using Job = std::function<void(Context&)>;

    PipelineWorker(std::unique_ptr<CapturePipeline> pipeline, std::string camera);
    ~PipelineWorker();
    PipelineWorker(const PipelineWorker&) = delete;
    PipelineWorker& operator=(const PipelineWorker&) = delete;

    // For what is safe from any thread: pulling frames, reading the bus.
    CapturePipeline& pipeline() const { return *pipeline_; }
    void post(Job job);

    struct Shared;

private:
    std::shared_ptr<Shared> shared_;
    CapturePipeline* pipeline_;
};
