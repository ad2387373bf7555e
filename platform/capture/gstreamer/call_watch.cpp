/*
 * Times one device call at a time. A Scope on the worker marks the call's begin and end, and the
 * watch thread sleeps on changed_ until the bound has passed, then reports the call as a camera
 * problem or only logs it, depending on whether awaited_ is above zero. mutex_ guards the state
 * they share, and a change that can alter the thread's decision notifies changed_.
 */
#include "platform/capture/gstreamer/call_watch.h"
#include "platform/capture/capture_logging.h"
#include "platform/capture/gstreamer/camera_problems.h"

#include <utility>

namespace {

const char* Doing(CameraCall call)
{
    switch (call) {
    case CameraCall::Opening:
        return "opening it";
    case CameraCall::Starting:
        return "starting its stream";
    case CameraCall::Stopping:
        return "stopping its stream";
    case CameraCall::Closing:
        return "closing it";
    }
    return "a call";
}

long long SecondsSince(std::chrono::steady_clock::time_point since)
{
    // Whole seconds, cut off rather than rounded: 7.9 s is said as 7.
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - since).count();
}

} // namespace

// thread_ is declared last, so the members its function reads exist before it starts.
CallWatch::CallWatch(std::string camera, std::chrono::milliseconds bound)
    : bound_(bound)
    , camera_(std::move(camera))
    , thread_([this] { watchUntilQuit(); })
{
}

CallWatch::~CallWatch()
{
    {
        std::lock_guard lock(mutex_);
        quit_ = true;
    }
    changed_.notify_all();
    // Joined with mutex_ free, because the thread must take it again to see quit_.
    thread_.join();
}

CallWatch::Scope::Scope(CallWatch* watch, CameraCall call)
    : watch_(watch)
{
    if (watch_)
        watch_->callBegins(call);
}

CallWatch::Scope::~Scope()
{
    if (watch_)
        watch_->callEnds();
}

void CallWatch::callBegins(CameraCall call)
{
    std::lock_guard lock(mutex_);
    inCall_ = true;
    call_ = call;
    since_ = std::chrono::steady_clock::now();
    said_ = false;
    noted_ = false;
    changed_.notify_all();
}

// Said on the worker, which is free again.
void CallWatch::callEnds()
{
    std::string camera;
    std::string took;
    bool said = false;
    bool noted = false;
    {
        std::lock_guard lock(mutex_);
        inCall_ = false;
        // After letGo() no recovery is announced, even for a call already reported.
        said = said_ && !letGo_;
        noted = noted_;
        camera = camera_;
        took = std::string(Doing(call_)) + " took " + std::to_string(SecondsSince(since_)) + " seconds";
        changed_.notify_all();
    }
    std::lock_guard saying(saying_);
    if (said)
        capture::SayCameraProblem(camera, "answers again (" + took + ")");
    else if (noted)
        qCInfo(lcCapture) << camera.c_str() << "answered again:" << took.c_str();
}

void CallWatch::awaited(int change)
{
    std::lock_guard lock(mutex_);
    awaited_ += change;
    // Waking the thread lets a call that was only noted be reported as soon as the count rises
    // above zero.
    changed_.notify_all();
}

void CallWatch::letGo()
{
    std::lock_guard lock(mutex_);
    letGo_ = true;
    changed_.notify_all();
}

void CallWatch::renameCamera(std::string camera)
{
    std::lock_guard lock(mutex_);
    camera_ = std::move(camera);
}

// The line is made under the lock and said after it: a blocked stderr holds
// no one but this thread. (It is said before the worker can say the call
// answered: `saying_` is taken before the lock is let go.)
void CallWatch::watchUntilQuit()
{
    std::unique_lock lock(mutex_);
    while (!quit_) {
        if (!inCall_ || said_ || letGo_) {
            changed_.wait(lock);
            continue;
        }
        if (std::chrono::steady_clock::now() < since_ + bound_) {
            // With the default 7000 ms, a call begun at 10.0 s is looked at again at 17.0 s, or
            // sooner when notified.
            changed_.wait_until(lock, since_ + bound_);
            continue;
        }
        std::string camera = camera_;
        std::string what = std::string(Doing(call_)) + " has not ended in " + std::to_string(SecondsSince(since_))
            + " seconds";
        if (awaited_ > 0) {
            // Set while the lock is held, so callEnds() sees it and reports the answer even if the
            // call returns during the message.
            said_ = true;
            std::unique_lock saying(saying_);
            lock.unlock();
            capture::SayCameraProblem(camera, "does not answer: " + what + "; its picture comes when it answers");
            saying.unlock();
            lock.lock();
        } else if (!noted_) {
            noted_ = true;
            lock.unlock();
            qCInfo(lcCapture) << camera.c_str() << "does not answer, no one waiting for it:" << what.c_str();
            lock.lock();
        } else {
            // The deadline has already passed, so without this wait the loop would spin.
            changed_.wait(lock); // until someone waits for it, or it answers
        }
    }
}
