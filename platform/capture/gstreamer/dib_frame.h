// Turns a delivered GStreamer sample into the DIB layout the frame callback
// receives: rows bottom-up, each padded to 4 bytes, 24-bit blue-green-red.
// A sample in one of the camera formats the conversion room takes (YUY2,
// I420, Y42B, Y444, NV12: see kDirectFormats) is converted, and scaled to the
// size asked for, in one go; a BGR sample (what GStreamer's converter made of
// any other format, already at the delivered size) is copied with its rows
// reversed. The buffer is kept and reused; it grows only when the format grows.
#pragma once

#include "platform/capture/convert/dib_convert.h"
#include "platform/capture/gstreamer/gst_refs.h"

#include <gst/video/video.h>

#include <cstddef>
#include <vector>

class DibFrame {
public:
    // The raw formats the sink takes as the camera sends them, as a caps list.
    static constexpr const char* kDirectFormats = "{ YUY2, I420, Y42B, Y444, NV12 }";

    DibFrame() = default;
    ~DibFrame();
    DibFrame(const DibFrame&) = delete;
    DibFrame& operator=(const DibFrame&) = delete;
    // Makes the sample into a width x height DIB (a BGR sample keeps its own
    // size; so does any sample when width or height is 0). False when it is
    // neither BGR nor a direct format, or cannot be mapped.
    bool assign(GstSample* sample, int width = 0, int height = 0);
    const BYTE* data() const { return bytes_.data(); }
    std::size_t size() const { return size_; }
    int width() const { return GST_VIDEO_INFO_WIDTH(&info_); }
    int height() const { return GST_VIDEO_INFO_HEIGHT(&info_); }

private:
    // The video info of the last caps seen: a camera sends the same caps
    // object with every frame, and reading them anew costs more than the copy.
    bool readCaps(GstCaps* caps);
    bool copyBgr(GstVideoFrame& frame);
    bool convert(GstVideoFrame& frame, int width, int height);
    std::vector<BYTE> bytes_;
    std::size_t size_ = 0;
    GstCaps* caps_ = nullptr;
    GstVideoInfo info_{};
    bool direct_ = false; // the caps are a direct format
    capture::CameraLayout layout_ = capture::CameraLayout::I420;
    capture::DibConverter converter_;
};
