// Drawing layer over GDI: a 24-bit top-down DIB section selected into a memory DC, drawn on with
// GDI's own pens, brushes and fonts, and read and written directly through its rows.
#include "platform/DrawingLayer.h"
#include "platform/DrawingFaults.h"
#include "platform/win32/Win32.h"
#undef DrawText  // winuser.h's DrawTextW macro would rename DrawingLayer::DrawText

#include <cstring>
#include <memory>
#include <new>
#include <optional>
#include <utility>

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
struct Surface {
    int Width = 0;  // in use
    int Height = 0;
    int MadeWidth = 0;  // the DIB's
    int MadeHeight = 0;
    std::size_t Stride = 0;  // DIB rows are padded to 4 bytes
    std::uint8_t* Bits = nullptr;
    MemoryDc Dc;
    GdiObject<HBITMAP> Bitmap;
    // Declared last: the bitmap leaves the DC before either is deleted.
    std::optional<Win32::ScopedSelect> BitmapSelected;

    Surface(int W, int H)
        : Width(W),
          Height(H),
          MadeWidth(W),
          MadeHeight(H),
          Stride((std::size_t(W) * 3 + 3) & ~std::size_t(3)) {
        const BITMAPINFO Info = Win32::TopDown24BitInfo(W, H);
        if (!Dc.Get()) throw EOutOfResources("Cannot create a device context");
        void* Pixels = nullptr;
        Bitmap = GdiObject<HBITMAP>(
            DrawingLayer::AllocationRefused()
                ? nullptr
                : CreateDIBSection(Dc.Get(), &Info, DIB_RGB_COLORS, &Pixels, nullptr, 0));
        if (!Bitmap || !Pixels) throw EOutOfResources("Cannot allocate the bitmap's pixels");
        Bits = static_cast<std::uint8_t*>(Pixels);
        BitmapSelected.emplace(Dc.Get(), Bitmap.Get());
        if (!BitmapSelected->Succeeded()) throw EOutOfResources("Cannot select the bitmap");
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
};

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
// DC of its own for measuring.
class FontCache {
public:
    HFONT Get(const DrawingLayer::FontState& Font) {
        if (!Font_ || Font.Name != Name_ || Font.PixelHeight != PixelHeight_) {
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
        }
        return Font_.Get();
    }

