// MJPEG frames for the tests, made with libjpeg: a picture of two bands, and
// a frame whose header lies about its size. Header-only: a test program that
// includes it links libjpeg itself.
#pragma once

#include "tests/support/jpeg_encode.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace test_jpeg {

// A JPEG of `width` x `height`: the top half orange, the bottom half teal
// (BGR {40, 140, 230} and {160, 120, 30}), its luma sampled `h` x `v` times
// the chroma (2 x 2 is 4:2:0, as webcams send; 2 x 1 is 4:2:2).
inline std::vector<std::uint8_t> Bands(int width, int height, int h = 2, int v = 2)
{
    Settings settings { .width = width, .height = height, .space = JCS_EXT_BGR, .quality = 90, .h = h, .v = v };
    return Encode(settings, [&](int y, std::uint8_t* row) {
        const bool top = y < height / 2;
        for (int x = 0; x < width; ++x) {
            row[x * 3] = top ? 40 : 160;
            row[x * 3 + 1] = top ? 140 : 120;
            row[x * 3 + 2] = top ? 230 : 30;
        }
    });
}

// The frame with its header (the SOF segment) saying `width` x `height`,
// the rest as it was: what a camera that lies about its frames' size sends.
inline std::vector<std::uint8_t> WithHeaderSize(std::vector<std::uint8_t> jpeg, int width, int height)
{
    std::size_t at = 2; // after SOI: segments, each a marker and a length
    while (at + 9 < jpeg.size() && jpeg[at] == 0xFF) {
        const std::uint8_t marker = jpeg[at + 1];
        if (marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC) {
            jpeg[at + 5] = std::uint8_t(height >> 8);
            jpeg[at + 6] = std::uint8_t(height);
            jpeg[at + 7] = std::uint8_t(width >> 8);
            jpeg[at + 8] = std::uint8_t(width);
            return jpeg;
        }
        at += 2 + (std::size_t(jpeg[at + 2]) << 8 | jpeg[at + 3]);
    }
    ADD_FAILURE() << "no frame header found";
    return jpeg;
}

} // namespace test_jpeg
