// The AVI recorder: appends DIB-section bitmaps of one size to an AVI file as
// the key frames of one uncompressed video stream. Three plain functions
// over a record; a null record stands for no recording and is accepted by
// all three.
//
// The stream is made with the first accepted frame: its size, depth and
// format come from that frame, its rate is 1000 / framePeriod frames a
// second. A failing call of the AVI file service latches the record: every
// later frame is refused with AVIERR_ERROR until the recorder is closed.
#pragma once

#include "platform/avi_file_service.h"
#include "platform/win_gdi.h"
#include "platform/win_types.h"

struct AviRecorder {
    PAVIFILE File;               // the file opened for writing
    int FramePeriod;             // milliseconds per frame: the stream's dwScale against a dwRate of 1000
    PAVISTREAM VideoStream;      // null until the first frame is accepted
    PAVISTREAM CompressedStream; // "DIB " stage over VideoStream; frames are written here
    DWORD FrameIndex;            // position of the next frame: frames written so far
    bool Failed;                 // a stream call failed; frames are refused from then on
};

// Creates or empties the file; null when it cannot be opened.
AviRecorder* AviRecorderOpen(const char* fileName, int framePeriod);
// Writes the DIB section's pixels as the next key frame. The caller keeps
// the bitmap. AVIERR_BADPARAM for a null handle, a bitmap that is no DIB
// section, or a frame the stream cannot hold (colour entries, a header other
// than a plain BITMAPINFOHEADER, or a size or depth other than the first
// frame's): such a frame changes nothing.
HRESULT AviRecorderAddFrame(AviRecorder* recorder, HBITMAP bitmap);
// Releases the streams and the file, which finishes it, and frees the record.
HRESULT AviRecorderClose(AviRecorder* recorder);
