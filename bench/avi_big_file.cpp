// Writes a long recording through the real recorder: N frames of 320x240
// 24-bit, each different, at the program's 50 ms frame period. Also writes
// the last frame as ffmpeg should decode it (top-down BGR rows) so that the
// reading side can compare pixels.
// Usage: avi_big_file <file.avi> <frames> <last-frame.bgr>
// Prints the frames written, the bytes and the rate.
#include "DEV_Ava/AviRecorder.h"
#include "tests/support/dib_section.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <vector>

namespace {

constexpr int kWidth = 320;
constexpr int kHeight = 240;
constexpr int kRowBytes = kWidth * 3;

void Paint(unsigned char* bits, int frame)
{
    for (int row = 0; row < kHeight; ++row)
        for (int i = 0; i < kRowBytes; ++i)
            bits[row * kRowBytes + i] = static_cast<unsigned char>(frame * 31 + row * 5 + i + (frame >> 8));
}

void SaveUpright(const unsigned char* bits, const char* path)
{
    std::ofstream out(path, std::ios::binary);
    for (int row = kHeight - 1; row >= 0; --row)
        out.write(reinterpret_cast<const char*>(bits + row * kRowBytes), kRowBytes);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s <file.avi> <frames> <last-frame.bgr>\n", argv[0]);
        return 2;
    }
    const long frames = std::atol(argv[2]);
    void* memory = nullptr;
    HBITMAP dib = MakeDibSection(kWidth, kHeight, 24, &memory);
    auto* bits = static_cast<unsigned char*>(memory);

    auto start = std::chrono::steady_clock::now();
    AviRecorder* recorder = AviRecorderOpen(argv[1], 50);
    if (!recorder || !dib) {
        std::fprintf(stderr, "cannot open %s\n", argv[1]);
        return 1;
    }
    long written = 0;
    for (; written < frames; ++written) {
        Paint(bits, int(written));
        HRESULT result = AviRecorderAddFrame(recorder, dib);
        if (result != 0) {
            std::fprintf(stderr, "frame %ld refused: 0x%08X\n", written, unsigned(result));
            break;
        }
    }
    AviRecorderClose(recorder);
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    SaveUpright(bits, argv[3]);
    DeleteObject(dib);
    std::printf("written: %ld frames in %.1f s (%.0f frames/s)\n", written, seconds, written / seconds);
    return written == frames ? 0 : 1;
}
