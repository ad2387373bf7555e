// WM_CAP_SEQUENCE_NOFILE: the capture loop, run in the calling (UI) thread.
//
// Each pass calls the yield callback (whose peek lets Qt handle its pending
// events), then takes at most one frame. Only when neither the queue nor the
// driver had anything does the loop block, in WaitMessage, until input, a
// timer, a posted message or the driver's wake-up. Qt consumes a pending
// wake-up in any non-blocking pass over its events, so the driver is asked
// once more after the last peek before blocking, for a frame and for the end
// of its stream: either one that arrived in between would otherwise wait for
// the next wake, and after a stream's end there is none.
#include "platform/capture/capture_logging.h"
#include "platform/capture/service/abort_watch.h"
#include "platform/capture/service/capture_window_state.h"

#include <QTimer>

#include <chrono>
#include <optional>

namespace {

class TimeLimit {
public:
    explicit TimeLimit(const CAPTUREPARMS& settings)
    {
        if (!settings.fLimitEnabled)
            return;
        end_ = std::chrono::steady_clock::now() + std::chrono::seconds(settings.wTimeLimit);
        timer_.setSingleShot(true);
        timer_.setTimerType(Qt::PreciseTimer);
        QObject::connect(&timer_, &QTimer::timeout, [] { win::WakeMessageLoop(); });
        timer_.start(std::chrono::seconds(settings.wTimeLimit));
    }
    bool Reached() const { return end_ && std::chrono::steady_clock::now() >= *end_; }

private:
    std::optional<std::chrono::steady_clock::time_point> end_;
    QTimer timer_;
};

bool Deliver(CaptureWindowState& s, const CapturedFrame& frame)
{
    VIDEOHDR header {};
    header.lpData = const_cast<BYTE*>(frame.data);
    header.dwBufferLength = DWORD(frame.size);
    header.dwBytesUsed = DWORD(frame.size);
    header.dwTimeCaptured = frame.timeMs;
    header.dwFlags = VHDR_DONE | VHDR_KEYFRAME;
    if (s.videoCallback)
        s.videoCallback(s.window, &header);
    return true;
}

bool TakeFrame(CaptureWindowState& s)
{
    auto frame = s.connection->NextFrame();
    return frame && Deliver(s, *frame);
}

bool ShouldEnd(const CaptureWindowState& s, const AbortWatch& abort, const TimeLimit& limit)
{
    return s.stopRequested || abort.Triggered() || limit.Reached() || !s.connection || s.connection->Ended();
}

// The peek lets Qt handle input, which may be the abort key: look at that
// too before blocking. It also swallows the driver's wake-up for whatever
// came since the loop last asked: a frame, or the end of the stream.
void WaitForWork(CaptureWindowState& s, const AbortWatch& abort)
{
    MSG msg;
    if (PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE) || abort.Triggered())
        return;
    if (TakeFrame(s) || s.connection->Ended())
        return;
    WaitMessage();
}

// The window alone cannot tell a sequence that the abort ended from a camera
// that stopped sending: its picture holds still either way.
void SayAborted(const CaptureWindowState& s, const AbortWatch& abort)
{
    if (abort.Triggered() && !s.stopRequested)
        qCWarning(lcCapture).noquote() << QString::fromStdString("orvika: capture ended by " + abort.Cause()
                                              + "; the picture holds still until capture is started again");
}

void RunLoop(CaptureWindowState& s)
{
    AbortWatch abort(s.settings);
    TimeLimit limit(s.settings);
    for (;;) {
        if (s.yieldCallback)
            s.yieldCallback(s.window);
        if (ShouldEnd(s, abort, limit))
            return SayAborted(s, abort);
        bool delivered = TakeFrame(s);
        if (ShouldEnd(s, abort, limit))
            return SayAborted(s, abort);
        if (!delivered)
            WaitForWork(s, abort);
    }
}

} // namespace

LRESULT capture::RunCaptureSequence(const std::shared_ptr<CaptureWindowState>& state)
{
    CaptureWindowState& s = *state;
    if (s.sequenceRunning || !s.connection || !s.yieldCallback || !s.videoCallback)
        return FALSE;
    if (!s.connection->Start(s.settings))
        return FALSE;
    s.sequenceRunning = true;
    s.stopRequested = false;
    RunLoop(s);
    if (s.connection)
        s.connection->Stop();
    s.sequenceRunning = false;
    s.stopRequested = false;
    if (!IsWindow(s.window))
        s.connection.reset();
    return TRUE;
}
