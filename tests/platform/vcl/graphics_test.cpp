/*
 * Checks bitmaps, canvases, fonts and colours by reading back what they leave behind: raw pixels
 * through ScanLine and GDI structures through GetObjectA. Small helpers make a 24-bit bitmap, fill
 * it with a known pattern and look at single pixels, so that a test can draw something and compare
 * bytes. Those bytes run blue, green, red, the reverse of the argument order of RGB and QColor. A
 * bitmap and its canvas share one GDI bitmap, so several tests follow what asking for one handle
 * does to the other.
 */
#include "platform/vcl/graphics.h"
#include "tests/support/gdi_probe.h"
#include "tests/support/strict_skip.h"

#include <QApplication>
#include <QFontDatabase>
#include <QPalette>
#include <gtest/gtest.h>

#include <cstring>

namespace {

constexpr int kWidth = 320;
constexpr int kHeight = 240;

// The bitmap comes out white, and the tests rely on that to recognise pixels nothing has drawn on.
void Make24(TBitmap& b, int width = kWidth, int height = kHeight)
{
    b.SetHeight(height);
    b.SetWidth(width);
    b.SetPixelFormat(pf24bit);
}

DIBSECTION Dib(HBITMAP h)
{
    DIBSECTION ds{};
    // A bitmap that is not a DIB section yields a smaller size and fails here. ASSERT_EQ cannot be
    // used, as it needs a function returning void.
    EXPECT_EQ(GetObjectA(h, sizeof ds, &ds), int(sizeof ds));
    return ds;
}

const BYTE* Pixel(TBitmap& b, int x, int y)
{
    // y counts from the top and ScanLine refuses a bad one, but x is not checked and must stay
    // below the width.
    return static_cast<const BYTE*>(b.ScanLine(y)) + x * 3;
}

// A picture every pixel of which differs from its neighbours and from blue.
void Pattern(TBitmap& b)
{
    for (int y = 0; y < b.Height(); ++y) {
        auto* row = static_cast<BYTE*>(b.ScanLine(y));
        for (int x = 0; x < b.Width(); ++x) {
            // Values past 255 wrap, as a row is wider than a byte can count: (300, 10) stores 44,
            // 10 and 55.
            row[x * 3] = BYTE(x);
            row[x * 3 + 1] = BYTE(y);
            row[x * 3 + 2] = BYTE(x + y + 1);
        }
    }
}

// The colour is given in memory order, so pure blue is 255, 0, 0.
bool AllPixels(TBitmap& b, BYTE blue, BYTE green, BYTE red)
{
    for (int y = 0; y < b.Height(); ++y)
        for (int x = 0; x < b.Width(); ++x) {
            const BYTE* p = Pixel(b, x, y);
            if (p[0] != blue || p[1] != green || p[2] != red)
                return false;
        }
    return true;
}

TEST(BitmapTest, TwentyFourBitBitmapIsABottomUpWhiteDibSection)
{
    TBitmap b;
    Make24(b);
    const DIBSECTION ds = Dib(b.Handle());
    EXPECT_EQ(ds.dsBmih.biWidth, kWidth);
    EXPECT_EQ(ds.dsBmih.biHeight, kHeight); // positive: bottom-up
    EXPECT_EQ(ds.dsBmih.biBitCount, 24);
    // A row takes 320 * 3 = 960 bytes, already a multiple of 4, so there is no padding and rows
    // follow each other directly.
    EXPECT_EQ(ds.dsBm.bmWidthBytes, kWidth * 3);
    auto* bits = static_cast<BYTE*>(ds.dsBm.bmBits);
    EXPECT_EQ(b.ScanLine(0), bits + (kHeight - 1) * kWidth * 3); // the top row is the last in memory
    EXPECT_EQ(b.ScanLine(kHeight - 1), bits);
    EXPECT_TRUE(AllPixels(b, 255, 255, 255));
}

TEST(BitmapTest, ResizedBitmapIsWhiteWithPaddedRows)
{
    TBitmap b;
    Make24(b);
    // Without the pattern, white pixels after the resize could simply be the old ones. With it
    // they show that the resize starts a new picture.
    Pattern(b);
    b.SetWidth(33);
    const DIBSECTION ds = Dib(b.Handle());
    EXPECT_EQ(ds.dsBm.bmWidthBytes, 100); // 99 bytes padded to 4
    EXPECT_EQ(static_cast<BYTE*>(b.ScanLine(0)) - static_cast<BYTE*>(b.ScanLine(1)), 100);
    EXPECT_TRUE(AllPixels(b, 255, 255, 255));
}

TEST(BitmapTest, ScanLineOutsideThePictureIsRefused)
{
    TBitmap b;
    EXPECT_THROW(b.ScanLine(0), Exception); // no picture yet
    // Three rows make 0 to 2 valid; 3 and -1 are the nearest values outside.
    Make24(b, 4, 3);
    EXPECT_NO_THROW(b.ScanLine(2));
    EXPECT_THROW(b.ScanLine(3), Exception);
    EXPECT_THROW(b.ScanLine(-1), Exception);
}

TEST(BitmapTest, HandleReleasesTheBitmapFromItsCanvasContext)
{
    TBitmap b;
    Make24(b);
    HDC own = b.Canvas()->Handle();
    ASSERT_NE(own, nullptr);
    // Read before b.Handle() is called, because that call takes the bitmap out of the canvas's
    // context.
    const HGDIOBJ selected = gdi::GetCurrentObjectBitmap(own);
    EXPECT_EQ(selected, b.Handle());
    // A bitmap can be selected into one context at a time: another context
    // takes it only if the canvas let it go.
    HDC other = CreateCompatibleDC(nullptr);
    HGDIOBJ previous = SelectObject(other, b.Handle());
    EXPECT_NE(previous, nullptr);
    // The bitmap has to leave this context again, or the canvas could not select it when it is
    // drawn on below.
    SelectObject(other, previous);
    DeleteDC(other);
    // The canvas makes a new context when drawn on again.
    b.Canvas()->TextOut(0, 0, "x");
    EXPECT_EQ(gdi::GetCurrentObjectBitmap(b.Canvas()->Handle()), b.Handle());
}

TEST(BitmapTest, NoGdiObjectOutlivesTheBitmap)
{
    const int before = gdi::LiveGdiObjectCount();
    {
        TBitmap b;
        Make24(b);
        b.Canvas()->TextOut(1, 1, "own context");
        TBitmap other;
        Make24(other);
        // Rebinding keeps the own context until the bitmap lets it go.
        b.Canvas()->SetHandle(other.Canvas()->Handle());
        b.Canvas()->TextOut(1, 1, "bound");
        // Called for its effect, not its result: the bitmap lets go of its canvas's context. The
        // new width then replaces the picture, so the count covers both steps.
        b.Handle();
        b.SetWidth(100);
    }
    EXPECT_EQ(gdi::LiveGdiObjectCount(), before);
}

TEST(CanvasTest, CanvasBoundToAnotherContextDrawsThere)
{
    TBitmap view, surface, target;
    Make24(view);
    Make24(surface);
    Make24(target);
    Pattern(surface);
    // Font and brush are set before the canvas is bound elsewhere. Blue text on the surface then
    // shows that they carry over to the new context.
    view.Canvas()->Font()->SetColor(clBlue);
    view.Canvas()->Brush()->SetStyle(bsDiagCross);
    view.Canvas()->SetHandle(surface.Canvas()->Handle());
    view.Canvas()->TextOut(10, 10, "12:34:56:78 Frame >0");
    EXPECT_TRUE(AllPixels(view, 255, 255, 255)); // its own picture untouched
    // Draw copies from whatever context the canvas holds: the surface.
    target.Canvas()->Draw(0, 0, &view);
    // The bottom row has the lowest address and the rows have no padding, so one comparison
    // starting there covers the whole picture.
    EXPECT_EQ(std::memcmp(target.ScanLine(kHeight - 1), surface.ScanLine(kHeight - 1), kWidth * 3 * kHeight), 0);
    int blue = 0;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
            blue += Pixel(surface, x, y)[0] == 255 && Pixel(surface, x, y)[1] == 0 && Pixel(surface, x, y)[2] == 0;
    EXPECT_GT(blue, 20);
}

TEST(CanvasTest, TextWithAHatchedBrushDrawsOnlyGlyphPixelsInExactBlue)
{
    TBitmap reference, b;
    Make24(reference);
    Make24(b);
    Pattern(reference);
    Pattern(b);
    b.Canvas()->Font()->SetColor(clBlue);
    // This brush leaves the pixels between the strokes alone, unlike the solid one in the next
    // test.
    b.Canvas()->Brush()->SetStyle(bsDiagCross);
    b.Canvas()->TextOut(10, 10, "09:05:03:07 Frame >12");
    int glyph = 0, other = 0;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            const BYTE* p = Pixel(b, x, y);
            const BYTE* r = Pixel(reference, x, y);
            if (std::memcmp(p, r, 3) == 0)
                continue;
            if (p[0] == 255 && p[1] == 0 && p[2] == 0)
                ++glyph;
            else
                ++other;
            // The text starts at (10, 10).
            EXPECT_GE(x, 10);
            EXPECT_GE(y, 10);
        }
    EXPECT_GT(glyph, 50);
    // Blended edge pixels, hatch lines or a filled background would all be counted here, so zero
    // means the text changed nothing but its strokes.
    EXPECT_EQ(other, 0);
}

