#include "platform/capture/gstreamer/dib_frame.h"
#include "platform/gdi/dib_stride.h"

#include <cstring>

DibFrame::~DibFrame()
{
    if (caps_)
        gst_caps_unref(caps_);
}

bool DibFrame::readCaps(GstCaps* caps)
{
    if (!caps)
        return false;
    if (caps != caps_) {
        if (caps_)
            gst_caps_unref(caps_);
        caps_ = nullptr;
        if (!gst_video_info_from_caps(&info_, caps))
            return false;
        caps_ = gst_caps_ref(caps);
    }
    return GST_VIDEO_INFO_FORMAT(&info_) == GST_VIDEO_FORMAT_BGR;
}

bool DibFrame::assign(GstSample* sample)
{
    if (!readCaps(gst_sample_get_caps(sample)))
        return false;
    GstVideoFrame frame;
    if (!gst_video_frame_map(&frame, &info_, gst_sample_get_buffer(sample), GST_MAP_READ))
        return false;
    const std::size_t width = GST_VIDEO_FRAME_WIDTH(&frame);
    const std::size_t height = GST_VIDEO_FRAME_HEIGHT(&frame);
    const auto dibStride = std::size_t(gdi::DibStride(std::int64_t(width), 24));
    // GStreamer pads BGR rows to 4 bytes too, but its stride is its own: read
    // it from the mapped frame rather than assume it.
    const std::size_t gstStride = GST_VIDEO_FRAME_PLANE_STRIDE(&frame, 0);
    const auto* source = static_cast<const BYTE*>(GST_VIDEO_FRAME_PLANE_DATA(&frame, 0));
    size_ = dibStride * height;
    if (bytes_.size() < size_)
        bytes_.resize(size_);
    for (std::size_t row = 0; row < height; ++row) {
        BYTE* target = bytes_.data() + (height - 1 - row) * dibStride;
        std::memcpy(target, source + row * gstStride, width * 3);
        std::memset(target + width * 3, 0, dibStride - width * 3);
    }
    gst_video_frame_unmap(&frame);
    return true;
}
