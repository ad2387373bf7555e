// One connection's GStreamer pipeline: its factories and its states.
//   source ! capsfilter (the mode) ! fakesink
// for a mode whose frames are made into the DIB as the camera sends them
// (YUY2, the planar YUV formats, NV12, MJPEG: see ConvertedHere), else
//   source ! capsfilter (the mode) ! [decoder] ! videoscale ! videoconvert ! capsfilter (BGR) ! fakesink
// The source is a camera found by the device monitor or a source
// description. The first capsfilter fixes the mode the camera sends (size,
// rate, raw or compressed); the decoder is there only for a compressed mode
// GStreamer decodes. Scaling comes before conversion: a camera's large raw
// modes are packed YUV at two bytes a pixel, so the conversion then works on
// the small picture.
//
// The sink hands each buffer to the pipeline's frame hand-off
// (frame_handoff.h), which makes it into the DIB and lets it go at once. (So
// the sink is a fakesink with its hand-off, keeping no last frame: GStreamer
// 1.22's appsink keeps the last buffer pulled from it until the next one, and
// a stop then waits for that buffer for ever.) Its bus gives the stream's
// ends to a queue of their own (stream_ends.h).
//
// State changes (open, configure, play, halt, close) and the destructor,
// which takes the pipeline to NULL, may wait on the camera for a long time (a
// PipeWire camera that does not negotiate, a USB camera whose STREAMOFF or
// close hangs): they are for the connection's worker thread, never the UI
// thread. Taking frames and a stream's end are safe from any thread.
#pragma once

#include "platform/capture/gstreamer/call_watch.h"
#include "platform/capture/gstreamer/frame_handoff.h"
#include "platform/capture/gstreamer/gst_refs.h"
#include "platform/capture/gstreamer/stream_ends.h"

#include <gst/gst.h>

#include <memory>
#include <optional>
#include <string>

class CapturePipeline {
public:
    static std::unique_ptr<CapturePipeline> FromDescription(const std::string& description, std::string& why);
    static std::unique_ptr<CapturePipeline> FromDevice(GstDevice* device, std::string& why);
    static std::unique_ptr<CapturePipeline> FromV4l2Node(const std::string& path, std::string& why);
    ~CapturePipeline();
    CapturePipeline(const CapturePipeline&) = delete;
    CapturePipeline& operator=(const CapturePipeline&) = delete;

    // The watch of the calls that wait on the camera (call_watch.h), given
    // by the worker that holds the pipeline.
    void watchCalls(std::shared_ptr<CallWatch> calls) { calls_ = std::move(calls); }
    // The device node the source names ("/dev/video2"), if any: looked at
    // before the camera is opened, without asking it anything.
    std::string deviceNode() const;
    // Opens the source (a camera is opened in READY).
    bool open(StreamEnd& why);
    // Once open: the name a V4L2 camera's driver gives it (empty for none).
    std::string cardName() const;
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

    // Safe from any thread.
    FrameHandoff& frames() { return *frames_; }
    StreamEnds& ends() { return *ends_; }
    // Monotonic microseconds of the last frame the sink received (0: none yet).
    gint64 lastFrameTime() const { return frames_->lastFrameTime(); }
    GstElement* pipeline() const { return pipeline_; }

private:
    CapturePipeline(GstElement* pipeline, GstElement* source);
    static std::unique_ptr<CapturePipeline> FromSource(GstElement* source, std::string& why);
    bool build(std::string& why);
    GstStateChangeReturn change(GstState state, CameraCall call);
    bool route(const GstCaps* mode, std::string& why);
    bool routeFailed(std::string& why, const char* reason);
    void unlinkRoute();

    GstElement* pipeline_;
    GstElement* source_;
    GstElement* mode_ = nullptr;
    GstElement* decoder_ = nullptr;
    std::string decoderFactory_;
    bool linked_ = false;    // the mode filter reaches the sink
    bool sinkTaken_ = false; // ... with nothing between: the sink takes the camera's own frames
    GstElement* convert_ = nullptr; // videoscale ! videoconvert ! capsfilter
    GstElement* delivered_ = nullptr;
    GstElement* sink_ = nullptr;
    GstBus* bus_ = nullptr;
    std::shared_ptr<FrameHandoff> frames_;
    std::shared_ptr<StreamEnds> ends_;
    bool closed_ = false;
    std::shared_ptr<CallWatch> calls_;
};
