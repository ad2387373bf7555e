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
    virtual bool Ended() = 0;
    virtual void Stop() = 0;

    // The driver's dialogs, modal; true when the user confirmed.
    virtual bool FormatDialog() = 0;
    virtual bool SourceDialog() = 0;
};

class CaptureDriver {
public:
    virtual ~CaptureDriver() = default;
    virtual std::string Name() const = 0;
    // Null when the driver cannot be opened.
    virtual std::unique_ptr<CaptureConnection> Connect() = 0;
};

namespace capture {
// The process's driver list (the platform state's), found on first use.
std::vector<std::shared_ptr<CaptureDriver>>& CaptureDrivers();
// The driver with that index in the list, or null.
std::shared_ptr<CaptureDriver> CaptureDriverAt(std::size_t index);
// Puts another driver in place of driver 0 for the rest of the process (the
// camera chosen in the video source dialog).
void SetCaptureDriverZero(std::shared_ptr<CaptureDriver> driver);
// The cameras the system has now (plugged in since the list was made,
// perhaps), for the source dialog of a window without a camera. Asks the
// device monitor: a moment's wait, for a dialog the user opened.
std::vector<std::shared_ptr<CaptureDriver>> CamerasFoundNow();
} // namespace capture
