// Turns a delivered GStreamer sample (BGR, top-down rows at GStreamer's
// stride) into the DIB layout the frame callback receives: rows bottom-up,
// each padded to 4 bytes. The buffer is kept and reused; it grows only when
// the format grows.
#pragma once

#include "platform/capture/gst_support.h"

#include <cstddef>
#include <vector>

class DibFrame {
public:
    // Copies the sample in; false when it is not a mappable BGR frame.
    bool assign(GstSample* sample);
    const BYTE* data() const { return bytes_.data(); }
    std::size_t size() const { return size_; }

private:
    std::vector<BYTE> bytes_;
    std::size_t size_ = 0;
};

// Bytes in one DIB row of `width` 24-bit pixels.
constexpr std::size_t DibStride24(std::size_t width) { return (width * 3 + 3) & ~std::size_t(3); }
