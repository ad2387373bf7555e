#include "platform/capture/gstreamer/pipeline_worker.h"
#include "platform/capture/gstreamer/camera_problems.h"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

using namespace std::chrono_literals;

struct PipelineWorker::Shared {
    std::mutex mutex;
    std::condition_variable wake;
    std::condition_variable done;
    std::deque<Job> jobs;
    bool quit = false;
    bool finished = false;
    std::shared_ptr<CapturePipeline> pipeline; // guarded: the UI thread reads it
    std::string camera;
};

namespace {

// How long a running camera may send nothing before that is said.
constexpr gint64 kStallMicroseconds = 5'000'000;

void CheckStall(PipelineWorker::Context& c, const std::string& camera)
{
    if (!c.watching)
        return;
    gint64 now = g_get_monotonic_time();
    gint64 last = std::max(c.pipeline->lastFrameTime(), c.watchSince);
    if (now - last < kStallMicroseconds) {
        c.stallSaid = false;
        return;
    }
    if (!c.stallSaid)
        capture::SayCameraProblem(camera, "sent no frame for 5 seconds");
    c.stallSaid = true;
}

// The watch runs from a copy of its own: it may replace or clear the watches
// (a camera lost clears the unplug watch and sets the return watch).
void RunWatch(std::function<bool(PipelineWorker::Context&)>& watch, PipelineWorker::Context& c)
{
    if (!watch)
        return;
    std::function<bool(PipelineWorker::Context&)> running = std::move(watch);
    watch = nullptr;
    if (!running(c) && !watch)
        watch = std::move(running);
}

bool Watching(const PipelineWorker::Context& c)
{
    return c.watching || c.unplugWatch || c.returnWatch;
}

void Run(std::shared_ptr<PipelineWorker::Shared> shared)
{
    PipelineWorker::Shared& s = *shared;
    PipelineWorker::Context context;
    context.pipeline = s.pipeline;
    context.shared = &s;
    std::unique_lock lock(s.mutex);
    for (;;) {
        // Idle, the thread sleeps until a job comes; only a camera that
        // should be sending, or one that is awaited, is looked at every
        // quarter second.
        auto ready = [&] { return s.quit || !s.jobs.empty(); };
        if (Watching(context))
            s.wake.wait_for(lock, 250ms, ready);
        else
            s.wake.wait(lock, ready);
        if (s.quit) {
            s.jobs.clear(); // what was still to start no longer matters
            break;
        }
        if (!s.jobs.empty()) {
            PipelineWorker::Job job = std::move(s.jobs.front());
            s.jobs.pop_front();
            lock.unlock();
            job(context);
            lock.lock();
            continue;
        }
        lock.unlock();
        CheckStall(context, s.camera);
        RunWatch(context.unplugWatch, context);
        RunWatch(context.returnWatch, context);
        lock.lock();
    }
    // To NULL here, the camera closed, unless the UI thread still holds the
    // pipeline for a moment.
    context.pipeline.reset();
    s.pipeline.reset();
    lock.unlock();
    context = PipelineWorker::Context {}; // the watches' captures go here too
    lock.lock();
    s.finished = true;
    s.done.notify_all();
}

} // namespace

void PipelineWorker::Context::replacePipeline(std::unique_ptr<CapturePipeline> replacement)
{
    std::shared_ptr<CapturePipeline> old = std::move(pipeline);
    pipeline = std::move(replacement);
    {
        std::lock_guard lock(shared->mutex);
        shared->pipeline = pipeline;
    }
    old.reset(); // closed on this thread, unless the UI thread holds it a moment longer
}

PipelineWorker::PipelineWorker(std::unique_ptr<CapturePipeline> pipeline, std::string camera)
    : shared_(std::make_shared<Shared>())
{
    shared_->pipeline = std::move(pipeline);
    shared_->camera = std::move(camera);
    std::thread(Run, shared_).detach();
}

PipelineWorker::~PipelineWorker()
{
    std::unique_lock lock(shared_->mutex);
    shared_->quit = true;
    shared_->wake.notify_all();
    // Closing a camera takes milliseconds; one that hangs is left to finish
    // by itself rather than freeze the window.
    shared_->done.wait_for(lock, 300ms, [&] { return shared_->finished; });
}

std::shared_ptr<CapturePipeline> PipelineWorker::pipeline() const
{
    std::lock_guard lock(shared_->mutex);
    return shared_->pipeline;
}

void PipelineWorker::post(Job job)
{
    std::lock_guard lock(shared_->mutex);
    shared_->jobs.push_back(std::move(job));
    shared_->wake.notify_all();
}
