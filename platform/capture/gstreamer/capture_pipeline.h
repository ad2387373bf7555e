// One connection's GStreamer pipeline:
//   source ! capsfilter (the mode) ! [decoder] ! videoscale ! videoconvert ! capsfilter (BGR) ! appsink
// The source is a camera found by the device monitor or a source
// description. The first capsfilter fixes the mode the camera sends (size,
// rate, raw or compressed); the decoder is there only for a compressed mode.
// Scaling comes before conversion: a camera's large raw modes are packed YUV
// at two bytes a pixel, so the conversion then works on the small picture.
// The appsink keeps at most a couple of frames and, from its streaming
// thread, only wakes the UI thread.
//
// State changes (configure, play, halt) may wait on the camera for a long
// time (a PipeWire camera that does not negotiate holds them for seconds):
// they are for the connection's worker thread, never the UI thread. Pulling
// frames and taking a stream's end are safe from any thread.
#pragma once

#include "platform/capture/gstreamer/gst_refs.h"

#include <gst/app/gstappsink.h>

#include <atomic>
#include <deque>
#include <mutex>
#include <optional>
#include <string>

// Why a stream ended by itself.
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
    // with the decoder it needs, and the delivered format.
    bool configure(const GstCaps* mode, const GstCaps* delivered, std::string& why);
    // While playing: a new delivered size within the same mode.
    void setDelivered(const GstCaps* delivered);
    bool play(StreamEnd& why);
    // Back to READY: the camera stays open, queued frames and stream ends
    // are dropped. Nothing once closed.
    void halt();
    // To NULL for good, as for a camera that was unplugged: its dead device
    // is let go, and a later halt() does not try to open it again.
    void close();
    // A frame if one is queued; never blocks. Null otherwise.
    GstSample* tryPull();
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
    bool placeDecoder(const std::string& factory, std::string& why);
    StreamEnd pendingError();
    static GstBusSyncReply OnBusMessage(GstBus* bus, GstMessage* message, gpointer self);
    void dropEnds();

    GstElement* pipeline_;
    GstElement* source_;
    GstElement* mode_ = nullptr;
    GstElement* decoder_ = nullptr;
    std::string decoderFactory_;
    bool linked_ = false; // the mode filter reaches the tail (through the decoder)
    GstElement* tail_ = nullptr;
    GstElement* delivered_ = nullptr;
    GstAppSink* sink_ = nullptr;
    GstBus* bus_ = nullptr;
    // Errors and ends of stream, kept from the bus by whichever thread posts
    // them; nothing else is kept.
    std::mutex endsMutex_;
    std::deque<GstMessage*> ends_;
    std::atomic<gint64> lastFrame_ { 0 };
    bool closed_ = false;
};
