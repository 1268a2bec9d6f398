/*
 * Records canvas operations and passes them to DrawingLayer, and manages the pixel surface of each
 * bitmap. A drawing call copies the canvas state into a CanvasCall, hands it to the current trace
 * if there is one, then draws if the bitmap has a surface. TBitmap replaces or reuses that surface
 * as its size changes and reports through OnChange, while its canvas, with brush, pen and font,
 * stays the same object. The trace pointer and the screen resolution are shared by the whole
 * program.
 */
#include "platform/Graphics.h"

#include <cmath>
#include <limits>

#include "platform/DrawingLayer.h"

namespace {

int GPixelsPerInch = 96;
CanvasTrace* GTrace = nullptr;

}  // namespace

std::uint32_t ColorToRGB(TColor Color) {
    // The high byte 0xFF makes a system colour negative: clBtnFace is 0xFF00000F, so index 15 is
    // looked up.
    if (Color < 0) return DrawingLayer::SystemColor(Color & 0xFF);
    return static_cast<std::uint32_t>(Color) & 0xFFFFFFu;
}

int ScreenPixelsPerInch() { return GPixelsPerInch; }
void SetScreenPixelsPerInch(int PixelsPerInch) {
    GPixelsPerInch = PixelsPerInch > 0 ? PixelsPerInch : 96;
}

// ---- trace ----

CanvasTrace::CanvasTrace() : Previous_(GTrace) { GTrace = this; }
// Traces nest: each puts back the one it displaced, so they must end in the reverse order of their
// creation.
CanvasTrace::~CanvasTrace() { GTrace = Previous_; }
CanvasTrace* CanvasTrace::Current() { return GTrace; }

// ---- canvas ----

namespace {

DrawingLayer::PenState PenOf(const TCanvas& C) { return {ColorToRGB(C.Pen.Color), C.Pen.Width}; }

// Colours are recorded as set, so a system colour stays a reference here although drawing resolves
// it.
CanvasCall Snapshot(const TCanvas& C, CanvasCall::Kind What) {
    CanvasCall Call{};
    Call.What = What;
    Call.BrushColor = C.Brush.Color;
    Call.PenColor = C.Pen.Color;
    Call.PenWidth = C.Pen.Width;
    Call.FontColor = C.Font.Color;
    Call.FontName = C.Font.Name;
    Call.FontSize = C.Font.Size;
    Call.FontPixelHeight = C.FontPixelHeight();
    return Call;
}

void Trace(const CanvasCall& Call) {
    if (GTrace) GTrace->Record(Call);
}

}  // namespace

int TCanvas::FontPixelHeight() const {
    // Size 8 at 96 pixels per inch gives 10.67, hence 11.
    return static_cast<int>(std::nearbyint(double(Font.Size) * ScreenPixelsPerInch() / 72.0));
}

void TCanvas::Ellipse(int X1, int Y1, int X2, int Y2) {
    CanvasCall Call = Snapshot(*this, CanvasCall::Ellipse);
    Call.X1 = X1, Call.Y1 = Y1, Call.X2 = X2, Call.Y2 = Y2;
    Trace(Call);
    // An empty bitmap has no surface: the call is traced but draws nothing.
    if (auto* S = Owner_.Surface())
        DrawingLayer::Ellipse(*S, X1, Y1, X2, Y2, ColorToRGB(Brush.Color), PenOf(*this));
}

void TCanvas::MoveTo(int X, int Y) {
    CanvasCall Call = Snapshot(*this, CanvasCall::MoveTo);
    Call.X1 = X, Call.Y1 = Y;
    Trace(Call);
    PenX_ = X;
    PenY_ = Y;
}

void TCanvas::LineTo(int X, int Y) {
    CanvasCall Call = Snapshot(*this, CanvasCall::LineTo);
    Call.X1 = PenX_, Call.Y1 = PenY_, Call.X2 = X, Call.Y2 = Y;
    Trace(Call);
    if (auto* S = Owner_.Surface()) DrawingLayer::Line(*S, PenX_, PenY_, X, Y, PenOf(*this));
    // The pen moves even when nothing was drawn, so the next line starts here either way.
    PenX_ = X;
    PenY_ = Y;
}

namespace {
DrawingLayer::FontState FontOf(const TCanvas& C) {
    return {C.Font.Name, C.FontPixelHeight(), ColorToRGB(C.Font.Color)};
}
}  // namespace

int TCanvas::TextWidth(const UnicodeString& Text) {
    CanvasCall Call = Snapshot(*this, CanvasCall::TextWidth);
    Call.Text = Text;
    // Measuring needs no surface, so it works on an empty bitmap too.
    Call.Result = DrawingLayer::MeasureText(FontOf(*this), Text).Width;
    Trace(Call);
    return Call.Result;
}

int TCanvas::TextHeight(const UnicodeString& Text) {
    CanvasCall Call = Snapshot(*this, CanvasCall::TextHeight);
    Call.Text = Text;
    Call.Result = DrawingLayer::MeasureText(FontOf(*this), Text).Height;
    Trace(Call);
    return Call.Result;
}

TTextOverhang TCanvas::TextOverhang(const UnicodeString& Text) {
    CanvasCall Call = Snapshot(*this, CanvasCall::TextOverhang);
    Call.Text = Text;
    const TTextOverhang Ink = DrawingLayer::MeasureOverhang(FontOf(*this), Text);
    Call.X1 = Ink.Left, Call.Y1 = Ink.Top, Call.X2 = Ink.Right, Call.Y2 = Ink.Bottom;
    Trace(Call);
    return Ink;
}

