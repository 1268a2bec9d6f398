// Drawing layer over GDI: a top-down DIB section selected into a memory DC, drawn on with GDI's own
// pens, brushes and fonts, and read and written directly through its rows. A surface holds 24-bit
// rows while it is reached through Row (pictures) and 32-bit ones once it is reached through
// NativeRow (the clock's scratch bitmap, whose blocks are then reduced four bytes a pixel, as on
// Cairo); it changes layout only when asked for the other one.
#include "platform/DrawingLayer.h"
#include "platform/DrawingFaults.h"
#include "platform/win32/Win32.h"
#undef DrawText  // winuser.h's DrawTextW macro would rename DrawingLayer::DrawText

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <optional>
#include <utility>
#include <vector>

namespace {

using Win32::GdiObject;
using Win32::MemoryDc;

// A GDI call that fails may have drawn part of its figure: the whole drawing fails instead, so a
// partly drawn picture is never taken for a finished one.
void Require(bool Succeeded, const char* What) {
    if (!Succeeded || DrawingLayer::DrawingCallRefused()) throw EOutOfResources(What);
    DrawingLayer::CheckDrawingCallWhole();
}

// Selects an object for one scope; a failed selection is a failed drawing call.
class Selection : public Win32::ScopedSelect {
public:
    Selection(HDC Dc, HGDIOBJ Object) : ScopedSelect(Dc, Object) {
        if (!Succeeded()) throw EOutOfResources("Cannot select a drawing object");
    }
};

COLORREF ToColorRef(std::uint32_t Rgb) { return static_cast<COLORREF>(Rgb & 0xFFFFFFu); }

GdiObject<HBRUSH> MakeBrush(std::uint32_t Rgb) {
    GdiObject<HBRUSH> Brush(CreateSolidBrush(ToColorRef(Rgb)));
    if (!Brush) throw EOutOfResources("Cannot create a brush");
    return Brush;
}

// Widths 0 and 1: GDI's one-pixel cosmetic pen, which leaves out the end point of a line.
// Wider: a geometric pen with round ends, so a zero-length line leaves a disc.
GdiObject<HPEN> MakePen(const DrawingLayer::PenState& Pen) {
    HPEN Handle;
    if (Pen.Width <= 1) {
        Handle = CreatePen(PS_SOLID, 1, ToColorRef(Pen.Rgb));
    } else {
        LOGBRUSH Brush{BS_SOLID, ToColorRef(Pen.Rgb), 0};
        Handle = ExtCreatePen(PS_GEOMETRIC | PS_SOLID | PS_ENDCAP_ROUND | PS_JOIN_ROUND,
                              static_cast<DWORD>(Pen.Width), &Brush, 0, nullptr);
    }
    if (!Handle) throw EOutOfResources("Cannot create a pen");
    return GdiObject<HPEN>(Handle);
}

}  // namespace

namespace DrawingLayer {

// A surface can be used again for a smaller size in the DIB it has (ReuseSurface): Width and
// Height are then those in use; the rows keep the DIB's stride.
//
// A tick draws into the same scratch surface window after window with the same few pens and
// brushes: the surface keeps those it has made, and what is selected into its DC stays selected
// until another object is needed, so a window costs its drawing calls and little else.
struct Surface {
    int Width = 0;  // in use
    int Height = 0;
    int MadeWidth = 0;  // the DIB's
    int MadeHeight = 0;
    int PixelBytes = 3;      // 3 or 4
    std::size_t Stride = 0;  // DIB rows are padded to 4 bytes
    std::uint8_t* Bits = nullptr;

    // Made on first use and kept: never more than a few.
    struct CachedPen {
        std::uint32_t Rgb;
        int Width;
        GdiObject<HPEN> Pen;
    };
    struct CachedBrush {
        std::uint32_t Rgb;
        GdiObject<HBRUSH> Brush;
    };
    std::vector<CachedPen> Pens;
    std::vector<CachedBrush> Brushes;

