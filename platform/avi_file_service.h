// The AVI file service: files made of streams, written through our own RIFF
// writer (one uncompressed video stream per file is what it supports).
//
// Files and streams are reference counted; a stream keeps its file alive and a
// compression stage keeps its stream alive. The file is finished (indexes and
// final sizes written) when its last reference is released. Until then every
// written frame keeps the headers' sizes and counts current, so a process
// killed mid-recording leaves a readable file.
#pragma once

#include "platform/win_gdi.h"
#include "platform/win_types.h"

#include <cstdint>

struct AviFileObject;
struct AviStreamObject;
using PAVIFILE = AviFileObject*;
using PAVISTREAM = AviStreamObject*;
struct CLSID;

constexpr HRESULT MakeAviError(unsigned code) { return HRESULT(0x80040000u | (0x4000u + code)); }
inline constexpr HRESULT AVIERR_OK = 0;
inline constexpr HRESULT AVIERR_UNSUPPORTED = MakeAviError(101);
inline constexpr HRESULT AVIERR_BADFORMAT = MakeAviError(102);
inline constexpr HRESULT AVIERR_MEMORY = MakeAviError(103);
inline constexpr HRESULT AVIERR_INTERNAL = MakeAviError(104);
inline constexpr HRESULT AVIERR_BADFLAGS = MakeAviError(105);
inline constexpr HRESULT AVIERR_BADPARAM = MakeAviError(106);
inline constexpr HRESULT AVIERR_BADSIZE = MakeAviError(107);
inline constexpr HRESULT AVIERR_BADHANDLE = MakeAviError(108);
inline constexpr HRESULT AVIERR_FILEREAD = MakeAviError(109);
inline constexpr HRESULT AVIERR_FILEWRITE = MakeAviError(110);
inline constexpr HRESULT AVIERR_FILEOPEN = MakeAviError(111);
inline constexpr HRESULT AVIERR_COMPRESSOR = MakeAviError(112);
inline constexpr HRESULT AVIERR_NOCOMPRESSOR = MakeAviError(113);
inline constexpr HRESULT AVIERR_READONLY = MakeAviError(114);
inline constexpr HRESULT AVIERR_ERROR = MakeAviError(199);
static_assert(AVIERR_BADHANDLE == HRESULT(0x8004406C));
static_assert(AVIERR_BADPARAM == HRESULT(0x8004406A));
static_assert(AVIERR_ERROR == HRESULT(0x800440C7));

inline constexpr UINT OF_READ = 0x0000;
inline constexpr UINT OF_WRITE = 0x0001;
inline constexpr UINT OF_CREATE = 0x1000;

inline constexpr DWORD AVIIF_KEYFRAME = 0x00000010;
inline constexpr DWORD streamtypeVIDEO = MakeFourCC('v', 'i', 'd', 's');

struct AVISTREAMINFOA {
    DWORD fccType;
    DWORD fccHandler;
    DWORD dwFlags;
    DWORD dwCaps;
    WORD wPriority;
    WORD wLanguage;
    DWORD dwScale;
    DWORD dwRate;
    DWORD dwStart;
    DWORD dwLength;
    DWORD dwInitialFrames;
    DWORD dwSuggestedBufferSize;
    DWORD dwQuality;
    DWORD dwSampleSize;
    RECT rcFrame;
    DWORD dwEditCount;
    DWORD dwFormatChangeCount;
    char szName[64];
};

struct AVICOMPRESSOPTIONS {
    DWORD fccType;
    DWORD fccHandler;
    DWORD dwKeyFrameEvery;
    DWORD dwQuality;
    DWORD dwBytesPerSecond;
    DWORD dwFlags;
    void* lpFormat;
    DWORD cbFormat;
    void* lpParms;
    DWORD cbParms;
    DWORD dwInterleaveEvery;
};

// The library is counted: every AVIFileInit needs its AVIFileExit.
void AVIFileInit();
void AVIFileExit();
// OF_WRITE | OF_CREATE creates the file, or empties an existing one; an
// existing one that holds a recording (a frame at least) is first kept
// beside it under the time it was last written, and when it cannot be, the
// open fails with AVIERR_FILEOPEN and leaves it untouched. The handler class
// must be null (the name's extension selects the AVI writer). The file
// stays held until its last release: opening a file that another recording
// holds fails with AVIERR_FILEOPEN and leaves it untouched, as a sharing
// violation would. Every failure to open or write is said once on stderr,
// in one line naming the file. A recording stops, finished, before its disk
// goes below a reserve of free space (platform/avifile/disk_reserve.h).
HRESULT AVIFileOpenA(PAVIFILE* file, const char* fileName, UINT mode, const CLSID* handler);
HRESULT AVIFileCreateStreamA(PAVIFILE file, PAVISTREAM* stream, AVISTREAMINFOA* info);
// Only the pass-through handlers ("DIB " or 0) are supported: the returned
// stage writes frames to `source` unchanged.
HRESULT AVIMakeCompressedStream(PAVISTREAM* compressed, PAVISTREAM source, AVICOMPRESSOPTIONS* options,
    const CLSID* handler);
HRESULT AVIStreamSetFormat(PAVISTREAM stream, LONG position, void* format, LONG formatSize);
// Copies the stream's format (up to *formatSize bytes) and sets *formatSize
// to its full size; with a null `format` only the size. 0 while no format is set.
HRESULT AVIStreamReadFormat(PAVISTREAM stream, LONG position, void* format, LONG* formatSize);
HRESULT AVIStreamWrite(PAVISTREAM stream, LONG start, LONG samples, void* buffer, LONG bufferSize,
    DWORD flags, LONG* samplesWritten, LONG* bytesWritten);
ULONG AVIStreamRelease(PAVISTREAM stream);
ULONG AVIFileRelease(PAVIFILE file);
