#include "platform/capture/gstreamer/pipeline_worker.h"
#include "platform/capture/gstreamer/camera_problems.h"
#include "platform/capture/service/capture_state.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

using namespace std::chrono_literals;

struct PipelineWorker::Shared {
    std::mutex mutex;
    std::condition_variable wake;
    std::condition_variable done;
    std::condition_variable published; // the open's news
    struct Queued {
        Job job;
        Wanted wanted;
    };
    std::deque<Queued> jobs;
    bool quit = false;
    bool finished = false;
    // The context's pipeline, for the UI thread's calls: set and cleared by
    // the worker under the lock, never released through it.
    CapturePipeline* pipeline = nullptr;
    std::string camera; // read by the worker only
    Opened opened;
    std::shared_ptr<CallWatch> calls;
};

namespace {

// How long a running camera may send nothing before that is said.
constexpr gint64 kStallMicroseconds = 5'000'000;
// How long a running camera may send only frames that do not fit its mode
// before that is said: a damaged MJPEG frame now and then is dropped
// unsaid, and a run of them as long as this is not "now and then".
constexpr gint64 kRefusedMicroseconds = 2'000'000;

// The worker threads still running in this process. Never destroyed: a
// worker still in its camera's close when the program ends may come back to
// it at any time.
struct RunningWorkers {
    std::mutex mutex;
    std::condition_variable ended;
    int count = 0;
};

RunningWorkers& Running()
{
    static RunningWorkers* const running = new RunningWorkers;
    return *running;
}

void CheckStall(PipelineWorker::Context& c, const std::string& camera)
{
    if (!c.watching || !c.pipeline)
        return;
    gint64 now = g_get_monotonic_time();
    // Frames that come and are each refused keep the stall below from being
    // said: they are said as what they are.
    const gint64 refused = c.pipeline->frames().refusedSince();
    if (!refused)
        c.refusalSaid = false;
    else if (now - std::max(refused, c.watchSince) >= kRefusedMicroseconds && !c.refusalSaid) {
        capture::SayCameraProblem(camera, capture::FramesRefused(c.pipeline->frames().refusedIn()));
        c.refusalSaid = true;
    }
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

void Run(std::shared_ptr<PipelineWorker::Shared> shared, std::unique_ptr<CapturePipeline> pipeline)
{
    PipelineWorker::Shared& s = *shared;
    PipelineWorker::Context context;
    context.pipeline = std::move(pipeline);
    context.shared = &s;
    context.calls = s.calls;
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
        if (s.quit)
            break;
        if (!s.jobs.empty()) {
            PipelineWorker::Shared::Queued queued = std::move(s.jobs.front());
            s.jobs.pop_front();
            lock.unlock();
            PipelineWorker::Job job = std::move(queued.job);
            queued.job = nullptr;
            job(context);
            job = nullptr; // what it held goes here, not under the lock
            if (queued.wanted == PipelineWorker::Wanted::Yes)
                s.calls->awaited(-1);
            lock.lock();
            continue;
        }
        lock.unlock();
        CheckStall(context, s.camera);
        RunWatch(context.unplugWatch, context);
        RunWatch(context.returnWatch, context);
        lock.lock();
    }
    // What was still to start no longer matters. The UI thread's calls find
    // no pipeline from here; it goes to NULL, the camera closed, outside the
    // lock, so that the destructor's wait ends on time however long it takes.
    std::deque<PipelineWorker::Shared::Queued> dropped = std::move(s.jobs);
    s.pipeline = nullptr;
    lock.unlock();
    dropped.clear();
    context = PipelineWorker::Context {}; // the watches' captures go here too
    lock.lock();
    s.finished = true;
    s.done.notify_all();
    lock.unlock();
    shared.reset();
    // Nothing of ours is touched after this.
    RunningWorkers& running = Running();
    std::lock_guard ended(running.mutex);
    --running.count;
    running.ended.notify_all();
}

} // namespace

