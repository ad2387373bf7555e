// The scripted driver: frames and answers from a ScriptedCapture, for tests.
#include "tests/support/scripted_driver.h"

#include <QTimer>

#include <chrono>

namespace {

using Clock = std::chrono::steady_clock;

// Plays a shared script back as a capture connection. Start copies the frames and the pacing,
// NextFrame hands out at most one frame per call and arms a wake-up when it is called too early,
// and Ended tells a finished stream from one that waits for a stop. Feature and dialog answers are
// read from the script at each call, so edits to them show at once, while new frames wait for the
// next Start.
class ScriptedConnection : public CaptureConnection {
public:
    explicit ScriptedConnection(std::shared_ptr<const ScriptedCapture> script)
        : script_(std::move(script))
    {
        waker_.setSingleShot(true);
        waker_.setTimerType(Qt::PreciseTimer);
        waker_.callOnTimeout([] { win::WakeMessageLoop(); });
    }

    bool Supports(CaptureFeature feature) const override
    {
        switch (feature) {
        case CaptureFeature::Overlay:
            return script_->overlayAccepted;
        case CaptureFeature::YieldCallback:
            return !script_->refuseYieldCallback;
        case CaptureFeature::VideoCallback:
            return !script_->refuseVideoCallback;
        }
        return false;
    }

    bool Start(const CAPTUREPARMS&) override
    {
        if (script_->refuseSequence)
            return false;
        // A copy, because NextFrame returns pointers into these bytes: editing the script's frames
        // in mid-sequence leaves them valid until the next Start.
        frames_ = script_->frames;
        interval_ = std::chrono::milliseconds(script_->frameIntervalMs);
        endAfterFrames_ = script_->endAfterFrames;
        next_ = 0;
        started_ = Clock::now();
        // Due at once, so the first frame does not wait an interval.
        due_ = started_;
        return true;
    }

    std::optional<CapturedFrame> NextFrame() override
    {
        if (next_ >= frames_.size())
            return std::nullopt;
        Clock::time_point now = Clock::now();
        if (now < due_) {
            WakeAt(due_ - now);
            return std::nullopt;
        }
        // Counted from this delivery, not from the old due time, so a late call brings no burst:
        // at 100 ms, a frame taken at 130 is followed at 230.
        due_ = now + interval_;
        const std::vector<BYTE>& bytes = frames_[next_++];
        // An empty frame still has an address, as a driver's buffer would.
        const BYTE* data = bytes.empty() ? &empty_ : bytes.data();
        auto since = std::chrono::duration_cast<std::chrono::milliseconds>(now - started_);
        return CapturedFrame { data, bytes.size(), DWORD(since.count()) };
    }

    bool Ended() override { return endAfterFrames_ && next_ >= frames_.size(); }
    void Stop() override { waker_.stop(); }
    bool FormatDialog() override { return script_->dialogsAccept; }
    SourceDialogResult SourceDialog() override { return { script_->dialogsAccept, nullptr }; }

private:
    // A camera wakes the loop when its frame is ready; so does this driver.
    void WakeAt(Clock::duration remaining)
    {
        // Repeated early calls keep the pending wake-up. Rounding up (2.3 ms to 3) avoids waking
        // before the frame is due.
        if (!waker_.isActive())
            waker_.start(std::chrono::ceil<std::chrono::milliseconds>(remaining));
    }

    std::shared_ptr<const ScriptedCapture> script_;
    std::vector<std::vector<BYTE>> frames_;
    std::chrono::milliseconds interval_ {};
    bool endAfterFrames_ = false;
    std::size_t next_ = 0;
    Clock::time_point started_;
    Clock::time_point due_;
    BYTE empty_ = 0;
    QTimer waker_;
};

} // namespace

ScriptedCaptureDriver::ScriptedCaptureDriver(ScriptedCapture script)
    : script_(std::make_shared<ScriptedCapture>(std::move(script)))
{
}

std::string ScriptedCaptureDriver::Name() const
{
    return "Scripted capture driver";
}

std::unique_ptr<CaptureConnection> ScriptedCaptureDriver::Connect()
{
    if (!script_->connects)
        return nullptr;
    return std::make_unique<ScriptedConnection>(script_);
}
