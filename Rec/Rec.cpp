/*
 * Captures video frames and turns the latest one into a picture on request. VideoStreamCallback
 * copies each delivered frame into FrameBuffer; ColorFrame and GrayFrame later carry it through
 * FrameStream into FrameBitmap. StartStreaming holds the thread for the whole sequence, and
 * YieldCallback dispatches the messages whose handlers convert frames or stop the sequence
 * meanwhile. Connect has to come first, since Send drops messages while there is no capture
 * window.
 */
#include "Rec/Rec.h"

#include <algorithm>
#include <cstring>
#include <vector>

TBitmap* FrameBitmap = nullptr;
TMemoryStream* FrameStream = nullptr;
BYTE* FrameBuffer = nullptr;
int FrameBufferSize = 0;

namespace {

constexpr int kFrameWidth = 320;
constexpr int kFrameHeight = 240;
// Microseconds per frame: 1000000 / 33334 is about 30 frames a second.
constexpr DWORD kRequestMicroSecPerFrame = 33334;
constexpr DWORD kAudioBufferSize = 356;
constexpr int kBytesPerPixel = 3;

} // namespace

TRec::TRec(HWND parentWindow)
    : ParentWnd(parentWindow)
{
    FrameBitmap = new TBitmap;
    FrameBitmap->SetHeight(kFrameHeight);
    FrameBitmap->SetWidth(kFrameWidth);
    // 24 bits match kBytesPerPixel, and a row of 320 * 3 = 960 bytes is a multiple of 4, so it
    // needs no padding.
    FrameBitmap->SetPixelFormat(pf24bit);
    FrameStream = new TMemoryStream;
}

TRec::~TRec()
{
    delete FrameBitmap;
    FrameBitmap = nullptr;
    delete FrameStream;
    FrameStream = nullptr;
    delete[] FrameBuffer;
    // VideoStreamCallback allocates only when this is null, so the next engine sizes its store
    // from its own first frame.
    FrameBuffer = nullptr;
    FrameBufferSize = 0;
}

// The return value says only that the window exists; the window's own answer comes through
// `result`.
bool TRec::Send(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result)
{
    if (result)
        *result = 0;
    if (!IsWindow(CapWnd))
        return false;
    LRESULT answer = SendMessageA(CapWnd, message, wParam, lParam);
    if (result)
        *result = answer;
    return true;
}

void TRec::Connect(int driverIndex)
{
    if (Connected)
        return;
    CapWnd = capCreateCaptureWindowA("Capture Window", WS_CHILD, 0, 0, kFrameWidth, kFrameHeight, ParentWnd, 0);
    Send(WM_CAP_DRIVER_CONNECT, WPARAM(driverIndex), 0);
    LRESULT overlay = 0;
    Send(WM_CAP_SET_OVERLAY, 1, 0, &overlay);
    // An answer of 0 means overlay was not switched on, so preview takes its place.
    if (overlay == 0)
        Send(WM_CAP_SET_PREVIEW, 1, 0);
    UpdateWindow(CapWnd);
    Connected = true;
    ApplyCaptureSettings();
}

void TRec::ApplyCaptureSettings()
{
    // A failed read leaves the service's defaults in place of the fields we
    // do not set, so the record written back is always defined.
    CAPTUREPARMS parms{};
    parms.dwRequestMicroSecPerFrame = 66667;
    parms.fAbortLeftMouse = TRUE;
    parms.fAbortRightMouse = TRUE;
    parms.vKeyAbort = VK_ESCAPE;
    Send(WM_CAP_GET_SEQUENCE_SETUP, sizeof(CAPTUREPARMS), reinterpret_cast<LPARAM>(&parms));
    // Set after the read, which would overwrite them. With both off, mouse clicks during a
    // sequence do not end it.
    parms.fAbortRightMouse = FALSE;
    parms.fAbortLeftMouse = FALSE;
    parms.dwRequestMicroSecPerFrame = kRequestMicroSecPerFrame;
    parms.dwAudioBufferSize = kAudioBufferSize;
    Send(WM_CAP_SET_SEQUENCE_SETUP, sizeof(CAPTUREPARMS), reinterpret_cast<LPARAM>(&parms));
}

bool TRec::SetPreview(bool on)
{
    // Overlay goes to the opposite state first, so the next message is a real change; preview is
    // used only if that one answers 0.
    Send(WM_CAP_SET_OVERLAY, on ? 0 : 1, 0);
    LRESULT overlay = 0;
    Send(WM_CAP_SET_OVERLAY, on ? 1 : 0, 0, &overlay);
    if (overlay == 0)
        Send(WM_CAP_SET_PREVIEW, on ? 1 : 0, 0);
    return true;
}

