// The adjustable controls of a pipeline's source: a V4L2 camera's own
// controls read from its device node (exposure, gain, white balance, ...),
// else the channels of the first element with GStreamer's colour-balance
// interface (brightness, contrast, saturation, hue on other cameras), and a
// test source's pattern.
#pragma once

#include "platform/capture/gstreamer/gst_refs.h"
#include "platform/capture/dialogs/source_dialog.h"
#include "platform/capture/v4l2/v4l2_controls.h"

#include <gst/video/colorbalance.h>

#include <string>
#include <vector>

class SourceControls {
public:
    // devicePath: the V4L2 node behind the source, if any.
    SourceControls(GstElement* pipeline, const std::string& devicePath);
    ~SourceControls();
    SourceControls(const SourceControls&) = delete;
    SourceControls& operator=(const SourceControls&) = delete;

    std::vector<SourceControl> describe();
    // Values in the order describe() gave the controls.
    void apply(const std::vector<int>& values);

private:
    std::unique_ptr<V4l2Controls> device_;
    std::size_t deviceCount_ = 0; // how many of describe()'s controls are the device's
    GstColorBalance* balance_ = nullptr;
    std::vector<GstColorBalanceChannel*> channels_;
    GstElement* patterned_ = nullptr;
};
