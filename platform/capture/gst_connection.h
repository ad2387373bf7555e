// A capture window's connection to a GStreamer driver: the pipeline, the
// chosen format and the frame buffer handed to the frame callback.
#pragma once

#include "platform/capture/capture_driver.h"
#include "platform/capture/capture_pipeline.h"
#include "platform/capture/dib_frame.h"
#include "platform/capture/video_format.h"

#include <chrono>

class GstCaptureConnection : public CaptureConnection {
public:
    // Null when the pipeline cannot be opened; `why` then says why.
    static std::unique_ptr<GstCaptureConnection> Open(std::unique_ptr<CapturePipeline> pipeline, std::string& why);

    bool start(const CAPTUREPARMS& settings) override;
    std::optional<CapturedFrame> nextFrame() override;
    bool ended() override;
    void stop() override;
    bool formatDialog() override;
    bool sourceDialog() override;

private:
    GstCaptureConnection(std::unique_ptr<CapturePipeline> pipeline, CapsRef sourceCaps);
    void applyFormat();
    DWORD timeOf(GstSample* sample) const;

    std::unique_ptr<CapturePipeline> pipeline_;
    CapsRef sourceCaps_;
    FrameSize size_ = kDefaultFrameSize;
    unsigned microSecPerFrame_ = 0;
    DibFrame frame_;
    bool ended_ = false;
    std::chrono::steady_clock::time_point started_;
};
