// The format a connection delivers and what a source offers of it.
#pragma once

#include "platform/capture/gst_support.h"

#include <vector>

struct FrameSize {
    int width;
    int height;
    bool operator==(const FrameSize&) const = default;
};

inline constexpr FrameSize kDefaultFrameSize { 320, 240 };
// Every format is delivered as 24-bit blue-green-red: the converter makes it
// so whatever the camera sends.
inline constexpr int kDeliveredBitCount = 24;

// The frame sizes a source offers, smallest first: its own sizes, or the
// common sizes within its ranges when it scales freely.
std::vector<FrameSize> OfferedFrameSizes(const GstCaps* sourceCaps);

// The capsfilter's caps: BGR at this size, and at the rate nearest the
// request when the source offers one within 1% of it (else its own rate).
CapsRef DeliveredCaps(const GstCaps* sourceCaps, FrameSize size, unsigned microSecPerFrame);
