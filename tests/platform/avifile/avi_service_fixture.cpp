/*
 * Records numbered pattern frames through the AVI calls and checks them by decoding the file. A
 * recording goes through open, any number of writeFrame calls and release, the order record
 * follows. expectDecodedFrames needs no copy of what was written: it builds each pattern again
 * from its index.
 */
#include "tests/platform/avifile/avi_service_fixture.h"

#include <cstdlib>
#include <filesystem>

BITMAPINFOHEADER FrameFormat()
{
    BITMAPINFOHEADER h{};
    h.biSize = sizeof h;
    h.biWidth = kWidth;
    // A positive height means the rows are stored bottom-up, which is why the decoded frames are
    // compared with flipped patterns.
    h.biHeight = kHeight;
    h.biPlanes = 1;
    h.biBitCount = 24;
    h.biCompression = BI_RGB;
    h.biSizeImage = DWORD(kFrameBytes);
    return h;
}

HRESULT ServiceRecording::open(const std::string& path)
{
    HRESULT r = AVIFileOpenA(&file, path.c_str(), OF_WRITE | OF_CREATE, nullptr);
    if (r != 0)
        return r;
    AVISTREAMINFOA info{};
    info.fccType = streamtypeVIDEO;
    // Rate over scale is the frame rate: 1000 / 50 = 20 frames a second.
    info.dwScale = 50;
    info.dwRate = 1000;
    info.dwSuggestedBufferSize = DWORD(kFrameBytes);
    SetRect(&info.rcFrame, 0, 0, kWidth, kHeight);
    if ((r = AVIFileCreateStreamA(file, &stream, &info)) != 0)
        return r;
    AVICOMPRESSOPTIONS options{};
    options.fccHandler = MakeFourCC('D', 'I', 'B', ' ');
    if ((r = AVIMakeCompressedStream(&stage, stream, &options, nullptr)) != 0)
        return r;
    BITMAPINFOHEADER format = FrameFormat();
    return AVIStreamSetFormat(stage, 0, &format, sizeof format);
}

HRESULT ServiceRecording::writeFrame()
{
    // The count is both the pattern's number and the position in the stream; it grows only on
    // success, so a refused frame's number is used again by the next call.
    std::vector<std::uint8_t> bytes = avitest::PatternFrame(frames, kWidth, kHeight);
    HRESULT r = AVIStreamWrite(stage, frames, 1, bytes.data(), kFrameBytes, AVIIF_KEYFRAME, nullptr, nullptr);
    if (r == 0)
        ++frames;
    return r;
}

void ServiceRecording::drain()
{
    avi::WaitUntilWritten(file);
}

void ServiceRecording::release()
{
    AVIStreamRelease(stage);
    AVIStreamRelease(stream);
    AVIFileRelease(file);
    stage = stream = nullptr;
    file = nullptr;
    avi::FinishReleasedFiles();
}

void AviServiceTest::SetUp()
{
    std::string base = std::filesystem::temp_directory_path() / "orvika-avi-XXXXXX";
    // mkdtemp fills in the X's inside base itself, so the folder's name is known only after this
    // call.
    ASSERT_NE(::mkdtemp(base.data()), nullptr);
    dir_ = base;
}

void AviServiceTest::TearDown()
{
    std::filesystem::remove_all(dir_);
}

void AviServiceTest::record(const std::string& file, int frames)
{
    ServiceRecording rec;
    ASSERT_EQ(rec.open(file), 0);
    for (int i = 0; i < frames; ++i)
        ASSERT_EQ(rec.writeFrame(), 0) << "frame " << i;
    rec.release();
}

void AviServiceTest::expectDecodedFrames(const std::string& file, int frames)
{
    std::vector<std::uint8_t> decoded = avitest::DecodeBgr(file);
    // A fatal check, since the loop below would read past the end of a shorter buffer.
    ASSERT_EQ(decoded.size(), std::size_t(frames) * std::size_t(kFrameBytes));
    for (int i = 0; i < frames; ++i) {
        std::vector<std::uint8_t> expected = avitest::FlipRows(avitest::PatternFrame(i, kWidth, kHeight), kWidth * 3);
        // Frames lie back to back at 320 * 240 * 3 = 230400 bytes each, so frame 2 begins at byte
        // 460800.
        auto begin = decoded.begin() + std::ptrdiff_t(i) * kFrameBytes;
        EXPECT_TRUE(std::equal(expected.begin(), expected.end(), begin)) << "frame " << i << " differs";
    }
}
