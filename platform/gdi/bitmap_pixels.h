// The pixel memory of one bitmap and the ways to look at it.
//
// Two layouts exist: 24 bits (blue, green, red) and 32 bits (blue, green, red,
// unused). Rows are padded to 4 bytes. A DIB section's rows run bottom-up for
// a positive header height, so "row" below always means a row of the picture,
// 0 being the top one, whatever the order in memory.
#pragma once

#include "platform/win_gdi.h"

#include <QtGui/QImage>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>

namespace gdi {

class BitmapPixels {
public:
    // Uninitialised is for a caller that writes every byte itself.
    enum class Fill { Zeroed, Uninitialised };

    // A DIB section described by `requested`: 24 or 32 bits, BI_RGB, one plane,
    // width > 0, height != 0. Nothing for anything else, or when the memory
    // cannot be had.
    static std::optional<BitmapPixels> MakeDib(const BITMAPINFOHEADER& requested, Fill fill = Fill::Zeroed);
    // A device-dependent bitmap: 32 bits, top-down, black.
    static std::optional<BitmapPixels> MakeDeviceBitmap(int width, int height);

    bool IsDib() const { return isDib_; }
    int Width() const { return width_; }
    int Height() const { return height_; }
    int BitsPerPixel() const { return bitsPerPixel_; }
    int BytesPerPixel() const { return bitsPerPixel_ / 8; }
    int Stride() const { return stride_; }
    bool BottomUp() const { return bottomUp_; }
    std::size_t ByteSize() const { return std::size_t(stride_) * std::size_t(height_); }
    // Only meaningful for a DIB section.
    const BITMAPINFOHEADER& Header() const { return header_; }

    std::uint8_t* Memory() { return memory_.get(); }
    const std::uint8_t* Memory() const { return memory_.get(); }
    std::uint8_t* Row(int row);
    const std::uint8_t* Row(int row) const;

    // An image over the memory, rows in memory order (so upside down for a
    // bottom-up bitmap). Valid while this object lives. The same image every
    // time, so a painter on it reuses its paint engine. Paint on it through
    // the reference: with a copy of it alive, painting would detach the image
    // from the memory.
    QImage& MemoryView();
    // An independent upright RGB32 copy of the picture.
    QImage UprightImage() const;

private:
    enum class RowOrder { TopDown, BottomUp };
    enum class Kind { Dib, DeviceBitmap };

    BitmapPixels(int width, int height, int bitsPerPixel, RowOrder order, Kind kind);
    bool Allocate(Fill fill);

    int width_;
    int height_;
    int bitsPerPixel_;
    int stride_;
    bool bottomUp_;
    bool isDib_;
    BITMAPINFOHEADER header_{};
    std::unique_ptr<std::uint8_t[]> memory_;
    QImage view_; // made at the first MemoryView()
};

} // namespace gdi