bool TRec::ShowFormatDialog()
{
    LRESULT result = 0;
    return Send(WM_CAP_DLG_VIDEOFORMAT, 0, 0, &result) && result != 0;
}

bool TRec::ShowSourceDialog()
{
    LRESULT result = 0;
    return Send(WM_CAP_DLG_VIDEOSOURCE, 0, 0, &result) && result != 0;
}

void TRec::StartStreaming()
{
    LRESULT installed = 0;
    Send(WM_CAP_SET_CALLBACK_YIELD, 0, reinterpret_cast<LPARAM>(&YieldCallback), &installed);
    // Without the yield callback no handler could run during the sequence, a Stop click included,
    // so it is not started.
    if (installed == 0)
        return;
    Send(WM_CAP_SET_CALLBACK_VIDEOSTREAM, 0, reinterpret_cast<LPARAM>(&VideoStreamCallback), &installed);
    if (installed == 0)
        return;
    Send(WM_CAP_SEQUENCE_NOFILE, 0, 0);
}

void TRec::StopStreaming()
{
    Send(WM_CAP_STOP, 0, 0);
    Send(WM_CAP_ABORT, 0, 0);
}

HDC TRec::ColorFrame()
{
    return ConvertFrame(Conversion::Color);
}

HDC TRec::GrayFrame()
{
    return ConvertFrame(Conversion::Gray);
}

HDC TRec::ConvertFrame(Conversion conversion)
{
    // Before the first frame there is nothing to convert, and the picture is returned as it
    // stands.
    if (FrameBuffer) {
        FrameStream->Write(FrameBuffer, FrameBufferSize);
        FrameStream->SetPosition(0);
        const int width = FrameBitmap->Width();
        const int rowBytes = width * kBytesPerPixel;
        std::vector<BYTE> row(std::size_t(rowBytes), 0);
        // The store holds the rows bottom-up, so the stream is read from the
        // bottom row of the picture to the top. A store shorter than the
        // picture leaves the pixels it cannot fill as they were.
        for (int r = FrameBitmap->Height() - 1; r >= 0; --r) {
            // A whole colour row goes straight into the picture; the row
            // buffer is for grey and for a store that ends within the row.
            if (conversion == Conversion::Color && FrameStream->Size() - FrameStream->Position() >= rowBytes) {
                FrameStream->Read(FrameBitmap->ScanLine(r), rowBytes);
                continue;
            }
            const int got = int(FrameStream->Read(row.data(), rowBytes));
            // Only whole pixels count. With a store of 1000 bytes the bottom row takes 960, the
            // next read gets 40, and 40 / 3 gives 13 pixels; the loop then ends.
            const int pixels = got / kBytesPerPixel;
            if (pixels == 0)
                break;
            auto* line = static_cast<BYTE*>(FrameBitmap->ScanLine(r));
            if (conversion == Conversion::Color) {
                std::memcpy(line, row.data(), std::size_t(pixels) * kBytesPerPixel);
            } else {
                const BYTE* source = row.data();
                // Grey is the middle byte of each blue, green, red triple, not a weighted sum: 10,
                // 200, 30 becomes 200, 200, 200.
                for (int x = 0; x < pixels; ++x, source += kBytesPerPixel, line += kBytesPerPixel)
                    line[0] = line[1] = line[2] = source[1];
            }
            if (pixels < width)
                break;
        }
        // Emptying the stream also returns it to position 0, where the next conversion's Write
        // must start.
        FrameStream->Clear();
    }
    return FrameBitmap->Canvas()->Handle();
}

LRESULT YieldCallback(HWND)
{
    MSG msg;
    // The null window lets messages for any window of this thread through, timer ticks and button
    // clicks among them. PeekMessageA returns at once when the queue is empty, so capture is not
    // held up.
    if (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
    return TRUE;
}

LRESULT VideoStreamCallback(HWND, VIDEOHDR* header)
{
    // The first frame fixes the store's size; a longer one later is cut to it.
    if (!FrameBuffer) {
        FrameBufferSize = int(header->dwBufferLength);
        FrameBuffer = new BYTE[std::size_t(FrameBufferSize)];
        FrameStream->SetSize(FrameBufferSize);
    }
    // A later frame may be shorter than the store: copy only what it holds.
    const std::size_t count = std::min<std::size_t>(std::size_t(FrameBufferSize), header->dwBufferLength);
    // The frame is copied because conversion happens later, from a message handler. If 230000
    // bytes arrive for a store of 230400, the last 400 keep what an earlier frame left there.
    if (count > 0)
        std::memcpy(FrameBuffer, header->lpData, count);
    return TRUE;
}