TEST(CanvasTest, TextWithASolidBrushFillsItsBackground)
{
    TBitmap b;
    Make24(b, 100, 40);
    Pattern(b);
    b.Canvas()->Brush()->SetColor(clRed);
    b.Canvas()->TextOut(2, 2, "i");
    // Right of the narrow glyph the cell's background is the brush colour.
    int red = 0;
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 100; ++x) {
            const BYTE* p = Pixel(b, x, y);
            // The pattern has no pure red of its own: blue and green are both 0 only at (0, 0),
            // where red is 1.
            red += p[0] == 0 && p[1] == 0 && p[2] == 255;
        }
    EXPECT_GT(red, 10);
}

TEST(CanvasTest, DrawCopiesTheWholePictureOneToOneAndNothingMore)
{
    TBitmap source, box;
    Make24(source);
    // Larger than the source by 49 columns and 17 rows, so both the copied area and the part
    // beyond it can be checked. Its rows also have another length in memory, hence the comparison
    // by pixel.
    Make24(box, 369, 257);
    Pattern(source);
    box.Canvas()->Draw(0, 0, &source);
    bool same = true, outsideWhite = true;
    for (int y = 0; y < 257; ++y)
        for (int x = 0; x < 369; ++x) {
            const BYTE* p = Pixel(box, x, y);
            if (x < kWidth && y < kHeight)
                same = same && std::memcmp(p, Pixel(source, x, y), 3) == 0;
            else
                outsideWhite = outsideWhite && p[0] == 255 && p[1] == 255 && p[2] == 255;
        }
    EXPECT_TRUE(same);
    EXPECT_TRUE(outsideWhite);
}

