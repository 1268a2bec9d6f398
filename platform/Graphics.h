// Colours, 24-bit bitmaps and the canvas the clock is drawn with.
//
// The canvas front end (state, trace) is portable; pixels are made by the platform's own 2D
// library through DrawingLayer.h (Cairo on Linux, GDI on Windows).
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/Types.h"

// 0x00BBGGRR. A value with high byte 0xFF refers to the system colour whose index is the low byte.
using TColor = std::int32_t;

constexpr TColor clSystemColor = static_cast<TColor>(0xFF000000u);
constexpr TColor clBtnFace = clSystemColor | 15;    // COLOR_BTNFACE
constexpr TColor clWindowText = clSystemColor | 8;  // COLOR_WINDOWTEXT
constexpr TColor clBlack = 0x000000;
constexpr TColor clGray = 0x808080;
constexpr TColor clWhite = 0xFFFFFF;
constexpr TColor clGreen = 0x008000;
constexpr TColor clRed = 0x0000FF;

// The plain 0x00BBGGRR value of a colour; system colour references resolve to the system's
// current value.
std::uint32_t ColorToRGB(TColor Color);

// The screen's logical vertical resolution, taken once at start-up; 96 where there is no screen.
int ScreenPixelsPerInch();
void SetScreenPixelsPerInch(int PixelsPerInch);

// The largest pixel block a bitmap allocates (bytes); a larger size counts as not allocatable.
constexpr std::int64_t MaxBitmapPixelBytes = std::int64_t(1) << 31;

enum TPixelFormat { pfDevice, pf1bit, pf4bit, pf8bit, pf15bit, pf16bit, pf24bit, pf32bit };

namespace DrawingLayer {
struct Surface;
struct SurfaceDeleter {
    void operator()(Surface* S) const noexcept;
};
using SurfacePtr = std::unique_ptr<Surface, SurfaceDeleter>;
}  // namespace DrawingLayer

class TBitmap;

// How far a text's glyphs may reach beyond the box TextOut fills, in whole pixels, 0 where they
// stay inside: Left and Right beyond a glyph's own advance (the largest over the text's glyphs, so
// it holds for any run of them wherever it starts), Top and Bottom beyond the box.
struct TTextOverhang {
    int Left = 0, Top = 0, Right = 0, Bottom = 0;
    bool operator==(const TTextOverhang&) const = default;
};

class TCanvas {
public:
    struct TBrush {
        TColor Color = clWhite;
    };
    struct TPen {
        TColor Color = clBlack;
        int Width = 1;  // pixels; 0 and 1 both give a one-pixel line
    };
    struct TFont {
        TColor Color = clWindowText;
        UnicodeString Name = u"Tahoma";
        int Size = 8;  // points
    };

    TBrush Brush;
    TPen Pen;
    TFont Font;

    // Ellipse inscribed in the rectangle (X1, Y1)-(X2, Y2): filled with the brush, outline
    // stroked with the pen centred on the edge.
    void Ellipse(int X1, int Y1, int X2, int Y2);
    void MoveTo(int X, int Y);
    // Line from the pen position to (X, Y), which becomes the pen position. Pens wider than one
    // pixel have round ends (a zero-length line leaves a disc); a one-pixel line leaves out its
    // end point (a zero-length one draws nothing).
    void LineTo(int X, int Y);
    // Width (sum of advances) and height (ascent plus descent) of the box the text occupies.
    int TextWidth(const UnicodeString& Text);
    int TextHeight(const UnicodeString& Text);
    // The ink beyond that box, from the font in use; measured and refused as the box is.
    TTextOverhang TextOverhang(const UnicodeString& Text);
    // The box's top-left corner at (X, Y), filled with the brush colour; glyphs in the font colour.
    void TextOut(int X, int Y, const UnicodeString& Text);

    int PenX() const { return PenX_; }
    int PenY() const { return PenY_; }

    // Character height in pixels for the current font: Size x PixelsPerInch / 72, rounded.
    int FontPixelHeight() const;

private:
    friend class TBitmap;
    explicit TCanvas(TBitmap& Owner) : Owner_(Owner) {}
    TBitmap& Owner_;
    int PenX_ = 0;
    int PenY_ = 0;
};