PipelineWorker::Played PipelineWorker::Context::play(const GstCaps* modeCaps, const GstCaps* deliveredCaps,
    const std::string& devicePath, bool wake)
{
    if (!pipeline)
        return { Played::Unusable, "could not be opened" };
    pipeline->halt();
    std::string why;
    if (!pipeline->configure(modeCaps, deliveredCaps, why))
        return { Played::Unusable, "cannot be used: " + why };
    StreamEnd end;
    if (pipeline->play(end, wake))
        return { Played::Playing, {} };
    // Looked at after the failure: a camera pulled out during its start is
    // gone, not refusing.
    bool gone = capture::NodeGone(devicePath);
    if (capture::IsUnplug(end, gone))
        return { Played::Unplugged, "did not start: " + end.text };
    return { Played::Refused, capture::ProblemOf(end, gone) };
}

void PipelineWorker::Context::replacePipeline(std::unique_ptr<CapturePipeline> replacement)
{
    std::unique_ptr<CapturePipeline> old = std::move(pipeline);
    pipeline = std::move(replacement);
    if (pipeline)
        pipeline->watchCalls(calls);
    {
        std::lock_guard lock(shared->mutex);
        shared->pipeline = pipeline.get();
    }
    old.reset(); // closed here, after the UI thread has lost its way to it
}

void PipelineWorker::Context::publishOpen(std::shared_ptr<GstCaps> offered)
{
    std::lock_guard lock(shared->mutex);
    shared->opened = { Opened::Open, std::move(offered) };
    shared->published.notify_all();
}

void PipelineWorker::Context::publishOpenFailed()
{
    std::lock_guard lock(shared->mutex);
    shared->opened = { Opened::Failed, nullptr };
    shared->published.notify_all();
}

void PipelineWorker::Context::renameCamera(const std::string& camera)
{
    shared->camera = camera;
    calls->renameCamera(camera);
}

PipelineWorker::PipelineWorker(std::unique_ptr<CapturePipeline> pipeline, std::string camera,
    std::chrono::milliseconds unanswered)
    : shared_(std::make_shared<Shared>())
{
    shared_->calls = std::make_shared<CallWatch>(camera, unanswered);
    if (pipeline)
        pipeline->watchCalls(shared_->calls);
    shared_->pipeline = pipeline.get();
    shared_->camera = std::move(camera);
    {
        std::lock_guard lock(Running().mutex);
        ++Running().count;
    }
    std::thread(Run, shared_, std::move(pipeline)).detach();
}

PipelineWorker::~PipelineWorker()
{
    shared_->calls->letGo();
    std::unique_lock lock(shared_->mutex);
    shared_->quit = true;
    shared_->wake.notify_all();
    // Closing a camera takes milliseconds; one that hangs is left to finish
    // by itself rather than freeze the window.
    shared_->done.wait_for(lock, 300ms, [&] { return shared_->finished; });
}

void PipelineWorker::post(Job job, Wanted wanted)
{
    if (wanted == Wanted::Yes)
        shared_->calls->awaited(+1);
    std::lock_guard lock(shared_->mutex);
    shared_->jobs.push_back({ std::move(job), wanted });
    shared_->wake.notify_all();
}

PipelineWorker::Opened PipelineWorker::opened()
{
    std::lock_guard lock(shared_->mutex);
    return shared_->opened;
}

PipelineWorker::Opened PipelineWorker::opened(std::chrono::milliseconds bound)
{
    std::unique_lock lock(shared_->mutex);
    shared_->published.wait_for(lock, bound, [&] { return shared_->opened.stage != Opened::Opening; });
    return shared_->opened;
}

bool PipelineWorker::takeFrame(TakenFrame& into)
{
    std::lock_guard lock(shared_->mutex);
    return shared_->pipeline && shared_->pipeline->frames().take(into);
}

bool PipelineWorker::hasFrames()
{
    std::lock_guard lock(shared_->mutex);
    return shared_->pipeline && shared_->pipeline->frames().hasFrames();
}

std::optional<StreamEnd> PipelineWorker::takeEnd()
{
    std::lock_guard lock(shared_->mutex);
    if (!shared_->pipeline)
        return std::nullopt;
    return shared_->pipeline->ends().take();
}

bool capture::AwaitClosingCameras(std::chrono::milliseconds bound)
{
    RunningWorkers& running = Running();
    std::unique_lock lock(running.mutex);
    return running.ended.wait_for(lock, bound, [&] { return running.count == 0; });
}
