// JpegToDib on any bytes a camera may send, in any mode and to any delivered
// size. The input: the mode's width and height (0-1024 each, 0 meaning no
// mode), the delivered width and height (1-512 each), two bytes each, then
// the frame. Besides what the sanitizers and the guard pages catch, the
// decoder must keep no more than the mode and the delivered size need, and a
// frame it refused must not change how it takes the same frame again.
#include "guarded_bytes.h"
#include "platform/capture/convert/dib_convert.h"
#include "platform/capture/convert/jpeg_to_dib.h"

#include <cstdio>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    InputReader in(data, size);
    const int modeWidth = int(in.u16() % 1025);
    const int modeHeight = int(in.u16() % 1025);
    const int width = 1 + int(in.u16() % 512);
    const int height = 1 + int(in.u16() % 512);
    GuardedBytes frame(in.rest(), in.restSize());
    GuardedBytes dib(capture::DibBytes(width, height));
    capture::JpegToDib decoder;
    decoder.setMode(modeWidth, modeHeight);
    const std::size_t bound = 4 * std::size_t(modeWidth) * std::size_t(modeHeight) + 4 * std::size_t(width) * std::size_t(height);

    std::string why;
    const bool first = decoder.decode(frame.data(), frame.size(), width, height, dib.data(), why);
    if (!first && why.empty()) {
        std::fprintf(stderr, "a frame refused without a reason\n");
        std::abort();
    }
    const bool again = decoder.decode(frame.data(), frame.size(), width, height, dib.data(), why);
    if (again != first) {
        std::fprintf(stderr, "the same frame %s, then %s\n", first ? "made" : "refused", again ? "made" : "refused");
        std::abort();
    }
    if (decoder.scratchBytes() > bound) {
        std::fprintf(stderr, "the decoder keeps %zu bytes for a %dx%d mode delivered at %dx%d (bound %zu)\n",
            decoder.scratchBytes(), modeWidth, modeHeight, width, height, bound);
        std::abort();
    }
    return 0;
}
