// One connection's GStreamer pipeline:
//   source ! videoconvert ! videoscale ! capsfilter ! appsink
// The source is a camera found by the device monitor or a source
// description. The capsfilter fixes the delivered format (BGR, the chosen
// size, the requested rate when the source offers it); the appsink keeps at
// most a couple of frames and, from its streaming thread, only wakes the UI
// thread.
#pragma once

#include "platform/capture/gst_support.h"

#include <gst/app/gstappsink.h>

#include <optional>
#include <string>

class CapturePipeline {
public:
    static std::unique_ptr<CapturePipeline> FromDescription(const std::string& description, std::string& why);
    static std::unique_ptr<CapturePipeline> FromDevice(GstDevice* device, std::string& why);
    ~CapturePipeline();
    CapturePipeline(const CapturePipeline&) = delete;
    CapturePipeline& operator=(const CapturePipeline&) = delete;

    // Opens the source (a camera is opened in READY).
    bool open(std::string& why);
    // What the source offers, as seen at the converter's input.
    CapsRef sourceCaps() const;
    void setFormat(GstCaps* caps);
    bool play(std::string& why);
    // Back to READY: the camera stays open, queued frames are dropped.
    void halt();
    // A frame if one is queued; never blocks. Null otherwise.
    GstSample* tryPull();
    // Why the stream ended by itself (error, end of stream), if it did.
    std::optional<std::string> takeEnd();
    GstElement* pipeline() const { return pipeline_; }

private:
    explicit CapturePipeline(GstElement* pipeline);
    bool findParts(std::string& why);
    void configureSink();
    std::string pendingError();

    GstElement* pipeline_;
    GstElement* convert_ = nullptr;
    GstElement* filter_ = nullptr;
    GstAppSink* sink_ = nullptr;
    GstBus* bus_ = nullptr;
};
