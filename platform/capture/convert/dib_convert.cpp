/*
 * Turns a camera's YUV picture into a bottom-up 24-bit DIB of the requested size, using libyuv.
 * convert checks the picture, unpacks YUY2 into planes, scales when the sizes differ and then
 * converts to RGB. After each step the local plane and stride arrays point at the newest result,
 * so the next step need not know which ones ran. The intermediate buffers belong to the converter,
 * so one converter must not run on two threads at once. The caller provides at least
 * DibBytes(width, height) bytes.
 */
#include "platform/capture/convert/dib_convert.h"

#include <libyuv.h>

#include <cstring>

namespace capture {

namespace {

// Full range means luma from 0 to 255, otherwise 16 to 235. Bt601 leaves the switch for the last
// return, which also catches a value outside the enum.
const libyuv::YuvConstants* ConstantsOf(YuvMatrix matrix, bool fullRange)
{
    switch (matrix) {
    case YuvMatrix::Bt709:
        return fullRange ? &libyuv::kYuvF709Constants : &libyuv::kYuvH709Constants;
    case YuvMatrix::Bt2020:
        return fullRange ? &libyuv::kYuvV2020Constants : &libyuv::kYuv2020Constants;
    case YuvMatrix::Bt601:
        break;
    }
    return fullRange ? &libyuv::kYuvJPEGConstants : &libyuv::kYuvI601Constants;
}

// Chroma plane size of a planar layout.
int ChromaWidth(CameraLayout layout, int width)
{
    // Rounded up so that an odd last column keeps its chroma sample: width 5 gives 3.
    return layout == CameraLayout::Y444 ? width : (width + 1) / 2;
}

int ChromaHeight(CameraLayout layout, int height)
{
    // Only the 4:2:0 layouts halve the rows; the others have chroma for each picture row.
    return layout == CameraLayout::I420 || layout == CameraLayout::Nv12 ? (height + 1) / 2 : height;
}

// Whether plane `i` is there, holds `rowBytes` a row at its stride, and has
// `rows` such rows within its size.
bool PlaneFits(const CameraPicture& p, int i, int rowBytes, int rows)
{
    // A negative stride fails here too, so the size_t arithmetic below sees positive numbers only.
    if (!p.planes[i] || p.strides[i] < rowBytes)
        return false;
    // The last row needs no padding: stride 8, rowBytes 6 and 3 rows need 2 * 8 + 6 = 22 bytes.
    // rows is at least 1, because convert tests the sizes before it calls HasPlanes.
    const std::size_t needed = std::size_t(p.strides[i]) * std::size_t(rows - 1) + std::size_t(rowBytes);
    return p.sizes[i] >= needed;
}

bool HasPlanes(const CameraPicture& p)
{
    const int cw = ChromaWidth(p.layout, p.width);
    const int ch = ChromaHeight(p.layout, p.height);
    switch (p.layout) {
    case CameraLayout::Yuy2: // a pair of pixels in 4 bytes, an odd width's last one too
        return PlaneFits(p, 0, (p.width + 1) / 2 * 4, p.height);
    case CameraLayout::Nv12:
        // U and V alternate in one plane, hence two bytes for each chroma column.
        return PlaneFits(p, 0, p.width, p.height) && PlaneFits(p, 1, cw * 2, ch);
    default:
        return PlaneFits(p, 0, p.width, p.height) && PlaneFits(p, 1, cw, ch) && PlaneFits(p, 2, cw, ch);
    }
}

} // namespace

int DibStride(int width)
{
    // Rounds a row up to whole 32-bit units: width 5 is 120 bits, (120 + 31) / 32 = 4 units, so 16
    // bytes.
    return (width * 24 + 31) / 32 * 4;
}

void ClearDibPadding(std::uint8_t* dib, int width, int height)
{
    const int stride = DibStride(width);
    // At most 3 bytes: width 5 fills 15 of 16, leaving 1. The RGB conversion writes pixels only,
    // so the padding would otherwise keep what the buffer held before.
    const int pad = stride - width * 3;
    if (pad > 0)
        for (int row = 0; row < height; ++row)
            std::memset(dib + std::size_t(row) * std::size_t(stride) + std::size_t(width) * 3, 0, std::size_t(pad));
}

std::size_t DibBytes(int width, int height)
{
    return width > 0 && height > 0 ? std::size_t(DibStride(width)) * std::size_t(height) : 0;
}

// Lays the planes one after another in a single buffer, without row padding. I420 at 5 x 3 has cw
// 3 and ch 2: 15 bytes of luma and 6 for each chroma plane, 27 in all.
void DibConverter::Lay(Planar& planar, CameraLayout layout, int width, int height)
{
    // An NV12 row holds whole U and V pairs, so width 5 needs 6 bytes.
    const int cw = layout == CameraLayout::Nv12 ? (width + 1) / 2 * 2 : ChromaWidth(layout, width);
    const int ch = ChromaHeight(layout, height);
    const std::size_t luma = std::size_t(width) * std::size_t(height);
    const std::size_t chroma = std::size_t(cw) * std::size_t(ch);
    const int chromaPlanes = layout == CameraLayout::Nv12 ? 1 : 2;
    const std::size_t total = luma + chroma * std::size_t(chromaPlanes);
    // The buffer only grows, so frames of a steady size allocate once. The pointers are set
    // afterwards because resizing may move the bytes.
    if (planar.bytes.size() < total)
        planar.bytes.resize(total);
    planar.planes[0] = planar.bytes.data();
    planar.strides[0] = width;
    planar.planes[1] = planar.planes[0] + luma;
    planar.strides[1] = cw;
    // For NV12 this points just past the chroma; its scaling and conversion calls do not use a
    // third plane.
    planar.planes[2] = planar.planes[1] + chroma;
    planar.strides[2] = cw;
}

bool DibConverter::convert(const CameraPicture& picture, int width, int height, std::uint8_t* dib)
{
    if (picture.width <= 0 || picture.height <= 0 || width <= 0 || height <= 0 || !dib || !HasPlanes(picture))
        return false;
    CameraLayout layout = picture.layout;
    const std::uint8_t* planes[3] = { picture.planes[0], picture.planes[1], picture.planes[2] };
    int strides[3] = { picture.strides[0], picture.strides[1], picture.strides[2] };

    // YUY2 has no direct way into 24-bit RGB: as 4:2:2 planes first.
    if (layout == CameraLayout::Yuy2) {
        // Both layouts halve the chroma across but not down, so unpacking loses no samples.
        layout = CameraLayout::Y42B;
        Lay(unpacked_, layout, picture.width, picture.height);
        libyuv::YUY2ToI422(planes[0], strides[0], unpacked_.planes[0], unpacked_.strides[0], unpacked_.planes[1],
            unpacked_.strides[1], unpacked_.planes[2], unpacked_.strides[2], picture.width, picture.height);
        for (int i = 0; i < 3; ++i) {
            planes[i] = unpacked_.planes[i];
            strides[i] = unpacked_.strides[i];
        }
    }

    // Another size: scaled while still YUV (fewer bytes than the RGB).
    if (width != picture.width || height != picture.height) {
        // A buffer apart from unpacked_, which may be the source being read while this one is
        // written.
        Lay(scaled_, layout, width, height);
        uint8_t* const* out = scaled_.planes;
        const int* outStrides = scaled_.strides;
        const int w = picture.width, h = picture.height;
        constexpr auto filter = libyuv::kFilterBilinear;
        switch (layout) {
        case CameraLayout::I420:
            libyuv::I420Scale(planes[0], strides[0], planes[1], strides[1], planes[2], strides[2], w, h, out[0],
                outStrides[0], out[1], outStrides[1], out[2], outStrides[2], width, height, filter);
            break;
        case CameraLayout::Y42B:
            libyuv::I422Scale(planes[0], strides[0], planes[1], strides[1], planes[2], strides[2], w, h, out[0],
                outStrides[0], out[1], outStrides[1], out[2], outStrides[2], width, height, filter);
            break;
        case CameraLayout::Y444:
            libyuv::I444Scale(planes[0], strides[0], planes[1], strides[1], planes[2], strides[2], w, h, out[0],
                outStrides[0], out[1], outStrides[1], out[2], outStrides[2], width, height, filter);
            break;
        case CameraLayout::Nv12:
            libyuv::NV12Scale(planes[0], strides[0], planes[1], strides[1], w, h, out[0], outStrides[0], out[1],
                outStrides[1], width, height, filter);
            break;
        case CameraLayout::Yuy2:
            break; // unpacked above
        }
        for (int i = 0; i < 3; ++i) {
            planes[i] = scaled_.planes[i];
            strides[i] = scaled_.strides[i];
        }
    }

    // A negative height writes the rows bottom-up, as a DIB keeps them.
    const libyuv::YuvConstants* constants = ConstantsOf(picture.matrix, picture.fullRange);
    const int stride = DibStride(width);
    switch (layout) {
    case CameraLayout::I420:
        libyuv::I420ToRGB24Matrix(planes[0], strides[0], planes[1], strides[1], planes[2], strides[2], dib, stride,
            constants, width, -height);
        break;
    case CameraLayout::Y42B:
        libyuv::I422ToRGB24Matrix(planes[0], strides[0], planes[1], strides[1], planes[2], strides[2], dib, stride,
            constants, width, -height);
        break;
    case CameraLayout::Y444:
        libyuv::I444ToRGB24Matrix(
            planes[0], strides[0], planes[1], strides[1], planes[2], strides[2], dib, stride, constants, width, -height);
        break;
    case CameraLayout::Nv12:
        libyuv::NV12ToRGB24Matrix(planes[0], strides[0], planes[1], strides[1], dib, stride, constants, width, -height);
        break;
    case CameraLayout::Yuy2:
        break; // unpacked above
    }
    // Uses the output size, not the picture's, since the rows in dib are already scaled.
    ClearDibPadding(dib, width, height);
    return true;
}

} // namespace capture
