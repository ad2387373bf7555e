// The adjustable controls of a pipeline's own elements: the channels of the
// first element with GStreamer's colour-balance interface (brightness,
// contrast, saturation, hue on cameras without a V4L2 node of their own), and
// a test source's pattern. (A V4L2 camera's controls are read from its node:
// v4l2_controls.h.) The elements belong to the pipeline: made, used and
// dropped on the camera's worker only (camera_controls.h), within one job.
#pragma once

#include "platform/capture/gstreamer/gst_refs.h"
#include "platform/capture/dialogs/source_dialog.h"

#include <gst/video/colorbalance.h>

#include <string>
#include <vector>

class SourceControls : public SourceSettings {
public:
    explicit SourceControls(GstElement* pipeline);
    ~SourceControls() override;
    SourceControls(const SourceControls&) = delete;
    SourceControls& operator=(const SourceControls&) = delete;

    // The colour balance channels (which have no default), then the pattern.
    std::vector<SourceControl> Describe() override;
    std::vector<SourceControl> Reread() override;
    void Set(std::size_t index, int value) override;
    void Apply(const std::vector<int>& values) override;

private:
    std::vector<SourceControl> elementControls();

    GstColorBalance* balance_ = nullptr;
    std::vector<GstColorBalanceChannel*> channels_;
    GstElement* patterned_ = nullptr;
};
