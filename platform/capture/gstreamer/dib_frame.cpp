#include "platform/capture/gstreamer/dib_frame.h"
#include "platform/capture/capture_logging.h"
#include "platform/gdi/dib_stride.h"

#include <cstring>
#include <optional>

namespace {

std::optional<capture::CameraLayout> LayoutOf(GstVideoFormat format)
{
    switch (format) {
    case GST_VIDEO_FORMAT_YUY2:
        return capture::CameraLayout::Yuy2;
    case GST_VIDEO_FORMAT_I420:
        return capture::CameraLayout::I420;
    case GST_VIDEO_FORMAT_Y42B:
        return capture::CameraLayout::Y42B;
    case GST_VIDEO_FORMAT_Y444:
        return capture::CameraLayout::Y444;
    case GST_VIDEO_FORMAT_NV12:
        return capture::CameraLayout::Nv12;
    default:
        return std::nullopt;
    }
}

// BT.601 unless the caps name another matrix, limited range unless they say full.
capture::YuvMatrix MatrixOf(const GstVideoColorimetry& colorimetry)
{
    switch (colorimetry.matrix) {
    case GST_VIDEO_COLOR_MATRIX_BT709:
        return capture::YuvMatrix::Bt709;
    case GST_VIDEO_COLOR_MATRIX_BT2020:
        return capture::YuvMatrix::Bt2020;
    default:
        return capture::YuvMatrix::Bt601;
    }
}

// The bytes mapped from a plane's start on: a buffer with a video meta has
// each plane's memory mapped by itself, one without the whole buffer at once.
std::size_t PlaneBytes(const GstVideoFrame& frame, guint plane)
{
    const GstMapInfo& map = frame.meta ? frame.map[plane] : frame.map[0];
    const auto* start = static_cast<const std::uint8_t*>(frame.data[plane]);
    if (!start || start < map.data || start > map.data + map.size)
        return 0;
    return std::size_t(map.data + map.size - start);
}

} // namespace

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
        jpeg_ = gst_structure_has_name(gst_caps_get_structure(caps, 0), "image/jpeg");
        if (jpeg_) {
            // The camera's mode: every frame's header must give this size.
            int width = 0;
            int height = 0;
            gst_structure_get_int(gst_caps_get_structure(caps, 0), "width", &width);
            gst_structure_get_int(gst_caps_get_structure(caps, 0), "height", &height);
            gst_video_info_init(&info_);
            info_.width = width;
            info_.height = height;
            jpegDecoder_.setMode(width, height);
            direct_ = false;
        } else {
            if (!gst_video_info_from_caps(&info_, caps))
                return false;
            std::optional<capture::CameraLayout> layout = LayoutOf(GST_VIDEO_INFO_FORMAT(&info_));
            direct_ = layout.has_value();
            if (layout)
                layout_ = *layout;
        }
        caps_ = gst_caps_ref(caps);
    }
    return jpeg_ || direct_ || GST_VIDEO_INFO_FORMAT(&info_) == GST_VIDEO_FORMAT_BGR;
}

bool DibFrame::assign(GstCaps* caps, GstBuffer* buffer, int width, int height)
{
    if (!readCaps(caps) || !buffer)
        return false;
    if (jpeg_)
        return decodeJpeg(buffer, width, height);
    // A video meta describes the buffer's own layout; one smaller than the
    // caps, or of another format, is no frame of this stream (and GStreamer
    // would complain on mapping it).
    if (const GstVideoMeta* meta = gst_buffer_get_video_meta(buffer))
        if (meta->format != GST_VIDEO_INFO_FORMAT(&info_) || meta->n_planes != GST_VIDEO_INFO_N_PLANES(&info_)
            || int(meta->width) < GST_VIDEO_INFO_WIDTH(&info_) || int(meta->height) < GST_VIDEO_INFO_HEIGHT(&info_))
            return false;
    GstVideoFrame frame;
    if (!gst_video_frame_map(&frame, &info_, buffer, GST_MAP_READ))
        return false;
    bool made = direct_ ? convert(frame, width, height) : copyBgr(frame);
    gst_video_frame_unmap(&frame);
    return made;
}

