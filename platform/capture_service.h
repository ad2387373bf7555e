// The capture service: a hidden capture window whose procedure handles the
// capture messages below, over the capture drivers of this process (cameras
// found by GStreamer, a built-in test camera, or a scripted driver in tests).
//
// A capture sequence (WM_CAP_SEQUENCE_NOFILE) runs in the calling thread until
// WM_CAP_STOP or WM_CAP_ABORT, the abort key, a driver failure or its time
// limit. While it runs it calls the frame callback once per frame and the
// yield callback at least once per frame and again while messages wait; both
// run on the calling (UI) thread, so a handler dispatched from the yield
// callback may send capture messages to the window re-entrantly. The
// settings' fYield is kept but not acted on: there is no background sequence.
#pragma once

#include "platform/win_messages.h"

inline constexpr UINT WM_CAP_START = WM_USER;
inline constexpr UINT WM_CAP_SET_CALLBACK_YIELD = WM_CAP_START + 4;
inline constexpr UINT WM_CAP_SET_CALLBACK_VIDEOSTREAM = WM_CAP_START + 6;
inline constexpr UINT WM_CAP_DRIVER_CONNECT = WM_CAP_START + 10;
inline constexpr UINT WM_CAP_DRIVER_DISCONNECT = WM_CAP_START + 11;
inline constexpr UINT WM_CAP_DLG_VIDEOFORMAT = WM_CAP_START + 41;
inline constexpr UINT WM_CAP_DLG_VIDEOSOURCE = WM_CAP_START + 42;
inline constexpr UINT WM_CAP_SET_PREVIEW = WM_CAP_START + 50;
inline constexpr UINT WM_CAP_SET_OVERLAY = WM_CAP_START + 51;
inline constexpr UINT WM_CAP_SEQUENCE_NOFILE = WM_CAP_START + 63;
inline constexpr UINT WM_CAP_SET_SEQUENCE_SETUP = WM_CAP_START + 64;
inline constexpr UINT WM_CAP_GET_SEQUENCE_SETUP = WM_CAP_START + 65;
inline constexpr UINT WM_CAP_STOP = WM_CAP_START + 68;
inline constexpr UINT WM_CAP_ABORT = WM_CAP_START + 69;

// Settings of later capture sequences. Every field is 32 bits, so the record
// has the same 96-byte layout everywhere.
struct CAPTUREPARMS {
    DWORD dwRequestMicroSecPerFrame;
    BOOL fMakeUserHitOKToCapture;
    UINT wPercentDropForError;
    BOOL fYield;
    DWORD dwIndexSize;
    UINT wChunkGranularity;
    BOOL fUsingDOSMemory;
    UINT wNumVideoRequested;
    BOOL fCaptureAudio;
    UINT wNumAudioRequested;
    UINT vKeyAbort;
    BOOL fAbortLeftMouse;
    BOOL fAbortRightMouse;
    BOOL fLimitEnabled;
    UINT wTimeLimit;
    BOOL fMCIControl;
    BOOL fStepMCIDevice;
    DWORD dwMCIStartTime;
    DWORD dwMCIStopTime;
    BOOL fStepCaptureAt2x;
    UINT wStepCaptureAverageFrames;
    DWORD dwAudioBufferSize;
    BOOL fDisableWriteCache;
    UINT AVStreamMaster;
};
static_assert(sizeof(CAPTUREPARMS) == 96, "exchanged whole with the service by size");

inline constexpr DWORD VHDR_DONE = 0x00000001;
inline constexpr DWORD VHDR_KEYFRAME = 0x00000008;

// One delivered frame. lpData and dwBufferLength stay valid only during the
// frame callback.
struct VIDEOHDR {
    BYTE* lpData;
    DWORD dwBufferLength;
    DWORD dwBytesUsed;
    DWORD dwTimeCaptured; // milliseconds since the sequence started
    DWORD_PTR dwUser;
    DWORD dwFlags;
    DWORD_PTR dwReserved[4];
};

using CAPYIELDCALLBACK = LRESULT (*)(HWND captureWindow);
using CAPVIDEOCALLBACK = LRESULT (*)(HWND captureWindow, VIDEOHDR* header);

// Creates a capture window (a child of `parent`, hidden unless `style` asks
// for WS_VISIBLE, which this service ignores: it has nothing to show).
HWND capCreateCaptureWindowA(const char* title, DWORD style, int x, int y, int width, int height,
    HWND parent, int id);
