// From a camera's picture to the frame the frame callback receives: one
// pass (or two, where the camera's format or a change of size asks for it)
// into 24-bit blue-green-red rows, bottom-up, each padded to 4 bytes.
//
// Plain computation: the caller says where the camera's planes are, how the
// picture is laid out and which YUV matrix it uses; nothing here knows where
// the frame came from.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace capture {

// The layouts cameras send and decoders make.
enum class CameraLayout {
    Yuy2, // packed 4:2:2: Y0 U Y1 V
    I420, // planar 4:2:0: Y, U, V
    Y42B, // planar 4:2:2
    Y444, // planar 4:4:4
    Nv12, // 4:2:0: Y, then interleaved U V
};

enum class YuvMatrix { Bt601, Bt709, Bt2020 };

struct CameraPicture {
    CameraLayout layout = CameraLayout::I420;
    int width = 0;
    int height = 0;
    // Planes in the layout's order (YUY2 and NV12 use fewer), each with its
    // row length in bytes and the bytes that may be read from its start (a
    // plane too short for its rows is refused, never read past).
    const std::uint8_t* planes[3] {};
    int strides[3] {};
    std::size_t sizes[3] {};
    YuvMatrix matrix = YuvMatrix::Bt601;
    bool fullRange = false; // 0-255 rather than 16-235 (16-240 for chroma)
};

// Bytes of a 24-bit DIB of that size, and of one of its rows (padded to 4).
std::size_t DibBytes(int width, int height);
int DibStride(int width);

// Zeroes the padding at the end of each row of a width x height DIB: the
// DIB's, never what was there before.
void ClearDibPadding(std::uint8_t* dib, int width, int height);

// Converts and scales; keeps the buffers a change of layout or size needs
// between frames, so a stream of equal frames allocates nothing.
class DibConverter {
public:
    // Writes `picture` into `dib` (DibBytes(width, height) bytes) as a
    // width x height DIB. False, with `dib` untouched, for a picture that
    // cannot be one (no size, planes missing or too short for their rows).
    bool convert(const CameraPicture& picture, int width, int height, std::uint8_t* dib);

    // The bytes kept between frames: no more than the picture's planes hold
    // plus the delivered size's planes.
    std::size_t scratchBytes() const { return unpacked_.bytes.capacity() + scaled_.bytes.capacity(); }

private:
    struct Planar {
        std::vector<std::uint8_t> bytes;
        std::uint8_t* planes[3] {};
        int strides[3] {};
    };
    static void Lay(Planar& planar, CameraLayout layout, int width, int height);

    Planar unpacked_; // a packed picture as planes
    Planar scaled_;   // the picture at the delivered size
};

} // namespace capture
