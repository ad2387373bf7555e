// Turns a delivered GStreamer sample into the DIB layout the frame callback
// receives: rows bottom-up, each padded to 4 bytes, 24-bit blue-green-red.
// A sample in one of the camera formats the conversion room takes (YUY2,
// I420, Y42B, Y444, NV12: see kDirectFormats) is converted, and scaled to the
// size asked for, in one go; a BGR sample (what GStreamer's converter made of
// any other format, already at the delivered size) is copied with its rows
// reversed. An MJPEG sample is decoded straight into it (jpeg_to_dib.h); a
// damaged one, or one whose header is not the size its caps give, is refused
// whole. A raw sample is read at its caps' size, and only within its buffer:
// one whose video meta lays it out beyond the buffer is refused. The buffer
// is kept and reused; it grows only when the format grows.
#pragma once

#include "platform/capture/convert/dib_convert.h"
#include "platform/capture/convert/jpeg_to_dib.h"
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
    // size; so does any sample when width or height is 0). False, with the
    // last frame made left as it was, when it is neither BGR, MJPEG nor a
    // direct format, cannot be mapped, or is a damaged MJPEG frame.
    bool assign(GstCaps* caps, GstBuffer* buffer, int width = 0, int height = 0);
    bool assign(GstSample* sample, int width = 0, int height = 0)
    {
        return assign(gst_sample_get_caps(sample), gst_sample_get_buffer(sample), width, height);
    }
    const BYTE* data() const { return bytes_.data(); }
    std::size_t size() const { return size_; }
    // Whether the last sample's caps were MJPEG (a refusal is then a damaged
    // frame, already noted in the debug category).
    bool mjpeg() const { return jpeg_; }
    int width() const { return width_; }
    int height() const { return height_; }
    // Trades the frame's bytes for another buffer, which the next frame is
    // made in: how a frame is handed over without a copy.
    void swapBytes(std::vector<BYTE>& other) { bytes_.swap(other); }

private:
    // The video info of the last caps seen: a camera sends the same caps
    // object with every frame, and reading them anew costs more than the copy.
    bool readCaps(GstCaps* caps);
    bool copyBgr(GstVideoFrame& frame);
    bool convert(GstVideoFrame& frame, int width, int height);
    bool decodeJpeg(GstBuffer* buffer, int width, int height);
    std::vector<BYTE> bytes_;
    std::vector<BYTE> decoded_; // a damaged frame may leave part of a picture here
    std::size_t size_ = 0;
    int width_ = 0;
    int height_ = 0;
    GstCaps* caps_ = nullptr;
    GstVideoInfo info_{};
    bool direct_ = false; // the caps are a direct format
    bool jpeg_ = false;   // the caps are MJPEG (info_ then holds only its size)
    capture::CameraLayout layout_ = capture::CameraLayout::I420;
    capture::DibConverter converter_;
    capture::JpegToDib jpegDecoder_;
};
