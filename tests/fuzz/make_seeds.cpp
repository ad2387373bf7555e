// Writes the fuzz targets' seed corpus into FOLDER/jpeg_to_dib,
// FOLDER/dib_convert and FOLDER/caps_to_dib: a few tiny frames of each kind a camera sends, each
// after the settings its target reads first (see the targets' comments).
// Usage: make_seeds FOLDER
#include "tests/support/jpeg_encode.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

void Put16(Bytes& out, unsigned value)
{
    out.push_back(std::uint8_t(value));
    out.push_back(std::uint8_t(value >> 8));
}

struct JpegSeed {
    const char* name;
    int width, height;
    int components;    // 3, or 1 for grey
    int h, v;          // the luma's sampling against the chroma
    bool progressive;
    int restartRows;   // a restart marker every so many MCU rows, 0 for none
};

// A picture of bars and a gradient, so that the scan holds more than flat
// blocks.
Bytes Encode(const JpegSeed& seed)
{
    test_jpeg::Settings settings { .width = seed.width, .height = seed.height, .components = seed.components,
        .space = seed.components == 1 ? JCS_GRAYSCALE : JCS_RGB, .quality = 75, .h = seed.h, .v = seed.v,
        .progressive = seed.progressive, .restartRows = seed.restartRows };
    return test_jpeg::Encode(settings, [&](int y, std::uint8_t* row) {
        for (int x = 0; x < seed.width; ++x)
            for (int k = 0; k < seed.components; ++k)
                row[std::size_t(x * seed.components + k)]
                    = std::uint8_t(((x * 4 / seed.width) >> k & 1) ? 200 : 16 + (x + y) * 8 % 160);
    });
}

// The segment of the frame header (SOF), or 0.
std::size_t FrameHeader(const Bytes& jpeg)
{
    std::size_t at = 2;
    while (at + 9 < jpeg.size() && jpeg[at] == 0xFF) {
        const std::uint8_t marker = jpeg[at + 1];
        if (marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC)
            return at;
        at += 2 + (std::size_t(jpeg[at + 2]) << 8 | jpeg[at + 3]);
    }
    return 0;
}

// Without its Huffman tables, as many UVC cameras send MJPEG: the decoder
// takes the standard ones.
Bytes WithoutHuffmanTables(const Bytes& jpeg)
{
    Bytes out(jpeg.begin(), jpeg.begin() + 2);
    std::size_t at = 2;
    while (at + 4 < jpeg.size() && jpeg[at] == 0xFF && jpeg[at + 1] != 0xDA) {
        const std::size_t length = 2 + (std::size_t(jpeg[at + 2]) << 8 | jpeg[at + 3]);
        if (jpeg[at + 1] != 0xC4)
            out.insert(out.end(), jpeg.begin() + std::ptrdiff_t(at), jpeg.begin() + std::ptrdiff_t(at + length));
        at += length;
    }
    out.insert(out.end(), jpeg.begin() + std::ptrdiff_t(at), jpeg.end());
    return out;
}

void Write(const std::filesystem::path& path, const Bytes& bytes)
{
    std::ofstream file(path, std::ios::binary);
    file.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    if (!file) {
        std::fprintf(stderr, "make_seeds: cannot write %s\n", path.c_str());
        std::exit(1);
    }
}

void JpegSeeds(const std::filesystem::path& folder)
{
    const struct {
        JpegSeed jpeg;
        int outWidth, outHeight;
    } seeds[] = {
        { { "same_size_420", 16, 16, 3, 2, 2, false, 0 }, 16, 16 },
        { { "quarter_420", 64, 48, 3, 2, 2, false, 0 }, 16, 12 },
        { { "scaled_422", 33, 17, 3, 2, 1, false, 0 }, 20, 10 },
        { { "progressive_444", 24, 16, 3, 1, 1, true, 0 }, 24, 16 },
        { { "grey_half", 16, 8, 1, 1, 1, false, 0 }, 8, 4 },
        { { "restarts_440", 32, 32, 3, 1, 2, false, 1 }, 32, 32 },
    };
    for (const auto& seed : seeds) {
        const Bytes jpeg = Encode(seed.jpeg);
        Bytes settings;
        Put16(settings, unsigned(seed.jpeg.width));
        Put16(settings, unsigned(seed.jpeg.height));
        Put16(settings, unsigned(seed.outWidth - 1));
        Put16(settings, unsigned(seed.outHeight - 1));
        Bytes file = settings;
        file.insert(file.end(), jpeg.begin(), jpeg.end());
        Write(folder / seed.jpeg.name, file);
        if (std::string(seed.jpeg.name) == "same_size_420") {
            file = settings;
            const Bytes bare = WithoutHuffmanTables(jpeg);
            file.insert(file.end(), bare.begin(), bare.end());
            Write(folder / "no_huffman_tables", file);
            // A camera lying about the frame's size.
            Bytes liar = jpeg;
            const std::size_t at = FrameHeader(liar);
            liar[at + 5] = liar[at + 7] = 65000 >> 8;
            liar[at + 6] = liar[at + 8] = 65000 & 0xFF;
            file = settings;
            file.insert(file.end(), liar.begin(), liar.end());
            Write(folder / "header_65000x65000", file);
        }
    }
}

