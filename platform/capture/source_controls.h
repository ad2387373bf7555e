// The adjustable controls of a pipeline's source: the channels of the first
// element with GStreamer's colour-balance interface (brightness, contrast,
// saturation, hue on a camera), and a test source's pattern.
#pragma once

#include "platform/capture/gst_support.h"
#include "platform/capture/source_dialog.h"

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

    std::vector<SourceControl> describe() const;
    // Values in the order describe() gave the controls.
    void apply(const std::vector<int>& values);

private:
    GstColorBalance* balance_ = nullptr;
    std::vector<GstColorBalanceChannel*> channels_;
    GstElement* patterned_ = nullptr;
};