    HDC MeasuringDc() {
        if (!Dc_) {
            auto Dc = std::make_unique<MemoryDc>();
            if (!Dc->Get()) throw EOutOfResources("Cannot create a device context");
            Dc_ = std::move(Dc);
        }
        return Dc_->Get();
    }

private:
    GdiObject<HFONT> Font_;
    UnicodeString Name_;
    int PixelHeight_ = 0;
    std::unique_ptr<MemoryDc> Dc_;
};

FontCache& Fonts() {
    static FontCache* F = new FontCache;
    return *F;
}

DrawingLayer::TextSize Measure(HDC Dc, const UnicodeString& Text) {
    SIZE Extent{};
    TEXTMETRICW Metrics{};
    // Refused as a drawing call may be; a measurement never "breaks" (it draws nothing).
    if (!GetTextExtentPoint32W(Dc, Wide(Text), static_cast<int>(Text.size()), &Extent) ||
        !GetTextMetricsW(Dc, &Metrics) || DrawingLayer::DrawingCallRefused())
        throw EOutOfResources("Cannot measure the text");
    return {static_cast<int>(Extent.cx), static_cast<int>(Metrics.tmAscent + Metrics.tmDescent)};
}

void FillRows(Surface& S, std::uint32_t Rgb) {
    const std::uint8_t Pixel[3] = {static_cast<std::uint8_t>(Rgb >> 16),
                                   static_cast<std::uint8_t>(Rgb >> 8),
                                   static_cast<std::uint8_t>(Rgb)};
    std::uint8_t* First = S.RowBits(0);
    for (int X = 0; X < S.Width; ++X) std::memcpy(First + 3 * X, Pixel, 3);
    for (int Y = 1; Y < S.Height; ++Y)
        std::memcpy(First + std::size_t(Y) * S.Stride, First, std::size_t(S.Width) * 3);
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
    SurfacePtr S = NewSurface(Source.Width, Source.Height);
    for (int Y = 0; Y < Source.Height; ++Y)
        std::memcpy(S->Bits + std::size_t(Y) * S->Stride,
                    Source.Bits + std::size_t(Y) * Source.Stride, std::size_t(Source.Width) * 3);
    return S;
}

std::uint8_t* Row(Surface& S, int Y) { return S.RowBits(Y); }

bool ReshapeSurface(Surface& S, int Width, int Height) {
    if (Width <= 0 || Height <= 0 || Width > S.MadeWidth || Height > S.MadeHeight) return false;
    S.Width = Width;
    S.Height = Height;
    return true;
}

std::uint8_t* NativeRow(Surface& S, int Y) { return S.RowBits(Y); }

int NativePixelBytes() { return 3; }

void Ellipse(Surface& S, int X1, int Y1, int X2, int Y2, std::uint32_t BrushRgb, PenState Pen) {
    HDC Dc = S.Dc.Get();
    S.Drawn = true;
    GdiObject<HBRUSH> Brush = MakeBrush(BrushRgb);
    if (Pen.Width <= 1) {
        GdiObject<HPEN> Outline = MakePen(Pen);
        Selection UseBrush(Dc, Brush.Get());
        Selection UsePen(Dc, Outline.Get());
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
    GdiObject<HBRUSH> Ink = MakeBrush(Pen.Rgb);
    Selection NoPen(Dc, GetStockObject(NULL_PEN));
    {
        Selection UseInk(Dc, Ink.Get());
        Require(::Ellipse(Dc, X1 - Lo, Y1 - Lo, X2 - 1 + Hi, Y2 - 1 + Hi),
                "Cannot draw an ellipse");
    }
    const int InX1 = X1 + Hi, InY1 = Y1 + Hi, InX2 = X2 - 1 - Lo, InY2 = Y2 - 1 - Lo;
    if (InX2 > InX1 && InY2 > InY1) {
        Selection UseBrush(Dc, Brush.Get());
        Require(::Ellipse(Dc, InX1, InY1, InX2, InY2), "Cannot draw an ellipse");
    }
}

void Line(Surface& S, int X1, int Y1, int X2, int Y2, PenState Pen) {
    S.Drawn = true;
    GdiObject<HPEN> Stroke = MakePen(Pen);
    Selection UsePen(S.Dc.Get(), Stroke.Get());
    Require(MoveToEx(S.Dc.Get(), X1, Y1, nullptr) && LineTo(S.Dc.Get(), X2, Y2),
            "Cannot draw a line");
}

TextSize MeasureText(const FontState& Font, const UnicodeString& Text) {
    FontCache& Cache = Fonts();
    HFONT Handle = Cache.Get(Font);
    HDC Dc = Cache.MeasuringDc();
    Selection UseFont(Dc, Handle);
    return Measure(Dc, Text);
}

void DrawText(Surface& S, int X, int Y, const FontState& Font, std::uint32_t BoxRgb,
              const UnicodeString& Text) {
    HDC Dc = S.Dc.Get();
    S.Drawn = true;
    Selection UseFont(Dc, Fonts().Get(Font));
    const TextSize Box = Measure(Dc, Text);
    const RECT Rect{X, Y, X + Box.Width, Y + Box.Height};
    Require(SetBkMode(Dc, OPAQUE) != 0 && SetBkColor(Dc, ToColorRef(BoxRgb)) != CLR_INVALID &&
                SetTextColor(Dc, ToColorRef(Font.Rgb)) != CLR_INVALID,
            "Cannot prepare the text");
    // The box is filled exactly as measured, whatever the glyphs overhang.
    Require(ExtTextOutW(Dc, X, Y, ETO_OPAQUE, &Rect, Wide(Text), static_cast<UINT>(Text.size()),
                        nullptr),
            "Cannot draw the text");
}

int LiveGdiObjects() { return Win32::LiveGdiObjects; }

std::uint32_t SystemColor(int Index) {
    // COLORREF is 0x00BBGGRR, the layout of a plain colour value.
    return static_cast<std::uint32_t>(GetSysColor(Index)) & 0xFFFFFFu;
}

}  // namespace DrawingLayer
