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

#include <functional>
#include <optional>
#include <string>
#include <vector>

class SourceControls : public SourceSettings {
public:
    // Where the camera is now: its node's path while it is there, nothing
    // while it is lost (unplugged, or back but not yet had again).
    using WhereNow = std::function<std::optional<std::string>()>;

    // devicePath: the V4L2 node behind the source, if any; pipeline: the
    // elements, if any; whereNow: where the camera is as the dialog goes on
    // (none: always at devicePath).
    SourceControls(GstElement* pipeline, const std::string& devicePath, WhereNow whereNow = {});
    ~SourceControls() override;
    SourceControls(const SourceControls&) = delete;
    SourceControls& operator=(const SourceControls&) = delete;

    // A V4L2 device's controls, then the colour balance channels (which
    // have no default), then the pattern.
    std::vector<SourceControl> Describe() override;
    std::vector<SourceControl> Reread() override;
    void Set(std::size_t index, int value) override;
    void Apply(const std::vector<int>& values) override;
    // The device's controls let go of while the camera is lost, and its node
    // opened again (at most once a second) when it is back. Its node is
    // opened on the calling thread, as at the start.
    bool Usable() override;

private:
    std::vector<SourceControl> elementControls();
    void setElementControl(std::size_t index, int value); // past the device's

    std::unique_ptr<V4l2Controls> device_;
    WhereNow whereNow_;
    gint64 lastReopen_ = 0;
    std::size_t deviceCount_ = 0; // how many of Describe()'s controls are the device's
    GstColorBalance* balance_ = nullptr;
    std::vector<GstColorBalanceChannel*> channels_;
    GstElement* patterned_ = nullptr;
};