    // Declared after the objects that may be selected into it: the DC goes first.
    MemoryDc Dc;
    GdiObject<HBITMAP> Bitmap;
    // Declared last: the bitmap leaves the DC before either is deleted.
    std::optional<Win32::ScopedSelect> BitmapSelected;

    // What the DC holds now, so that nothing is selected or set twice.
    HGDIOBJ PenSelected = nullptr;
    HGDIOBJ BrushSelected = nullptr;
    COLORREF TextRgb = CLR_INVALID;
    COLORREF BoxRgb = CLR_INVALID;

    Surface(int W, int H) : Width(W), Height(H), MadeWidth(W), MadeHeight(H) {
        if (!Dc.Get()) throw EOutOfResources("Cannot create a device context");
        void* Pixels = nullptr;
        GdiObject<HBITMAP> Made = NewBitmap(3, Pixels);
        Take(std::move(Made), Pixels, 3);
        if (SetBkMode(Dc.Get(), OPAQUE) == 0 ||
            SetTextAlign(Dc.Get(), TA_LEFT | TA_TOP | TA_NOUPDATECP) == GDI_ERROR)
            throw EOutOfResources("Cannot prepare the bitmap for drawing");
    }
    Surface(const Surface&) = delete;
    Surface& operator=(const Surface&) = delete;

    // Direct access to the pixels: GDI may still be batching drawing calls, and a batched call
    // reports its failure only here. The reduction asks for every row in turn, so the flush is
    // made once after drawing, not once a row.
    std::uint8_t* RowBits(int Y) {
        Flush();
        return Bits + std::size_t(Y) * Stride;
    }
    void Flush() const {
        if (!Drawn) return;
        Drawn = false;
        if (!GdiFlush()) throw EOutOfResources("Drawing failed");
    }
    mutable bool Drawn = false;  // GDI has drawn since the last flush

    // The rows in the layout of Bytes bytes a pixel, the pixels in use kept. Throws
    // EOutOfResources, the surface unchanged, when the new rows cannot be had.
    void UseLayout(int Bytes) {
        if (PixelBytes == Bytes) return;
        Flush();
        void* Pixels = nullptr;
        GdiObject<HBITMAP> Made = NewBitmap(Bytes, Pixels);
        const std::size_t NewStride = StrideFor(Bytes);
        for (int Y = 0; Y < Height; ++Y) {
            const std::uint8_t* From = Bits + std::size_t(Y) * Stride;
            std::uint8_t* To = static_cast<std::uint8_t*>(Pixels) + std::size_t(Y) * NewStride;
            for (int X = 0; X < Width; ++X)
                std::memcpy(To + std::size_t(X) * Bytes, From + std::size_t(X) * PixelBytes, 3);
        }
        Take(std::move(Made), Pixels, Bytes);
    }

    // Selects Object unless the DC holds it already; Selected is what it holds of that kind.
    void Select(HGDIOBJ Object, HGDIOBJ& Selected) {
        if (Selected == Object) return;
        const HGDIOBJ Old = SelectObject(Dc.Get(), Object);
        if (!Old || Old == HGDI_ERROR) throw EOutOfResources("Cannot select a drawing object");
        Selected = Object;
    }

