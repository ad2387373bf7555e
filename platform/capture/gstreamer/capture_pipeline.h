// One connection's GStreamer pipeline:
//   source ! capsfilter (the mode) ! appsink
// for a mode whose frames are made into the DIB as the camera sends them
// (YUY2, the planar YUV formats, NV12, MJPEG: see ConvertedHere), else
//   source ! capsfilter (the mode) ! [decoder] ! videoscale ! videoconvert ! capsfilter (BGR) ! appsink
// The source is a camera found by the device monitor or a source
// description. The first capsfilter fixes the mode the camera sends (size,
// rate, raw or compressed); the decoder is there only for a compressed mode
// GStreamer decodes. Scaling comes before conversion: a camera's large raw
// modes are packed YUV at two bytes a pixel, so the conversion then works on
// the small picture.
//
// The sink's streaming thread makes each frame into the DIB the frame
// callback receives (dib_frame.h) and lets the camera's buffer go at once:
// a camera has only a few buffers, and one held by a later stage holds the
// camera up, and a stop waits for every buffer back. (So the sink is a
// fakesink with its hand-off, keeping no last frame: GStreamer 1.22's appsink
// keeps the last buffer pulled from it until the next one, and a stop then
// waits for that buffer for ever.) The newest
// frames made (two at most: a thread that falls behind loses the oldest)
// wait for the UI thread, which takes each without a copy; the thread is
// woken once a frame while a sequence wants them.
//
// State changes (configure, play, halt) may wait on the camera for a long
// time (a PipeWire camera that does not negotiate holds them for seconds):
// they are for the connection's worker thread, never the UI thread. Taking
// frames and a stream's end are safe from any thread.
#pragma once

#include "platform/capture/gstreamer/dib_frame.h"
#include "platform/capture/gstreamer/gst_refs.h"

#include <gst/gst.h>

#include <atomic>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

// Why a stream ended by itself.
// A frame made into the DIB: valid until the next takeFrame().
struct MadeFrame {
    const BYTE* data;
    std::size_t size;
    int width;
    int height;
    GstClockTime pts; // running time, none when the source gave none
};

struct StreamEnd {
    bool endOfStream = false;
    GQuark domain = 0; // of the error
    int code = 0;
    std::string text;  // element: message (debug details)
};

class CapturePipeline {
public:
    static std::unique_ptr<CapturePipeline> FromDescription(const std::string& description, std::string& why);
    static std::unique_ptr<CapturePipeline> FromDevice(GstDevice* device, std::string& why);
    static std::unique_ptr<CapturePipeline> FromV4l2Node(const std::string& path, std::string& why);
    ~CapturePipeline();
    CapturePipeline(const CapturePipeline&) = delete;
    CapturePipeline& operator=(const CapturePipeline&) = delete;

    // Opens the source (a camera is opened in READY).
    bool open(StreamEnd& why);
    // What the source offers, asked while nothing streams: a camera answers
    // with everything it can do only before a format is fixed.
    CapsRef sourceCaps() const;
    // In READY: the mode the source is to send (null: the source's choice),
    // with the decoder it needs, and the delivered format (BGR at a size).
    bool configure(const GstCaps* mode, const GstCaps* delivered, std::string& why);
    // While playing: a new delivered size within the same mode.
    void setDelivered(const GstCaps* delivered);
    // `wake`: whether each frame wakes the UI thread (a sequence waits for
    // them); a dialog that looks at frames on its own timer wants no wake-up.
    bool play(StreamEnd& why, bool wake = true);
    // Back to READY: the camera stays open, queued frames and stream ends
    // are dropped. Nothing once closed.
    void halt();
    // To NULL for good, as for a camera that was unplugged: its dead device
    // is let go, and a later halt() does not try to open it again.
    void close();
    // The oldest frame made and not yet taken, if there is one; never
    // blocks. A frame made before a halt() is not given.
    std::optional<MadeFrame> takeFrame();
    // Whether a frame waits to be taken.
    bool hasFrames();
    // Why the stream ended by itself (error, end of stream), if it did.
    std::optional<StreamEnd> takeEnd();
    // The same, left for takeEnd().
    std::optional<StreamEnd> peekEnd();
    // Monotonic microseconds of the last frame the sink received (0: none yet).
    gint64 lastFrameTime() const { return lastFrame_.load(); }
    GstElement* pipeline() const { return pipeline_; }

private:
    CapturePipeline(GstElement* pipeline, GstElement* source);
    static std::unique_ptr<CapturePipeline> FromSource(GstElement* source, std::string& why);
    bool build(std::string& why);
    void configureSink();
    bool route(const GstCaps* mode, std::string& why);
    void unlinkRoute();
    static void OnHandoff(GstElement* sink, GstBuffer* buffer, GstPad* pad, gpointer self);
    void make(GstBuffer* buffer, GstPad* pad);
    void dropFrames();
    StreamEnd pendingError();
    static GstBusSyncReply OnBusMessage(GstBus* bus, GstMessage* message, gpointer self);
    void dropEnds();

    GstElement* pipeline_;
    GstElement* source_;
    GstElement* mode_ = nullptr;
    GstElement* decoder_ = nullptr;
    std::string decoderFactory_;
    bool linked_ = false; // the mode filter reaches the sink
    bool direct_ = false; // ... with nothing between
    GstElement* convert_ = nullptr; // videoscale ! videoconvert ! capsfilter
    GstElement* delivered_ = nullptr;
    GstElement* sink_ = nullptr;
    // The size a frame made here is made at: width << 32 | height.
    std::atomic<std::uint64_t> size_ { 0 };
    std::atomic<bool> wake_ { true };
    // The streaming thread makes each frame in maker_, then trades its bytes
    // for a spare buffer's (or the oldest waiting frame's) and queues them in
    // ready_; takeFrame() makes the frame first in ready_ the taken one, and
    // the one taken before a spare. Buffers move between the three; their
    // bytes are never copied. The lock guards ready_ and spare_.
    struct Made {
        std::vector<BYTE> bytes;
        std::size_t size = 0;
        int width = 0;
        int height = 0;
        GstClockTime pts = GST_CLOCK_TIME_NONE;
    };
    static constexpr std::size_t kWaiting = 2;
    DibFrame maker_;
    std::mutex framesMutex_;
    std::deque<Made> ready_;
    std::vector<Made> spare_;
    Made taken_;
    GstBus* bus_ = nullptr;
    // Errors and ends of stream, kept from the bus by whichever thread posts
    // them; nothing else is kept.
    std::mutex endsMutex_;
    std::deque<GstMessage*> ends_;
    std::atomic<gint64> lastFrame_ { 0 };
    bool closed_ = false;
};
