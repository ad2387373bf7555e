/*
 * Turns a series of bitmaps into one video stream, building that stream lazily. The record carries
 * the state between calls: a null stream pointer means that part is still to be made, so
 * AviRecorderAddFrame can go through the same steps for each frame. It checks the frame, makes the
 * raw stream and then the stage over it if needed, and writes the pixels last.
 */
#include "DEV_Ava/AviRecorder.h"

#include <cstring>

namespace {

constexpr DWORD kHandlerDib = MakeFourCC('D', 'I', 'B', ' ');

// Hands the code back, so a failing step can latch and return in one statement.
HRESULT Latch(AviRecorder* recorder, HRESULT result)
{
    recorder->Failed = true;
    return result;
}

// The file stores the frame's header alone, so frames with colour entries
// (stated, or implied by a depth of 8 bits or less) and headers of another
// kind are refused; and every frame must match the stream's format.
bool FrameFitsStream(const AviRecorder* recorder, const BITMAPINFOHEADER& frame)
{
    if (frame.biSize != sizeof(BITMAPINFOHEADER) || frame.biClrUsed > 0 || frame.biBitCount <= 8)
        return false;
    if (!recorder->CompressedStream)
        return true;
    BITMAPINFOHEADER first{};
    LONG size = sizeof first;
    if (AVIStreamReadFormat(recorder->CompressedStream, 0, &first, &size) != 0 || size < LONG(sizeof first))
        return false;
    // Heights compare with their sign: a bottom-up 240 does not match a top-down -240, whose rows
    // run the other way.
    return frame.biWidth == first.biWidth && frame.biHeight == first.biHeight
        && frame.biBitCount == first.biBitCount;
}

HRESULT MakeVideoStream(AviRecorder* recorder, const BITMAPINFOHEADER& frame)
{
    AVISTREAMINFOA info;
    std::memset(&info, 0, sizeof info);
    info.fccType = streamtypeVIDEO;
    info.fccHandler = 0;
    // With a period of 50 the stream plays 1000 / 50 = 20 frames a second.
    info.dwScale = DWORD(recorder->FramePeriod);
    info.dwRate = 1000;
    info.dwSuggestedBufferSize = frame.biSizeImage;
    SetRect(&info.rcFrame, 0, 0, frame.biWidth, frame.biHeight);
    return AVIFileCreateStreamA(recorder->File, &recorder->VideoStream, &info);
}

HRESULT MakeCompressedStream(AviRecorder* recorder, BITMAPINFOHEADER* frame)
{
    AVICOMPRESSOPTIONS options;
    std::memset(&options, 0, sizeof options);
    options.fccHandler = kHandlerDib;
    HRESULT result = AVIMakeCompressedStream(&recorder->CompressedStream, recorder->VideoStream, &options, nullptr);
    if (result != 0)
        return result;
    // The length is 40 + 4 * 0 = 40 bytes, as FrameFitsStream has refused colour entries. If this
    // call fails the stage already exists, and the latch keeps later frames from being written to
    // it.
    return AVIStreamSetFormat(recorder->CompressedStream, 0, frame, LONG(frame->biSize + 4 * frame->biClrUsed));
}

} // namespace

AviRecorder* AviRecorderOpen(const char* fileName, int framePeriod)
{
    AVIFileInit();
    PAVIFILE file = nullptr;
    if (AVIFileOpenA(&file, fileName, OF_WRITE | OF_CREATE, nullptr) != 0) {
        // Pairs with the AVIFileInit above; after a successful open, AviRecorderClose does this.
        AVIFileExit();
        return nullptr;
    }
    return new AviRecorder{file, framePeriod, nullptr, nullptr, 0, false};
}

HRESULT AviRecorderAddFrame(AviRecorder* recorder, HBITMAP bitmap)
{
    if (!recorder)
        return AVIERR_BADHANDLE;
    if (!bitmap)
        return AVIERR_BADPARAM;
    DIBSECTION dib{};
    // For a bitmap that is no DIB section GetObjectA fills in a shorter record, so the returned
    // size tells the two apart.
    if (GetObjectA(bitmap, sizeof(DIBSECTION), &dib) != int(sizeof(DIBSECTION)))
        return AVIERR_BADPARAM;
    if (recorder->Failed)
        return AVIERR_ERROR;
    if (!FrameFitsStream(recorder, dib.dsBmih))
        return AVIERR_BADPARAM;
    HRESULT result = 0;
    if (!recorder->VideoStream && (result = MakeVideoStream(recorder, dib.dsBmih)) != 0)
        return Latch(recorder, result);
    if (!recorder->CompressedStream && (result = MakeCompressedStream(recorder, &dib.dsBmih)) != 0)
        return Latch(recorder, result);
    result = AVIStreamWrite(recorder->CompressedStream, LONG(recorder->FrameIndex), 1, dib.dsBm.bmBits,
        LONG(dib.dsBmih.biSizeImage), AVIIF_KEYFRAME, nullptr, nullptr);
    if (result != 0)
        return Latch(recorder, result);
    // Moves on only after a successful write, so positions run 0, 1, 2 without gaps.
    ++recorder->FrameIndex;
    return 0;
}

HRESULT AviRecorderClose(AviRecorder* recorder)
{
    if (!recorder)
        return AVIERR_BADHANDLE;
    // The compression stage before the stream it wraps, both before the file.
    if (recorder->CompressedStream)
        AVIStreamRelease(recorder->CompressedStream);
    if (recorder->VideoStream)
        AVIStreamRelease(recorder->VideoStream);
    if (recorder->File)
        AVIFileRelease(recorder->File);
    AVIFileExit();
    delete recorder;
    return 0;
}
