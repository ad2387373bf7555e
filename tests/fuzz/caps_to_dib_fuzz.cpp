// DibFrame on any raw frame a pipeline may hand it: the step from the
// negotiated caps (format, size, colorimetry) and the buffer's own video meta
// (its planes' offsets and strides) to the picture's layout, then the
// conversion or the copy into the DIB. The input: the caps' format (one of
// the direct formats, BGR, or one the frame does not take), the caps' width
// and height (1-1024 each), a colorimetry byte, whether the buffer carries a
// video meta and if so its format, width, height, planes, offsets and
// strides, the delivered width and height (0-512 each, 0 for the caps'
// own), then the frame's bytes. The frame ends right before a guard page: a
// plane read past the buffer faults. A frame made must be the size asked.
#include "guarded_bytes.h"
#include "platform/capture/gstreamer/dib_frame.h"

#include <gst/video/video.h>

#include <cstdio>
#include <cstdlib>

namespace {

constexpr GstVideoFormat kFormats[] = { GST_VIDEO_FORMAT_YUY2, GST_VIDEO_FORMAT_I420, GST_VIDEO_FORMAT_Y42B,
    GST_VIDEO_FORMAT_Y444, GST_VIDEO_FORMAT_NV12, GST_VIDEO_FORMAT_BGR, GST_VIDEO_FORMAT_UYVY,
    GST_VIDEO_FORMAT_GRAY8 };
constexpr unsigned kFormatCount = sizeof kFormats / sizeof kFormats[0];
constexpr const char* kColorimetry[] = { "bt601", "bt709", "bt2020", "sRGB", "2:4:5:4" };
constexpr unsigned kColorimetryCount = sizeof kColorimetry / sizeof kColorimetry[0];

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    gst_init(nullptr, nullptr);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    InputReader in(data, size);
    const GstVideoFormat format = kFormats[in.u8() % kFormatCount];
    const int capsWidth = 1 + int(in.u16() % 1024);
    const int capsHeight = 1 + int(in.u16() % 1024);
    const unsigned colour = in.u8();
    const unsigned withMeta = in.u8();
    const GstVideoFormat metaFormat = withMeta & 2 ? kFormats[in.u8() % kFormatCount] : format;
    const int metaWidth = capsWidth + int(in.u8()) - 16;
    const int metaHeight = capsHeight + int(in.u8()) - 16;
    const unsigned planes = 1 + in.u8() % 4;
    gsize offsets[GST_VIDEO_MAX_PLANES] = {};
    gint strides[GST_VIDEO_MAX_PLANES] = {};
    for (unsigned i = 0; i < GST_VIDEO_MAX_PLANES; ++i) {
        offsets[i] = in.u16() | gsize(in.u8()) << 16;
        strides[i] = std::int16_t(in.u16());
    }
    const int width = int(in.u16() % 513);
    const int height = int(in.u16() % 513);

    GstVideoInfo info;
    if (!gst_video_info_set_format(&info, format, guint(capsWidth), guint(capsHeight)))
        return 0;
    GstCaps* caps = gst_video_info_to_caps(&info);
    if (colour & 0x80)
        gst_caps_set_simple(caps, "colorimetry", G_TYPE_STRING, kColorimetry[colour % kColorimetryCount], nullptr);
    GuardedBytes frame(in.rest(), in.restSize());
    GstBuffer* buffer = frame.size()
        ? gst_buffer_new_wrapped_full(GstMemoryFlags(0), frame.data(), frame.size(), 0, frame.size(), nullptr, nullptr)
        : gst_buffer_new();
    if (withMeta & 1 && metaWidth > 0 && metaHeight > 0)
        gst_buffer_add_video_meta_full(buffer, GST_VIDEO_FRAME_FLAG_NONE, metaFormat, guint(metaWidth),
            guint(metaHeight), planes, offsets, strides);

    DibFrame dib;
    if (dib.assign(caps, buffer, width, height)) {
        const bool ownSize = format == GST_VIDEO_FORMAT_BGR || width == 0 || height == 0;
        const int madeWidth = ownSize ? capsWidth : width;
        const int madeHeight = ownSize ? capsHeight : height;
        if (dib.width() != madeWidth || dib.height() != madeHeight
            || dib.size() != capture::DibBytes(madeWidth, madeHeight)) {
            std::fprintf(stderr, "a %dx%d frame asked at %dx%d was made %dx%d, %zu bytes\n", capsWidth, capsHeight,
                width, height, dib.width(), dib.height(), dib.size());
            std::abort();
        }
    }
    gst_buffer_unref(buffer);
    gst_caps_unref(caps);
    return 0;
}
