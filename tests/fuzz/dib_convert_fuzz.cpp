// DibConverter on any picture a buffer's caps and layout may describe. The
// input: the layout, the YUV matrix and range, the width and height (0-1024
// each), the three strides (signed), where planes 1 and 2 start in the
// frame's bytes, the delivered width and height (1-512 each), then the
// frame's bytes. Each plane may be read from its start to the end of those
// bytes and no further (the guard page after them faults); the converter
// must keep no more than the picture's bytes and the delivered size need.
#include "guarded_bytes.h"
#include "platform/capture/convert/dib_convert.h"

#include <cstdio>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    InputReader in(data, size);
    capture::CameraPicture picture;
    picture.layout = capture::CameraLayout(in.u8() % 5);
    const unsigned colour = in.u8();
    picture.matrix = capture::YuvMatrix(colour % 3);
    picture.fullRange = colour & 0x80;
    picture.width = int(in.u16() % 1025);
    picture.height = int(in.u16() % 1025);
    for (int& stride : picture.strides)
        stride = std::int16_t(in.u16());
    std::size_t starts[3] = { 0, in.u16(), in.u16() };
    const int width = 1 + int(in.u16() % 512);
    const int height = 1 + int(in.u16() % 512);
    GuardedBytes frame(in.rest(), in.restSize());
    for (int i = 0; i < 3; ++i) {
        starts[i] %= frame.size() + 1;
        picture.planes[i] = frame.data() + starts[i];
        picture.sizes[i] = frame.size() - starts[i];
    }
    GuardedBytes dib(capture::DibBytes(width, height));
    capture::DibConverter converter;

    converter.convert(picture, width, height, dib.data());

    // YUY2 as 4:2:2 planes takes no more than its own bytes (2 a pixel) and
    // a byte a row for an odd width; the delivered size's planes take 3 bytes
    // a pixel at the most (4:4:4).
    const std::size_t bound = frame.size() + std::size_t(picture.height) + 3 * std::size_t(width) * std::size_t(height);
    if (converter.scratchBytes() > bound) {
        std::fprintf(stderr, "the converter keeps %zu bytes for %zu bytes of a %dx%d picture delivered at %dx%d\n",
            converter.scratchBytes(), frame.size(), picture.width, picture.height, width, height);
        std::abort();
    }
    return 0;
}