// A picture of 24-bit pixels (bytes blue, green, red), rows reached through ScanLine.
// A new bitmap is empty (0 x 0). Setting a side while the other is 0 allocates nothing; setting
// the second side allocates the pixels and fills them with the canvas brush colour.
class TBitmap {
public:
    TBitmap();
    ~TBitmap();
    TBitmap(const TBitmap&) = delete;
    TBitmap& operator=(const TBitmap&) = delete;

    TPixelFormat PixelFormat() const { return PixelFormat_; }
    void SetPixelFormat(TPixelFormat Format) { PixelFormat_ = Format; }

    int Width() const { return Width_; }
    int Height() const { return Height_; }
    // Throws EOutOfResources when the pixels cannot be allocated.
    void SetWidth(int Value);
    void SetHeight(int Value);
    // Both sides at once, every pixel the canvas brush colour, even when the size stays the same.
    // The pixel memory the bitmap has is used again where it is large enough.
    void SetSize(int NewWidth, int NewHeight);
    // Both sides at once in the pixel memory the bitmap has, the pixels left as the memory holds
    // them: for a caller that writes every pixel it reads back. False, and nothing changed, when
    // the bitmap has no pixels or too few.
    bool Reshape(int NewWidth, int NewHeight);

    // First byte of row Y (row 0 at the top). Throws EInvalidGraphicOperation outside 0..Height-1.
    std::uint8_t* ScanLine(int Y);
    // Row Y in the drawing layer's own layout: NativePixelBytes() bytes a pixel, blue, green and
    // red first (a fourth byte is unused). A bitmap just drawn on is read and written this way
    // without its rows being converted to 24 bits; writes are seen by later drawing. Valid until
    // the bitmap is next drawn on, resized or reached through ScanLine. Throws as ScanLine does.
    std::uint8_t* NativeScanLine(int Y);
    static int NativePixelBytes();

    TCanvas& Canvas();

    // Becomes a copy of Source: size, pixel format and pixels.
    void Assign(const TBitmap& Source);
    // The same, taking Source's pixels instead of copying them; Source is left empty.
    void Assign(TBitmap&& Source);
    // Makes the bitmap empty again (0 x 0, no pixels).
    void Clear();

    // Called after Assign or a change of size; the picture control repaints on it.
    TNotifyEvent OnChange;

    // For the drawing layer: the pixels, or null while the bitmap is empty.
    DrawingLayer::Surface* Surface() const { return Surface_.get(); }

private:
    void Resize(int NewWidth, int NewHeight);
    void Changed();

    TPixelFormat PixelFormat_ = pfDevice;
    int Width_ = 0;
    int Height_ = 0;
    DrawingLayer::SurfacePtr Surface_;
    std::unique_ptr<TCanvas> Canvas_;
};

// Test seam: while a CanvasTrace exists, every canvas operation is recorded with the exact
// values handed to the drawing layer.
struct CanvasCall {
    enum Kind { Ellipse, MoveTo, LineTo, TextWidth, TextHeight, TextOut, TextOverhang };
    Kind What;
    // LineTo: from (X1, Y1) to (X2, Y2); MoveTo/TextOut: X1, Y1; TextOverhang: its Left, Top,
    // Right and Bottom.
    int X1 = 0, Y1 = 0, X2 = 0, Y2 = 0;
    TColor BrushColor = 0;
    TColor PenColor = 0;
    int PenWidth = 0;
    TColor FontColor = 0;
    UnicodeString FontName;
    int FontSize = 0;
    int FontPixelHeight = 0;
    UnicodeString Text;
    int Result = 0;  // TextWidth / TextHeight
};

class CanvasTrace {
public:
    CanvasTrace();
    ~CanvasTrace();
    CanvasTrace(const CanvasTrace&) = delete;
    CanvasTrace& operator=(const CanvasTrace&) = delete;
    const std::vector<CanvasCall>& Calls() const { return Calls_; }
    static CanvasTrace* Current();
    void Record(const CanvasCall& Call) { Calls_.push_back(Call); }

private:
    std::vector<CanvasCall> Calls_;
    CanvasTrace* Previous_;
};
