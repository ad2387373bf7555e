// An MJPEG camera's frame straight into the frame callback's DIB: decoded by
// libjpeg-turbo into blue-green-red rows written bottom-up, at a DCT scale of
// 1/2, 1/4 or 1/8 when the delivered size is that much smaller (a quarter
// of the work for a 1280x720 camera delivering 320x240), then scaled to the
// delivered size if it still differs (as BGRA, which libyuv scales fastest).
//
// A damaged frame (empty, not a JPEG, cut short, garbage in the scan) is
// refused whole: libjpeg would fill what is missing with grey and call it a
// warning, which here is a refusal too. So is a frame whose header gives
// another size than the camera's mode, before anything is sized from it: a
// camera sends what it likes, and a header of 65000x65000 would otherwise
// have the decoder ask for gigabytes. What the decoder keeps between frames
// is bounded by the mode and the delivered size. Plain computation, like
// dib_convert.h.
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

    // The mode the camera was opened in: the size its caps give, which every
    // frame's header must give too. Until it is set, every frame is refused.
    void setMode(int width, int height);

    // Decodes `size` bytes into `dib` (DibBytes(width, height) bytes) as a
    // width x height DIB. False for a damaged frame or one of another size
    // than the mode, `why` saying how; `dib` may then hold part of a picture
    // and is not to be shown.
    bool decode(const std::uint8_t* data, std::size_t size, int width, int height, std::uint8_t* dib, std::string& why);

    // The size the last frame was decoded at, before any scaling.
    int decodedWidth() const { return decodedWidth_; }
    int decodedHeight() const { return decodedHeight_; }

    // The bytes the decoder keeps between frames for decoding and scaling:
    // at most 4 x the mode's pixels plus 4 x the delivered size's.
    std::size_t scratchBytes() const { return decoded_.capacity() + scaled_.capacity(); }

private:
    struct State;
    State* state_;
    std::vector<std::uint8_t> decoded_; // BGRA, top-down, when it is scaled after
    std::vector<std::uint8_t> scaled_;
    int decodedWidth_ = 0;
    int decodedHeight_ = 0;
    int modeWidth_ = 0;
    int modeHeight_ = 0;
};

} // namespace capture