    HPEN PenFor(const PenState& Pen);
    HBRUSH BrushFor(std::uint32_t Rgb);

private:
    std::size_t StrideFor(int Bytes) const {
        return (std::size_t(MadeWidth) * Bytes + 3) & ~std::size_t(3);
    }
    GdiObject<HBITMAP> NewBitmap(int Bytes, void*& Pixels) {
        const BITMAPINFO Info = Bytes == 4 ? Win32::TopDown32BitInfo(MadeWidth, MadeHeight)
                                           : Win32::TopDown24BitInfo(MadeWidth, MadeHeight);
        GdiObject<HBITMAP> Made(
            DrawingLayer::AllocationRefused()
                ? nullptr
                : CreateDIBSection(Dc.Get(), &Info, DIB_RGB_COLORS, &Pixels, nullptr, 0));
        if (!Made || !Pixels) throw EOutOfResources("Cannot allocate the bitmap's pixels");
        return Made;
    }
    // The DC draws on Made from now on; the bitmap it had leaves it and is deleted.
    void Take(GdiObject<HBITMAP> Made, void* Pixels, int Bytes) {
        BitmapSelected.reset();
        Bitmap = std::move(Made);
        Bits = static_cast<std::uint8_t*>(Pixels);
        PixelBytes = Bytes;
        Stride = StrideFor(Bytes);
        BitmapSelected.emplace(Dc.Get(), Bitmap.Get());
        if (!BitmapSelected->Succeeded()) throw EOutOfResources("Cannot select the bitmap");
    }
};

// A surface keeps at most this many pens and brushes; the clock uses five pens and two brushes.
constexpr std::size_t MostCached = 8;

HPEN Surface::PenFor(const PenState& Pen) {
    const int Width = std::max(Pen.Width, 1);  // 0 and 1 are the same pen
    for (const CachedPen& C : Pens)
        if (C.Rgb == Pen.Rgb && C.Width == Width) return C.Pen.Get();
    GdiObject<HPEN> Made = MakePen({Pen.Rgb, Width});
    if (Pens.size() == MostCached) {
        // Nothing of the cache may stay selected while it is deleted.
        Select(GetStockObject(NULL_PEN), PenSelected);
        Pens.clear();
    }
    Pens.push_back({Pen.Rgb, Width, std::move(Made)});
    return Pens.back().Pen.Get();
}

HBRUSH Surface::BrushFor(std::uint32_t Rgb) {
    for (const CachedBrush& C : Brushes)
        if (C.Rgb == Rgb) return C.Brush.Get();
    GdiObject<HBRUSH> Made = MakeBrush(Rgb);
    if (Brushes.size() == MostCached) {
        Select(GetStockObject(NULL_BRUSH), BrushSelected);
        Brushes.clear();
    }
    Brushes.push_back({Rgb, std::move(Made)});
    return Brushes.back().Brush.Get();
}

}  // namespace DrawingLayer

namespace {

using DrawingLayer::Surface;

DrawingLayer::SurfacePtr NewSurface(int Width, int Height) {
    if (Width <= 0 || Height <= 0) throw EOutOfResources("Bitmap size cannot be allocated");
    try {
        return DrawingLayer::SurfacePtr(new Surface(Width, Height));
    } catch (const std::bad_alloc&) {
        throw EOutOfResources("Out of memory");
    }
}

// The font used for measuring and drawing text, kept while name and height stay the same, with a
// DC of its own for measuring that keeps it selected, and its height (ascent plus descent), which
// does not depend on the text.
class FontCache {
public:
    HFONT Get(const DrawingLayer::FontState& Font) {
        if (!Font_ || Font.Name != Name_ || Font.PixelHeight != PixelHeight_) {
            // The old font leaves the measuring DC before it is deleted.
            Measuring_.reset();
            Font_.Reset();
            // Negative height: the em height without internal leading. No smoothing of GDI's own:
            // the clock's reduction is the only one.
            HFONT Handle =
                CreateFontW(-Font.PixelHeight, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE,
                            DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS,
                            NONANTIALIASED_QUALITY, DEFAULT_PITCH | FF_DONTCARE, Wide(Font.Name));
            if (!Handle) throw EOutOfResources("Cannot create a font");
            Font_ = GdiObject<HFONT>(Handle);
            Name_ = Font.Name;
            PixelHeight_ = Font.PixelHeight;
            Height_ = -1;
        }
        return Font_.Get();
    }

