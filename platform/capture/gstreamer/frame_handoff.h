// The frames a pipeline's sink hands over to whoever takes them. The sink's
// streaming thread makes each camera buffer into the DIB (dib_frame.h) and
// lets the buffer go at once: a camera has only a few buffers, a stop waits
// for every one of them back, and one held here would hold the camera up.
// The newest frames made (two at most: a taker that falls behind loses the
// oldest) wait until they are taken.
//
// Buffers are traded, never copied: the streaming thread makes a frame in
// its own buffer, trades it for a spare (or the oldest waiting frame's) and
// queues it; take() trades the first waiting frame for the taker's own
// buffer, whose old bytes become a spare. A taken frame is the taker's for
// as long as it likes, whatever becomes of the pipeline.
//
// Owned through a shared pointer by the pipeline and by the sink's hand-off
// signal (which lets its reference go when the sink is finalized), so a
// hand-off under way never outlives what it writes to.
#pragma once

#include "platform/capture/gstreamer/dib_frame.h"

#include <gst/gst.h>

#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

// A frame made into the DIB, in a buffer of the taker's.
struct TakenFrame {
    std::vector<BYTE> bytes;
    std::size_t size = 0;
    int width = 0;
    int height = 0;
    GstClockTime pts = GST_CLOCK_TIME_NONE; // running time, none when the source gave none
};

class FrameHandoff {
public:
    // Connects a new hand-off to the sink's "handoff" signal.
    static std::shared_ptr<FrameHandoff> ConnectTo(GstElement* sink);

    // The size a frame made at the sink is made at (0 x 0: its own), for a
    // mode whose frames reach the sink as the camera sends them.
    void makeAt(int width, int height);
    void wakeOnEachFrame(bool wake) { wake_ = wake; }
    // Made on the streaming thread: the camera's buffer, with the pad's caps.
    void make(GstCaps* caps, GstBuffer* buffer);
    // Trades the oldest waiting frame for `into`; false (and `into` as it
    // was) when none waits. Never blocks.
    bool take(TakenFrame& into);
    bool hasFrames();
    // The waiting frames are dropped (a halt: they belong to a stream that
    // has ended).
    void drop();
    // Monotonic microseconds of the last buffer the sink received (0: none
    // since the last clear).
    gint64 lastFrameTime() const { return lastFrame_.load(); }
    void clearLastFrameTime()
    {
        lastFrame_ = 0;
        refusedSince_ = 0;
    }
    // Monotonic microseconds of the first buffer refused since the last frame
    // made (0: none refused since): a camera whose buffers come, so that it
    // is not silent, but none of which fits its mode (each JPEG of another
    // size than the mode's, or not a picture at all).
    gint64 refusedSince() const { return refusedSince_.load(); }
    // The mode (caps) the first of those refused buffers came in.
    std::string refusedIn();

private:
    static constexpr std::size_t kWaiting = 2;
    std::atomic<std::uint64_t> size_ { 0 }; // width << 32 | height
    std::atomic<bool> wake_ { true };
    std::atomic<gint64> lastFrame_ { 0 };
    std::atomic<gint64> refusedSince_ { 0 };
    std::string refusedIn_; // guarded
    DibFrame maker_; // the streaming thread's alone
    std::mutex mutex_;
    std::deque<TakenFrame> ready_; // guarded
    std::vector<std::vector<BYTE>> spare_; // guarded
};
