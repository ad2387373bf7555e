// The capture engine. It owns the hidden capture window connected to a capture
// driver, runs capture sequences that write no file, keeps the latest captured
// frame in a frame store and converts it, in colour or grey, into a 320x240,
// 24-bit picture whose drawing handle the main window draws through.
//
// The driver callbacks are free functions that receive only the capture
// window's handle, so the frame state they share with the engine lives at
// module level in this unit. There is one engine at a time.
#pragma once

#include "platform/capture_service.h"
#include "platform/vcl/graphics.h"

class TRec {
public:
    explicit TRec(HWND parentWindow);
    // The module's picture, stream and frame store go with the engine, so an
    // engine made later starts as at process start.
    ~TRec();

    // Creates the capture window, connects driver `driverIndex`, switches
    // overlay (or else preview) on and applies the capture settings. Only the
    // first call does anything.
    void Connect(int driverIndex);
    void ApplyCaptureSettings();
    bool SetPreview(bool on);
    bool ShowFormatDialog();
    bool ShowSourceDialog();

    // Runs a capture sequence in the calling thread; returns when it has
    // ended. The yield callback keeps the window's messages flowing meanwhile,
    // so handlers (StopStreaming among them) run nested inside this call.
    void StartStreaming();
    void StopStreaming();

    // Convert the latest stored frame, if any, into FrameBitmap and return its
    // canvas's drawing handle.
    HDC ColorFrame();
    HDC GrayFrame();

private:
    friend class TRecProbe;
    enum class Conversion { Color, Gray };
    HDC ConvertFrame(Conversion conversion);
    // Sends a message to the capture window when it exists; `result` is 0
    // when it does not.
    bool Send(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result = nullptr);

    HWND ParentWnd;
    HWND CapWnd = nullptr;
    bool Connected = false;
};

LRESULT YieldCallback(HWND captureWindow);
LRESULT VideoStreamCallback(HWND captureWindow, VIDEOHDR* header);

// Module state of the engine, shared with the callbacks.
extern TBitmap* FrameBitmap;       // the picture; white until a frame is converted
extern TMemoryStream* FrameStream; // carrier through which a conversion reads the store
extern BYTE* FrameBuffer;          // the latest frame; null until the first frame arrives
extern int FrameBufferSize;        // length of FrameBuffer, fixed by the first frame

