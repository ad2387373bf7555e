// MJPEG frames for the tests, made with libjpeg: a picture of two bands, and
// a frame whose header lies about its size. Header-only: a test program that
// includes it links libjpeg itself.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include <jpeglib.h>

namespace test_jpeg {

// A JPEG of `width` x `height`: the top half orange, the bottom half teal
// (BGR {40, 140, 230} and {160, 120, 30}), its luma sampled `h` x `v` times
// the chroma (2 x 2 is 4:2:0, as webcams send; 2 x 1 is 4:2:2).
inline std::vector<std::uint8_t> Bands(int width, int height, int h = 2, int v = 2)
{
    jpeg_compress_struct c {};
    jpeg_error_mgr errors {};
    c.err = jpeg_std_error(&errors);
    jpeg_create_compress(&c);
    unsigned char* out = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&c, &out, &size);
    c.image_width = JDIMENSION(width);
    c.image_height = JDIMENSION(height);
    c.input_components = 3;
    c.in_color_space = JCS_EXT_BGR;
    jpeg_set_defaults(&c);
    jpeg_set_quality(&c, 90, TRUE);
    c.comp_info[0].h_samp_factor = h;
    c.comp_info[0].v_samp_factor = v;
    jpeg_start_compress(&c, TRUE);
    std::vector<std::uint8_t> row(std::size_t(width) * 3);
    while (c.next_scanline < c.image_height) {
        const bool top = int(c.next_scanline) < height / 2;
        for (int x = 0; x < width; ++x) {
            row[x * 3] = top ? 40 : 160;
            row[x * 3 + 1] = top ? 140 : 120;
            row[x * 3 + 2] = top ? 230 : 30;
        }
        JSAMPROW line = row.data();
        jpeg_write_scanlines(&c, &line, 1);
    }
    jpeg_finish_compress(&c);
    jpeg_destroy_compress(&c);
    std::vector<std::uint8_t> bytes(out, out + size);
    std::free(out);
    return bytes;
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
