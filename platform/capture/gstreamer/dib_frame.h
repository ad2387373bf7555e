// Turns a delivered GStreamer sample (BGR, top-down rows at GStreamer's
// stride) into the DIB layout the frame callback receives: rows bottom-up,
// each padded to 4 bytes. The buffer is kept and reused; it grows only when
// the format grows.
#pragma once

#include "platform/capture/gstreamer/gst_refs.h"

#include <gst/video/video.h>

#include <cstddef>
#include <vector>

class DibFrame {
public:
    DibFrame() = default;
    ~DibFrame();
    DibFrame(const DibFrame&) = delete;
    DibFrame& operator=(const DibFrame&) = delete;
    // Copies the sample in; false when it is not a mappable BGR frame.
    bool assign(GstSample* sample);
    const BYTE* data() const { return bytes_.data(); }
    std::size_t size() const { return size_; }
    int width() const { return GST_VIDEO_INFO_WIDTH(&info_); }
    int height() const { return GST_VIDEO_INFO_HEIGHT(&info_); }

private:
    // The video info of the last caps seen: a camera sends the same caps
    // object with every frame, and reading them anew costs more than the copy.
    bool readCaps(GstCaps* caps);
    std::vector<BYTE> bytes_;
    std::size_t size_ = 0;
    GstCaps* caps_ = nullptr;
    GstVideoInfo info_{};
};