TEST(CanvasTest, DrawAtAnOffsetIsClipped)
{
    TBitmap source, target;
    Make24(source, 4, 4);
    Make24(target, 6, 6);
    Pattern(source);
    // The source would cover columns 3 to 6 and rows 2 to 5. Column 6 is outside the target and is
    // cut off, so target (5, 5) holds source (2, 3).
    target.Canvas()->Draw(3, 2, &source);
    EXPECT_EQ(std::memcmp(Pixel(target, 3, 2), Pixel(source, 0, 0), 3), 0);
    EXPECT_EQ(std::memcmp(Pixel(target, 5, 5), Pixel(source, 2, 3), 3), 0);
    const BYTE* untouched = Pixel(target, 2, 2);
    // The result is 255 only if all three bytes are, which means white.
    EXPECT_EQ(untouched[0] & untouched[1] & untouched[2], 255);
}

TEST(FontTest, DefaultCanvasFontIsEightPointSansWithoutAntialiasing)
{
    TFont font;
    // At 96 dots per inch 8 points are 8 * 96 / 72 = 10.67, rounded to 11. GDI takes a negative
    // height as the character height without internal leading.
    EXPECT_EQ(font.Height(), -11);
    EXPECT_EQ(font.Size(), 8);
    LOGFONTA lf{};
    ASSERT_EQ(GetObjectA(font.Handle(), sizeof lf, &lf), int(sizeof lf));
    EXPECT_EQ(lf.lfHeight, -11);
    EXPECT_EQ(lf.lfQuality, NONANTIALIASED_QUALITY);
    EXPECT_STREQ(lf.lfFaceName, "");
    EXPECT_EQ(ColorToRGB(font.Color()), RGB(0, 0, 0));
}

TEST(FontTest, NamedFaceIsKeptOnlyWhenInstalled)
{
    // The second case expects the name to survive, which can be seen only where that font is
    // installed.
    if (!QFontDatabase::families().contains("DejaVu Sans"))
        SKIP_OR_FAIL_IF_STRICT("needs the font DejaVu Sans (Debian's fonts-dejavu-core, which scripts/setup.sh installs)");
    const std::pair<const char*, const char*> cases[] = {
        {"MS Sans Serif", ""},
        {"DejaVu Sans", "DejaVu Sans"},
    };
    for (const auto& [name, face] : cases) {
        TFont font;
        font.SetName(name);
        LOGFONTA lf{};
        GetObjectA(font.Handle(), sizeof lf, &lf);
        EXPECT_STREQ(lf.lfFaceName, face) << name;
    }
}

TEST(FontTest, ChangingTheFontMakesANewHandle)
{
    TFont font;
    // Makes a handle at the old size first. Otherwise the size would be set before any handle
    // existed, and a stale one could not be noticed.
    font.Handle();
    font.SetSize(10);
    // 10 * 96 / 72 = 13.33, rounded to 13.
    EXPECT_EQ(font.Height(), -13);
    LOGFONTA lf{};
    GetObjectA(font.Handle(), sizeof lf, &lf);
    EXPECT_EQ(lf.lfHeight, -13);
}

TEST(ColorTest, PlainAndSystemColours)
{
    EXPECT_EQ(ColorToRGB(clBlue), RGB(0, 0, 255));
    EXPECT_EQ(ColorToRGB(clRed), RGB(255, 0, 0));
    EXPECT_EQ(ColorToRGB(0x123456), COLORREF(0x123456));
    // The system colours follow the application's palette.
    const QPalette before = QApplication::palette();
    QPalette palette = before;
    palette.setColor(QPalette::Button, QColor(0x12, 0x34, 0x56));
    palette.setColor(QPalette::WindowText, QColor(0xAB, 0xCD, 0xEF));
    QApplication::setPalette(palette);
    // COLORREF has red in the lowest byte, so the components 12, 34, 56 read backwards as 563412.
    EXPECT_EQ(ColorToRGB(clBtnFace), COLORREF(0x563412));
    EXPECT_EQ(ColorToRGB(clWindowText), COLORREF(0xEFCDAB));
    // The palette belongs to the whole application, so later tests would see the changed colours
    // if it were not put back.
    QApplication::setPalette(before);
}

} // namespace
