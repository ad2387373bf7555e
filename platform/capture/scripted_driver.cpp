// The scripted driver: frames and answers from a ScriptedCapture, for tests.
#include "platform/capture/scripted_driver.h"
#include "platform/capture/capture_driver.h"

#include <QTimer>

#include <chrono>

namespace {

using Clock = std::chrono::steady_clock;

// Holds the one script that the driver and its connections share. Connections read their yes-or-no
// answers from it at each call, but copy the frames and timing when a sequence starts.
ScriptedCapture& Script()
{
    static ScriptedCapture script;
    return script;
}

class ScriptedConnection : public CaptureConnection {
public:
    ScriptedConnection()
    {
        waker_.setSingleShot(true);
        waker_.setTimerType(Qt::PreciseTimer);
        // Ends the capture loop's blocking wait once the next frame is due, so that the loop asks
        // for it.
        waker_.callOnTimeout([] { WakeMessageLoop(); });
    }

    bool acceptsOverlay() override { return Script().overlayAccepted; }
    bool acceptsYieldCallback() override { return !Script().refuseYieldCallback; }
    bool acceptsVideoCallback() override { return !Script().refuseVideoCallback; }

    bool start(const CAPTUREPARMS&) override
    {
        if (Script().refuseSequence)
            return false;
        // A copy, because delivered frames point into it: replacing the script during a sequence
        // leaves those pointers valid.
        frames_ = Script().frames;
        interval_ = std::chrono::milliseconds(Script().frameIntervalMs);
        endAfterFrames_ = Script().endAfterFrames;
        next_ = 0;
        started_ = Clock::now();
        due_ = started_;
        return true;
    }

    std::optional<CapturedFrame> nextFrame() override
    {
        // No wake is armed after the last frame; the loop then waits for a stop unless ended()
        // reports the end.
        if (next_ >= frames_.size())
            return std::nullopt;
        Clock::time_point now = Clock::now();
        if (now < due_) {
            wakeAt(due_ - now);
            return std::nullopt;
        }
        // Counted from the delivery, not from the old due time, so a late pass causes no burst:
        // with 40 ms, a frame due at 40 but taken at 50 puts the next at 90.
        due_ = now + interval_;
        const std::vector<BYTE>& bytes = frames_[next_++];
        // An empty frame still has an address, as a driver's buffer would.
        const BYTE* data = bytes.empty() ? &empty_ : bytes.data();
        auto since = std::chrono::duration_cast<std::chrono::milliseconds>(now - started_);
        return CapturedFrame { data, bytes.size(), DWORD(since.count()) };
    }

    // With no frames at all, this is true as soon as the sequence starts.
    bool ended() override { return endAfterFrames_ && next_ >= frames_.size(); }
    void stop() override { waker_.stop(); }
    bool formatDialog() override { return Script().dialogsAccept; }
    bool sourceDialog() override { return Script().dialogsAccept; }

private:
    // A camera wakes the loop when its frame is ready; so does this driver.
    void wakeAt(Clock::duration remaining)
    {
        // One pass may ask twice, and the due time has not moved, so a running timer stands.
        // Rounding up, 3.2 ms to 4, keeps it from firing early.
        if (!waker_.isActive())
            waker_.start(std::chrono::ceil<std::chrono::milliseconds>(remaining));
    }

    std::vector<std::vector<BYTE>> frames_;
    std::chrono::milliseconds interval_ {};
    bool endAfterFrames_ = false;
    std::size_t next_ = 0;
    Clock::time_point started_;
    Clock::time_point due_;
    BYTE empty_ = 0;
    QTimer waker_;
};

class ScriptedDriver : public CaptureDriver {
public:
    std::string name() const override { return "Scripted capture driver"; }
    std::unique_ptr<CaptureConnection> connect() override
    {
        if (!Script().connects)
            return nullptr;
        return std::make_unique<ScriptedConnection>();
    }
};

} // namespace

void UseScriptedCaptureDriver(const ScriptedCapture& script)
{
    // Also changes the answers of connections that are already open.
    Script() = script;
    SetCaptureDriverList({ std::make_shared<ScriptedDriver>() });
}

void UseNoCaptureDriver()
{
    SetCaptureDriverList({});
}

void UseSystemCaptureDrivers()
{
    UseSystemCaptureDriverList();
}