// Cheap cameras send a damaged frame now and then: it is left out, and the
// stream goes on with the next one.
bool DibFrame::decodeJpeg(GstBuffer* buffer, int width, int height)
{
    if (width <= 0 || height <= 0) {
        width = GST_VIDEO_INFO_WIDTH(&info_);
        height = GST_VIDEO_INFO_HEIGHT(&info_);
    }
    if (width <= 0 || height <= 0)
        return false;
    GstMapInfo map;
    if (!gst_buffer_map(buffer, &map, GST_MAP_READ))
        return false;
    const std::size_t size = capture::DibBytes(width, height);
    if (decoded_.size() < size)
        decoded_.resize(size);
    std::string why;
    bool made = jpegDecoder_.decode(map.data, map.size, width, height, decoded_.data(), why);
    gst_buffer_unmap(buffer, &map);
    if (!made) {
        qCDebug(lcCapture) << "skipped a damaged MJPEG frame:" << why.c_str();
        return false;
    }
    bytes_.swap(decoded_);
    size_ = size;
    width_ = width;
    height_ = height;
    return true;
}

bool DibFrame::convert(GstVideoFrame& frame, int width, int height)
{
    // The caps' size, which a buffer with a larger video meta holds at its
    // top left.
    capture::CameraPicture picture;
    picture.layout = layout_;
    picture.width = GST_VIDEO_INFO_WIDTH(&info_);
    picture.height = GST_VIDEO_INFO_HEIGHT(&info_);
    for (guint i = 0; i < GST_VIDEO_FRAME_N_PLANES(&frame) && i < 3; ++i) {
        picture.planes[i] = static_cast<const std::uint8_t*>(GST_VIDEO_FRAME_PLANE_DATA(&frame, i));
        picture.strides[i] = GST_VIDEO_FRAME_PLANE_STRIDE(&frame, i);
        picture.sizes[i] = PlaneBytes(frame, i);
    }
    picture.matrix = MatrixOf(GST_VIDEO_INFO_COLORIMETRY(&info_));
    picture.fullRange = GST_VIDEO_INFO_COLORIMETRY(&info_).range == GST_VIDEO_COLOR_RANGE_0_255;
    if (width <= 0 || height <= 0) {
        width = picture.width;
        height = picture.height;
    }
    const std::size_t size = capture::DibBytes(width, height);
    if (bytes_.size() < size)
        bytes_.resize(size);
    if (!converter_.convert(picture, width, height, bytes_.data()))
        return false;
    size_ = size;
    width_ = width;
    height_ = height;
    return true;
}

bool DibFrame::copyBgr(GstVideoFrame& frame)
{
    const std::size_t width = std::size_t(GST_VIDEO_INFO_WIDTH(&info_));
    const std::size_t height = std::size_t(GST_VIDEO_INFO_HEIGHT(&info_));
    const auto dibStride = std::size_t(gdi::DibStride(std::int64_t(width), 24));
    // GStreamer pads BGR rows to 4 bytes too, but its stride is its own: read
    // it from the mapped frame rather than assume it, and every row within
    // the buffer.
    const int gstStride = GST_VIDEO_FRAME_PLANE_STRIDE(&frame, 0);
    if (width == 0 || height == 0 || gstStride < 0 || std::size_t(gstStride) < width * 3
        || PlaneBytes(frame, 0) < std::size_t(gstStride) * (height - 1) + width * 3)
        return false;
    const auto* source = static_cast<const BYTE*>(GST_VIDEO_FRAME_PLANE_DATA(&frame, 0));
    size_ = dibStride * height;
    width_ = int(width);
    height_ = int(height);
    if (bytes_.size() < size_)
        bytes_.resize(size_);
    for (std::size_t row = 0; row < height; ++row) {
        BYTE* target = bytes_.data() + (height - 1 - row) * dibStride;
        std::memcpy(target, source + row * gstStride, width * 3);
        std::memset(target + width * 3, 0, dibStride - width * 3);
    }
    return true;
}
