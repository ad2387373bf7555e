// An MJPEG camera's frame straight into the frame callback's DIB: decoded by
// libjpeg-turbo into blue-green-red rows written bottom-up, at a DCT scale of
// 1/2, 1/4 or 1/8 when the delivered size is that much smaller (a quarter
// of the work for a 1280x720 camera delivering 320x240), then scaled to the
// delivered size if it still differs (as BGRA, which libyuv scales fastest).
//
// A damaged frame (empty, not a JPEG, cut short, garbage in the scan) is
// refused whole: libjpeg would fill what is missing with grey and call it a
// warning, which here is a refusal too. Plain computation, like dib_convert.h.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace capture {

class JpegToDib {
public:
    JpegToDib();
    ~JpegToDib();
    JpegToDib(const JpegToDib&) = delete;
    JpegToDib& operator=(const JpegToDib&) = delete;

    // Decodes `size` bytes into `dib` (DibBytes(width, height) bytes) as a
    // width x height DIB. False for a damaged frame, `why` saying how; `dib`
    // may then hold part of a picture and is not to be shown.
    bool decode(const std::uint8_t* data, std::size_t size, int width, int height, std::uint8_t* dib, std::string& why);

    // The size the last frame was decoded at, before any scaling.
    int decodedWidth() const { return decodedWidth_; }
    int decodedHeight() const { return decodedHeight_; }

private:
    struct State;
    State* state_;
    std::vector<std::uint8_t> decoded_; // BGRA, top-down, when it is scaled after
    std::vector<std::uint8_t> scaled_;
    int decodedWidth_ = 0;
    int decodedHeight_ = 0;
};

} // namespace capture
