/*
 * Makes each buffer the sink receives into a DIB on the streaming thread and queues it until
 * take() collects it. Conversion runs outside the lock; the mutex covers the queue, the spare
 * buffers and the refused caps text. Pixel buffers circulate between maker, queue, taker and
 * spares, so finished frames are never copied.
 */
#include "platform/capture/gstreamer/frame_handoff.h"
#include "platform/capture/capture_logging.h"
#include "platform/capture/gstreamer/gst_support.h"
#include "platform/capture/gstreamer/video_format.h"
#include "platform/win_messages.h"

namespace {

// Runs on the streaming thread; `data` is the signal's own reference.
void OnHandoff(GstElement*, GstBuffer* buffer, GstPad* pad, gpointer data)
{
    CapsRef caps(gst_pad_get_current_caps(pad));
    (*static_cast<std::shared_ptr<FrameHandoff>*>(data))->make(caps.get(), buffer);
}

void ReleaseHandoff(gpointer data, GClosure*)
{
    delete static_cast<std::shared_ptr<FrameHandoff>*>(data);
}

} // namespace

std::shared_ptr<FrameHandoff> FrameHandoff::ConnectTo(GstElement* sink)
{
    auto handoff = std::make_shared<FrameHandoff>();
    // The connection holds its own reference, so the hand-off lives as long as the signal can
    // fire; ReleaseHandoff drops it with the closure.
    g_signal_connect_data(sink, "handoff", G_CALLBACK(OnHandoff), new std::shared_ptr<FrameHandoff>(handoff),
        ReleaseHandoff, GConnectFlags(0));
    return handoff;
}

void FrameHandoff::makeAt(int width, int height)
{
    // One store for both numbers keeps make() from pairing a new width with an old height: 640x480
    // becomes 640 << 32 | 480.
    size_ = std::uint64_t(std::uint32_t(width)) << 32 | std::uint32_t(height);
}

void FrameHandoff::make(GstCaps* caps, GstBuffer* buffer)
{
    const gint64 now = g_get_monotonic_time();
    lastFrame_.store(now);
    std::uint64_t size = size_.load();
    if (!maker_.assign(caps, buffer, int(size >> 32), int(size & 0xffffffffu))) {
        if (!maker_.mjpeg())
            qCInfo(lcCapture) << "dropped a frame that cannot be made into the picture:"
                              << capture::CapsText(caps).c_str();
        gint64 none = 0;
        // Only the first refusal of a run records its time and caps; later ones find a non-zero
        // value until a good frame stores 0.
        if (refusedSince_.compare_exchange_strong(none, now)) {
            std::lock_guard lock(mutex_);
            refusedIn_ = capture::CapsText(caps);
        }
        return;
    }
    refusedSince_.store(0);
    {
        std::lock_guard lock(mutex_);
        TakenFrame made;
        // A full queue gives up its oldest frame and that frame's buffer is reused, so a slow
        // taker still gets recent pictures.
        if (ready_.size() >= kWaiting) {
            made = std::move(ready_.front());
            ready_.pop_front();
        } else if (!spare_.empty()) {
            made.bytes = std::move(spare_.back());
            spare_.pop_back();
        }
        maker_.swapBytes(made.bytes);
        made.size = maker_.size();
        made.width = maker_.width();
        made.height = maker_.height();
        made.pts = GST_BUFFER_PTS(buffer);
        ready_.push_back(std::move(made));
    }
    if (wake_.load())
        win::WakeMessageLoop();
}

bool FrameHandoff::take(TakenFrame& into)
{
    std::lock_guard lock(mutex_);
    if (ready_.empty())
        return false;
    // Set aside before the move overwrites it, to become a spare.
    std::vector<BYTE> old = std::move(into.bytes);
    into = std::move(ready_.front());
    ready_.pop_front();
    if (old.capacity())
        spare_.push_back(std::move(old));
    return true;
}

std::string FrameHandoff::refusedIn()
{
    std::lock_guard lock(mutex_);
    return refusedIn_;
}

bool FrameHandoff::hasFrames()
{
    std::lock_guard lock(mutex_);
    return !ready_.empty();
}

void FrameHandoff::drop()
{
    std::lock_guard lock(mutex_);
    for (TakenFrame& made : ready_)
        spare_.push_back(std::move(made.bytes));
    ready_.clear();
}