void TCanvas::TextOut(int X, int Y, const UnicodeString& Text) {
    CanvasCall Call = Snapshot(*this, CanvasCall::TextOut);
    Call.X1 = X, Call.Y1 = Y;
    Call.Text = Text;
    Trace(Call);
    if (auto* S = Owner_.Surface())
        DrawingLayer::DrawText(*S, X, Y, FontOf(*this), ColorToRGB(Brush.Color), Text);
}

// ---- bitmap ----

TBitmap::TBitmap() = default;
TBitmap::~TBitmap() = default;

TCanvas& TBitmap::Canvas() {
    // Made on first use and kept through later resizes, because it holds the brush colour that new
    // pixels are filled with.
    if (!Canvas_) Canvas_.reset(new TCanvas(*this));
    return *Canvas_;
}

void TBitmap::SetWidth(int Value) {
    if (Value != Width_) Resize(Value, Height_);
}

void TBitmap::SetHeight(int Value) {
    if (Value != Height_) Resize(Width_, Value);
}

// The old surface is replaced only after the new one exists, so an exception leaves the bitmap as
// it was. The old picture is not carried over.
void TBitmap::Resize(int NewWidth, int NewHeight) {
    DrawingLayer::SurfacePtr Pixels;
    if (NewWidth != 0 && NewHeight != 0) {
        if (NewWidth < 0 || NewHeight < 0) throw EOutOfResources("Bitmap size cannot be allocated");
        // Multiplied in 64 bits: 30000 x 30000 x 3 is 2,700,000,000, too large for a 32-bit int
        // and above the limit of 2,147,483,648, so it is refused.
        const std::int64_t Bytes = std::int64_t(NewWidth) * NewHeight * 3;
        if (Bytes > MaxBitmapPixelBytes) throw EOutOfResources("Bitmap size cannot be allocated");
        Pixels = DrawingLayer::CreateSurface(NewWidth, NewHeight, ColorToRGB(Canvas().Brush.Color));
    }
    Surface_ = std::move(Pixels);
    Width_ = NewWidth;
    Height_ = NewHeight;
    Changed();
}

void TBitmap::SetSize(int NewWidth, int NewHeight) {
    // Reuse is tried first; a zero side, a missing surface or one that cannot be reused goes to
    // Resize, which allocates or drops the pixels.
    if (Surface_ && NewWidth > 0 && NewHeight > 0 &&
        DrawingLayer::ReuseSurface(*Surface_, NewWidth, NewHeight,
                                   ColorToRGB(Canvas().Brush.Color))) {
        Width_ = NewWidth;
        Height_ = NewHeight;
        Changed();
        return;
    }
    Resize(NewWidth, NewHeight);
}

std::uint8_t* TBitmap::ScanLine(int Y) {
    if (!Surface_ || Y < 0 || Y >= Height_)
        throw EInvalidGraphicOperation("Scan line index out of range");
    return DrawingLayer::Row(*Surface_, Y);
}

bool TBitmap::Reshape(int NewWidth, int NewHeight) {
    // The sizes are stored only once the surface has accepted them, so a false return leaves them
    // matching the pixels.
    if (!Surface_ || NewWidth <= 0 || NewHeight <= 0 ||
        !DrawingLayer::ReshapeSurface(*Surface_, NewWidth, NewHeight))
        return false;
    Width_ = NewWidth;
    Height_ = NewHeight;
    Changed();
    return true;
}

std::uint8_t* TBitmap::NativeScanLine(int Y) {
    if (!Surface_ || Y < 0 || Y >= Height_)
        throw EInvalidGraphicOperation("Scan line index out of range");
    return DrawingLayer::NativeRow(*Surface_, Y);
}

int TBitmap::NativePixelBytes() { return DrawingLayer::NativePixelBytes(); }

void TBitmap::Assign(const TBitmap& Source) {
    if (&Source == this) return;
    // Copied before the old pixels are released, so a failed copy keeps them. Source's canvas
    // settings and OnChange are not taken over.
    DrawingLayer::SurfacePtr Pixels;
    if (Source.Surface_) Pixels = DrawingLayer::CopySurface(*Source.Surface_);
    Surface_ = std::move(Pixels);
    Width_ = Source.Width_;
    Height_ = Source.Height_;
    PixelFormat_ = Source.PixelFormat_;
    Changed();
}

void TBitmap::Assign(TBitmap&& Source) {
    // Without this test, moving a bitmap onto itself would set its own size to zero.
    if (&Source == this) return;
    Surface_ = std::move(Source.Surface_);
    Width_ = Source.Width_;
    Height_ = Source.Height_;
    PixelFormat_ = Source.PixelFormat_;
    // Matches the surface just taken away; only the receiving bitmap's OnChange is called.
    Source.Width_ = Source.Height_ = 0;
    Changed();
}

void TBitmap::Clear() {
    Surface_.reset();
    Width_ = 0;
    Height_ = 0;
    Changed();
}

void TBitmap::Changed() {
    // Callers update surface and size first, so the handler sees the new state. The sender is
    // null, and drawing on the canvas does not come through here.
    if (OnChange) OnChange(nullptr);
}