    // The measuring DC with the font of the last Get selected.
    HDC MeasuringDc() {
        if (!Dc_) {
            auto Dc = std::make_unique<MemoryDc>();
            if (!Dc->Get()) throw EOutOfResources("Cannot create a device context");
            Dc_ = std::move(Dc);
        }
        if (!Measuring_) Measuring_.emplace(Dc_->Get(), Font_.Get());
        if (!Measuring_->Succeeded()) {
            Measuring_.reset();
            throw EOutOfResources("Cannot select a drawing object");
        }
        return Dc_->Get();
    }

    // Ascent plus descent of the font of the last Get, asked of GDI once; -1 when it cannot say.
    int Height() {
        if (Height_ < 0) {
            TEXTMETRICW Metrics{};
            if (GetTextMetricsW(MeasuringDc(), &Metrics)) {
                Ascent_ = static_cast<int>(Metrics.tmAscent);
                Overhang_ = static_cast<int>(Metrics.tmOverhang);
                Height_ = static_cast<int>(Metrics.tmAscent + Metrics.tmDescent);
            }
        }
        return Height_;
    }
    // Its ascent, and the overhang GDI gives a bitmap font it slants or emboldens itself; valid
    // once Height has answered.
    int Ascent() const { return Ascent_; }
    int SimulatedOverhang() const { return Overhang_; }

private:
    GdiObject<HFONT> Font_;
    UnicodeString Name_;
    int PixelHeight_ = 0;
    int Height_ = -1;
    int Ascent_ = 0;
    int Overhang_ = 0;
    std::unique_ptr<MemoryDc> Dc_;
    // Declared last: the font leaves the DC before either is deleted.
    std::optional<Win32::ScopedSelect> Measuring_;
};

FontCache& Fonts() {
    static FontCache* F = new FontCache;
    return *F;
}

// The text's box in the font of the last Fonts().Get, selected into Dc.
DrawingLayer::TextSize Measure(HDC Dc, const UnicodeString& Text) {
    SIZE Extent{};
    const int Height = Fonts().Height();
    // Refused as a drawing call may be; a measurement never "breaks" (it draws nothing).
    if (Height < 0 ||
        !GetTextExtentPoint32W(Dc, Wide(Text), static_cast<int>(Text.size()), &Extent) ||
        DrawingLayer::DrawingCallRefused())
        throw EOutOfResources("Cannot measure the text");
    return {static_cast<int>(Extent.cx), Height};
}

void FillRows(Surface& S, std::uint32_t Rgb) {
    const std::uint8_t Pixel[4] = {static_cast<std::uint8_t>(Rgb >> 16),
                                   static_cast<std::uint8_t>(Rgb >> 8),
                                   static_cast<std::uint8_t>(Rgb), 0};
    const std::size_t P = static_cast<std::size_t>(S.PixelBytes);
    std::uint8_t* First = S.RowBits(0);
    for (int X = 0; X < S.Width; ++X) std::memcpy(First + P * X, Pixel, P);
    for (int Y = 1; Y < S.Height; ++Y)
        std::memcpy(First + std::size_t(Y) * S.Stride, First, std::size_t(S.Width) * P);
}

}  // namespace

