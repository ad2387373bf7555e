// The length of one DIB row in memory: whole pixels, padded to 4 bytes.
#pragma once

#include <cstdint>

namespace gdi {

constexpr std::int64_t DibStride(std::int64_t width, int bitsPerPixel)
{
    return (width * bitsPerPixel + 31) / 32 * 4;
}

} // namespace gdi