void RawSeeds(const std::filesystem::path& folder)
{
    const struct {
        const char* name;
        unsigned layout; // CameraLayout's order: YUY2, I420, Y42B, Y444, NV12
        unsigned colour; // matrix (0-2), 0x80 for full range
        unsigned width, height;
        int strides[3];
        unsigned starts[2]; // of planes 1 and 2
        unsigned outWidth, outHeight;
        unsigned bytes;
    } seeds[] = {
        { "yuy2_same_size", 0, 0, 8, 4, { 16, 0, 0 }, { 0, 0 }, 8, 4, 64 },
        { "yuy2_odd_padded", 0, 1, 7, 3, { 20, 0, 0 }, { 0, 0 }, 7, 3, 56 },
        { "i420_odd_scaled", 1, 0x80, 9, 5, { 9, 5, 5 }, { 45, 60 }, 4, 3, 75 },
        { "y42b_scaled_up", 2, 2, 8, 4, { 8, 4, 4 }, { 32, 48 }, 12, 9, 64 },
        { "y444_same_size", 3, 0, 4, 4, { 4, 4, 4 }, { 16, 32 }, 4, 4, 48 },
        { "nv12_halved", 4, 0x81, 6, 4, { 6, 6, 0 }, { 24, 0 }, 3, 2, 36 },
    };
    for (const auto& seed : seeds) {
        Bytes file { std::uint8_t(seed.layout), std::uint8_t(seed.colour) };
        Put16(file, seed.width);
        Put16(file, seed.height);
        for (int stride : seed.strides)
            Put16(file, unsigned(stride));
        Put16(file, seed.starts[0]);
        Put16(file, seed.starts[1]);
        Put16(file, seed.outWidth - 1);
        Put16(file, seed.outHeight - 1);
        for (unsigned i = 0; i < seed.bytes; ++i)
            file.push_back(std::uint8_t(16 + i * 37 % 220));
        Write(folder / seed.name, file);
    }
}

// Frames as a pipeline hands them to DibFrame (caps_to_dib_fuzz.cpp): the
// caps, with or without a video meta laying the planes out.
void CapsSeeds(const std::filesystem::path& folder)
{
    struct Plane {
        unsigned offset;
        int stride;
    };
    const struct {
        const char* name;
        unsigned format; // the target's order: YUY2, I420, Y42B, Y444, NV12, BGR, UYVY, GRAY8
        unsigned width, height;
        unsigned colour; // 0x80 and an index: a colorimetry in the caps
        unsigned meta;   // 1: a video meta with the planes below
        unsigned planes;
        Plane plane[4];
        unsigned outWidth, outHeight; // 0: the caps' own
        unsigned bytes;
    } seeds[] = {
        { "yuy2_plain", 0, 8, 4, 0, 0, 1, {}, 0, 0, 64 },
        { "i420_meta", 1, 8, 4, 0x81, 1, 3, { { 0, 8 }, { 32, 4 }, { 40, 4 } }, 4, 2, 48 },
        { "y42b_meta_padded", 2, 6, 2, 0, 1, 3, { { 0, 16 }, { 32, 8 }, { 48, 8 } }, 6, 2, 64 },
        { "y444_scaled", 3, 4, 4, 0x82, 0, 3, {}, 8, 8, 48 },
        { "nv12_halved", 4, 6, 4, 0, 0, 2, {}, 3, 2, 48 },
        { "bgr_meta", 5, 5, 3, 0, 1, 1, { { 0, 16 } }, 0, 0, 48 },
        { "uyvy_refused", 6, 4, 2, 0, 0, 1, {}, 0, 0, 16 },
    };
    for (const auto& seed : seeds) {
        Bytes file { std::uint8_t(seed.format) };
        Put16(file, seed.width - 1);
        Put16(file, seed.height - 1);
        file.push_back(std::uint8_t(seed.colour));
        file.push_back(std::uint8_t(seed.meta));
        file.push_back(16); // the meta's width and height: the caps'
        file.push_back(16);
        file.push_back(std::uint8_t(seed.planes - 1));
        for (const Plane& plane : seed.plane) {
            Put16(file, plane.offset & 0xFFFF);
            file.push_back(std::uint8_t(plane.offset >> 16));
            Put16(file, unsigned(plane.stride));
        }
        Put16(file, seed.outWidth);
        Put16(file, seed.outHeight);
        for (unsigned i = 0; i < seed.bytes; ++i)
            file.push_back(std::uint8_t(16 + i * 37 % 220));
        Write(folder / seed.name, file);
    }
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_seeds FOLDER\n");
        return 2;
    }
    const std::filesystem::path folder = argv[1];
    std::filesystem::create_directories(folder / "jpeg_to_dib");
    std::filesystem::create_directories(folder / "dib_convert");
    std::filesystem::create_directories(folder / "caps_to_dib");
    JpegSeeds(folder / "jpeg_to_dib");
    RawSeeds(folder / "dib_convert");
    CapsSeeds(folder / "caps_to_dib");
    return 0;
}
