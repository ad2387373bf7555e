// Colours, fonts, brushes, canvases and bitmaps of the toolkit, over the
// platform's device contexts and DIB sections.
#pragma once

#include "platform/vcl/classes.h"
#include "platform/win_gdi.h"

#include <memory>

// A colour as 0x00BBGGRR, or a system colour (negative) resolved by
// ColorToRGB.
using TColor = std::int32_t;
inline constexpr TColor clBlack = 0x000000;
inline constexpr TColor clWhite = 0xFFFFFF;
inline constexpr TColor clBlue = 0xFF0000;
inline constexpr TColor clRed = 0x0000FF;
inline constexpr TColor clBtnFace = TColor(0x8000000F);
inline constexpr TColor clWindowText = TColor(0x80000008);
COLORREF ColorToRGB(TColor color);

enum class TBrushStyle { bsSolid, bsClear, bsHorizontal, bsVertical, bsFDiagonal, bsBDiagonal, bsCross, bsDiagCross };
using enum TBrushStyle;
enum class TPixelFormat { pfDevice, pf1bit, pf4bit, pf8bit, pf15bit, pf16bit, pf24bit, pf32bit };
using enum TPixelFormat;

class TFont : public TObject {
public:
    TFont(); // the default canvas font: sans-serif 8 pt at 96 dpi, regular, black
    TFont(const TFont&) = delete;
    TFont& operator=(const TFont&) = delete;
    TColor Color() const { return color_; }
    void SetColor(TColor color);
    const String& Name() const { return name_; }
    void SetName(const String& name);
    int Height() const { return height_; } // negative: character height in pixels
    void SetHeight(int height);
    int Size() const; // points at 96 dpi
    void SetSize(int points);
    // A font handle for these attributes, made on demand and owned by the font.
    // A face that is not installed gives the default sans-serif face.
    HFONT Handle();
    ~TFont() override;

private:
    void Changed();
    TColor color_ = clWindowText;
    String name_;
    int height_ = -11;
    HFONT handle_ = nullptr;
};

class TBrush : public TObject {
public:
    TColor Color() const { return color_; }
    void SetColor(TColor color) { color_ = color; }
    TBrushStyle Style() const { return style_; }
    void SetStyle(TBrushStyle style) { style_ = style; }

private:
    TColor color_ = clWhite;
    TBrushStyle style_ = bsSolid;
};

class TGraphic;

// Draws through a device context. The context is the canvas's own (made on
// demand by its owner) or one bound from outside with SetHandle. The font and
// brush are selected into the context before text is drawn; a non-solid brush
// makes text backgrounds transparent.
class TCanvas : public TObject {
public:
    TCanvas();
    ~TCanvas() override;
    // The context; asks the owner to make one if none is bound.
    HDC Handle();
    // Binds the canvas to another context (null unbinds). The same handle
    // again changes nothing.
    void SetHandle(HDC dc);
    bool HandleAllocated() const { return dc_ != nullptr; }
    TFont* Font() { return &font_; }
    TBrush* Brush() { return &brush_; }
    void TextOut(int x, int y, const String& text);
    // Copies the graphic's picture with its top-left corner at (x, y).
    void Draw(int x, int y, TGraphic* graphic);

protected:
    // Called when a context is needed and none is bound.
    virtual void CreateHandle() {}

private:
    void SelectAttributes();
    HDC dc_ = nullptr;
    TFont font_;
    TBrush brush_;
};

class TGraphic : public TObject {
public:
    virtual int Width() const = 0;
    virtual int Height() const = 0;
    // Draws the picture on `canvas` at (x, y), one to one, as a plain copy.
    virtual void Draw(TCanvas* canvas, int x, int y) = 0;
};

// A bitmap: a DIB section (bottom-up) whose rows ScanLine gives, 32 bits per
// pixel for pf32bit and 24 for every other format; a new or resized bitmap is
// white. Its canvas has a context of its own with the bitmap selected, made on
// demand; the canvas may instead be bound to another context with SetHandle,
// and then draws into, and Draw copies from, that context.
class TBitmap : public TGraphic {
public:
    TBitmap();
    ~TBitmap() override;
    int Width() const override { return width_; }
    int Height() const override { return height_; }
    void SetWidth(int width);
    void SetHeight(int height);
    TPixelFormat PixelFormat() const { return format_; }
    void SetPixelFormat(TPixelFormat format);
    TCanvas* Canvas();
    // The bitmap handle. Asking for it first releases the bitmap from its
    // canvas's own context.
    HBITMAP Handle();
    // Row `row` of the picture, 0 being the top row. A row outside the picture
    // raises an Exception.
    void* ScanLine(int row);
    void Draw(TCanvas* canvas, int x, int y) override;

private:
    class BitmapCanvas;
    void Recreate();
    void FreeContext();
    int width_ = 0;
    int height_ = 0;
    TPixelFormat format_ = pfDevice;
    HBITMAP bitmap_ = nullptr;
    unsigned char* bits_ = nullptr;
    int stride_ = 0;
    std::unique_ptr<BitmapCanvas> canvas_;
};
