// A capture window's connection to a GStreamer driver: the camera's
// pipeline (run by a worker thread), the chosen format, and the frame
// buffer handed to the frame callback.
//
// Opening, starting and stopping only hand jobs to the worker, so the UI
// thread never waits on a camera. A connection is made at once, with its
// camera still to be opened: the worker's first job opens it and learns its
// modes, and a start or a format change given meanwhile is queued behind
// that, its mode chosen on the worker from what the open found. An open
// that fails is said there; the connection then counts as failed (Failed()),
// and the capture window lets it go as if the connect had failed. A camera unplugged while it streams is lost, not ended:
// the worker watches for its return (hot_plug.h) and the connection plays it
// again once it is back. Between sequences the worker watches a V4L2
// camera's node, so that one unplugged while idle is let go of at once. A
// start is numbered: frames and stream ends that belong to an earlier start
// (still queued while the worker catches up) are dropped.
#pragma once

#include "platform/capture/capture_driver.h"
#include "platform/capture/gstreamer/camera_controls.h"
#include "platform/capture/gstreamer/hot_plug.h"
#include "platform/capture/gstreamer/pipeline_worker.h"
#include "platform/capture/gstreamer/video_format.h"

#include <atomic>
#include <chrono>
#include <memory>

class GstDriver;

class GstCaptureConnection : public CaptureConnection {
public:
    // Null when the camera cannot be opened for a reason known without
    // asking it (its pipeline cannot be made, its device node is not
    // there); `why` then says why. Otherwise the camera is opened on the
    // worker.
    static std::unique_ptr<GstCaptureConnection> Open(std::shared_ptr<GstDriver> driver, std::string& why);
    ~GstCaptureConnection() override;

    bool Start(const CAPTUREPARMS& settings) override;
    std::optional<CapturedFrame> NextFrame() override;
    bool Ended() override;
    void Stop() override;
    bool FormatDialog() override;
    SourceDialogResult SourceDialog() override;
    std::optional<DriverChange> TakeDriverChange() override;
    bool Failed() const override;

    // What a start hands to the worker (gst_connection.cpp).
    struct PlayOrder;

    // What the worker reports back; shared, since a worker may outlive us.
    struct Progress {
        std::atomic<int> playing { -1 };     // the start the pipeline plays for
        std::atomic<int> failedStart { -1 }; // the start that failed (and was said)
        // The start whose pipeline the worker is bringing up: a failure to
        // start is the worker's to take and say, once.
        std::atomic<int> starting { -1 };
    };

private:
    class Preview;
    GstCaptureConnection(std::shared_ptr<GstDriver> driver, std::unique_ptr<CapturePipeline> pipeline);
    // A new worker for `pipeline`, made but not opened, and the job that
    // opens it.
    void startWorker(std::unique_ptr<CapturePipeline> pipeline);
    PlayOrder playOrder() const;
    void playForPreview();
    static CameraControls::WhereNow WhereNow(std::shared_ptr<HotPlugNews> news);
    void stopPreview();
    void play();
    // Until the next start: the camera's node watched for an unplug.
    void watchIdle();
    void reconfigure();
    bool switchTo(std::shared_ptr<GstDriver> driver);
    bool current() const;
    void lose(const std::string& details);
    // Takes a camera the worker found again; true when it is to play now.
    bool adoptReturn();
    DWORD timeOf(GstClockTime pts) const;

    std::shared_ptr<GstDriver> driver_;
    std::unique_ptr<PipelineWorker> worker_;
    std::shared_ptr<Progress> progress_ = std::make_shared<Progress>();
    std::shared_ptr<HotPlugNews> news_ = std::make_shared<HotPlugNews>();
    // The source dialog's V4L2 controls, on their own thread, made with the
    // first dialog; what they last read is what the next dialog opens with.
    std::unique_ptr<CameraControls> controls_;
    TakenFrame taken_; // the frame last handed to the frame callback
    std::optional<DriverChange> driverChange_; // a camera back under another driver, not yet told
    bool lost_ = false; // unplugged, and watched for until it is back
    FrameSize size_ = kDefaultFrameSize;
    unsigned microSecPerFrame_ = 0;
    int startNumber_ = 0;
    bool running_ = false;
    bool ended_ = false;
    std::chrono::steady_clock::time_point started_;
};
