// One JPEG made with libjpeg from rows the caller fills: the tests' MJPEG
// frames, the fuzz targets' seeds and the benchmarks' camera frames.
// Header-only: a program that includes it links libjpeg itself.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <vector>

#include <jpeglib.h>

namespace test_jpeg {

struct Settings {
    int width = 0;
    int height = 0;
    int components = 3; // 3, or 1 for grey
    J_COLOR_SPACE space = JCS_RGB;
    int quality = 90;
    int h = 2, v = 2; // a colour picture's luma sampled h x v times the chroma (2 x 2 is 4:2:0)
    bool progressive = false;
    int restartRows = 0; // a restart marker every so many MCU rows, 0 for none
};

// `fill(y, row)` writes row y's width x components samples.
inline std::vector<std::uint8_t> Encode(const Settings& s, const std::function<void(int y, std::uint8_t* row)>& fill)
{
    jpeg_compress_struct c {};
    jpeg_error_mgr errors {};
    c.err = jpeg_std_error(&errors);
    jpeg_create_compress(&c);
    unsigned char* out = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&c, &out, &size);
    c.image_width = JDIMENSION(s.width);
    c.image_height = JDIMENSION(s.height);
    c.input_components = s.components;
    c.in_color_space = s.space;
    jpeg_set_defaults(&c);
    jpeg_set_quality(&c, s.quality, TRUE);
    if (s.components == 3) {
        c.comp_info[0].h_samp_factor = s.h;
        c.comp_info[0].v_samp_factor = s.v;
    }
    if (s.progressive)
        jpeg_simple_progression(&c);
    c.restart_in_rows = s.restartRows;
    jpeg_start_compress(&c, TRUE);
    std::vector<std::uint8_t> row(std::size_t(s.width) * std::size_t(s.components));
    while (c.next_scanline < c.image_height) {
        fill(int(c.next_scanline), row.data());
        JSAMPROW line = row.data();
        jpeg_write_scanlines(&c, &line, 1);
    }
    jpeg_finish_compress(&c);
    jpeg_destroy_compress(&c);
    std::vector<std::uint8_t> bytes(out, out + size);
    std::free(out);
    return bytes;
}

} // namespace test_jpeg
