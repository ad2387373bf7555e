// The calls a camera's worker makes that can wait on the device (opening it,
// starting and stopping its stream, closing it), watched from a thread of
// the watch's own, since the worker itself is stuck in them. uvcvideo gives
// a USB camera 5 s to answer each request it sends: a call still waiting
// well past that (kUnanswered) is no slow answer but none. Such a call is
// said once, as the camera not answering and what it was asked, as soon as
// anyone waits for it: the call is made for a job someone waits for (the
// open at connecting, a start, the source dialog's picture), or such a job is
// queued behind it, which is then said at once, however long the call has
// hung already. When the call returns after that, the camera is said to
// answer again, and the worker goes on with what waited. A call no one
// waits for (a stop, a camera closed as the program ends or as another
// camera is chosen, the worker's own tries at a camera lost or silent,
// whose trouble was said already) is only noted in the capture category's
// info.
//
// Threads: begin/end and the scope on the worker; awaited(), letGo() and
// renameCamera() from any thread; the watch thread only waits and says. The watch
// is shared by the worker and each pipeline it holds, and ends its thread
// when the last of them lets it go (never on the watch thread itself).
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

// What the worker asks of the camera.
enum class CameraCall { Opening, Starting, Stopping, Closing };

inline constexpr std::chrono::milliseconds kUnanswered { 7000 };

class CallWatch {
public:
    explicit CallWatch(std::string camera, std::chrono::milliseconds bound = kUnanswered);
    ~CallWatch();
    CallWatch(const CallWatch&) = delete;
    CallWatch& operator=(const CallWatch&) = delete;

    // On the worker, around one call (not nested).
    class Scope {
    public:
        Scope(CallWatch* watch, CameraCall call);
        ~Scope();
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;

    private:
        CallWatch* watch_;
    };

    // A job someone waits for is queued (+1), or the worker is through with
    // it (-1).
    void awaited(int change);
    // The camera is let go of: nothing it hangs in is said from here on.
    void letGo();
    // The camera's name as said, once the worker learned it.
    void renameCamera(std::string camera);

private:
    void callBegins(CameraCall call);
    void callEnds();
    void watchUntilQuit();

    const std::chrono::milliseconds bound_;
    std::mutex mutex_;
    std::mutex saying_; // taken after mutex_, never the other way
    std::condition_variable changed_;
    std::string camera_;
    bool inCall_ = false;
    CameraCall call_ = CameraCall::Opening;
    std::chrono::steady_clock::time_point since_;
    bool said_ = false;  // this call was said not to answer
    bool noted_ = false; // ... or noted, no one waiting for it
    int awaited_ = 0;
    bool letGo_ = false;
    bool quit_ = false;
    std::thread thread_;
};
