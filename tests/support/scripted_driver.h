// A capture driver that plays a script instead of a camera, for tests and
// benchmarks: frames from memory, refused features, sequences that end by
// themselves, dialogs that answer at once.
//
// Put one into the capture service's driver list (capture::CurrentState())
// before a capture window connects. A connection reads the driver's script afresh at
// the start of each sequence and each dialog, so a test may change frames or
// answers between sequences through Script().
//
// Everything here is for the UI thread, like the capture service itself.
#pragma once

#include "platform/capture/capture_driver.h"

#include <memory>
#include <vector>

// The answers below are the driver's, so they apply to a window connected to
// it; a window with no driver accepts callbacks and refuses the rest.
struct ScriptedCapture {
    bool connects = true;               // WM_CAP_DRIVER_CONNECT answers TRUE
    bool overlayAccepted = false;       // WM_CAP_SET_OVERLAY answers TRUE (else 0)
    bool refuseYieldCallback = false;   // WM_CAP_SET_CALLBACK_YIELD answers 0
    bool refuseVideoCallback = false;   // WM_CAP_SET_CALLBACK_VIDEOSTREAM answers 0
    bool refuseSequence = false;        // WM_CAP_SEQUENCE_NOFILE answers FALSE at once
    // Delivered in order, one per pass of the sequence loop, from the first
    // again in every sequence. Any length, empty included.
    std::vector<std::vector<BYTE>> frames;
    // 0: a frame on every pass. Otherwise at most one frame per this many
    // milliseconds; the loop blocks in between as it does for a camera.
    unsigned frameIntervalMs = 0;
    // True: the sequence ends by itself once every frame was delivered (a
    // driver reaching the end of its stream). False: it waits for a stop.
    bool endAfterFrames = false;
    bool dialogsAccept = true;          // the two dialogs answer TRUE (OK) or FALSE (Cancel), shown nowhere
};

class ScriptedCaptureDriver : public CaptureDriver {
public:
    explicit ScriptedCaptureDriver(ScriptedCapture script);
    // Shared with this driver's connections, which read it as they go.
    ScriptedCapture& Script() { return *script_; }

    std::string Name() const override;
    std::unique_ptr<CaptureConnection> Connect() override;

private:
    std::shared_ptr<ScriptedCapture> script_;
};
