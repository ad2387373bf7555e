#include "platform/capture/convert/jpeg_to_dib.h"
#include "platform/capture/convert/dib_convert.h"

#include <libyuv/convert_from_argb.h>
#include <libyuv/scale_argb.h>

#include <csetjmp>
#include <cstdio>

#include <jpeglib.h>

namespace capture {

// libjpeg reports a fatal error through error_exit, which must not return:
// it jumps back into decode(). Warnings (data cut short, a corrupt scan) are
// counted, and a frame with any is refused.
struct JpegToDib::State {
    jpeg_decompress_struct decompress {};
    jpeg_error_mgr errors {};
    std::jmp_buf back {};
    char message[JMSG_LENGTH_MAX] {};
    int warnings = 0;

    static void Fail(j_common_ptr info)
    {
        auto* self = reinterpret_cast<State*>(info->client_data);
        info->err->format_message(info, self->message);
        std::longjmp(self->back, 1);
    }

    static void Note(j_common_ptr info, int level)
    {
        auto* self = reinterpret_cast<State*>(info->client_data);
        if (level < 0 && self->warnings++ == 0)
            info->err->format_message(info, self->message);
    }
};

JpegToDib::JpegToDib()
    : state_(new State)
{
    state_->decompress.err = jpeg_std_error(&state_->errors);
    state_->errors.error_exit = State::Fail;
    state_->errors.emit_message = State::Note;
    state_->decompress.client_data = state_;
    jpeg_create_decompress(&state_->decompress);
}

JpegToDib::~JpegToDib()
{
    jpeg_destroy_decompress(&state_->decompress);
    delete state_;
}

void JpegToDib::setMode(int width, int height)
{
    modeWidth_ = width > 0 && height > 0 ? width : 0;
    modeHeight_ = width > 0 && height > 0 ? height : 0;
}

bool JpegToDib::decode(const std::uint8_t* data, std::size_t size, int width, int height, std::uint8_t* dib,
    std::string& why)
{
    if (!data || size < 4 || data[0] != 0xFF || data[1] != 0xD8) {
        why = size == 0 ? "an empty frame" : "not a JPEG frame";
        return false;
    }
    if (width <= 0 || height <= 0 || !dib) {
        why = "no size to decode to";
        return false;
    }
    if (modeWidth_ <= 0) {
        why = "no camera mode to check the frame against";
        return false;
    }
    jpeg_decompress_struct& d = state_->decompress;
    state_->warnings = 0;
    state_->message[0] = 0;
    // Everything that outlives a jump back is set before it.
    std::uint8_t* target = nullptr;
    int targetStride = 0;
    bool bottomUp = false;
    if (setjmp(state_->back)) {
        jpeg_abort_decompress(&d);
        why = state_->message;
        return false;
    }
    jpeg_mem_src(&d, data, static_cast<unsigned long>(size));
    jpeg_read_header(&d, TRUE);
    // Nothing is sized from a header that is not the camera's mode.
    if (d.image_width != JDIMENSION(modeWidth_) || d.image_height != JDIMENSION(modeHeight_)) {
        why = "the header says " + std::to_string(d.image_width) + "x" + std::to_string(d.image_height)
            + ", the camera's mode is " + std::to_string(modeWidth_) + "x" + std::to_string(modeHeight_);
        jpeg_abort_decompress(&d);
        return false;
    }
    // The smallest DCT scale that still gives at least the delivered size.
    d.scale_num = 8;
    d.scale_denom = 8;
    for (unsigned denom : { 8u, 4u, 2u })
        if (d.image_width / denom >= unsigned(width) && d.image_height / denom >= unsigned(height)) {
            d.scale_num = 1;
            d.scale_denom = denom;
            break;
        }
    // The fast integer transform (GStreamer's decoder's default too) and
    // plain chroma upsampling: a quarter less work a frame, and no
    // difference a webcam's picture at this size shows.
    d.dct_method = JDCT_IFAST;
    d.do_fancy_upsampling = FALSE;
    jpeg_calc_output_dimensions(&d);
    bottomUp = int(d.output_width) == width && int(d.output_height) == height;
    // Decoded at the delivered size: BGR rows straight into the DIB. Else
    // BGRA (what libyuv scales fastest), scaled, then packed into the DIB.
    d.out_color_space = bottomUp ? JCS_EXT_BGR : JCS_EXT_BGRA;
    jpeg_start_decompress(&d);
    decodedWidth_ = int(d.output_width);
    decodedHeight_ = int(d.output_height);
    if (bottomUp) {
        target = dib;
        targetStride = DibStride(width);
    } else {
        targetStride = decodedWidth_ * 4;
        decoded_.resize(std::size_t(targetStride) * std::size_t(decodedHeight_));
        target = decoded_.data();
    }
    while (d.output_scanline < d.output_height && state_->warnings == 0) {
        const int row = int(d.output_scanline);
        JSAMPROW line = target + std::size_t(bottomUp ? decodedHeight_ - 1 - row : row) * std::size_t(targetStride);
        jpeg_read_scanlines(&d, &line, 1);
    }
    if (state_->warnings == 0)
        jpeg_finish_decompress(&d);
    else
        jpeg_abort_decompress(&d);
    if (state_->warnings > 0) {
        why = state_->message;
        return false;
    }
    const int stride = DibStride(width);
    if (!bottomUp) {
        scaled_.resize(std::size_t(width) * 4 * std::size_t(height));
        libyuv::ARGBScale(decoded_.data(), targetStride, decodedWidth_, decodedHeight_, scaled_.data(), width * 4,
            width, height, libyuv::kFilterBilinear);
        // A negative height reads the rows from the last: the DIB's order.
        libyuv::ARGBToRGB24(scaled_.data(), width * 4, dib, stride, width, -height);
    }
    ClearDibPadding(dib, width, height);
    return true;
}

} // namespace capture
