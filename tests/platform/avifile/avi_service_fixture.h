// A temporary folder per test and a writer of 320x240 24-bit pattern frames
// through the AVI file service, as the recorder sets up its stream.
#pragma once

#include "platform/avi_file_service.h"
#include "platform/avifile/write_hook.h"
#include "tests/support/avi_library.h"
#include "tests/platform/avifile/avi_readers.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

inline constexpr int kWidth = 320;
inline constexpr int kHeight = 240;
inline constexpr LONG kFrameBytes = kWidth * kHeight * 3;

BITMAPINFOHEADER FrameFormat();

// One file with its video stream and "DIB " stage, released in the
// recorder's order. Frames are written on the file's writer thread: drain()
// waits until they are, and release() until the file is finished.
struct ServiceRecording {
    PAVIFILE file = nullptr;
    PAVISTREAM stream = nullptr;
    PAVISTREAM stage = nullptr;
    int frames = 0;

    HRESULT open(const std::string& path);
    HRESULT writeFrame(); // the next pattern frame
    void drain();
    void release();
};

class AviServiceTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    std::string path(const std::string& name) const { return dir_ + "/" + name; }
    // Writes `frames` pattern frames into a new file and finishes it.
    void record(const std::string& file, int frames);
    // ffmpeg decodes exactly the first `frames` pattern frames, upright.
    void expectDecodedFrames(const std::string& file, int frames);

    std::string dir_;
};
