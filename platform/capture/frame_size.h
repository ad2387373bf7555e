// The picture a capture connection delivers: its size, and the one pixel
// depth it comes in. The GStreamer backend opens modes for it and the format
// dialog offers it.
#pragma once

struct FrameSize {
    int width;
    int height;
    bool operator==(const FrameSize&) const = default;
};

inline constexpr FrameSize kDefaultFrameSize { 320, 240 };
// Every format is delivered as 24-bit blue-green-red: the converter makes it
// so whatever the camera sends.
inline constexpr int kDeliveredBitCount = 24;
