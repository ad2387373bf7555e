// The capture service's view of a driver. A driver is an entry in the
// process's driver list; connecting a capture window to it opens a
// connection, which delivers frames and shows the driver's dialogs. All calls
// come from the UI thread; a connection may use threads of its own, but only
// to hand frames over and to wake the UI thread (WakeMessageLoop).
#pragma once

#include "platform/capture_service.h"

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// One frame as the driver delivers it: a DIB (24-bit blue-green-red, rows
// padded to 4 bytes, bottom-up), or whatever bytes a scripted driver holds.
// Valid until the next call on the connection.
struct CapturedFrame {
    const BYTE* data;
    std::size_t size;
    DWORD timeMs; // since the sequence started
};

class CaptureDriver;

// How the video source dialog ended: confirmed or not, and the camera the
// connection now streams from when the user chose another one (the capture
// window makes it driver 0 for the rest of the process).
struct SourceDialogResult {
    bool confirmed = false;
    std::shared_ptr<CaptureDriver> switchedTo;
};

// A camera that came back and is listed anew: the connection streams from
// `to` now, where it streamed from `from` (the capture window makes `to`
// driver 0 when `from` was).
struct DriverChange {
    std::shared_ptr<CaptureDriver> from;
    std::shared_ptr<CaptureDriver> to;
};

// What a connection may or may not take. A GStreamer camera has no overlay
// and takes both callbacks; a scripted driver answers as its script says.
enum class CaptureFeature { Overlay, YieldCallback, VideoCallback };

class CaptureConnection {
public:
    virtual ~CaptureConnection() = default;

    virtual bool Supports(CaptureFeature feature) const { return feature != CaptureFeature::Overlay; }

    // Starts delivering frames under these settings; false when the driver
    // refuses to start.
    virtual bool Start(const CAPTUREPARMS& settings) = 0;
    // The next frame if one is ready. Never blocks: when it returns nothing,
    // the driver wakes the UI thread once a frame may be ready.
    virtual std::optional<CapturedFrame> NextFrame() = 0;
    // True once the stream has ended by itself (end of stream, driver error).
    // The driver wakes the UI thread when it ends, as for a frame.
    virtual bool Ended() = 0;
    virtual void Stop() = 0;

    // The driver's dialogs, modal; the format dialog answers true when the
    // user confirmed.
    virtual bool FormatDialog() = 0;
    virtual SourceDialogResult SourceDialog() = 0;

    // The driver change since it was last asked, if any; asked by the
    // capture window before each message it handles.
    virtual std::optional<DriverChange> TakeDriverChange() { return std::nullopt; }

    // Whether the camera turned out not to open after the connection was
    // made (a driver that opens it on a thread of its own; said there). The
    // capture window then lets the connection go, as if the connect had
    // failed.
    virtual bool Failed() const { return false; }
};

class CaptureDriver {
public:
    virtual ~CaptureDriver() = default;
    virtual std::string Name() const = 0;
    // Null when the driver cannot be opened.
    virtual std::unique_ptr<CaptureConnection> Connect() = 0;
};