namespace DrawingLayer {

void SurfaceDeleter::operator()(Surface* S) const noexcept { delete S; }

SurfacePtr CreateSurface(int Width, int Height, std::uint32_t FillRgb) {
    SurfacePtr S = NewSurface(Width, Height);
    FillRows(*S, FillRgb);
    return S;
}

bool ReuseSurface(Surface& S, int Width, int Height, std::uint32_t FillRgb) {
    if (Width <= 0 || Height <= 0 || Width > S.MadeWidth || Height > S.MadeHeight) return false;
    S.Width = Width;
    S.Height = Height;
    FillRows(S, FillRgb);
    return true;
}

SurfacePtr CopySurface(const Surface& Source) {
    Source.Flush();
    // The copy is a picture: 24-bit rows, whatever the source holds.
    SurfacePtr S = NewSurface(Source.Width, Source.Height);
    const std::size_t P = static_cast<std::size_t>(Source.PixelBytes);
    for (int Y = 0; Y < Source.Height; ++Y) {
        std::uint8_t* To = S->Bits + std::size_t(Y) * S->Stride;
        const std::uint8_t* From = Source.Bits + std::size_t(Y) * Source.Stride;
        if (P == 3) {
            std::memcpy(To, From, std::size_t(Source.Width) * 3);
        } else {
            for (int X = 0; X < Source.Width; ++X) std::memcpy(To + 3 * X, From + P * X, 3);
        }
    }
    return S;
}

std::uint8_t* Row(Surface& S, int Y) {
    S.UseLayout(3);
    return S.RowBits(Y);
}

bool ReshapeSurface(Surface& S, int Width, int Height) {
    if (Width <= 0 || Height <= 0 || Width > S.MadeWidth || Height > S.MadeHeight) return false;
    S.Width = Width;
    S.Height = Height;
    return true;
}

std::uint8_t* NativeRow(Surface& S, int Y) {
    S.UseLayout(4);
    return S.RowBits(Y);
}

// Four bytes a pixel: the scratch bitmap's blocks are reduced with the same whole-pixel loads as
// Cairo's, not three bytes at a time.
int NativePixelBytes() { return 4; }

void Ellipse(Surface& S, int X1, int Y1, int X2, int Y2, std::uint32_t BrushRgb, PenState Pen) {
    HDC Dc = S.Dc.Get();
    S.Drawn = true;
    if (Pen.Width <= 1) {
        S.Select(S.BrushFor(BrushRgb), S.BrushSelected);
        S.Select(S.PenFor(Pen), S.PenSelected);
        Require(::Ellipse(Dc, X1, Y1, X2, Y2), "Cannot draw an ellipse");
        return;
    }
    // A wide outline centred on the edge is the ring between the ellipse grown and shrunk by half
    // the pen width: filled as two ellipses without a pen, it is the shape the geometric pen
    // strokes. Stroking it goes through path widening instead, which costs Wine some 100 ms at the
    // clock's render size, every second.
    if (X2 < X1) std::swap(X1, X2);
    if (Y2 < Y1) std::swap(Y1, Y2);
    // GDI centres the stroke on the first and the last pixel of the rectangle (the right and
    // bottom edges are exclusive), Lo pixels before the centre and Hi - 1 after it. A fill without
    // a pen covers its rectangle without the right and bottom edges.
    const int Lo = Pen.Width / 2, Hi = Pen.Width - Lo;
    S.Select(GetStockObject(NULL_PEN), S.PenSelected);
    S.Select(S.BrushFor(Pen.Rgb), S.BrushSelected);
    Require(::Ellipse(Dc, X1 - Lo, Y1 - Lo, X2 - 1 + Hi, Y2 - 1 + Hi), "Cannot draw an ellipse");
    const int InX1 = X1 + Hi, InY1 = Y1 + Hi, InX2 = X2 - 1 - Lo, InY2 = Y2 - 1 - Lo;
    if (InX2 > InX1 && InY2 > InY1) {
        S.Select(S.BrushFor(BrushRgb), S.BrushSelected);
        Require(::Ellipse(Dc, InX1, InY1, InX2, InY2), "Cannot draw an ellipse");
    }
}

void Line(Surface& S, int X1, int Y1, int X2, int Y2, PenState Pen) {
    S.Drawn = true;
    S.Select(S.PenFor(Pen), S.PenSelected);
    // One call for the two ends: the same line as MoveToEx and LineTo draw, the DC's current
    // position left alone (nothing here reads it).
    const POINT Ends[2] = {{X1, Y1}, {X2, Y2}};
    Require(Polyline(S.Dc.Get(), Ends, 2), "Cannot draw a line");
}

TextSize MeasureText(const FontState& Font, const UnicodeString& Text) {
    FontCache& Cache = Fonts();
    Cache.Get(Font);
    return Measure(Cache.MeasuringDc(), Text);
}

TTextOverhang MeasureOverhang(const FontState& Font, const UnicodeString& Text) {
    FontCache& Cache = Fonts();
    Cache.Get(Font);
    HDC Dc = Cache.MeasuringDc();
    const int Height = Cache.Height();
    if (Height < 0) throw EOutOfResources("Cannot measure the text");
    // ExtTextOut at Y with TA_TOP: the box's top at Y, the baseline Ascent below it.
    const int Ascent = Cache.Ascent(), Descent = Height - Ascent;
    TTextOverhang Ink;
    const MAT2 Identity{{0, 1}, {0, 0}, {0, 0}, {0, 1}};
    for (const char16_t C : Text) {
        GLYPHMETRICS Glyph{};
        if (GetGlyphOutlineW(Dc, C, GGO_METRICS, &Glyph, 0, nullptr, &Identity) == GDI_ERROR) {
            // No outline (a bitmap font): its glyphs stay in their cells but for the overhang GDI
            // adds when it slants or emboldens one.
            Ink.Left = std::max(Ink.Left, Cache.SimulatedOverhang());
            Ink.Right = std::max(Ink.Right, Cache.SimulatedOverhang());
            continue;
        }
        // The black box: its left edge and top against the glyph's origin on the baseline (y up).
        const int InkLeft = Glyph.gmptGlyphOrigin.x;
        const int InkRight = InkLeft + static_cast<int>(Glyph.gmBlackBoxX);
        const int InkTop = Glyph.gmptGlyphOrigin.y;
        const int InkBottom = InkTop - static_cast<int>(Glyph.gmBlackBoxY);
        Ink.Left = std::max(Ink.Left, -InkLeft);
        Ink.Right = std::max(Ink.Right, InkRight - Glyph.gmCellIncX);
        Ink.Top = std::max(Ink.Top, InkTop - Ascent);
        Ink.Bottom = std::max(Ink.Bottom, -InkBottom - Descent);
    }
    if (DrawingLayer::DrawingCallRefused()) throw EOutOfResources("Cannot measure the text");
    return Ink;
}

void DrawText(Surface& S, int X, int Y, const FontState& Font, std::uint32_t BoxRgb,
              const UnicodeString& Text) {
    HDC Dc = S.Dc.Get();
    S.Drawn = true;
    // The font is selected for the call only: the cache may delete it when another is asked for.
    Selection UseFont(Dc, Fonts().Get(Font));
    const TextSize Box = Measure(Dc, Text);
    const RECT Rect{X, Y, X + Box.Width, Y + Box.Height};
    const COLORREF BoxColor = ToColorRef(BoxRgb), TextColor = ToColorRef(Font.Rgb);
    if (S.BoxRgb != BoxColor) {
        S.BoxRgb = CLR_INVALID;
        Require(SetBkColor(Dc, BoxColor) != CLR_INVALID, "Cannot prepare the text");
        S.BoxRgb = BoxColor;
    }
    if (S.TextRgb != TextColor) {
        S.TextRgb = CLR_INVALID;
        Require(SetTextColor(Dc, TextColor) != CLR_INVALID, "Cannot prepare the text");
        S.TextRgb = TextColor;
    }
    // The box is filled exactly as measured, whatever the glyphs overhang.
    Require(ExtTextOutW(Dc, X, Y, ETO_OPAQUE, &Rect, Wide(Text), static_cast<UINT>(Text.size()),
                        nullptr),
            "Cannot draw the text");
}

int LiveGdiObjects() { return Win32::LiveGdiObjects; }

}  // namespace DrawingLayer

BITMAPINFO Win32::PictureRowsInfo(const TBitmap& Picture, int Height) {
    // The DIB's own width gives its rows' stride.
    return TopDown24BitInfo(Picture.Surface()->MadeWidth, Height);
}

namespace DrawingLayer {

std::uint32_t SystemColor(int Index) {
    // COLORREF is 0x00BBGGRR, the layout of a plain colour value.
    return static_cast<std::uint32_t>(GetSysColor(Index)) & 0xFFFFFFu;
}

}  // namespace DrawingLayer
