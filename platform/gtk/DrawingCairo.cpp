// Drawing layer over Cairo.
//
// A surface keeps two pictures of the same pixels: the 24-bit rows that TBitmap::ScanLine hands
// out, and the 32-bit image (CAIRO_FORMAT_RGB24) that Cairo draws into. Each row records which
// side holds its current pixels, so every pixel is converted only when the other side is asked
// for, and a side that is never asked for is never allocated: a halving destination is written
// only through its rows and never gets a Cairo image, a freshly drawn face is converted row by
// row just as the halving reads it.
//
// A surface can be used again for a smaller size in the memory it has (ReuseSurface,
// ReshapeSurface): the width and height are then those in use, and the rows keep the strides of
// the size it was made for. Cairo draws on the size in use only, so a figure that runs on beyond
// it costs nothing there.
#include "platform/DrawingLayer.h"
#include "platform/DrawingFaults.h"
#include "platform/gtk/CairoPtr.h"
#include "platform/gtk/DrawingRows.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "platform/Text.h"

namespace DrawingLayer {

namespace {

// ---- pixel memory ----

class PixelBlock {
public:
    PixelBlock() = default;
    ~PixelBlock() { std::free(Data_); }
    PixelBlock(const PixelBlock&) = delete;
    PixelBlock& operator=(const PixelBlock&) = delete;

    void Allocate(std::size_t Bytes) {
        Data_ = DrawingLayer::AllocationRefused() ? nullptr
                                                  : static_cast<std::uint8_t*>(std::malloc(Bytes));
        if (!Data_) throw EOutOfResources("Not enough memory for the bitmap");
    }
    std::uint8_t* Data() const { return Data_; }
    explicit operator bool() const { return Data_ != nullptr; }

private:
    std::uint8_t* Data_ = nullptr;
};

enum class RowSide : std::uint8_t {
    Unfilled,  // neither side written yet: the row is all FillRgb
    Bytes24,   // the 24-bit row is current (and may have been written through Row)
    Pixels32,  // the Cairo image is current
};

// Cairo's RGB24 pixel is a native 32-bit 0x00RRGGBB: bytes blue, green, red, unused here.
static_assert(std::endian::native == std::endian::little, "row conversions assume that byte order");
std::uint32_t Pixel32Of(std::uint32_t Rgb) {
    const std::uint32_t R = Rgb & 0xFF, G = (Rgb >> 8) & 0xFF, B = (Rgb >> 16) & 0xFF;
    return (R << 16) | (G << 8) | B;
}

void ThrowOnError(cairo_status_t Status) {
    if (Status != CAIRO_STATUS_SUCCESS)
        throw EOutOfResources(std::string("Drawing failed: ") + cairo_status_to_string(Status));
}

}  // namespace

struct Surface {
    int Width = 0;  // in use
    int Height = 0;
    int MadeWidth = 0;  // what the memory and the Cairo image were made for
    int MadeHeight = 0;
    std::uint32_t FillRgb = 0;
    std::size_t Stride24 = 0;
    std::size_t Stride32 = 0;
    PixelBlock Bytes;   // 24-bit rows, allocated when first needed
    PixelBlock Pixels;  // 32-bit image, allocated when first needed
    // Declared after the pixels it draws into, so it goes first.
    Gtk::SurfacePtr Image;
    int ImageWidth = 0;  // the size Image was made with
    int ImageHeight = 0;
    std::vector<RowSide> Rows;
    // Every row is RowSide::Pixels32: drawing can start without looking at the rows.
    bool AllOnImage = false;
    // The image's pixels were written through NativeRow since Cairo last drew on them.
    bool WrittenAround = false;

    std::uint8_t* Row24(int Y) const { return Bytes.Data() + Stride24 * std::size_t(Y); }
    std::uint8_t* Row32(int Y) const { return Pixels.Data() + Stride32 * std::size_t(Y); }

    void NeedBytes() {
        if (!Bytes) Bytes.Allocate(Stride24 * std::size_t(MadeHeight));
    }
    void NeedPixels() {
        if (!Pixels) Pixels.Allocate(Stride32 * std::size_t(MadeHeight));
    }

    void Fill24(int Y) const {
        std::uint8_t* D = Row24(Y);
        const std::uint8_t B = (FillRgb >> 16) & 0xFF, G = (FillRgb >> 8) & 0xFF,
                           R = FillRgb & 0xFF;
        if (B == G && G == R) {
            std::memset(D, B, std::size_t(Width) * 3);
            return;
        }
        for (int X = 0; X < Width; ++X, D += 3) D[0] = B, D[1] = G, D[2] = R;
    }
    void Fill32(int Y) const {
        std::uint32_t* D = reinterpret_cast<std::uint32_t*>(Row32(Y));
        std::fill(D, D + Width, Pixel32Of(FillRgb));
    }
    // Rows of the two sides by their byte addresses (Cairo's rows are 32-bit pixels).
    static void To24(const std::uint8_t* S, std::uint8_t* D, int Width) {
        Gtk::RowTo24(reinterpret_cast<const std::uint32_t*>(S), D, Width);
    }
    static void To32(const std::uint8_t* S, std::uint8_t* D, int Width) {
        Gtk::RowTo32(S, reinterpret_cast<std::uint32_t*>(D), Width);
    }

    // Brings every row onto the Cairo image, ready to draw on.
    void PrepareImage() {
        NeedPixels();
        if (!Image || ImageWidth != Width || ImageHeight != Height) {
            Image.reset();
            Gtk::SurfacePtr Made(cairo_image_surface_create_for_data(
                Pixels.Data(), CAIRO_FORMAT_RGB24, Width, Height, int(Stride32)));
            ThrowOnError(cairo_surface_status(Made.get()));
            Image = std::move(Made);
            ImageWidth = Width;
            ImageHeight = Height;
            WrittenAround = false;
        }
        if (WrittenAround) {
            cairo_surface_mark_dirty(Image.get());
            WrittenAround = false;
        }
        if (AllOnImage) return;
        for (int Y = 0; Y < Height; ++Y) {
            if (Rows[Y] == RowSide::Unfilled)
                Fill32(Y);
            else if (Rows[Y] == RowSide::Bytes24)
                To32(Row24(Y), Row32(Y), Width);
        }
        cairo_surface_mark_dirty(Image.get());
        // Whatever the drawing touches, only the image is current afterwards.
        std::fill(Rows.begin(), Rows.end(), RowSide::Pixels32);
        AllOnImage = true;
    }
};

namespace {

std::unique_ptr<Surface> NewSurface(int Width, int Height, std::uint32_t FillRgb) {
    if (Width <= 0 || Height <= 0) throw EOutOfResources("Bitmap size cannot be allocated");
    auto S = std::make_unique<Surface>();
    S->Width = S->MadeWidth = Width;
    S->Height = S->MadeHeight = Height;
    S->FillRgb = FillRgb & 0xFFFFFF;
    S->Stride24 = std::size_t(Width) * 3;
    const int Stride32 = cairo_format_stride_for_width(CAIRO_FORMAT_RGB24, Width);
    if (Stride32 <= 0) throw EOutOfResources("Bitmap size cannot be allocated");
    S->Stride32 = std::size_t(Stride32);
    try {
        S->Rows.assign(std::size_t(Height), RowSide::Unfilled);
    } catch (const std::bad_alloc&) {
        throw EOutOfResources("Not enough memory for the bitmap");
    }
    return S;
}

// A drawing call that fails may have drawn part of its figure: the whole drawing fails instead,
// so a partly drawn picture is never taken for a finished one.
void CheckDrawn(cairo_status_t Status) {
    ThrowOnError(Status);
    if (DrawingCallRefused()) throw EOutOfResources("Drawing failed");
    CheckDrawingCallWhole();
}

// One drawing call's Cairo context on a prepared surface; any error state is a failure, so a
// failed call never passes for a drawn one.
class DrawingContext {
public:
    explicit DrawingContext(Surface& S) : S_(S) {
        S.PrepareImage();
        Gtk::CairoPtr Made(cairo_create(S.Image.get()));
        ThrowOnError(cairo_status(Made.get()));
        Cr_ = std::move(Made);
        // Hard edges: the clock smooths by its own reduction only.
        cairo_set_antialias(Cr_.get(), CAIRO_ANTIALIAS_NONE);
    }
    ~DrawingContext() {
        Cr_.reset();
        cairo_surface_flush(S_.Image.get());
    }
    DrawingContext(const DrawingContext&) = delete;
    DrawingContext& operator=(const DrawingContext&) = delete;

    cairo_t* operator*() const { return Cr_.get(); }
    void Check() const { CheckDrawn(cairo_status(Cr_.get())); }

private:
    Surface& S_;
    Gtk::CairoPtr Cr_;
};

double PenWidthOf(const PenState& Pen) { return Pen.Width > 1 ? Pen.Width : 1.0; }

// The ellipse through (Cx ± Rx, Cy) and (Cx, Cy ± Ry) as four Bezier quarters; unlike scaling a
// unit circle this stays valid when a radius is zero.
void EllipsePath(cairo_t* Cr, double Cx, double Cy, double Rx, double Ry) {
    constexpr double K = 0.5522847498307936;  // 4/3 (sqrt 2 - 1)
    const double Kx = K * Rx, Ky = K * Ry;
    cairo_new_path(Cr);
    cairo_move_to(Cr, Cx + Rx, Cy);
    cairo_curve_to(Cr, Cx + Rx, Cy + Ky, Cx + Kx, Cy + Ry, Cx, Cy + Ry);
    cairo_curve_to(Cr, Cx - Kx, Cy + Ry, Cx - Rx, Cy + Ky, Cx - Rx, Cy);
    cairo_curve_to(Cr, Cx - Rx, Cy - Ky, Cx - Kx, Cy - Ry, Cx, Cy - Ry);
    cairo_curve_to(Cr, Cx + Kx, Cy - Ry, Cx + Rx, Cy - Ky, Cx + Rx, Cy);
    cairo_close_path(Cr);
}

// Round half away from zero of N / D, D > 0.
std::int64_t RoundDiv(std::int64_t N, std::int64_t D) {
    return N >= 0 ? (2 * N + D) / (2 * D) : -((-2 * N + D) / (2 * D));
}

// A one-pixel line from (X1, Y1) towards (X2, Y2), the end point left out. Set directly on the
// image: a one-pixel stroke through Cairo may double pixels on shallow slopes.
void ThinLine(Surface& S, int X1, int Y1, int X2, int Y2, std::uint32_t Rgb) {
    const std::int64_t Dx = std::int64_t(X2) - X1, Dy = std::int64_t(Y2) - Y1;
    const bool AlongX = std::llabs(Dx) >= std::llabs(Dy);
    const std::int64_t Steps = AlongX ? std::llabs(Dx) : std::llabs(Dy);
    if (Steps == 0) return;
    const std::int64_t Major0 = AlongX ? X1 : Y1, MajorDir = (AlongX ? Dx : Dy) > 0 ? 1 : -1;
    const std::int64_t Minor0 = AlongX ? Y1 : X1, MinorDelta = AlongX ? Dy : Dx;
    const std::int64_t MajorLimit = AlongX ? S.Width : S.Height;
    const std::int64_t MinorLimit = AlongX ? S.Height : S.Width;
    // Only the steps whose major coordinate lies on the surface: far-off end points cost nothing.
    std::int64_t First = 0, Last = Steps - 1;
    if (MajorDir > 0) {
        First = std::max<std::int64_t>(First, -Major0);
        Last = std::min<std::int64_t>(Last, MajorLimit - 1 - Major0);
    } else {
        First = std::max<std::int64_t>(First, Major0 - (MajorLimit - 1));
        Last = std::min<std::int64_t>(Last, Major0);
    }
    const std::uint32_t Pixel = Pixel32Of(Rgb);
    for (std::int64_t I = First; I <= Last; ++I) {
        const std::int64_t Major = Major0 + MajorDir * I;
        const std::int64_t Minor = Minor0 + RoundDiv(I * MinorDelta, Steps);
        if (Minor < 0 || Minor >= MinorLimit) continue;
        const std::int64_t X = AlongX ? Major : Minor, Y = AlongX ? Minor : Major;
        reinterpret_cast<std::uint32_t*>(S.Row32(int(Y)))[X] = Pixel;
    }
    cairo_surface_mark_dirty(S.Image.get());
}

// ---- fonts ----

struct ResolvedFont {
    cairo_scaled_font_t* Font;
    cairo_font_extents_t Extents;
};

// Resolving a face through fontconfig is far dearer than drawing eight glyphs, and the clock
// measures and draws its text with one face at one size, on the one thread that draws: the face
// last resolved is kept until another is asked for.
class FontCache {
public:
    ResolvedFont Get(const UnicodeString& Name, int PixelHeight) {
        if (!Font_ || PixelHeight != PixelHeight_ || Name != Name_) {
            Font_.reset();
            const Gtk::FontFacePtr Face(cairo_toy_font_face_create(
                ToUtf8(Name).c_str(), CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL));
            cairo_matrix_t Size, Identity;
            cairo_matrix_init_scale(&Size, PixelHeight, PixelHeight);
            cairo_matrix_init_identity(&Identity);
            const Gtk::FontOptionsPtr Options(cairo_font_options_create());
            cairo_font_options_set_antialias(Options.get(), CAIRO_ANTIALIAS_NONE);
            // Whole-pixel advances, so the measured box and the drawn glyphs agree.
            cairo_font_options_set_hint_metrics(Options.get(), CAIRO_HINT_METRICS_ON);
            Gtk::ScaledFontPtr Font(
                cairo_scaled_font_create(Face.get(), &Size, &Identity, Options.get()));
            ThrowOnError(cairo_scaled_font_status(Font.get()));
            cairo_scaled_font_extents(Font.get(), &Extents_);
            Font_ = std::move(Font);
            Name_ = Name;
            PixelHeight_ = PixelHeight;
        }
        return {Font_.get(), Extents_};
    }

private:
    Gtk::ScaledFontPtr Font_;
    cairo_font_extents_t Extents_{};
    UnicodeString Name_;
    int PixelHeight_ = 0;
};

FontCache& Fonts() {
    static FontCache* Instance = new FontCache;
    return *Instance;
}

TextSize Measure(const ResolvedFont& F, const std::string& Utf8) {
    cairo_text_extents_t Text;
    cairo_scaled_font_text_extents(F.Font, Utf8.c_str(), &Text);
    ThrowOnError(cairo_scaled_font_status(F.Font));
    return {int(std::lround(Text.x_advance)),
            int(std::lround(F.Extents.ascent + F.Extents.descent))};
}

}  // namespace

void SurfaceDeleter::operator()(Surface* S) const noexcept { delete S; }

SurfacePtr CreateSurface(int Width, int Height, std::uint32_t FillRgb) {
    // Pixels are filled when a side is first needed, so each one is written once.
    return SurfacePtr(NewSurface(Width, Height, FillRgb).release());
}

bool ReshapeSurface(Surface& S, int Width, int Height) {
    if (Width <= 0 || Height <= 0 || Width > S.MadeWidth || Height > S.MadeHeight) return false;
    S.NeedPixels();
    S.Width = Width;
    S.Height = Height;
    // Whatever the memory holds is the picture now, and Cairo draws on it as it is.
    S.Rows.assign(std::size_t(Height), RowSide::Pixels32);
    S.AllOnImage = true;
    S.WrittenAround = true;
    return true;
}

bool ReuseSurface(Surface& S, int Width, int Height, std::uint32_t FillRgb) {
    if (Width <= 0 || Height <= 0 || Width > S.MadeWidth || Height > S.MadeHeight) return false;
    S.Width = Width;
    S.Height = Height;
    S.FillRgb = FillRgb & 0xFFFFFF;
    // Every row is filled again when one of its sides is first asked for. Rows' memory stays.
    S.Rows.assign(std::size_t(Height), RowSide::Unfilled);
    S.AllOnImage = false;
    return true;
}

SurfacePtr CopySurface(const Surface& Source) {
    auto Copy = NewSurface(Source.Width, Source.Height, Source.FillRgb);
    // The copy keeps 24-bit rows: copies are read through their rows, and converting here costs
    // no more than copying the 32-bit image would.
    for (int Y = 0; Y < Source.Height; ++Y) {
        const RowSide Side = Source.Rows[Y];
        if (Side == RowSide::Unfilled) continue;
        Copy->NeedBytes();
        if (Side == RowSide::Bytes24)
            std::memcpy(Copy->Row24(Y), Source.Row24(Y), std::size_t(Source.Width) * 3);
        else
            Surface::To24(Source.Row32(Y), Copy->Row24(Y), Source.Width);
        Copy->Rows[Y] = RowSide::Bytes24;
    }
    return SurfacePtr(Copy.release());
}

std::uint8_t* Row(Surface& S, int Y) {
    RowSide& Side = S.Rows[Y];
    if (Side != RowSide::Bytes24) {
        S.NeedBytes();
        if (Side == RowSide::Unfilled)
            S.Fill24(Y);
        else
            Surface::To24(S.Row32(Y), S.Row24(Y), S.Width);
        // The caller may write through the row: from now on it is the current side.
        Side = RowSide::Bytes24;
        S.AllOnImage = false;
    }
    return S.Row24(Y);
}

std::uint8_t* NativeRow(Surface& S, int Y) {
    RowSide& Side = S.Rows[Y];
    if (Side != RowSide::Pixels32) {
        S.NeedPixels();
        if (Side == RowSide::Unfilled)
            S.Fill32(Y);
        else
            Surface::To32(S.Row24(Y), S.Row32(Y), S.Width);
        // The image is the current side now, and the next drawing uses it as it is.
        Side = RowSide::Pixels32;
    }
    // The caller may write through the row.
    S.WrittenAround = true;
    return S.Row32(Y);
}

int NativePixelBytes() { return 4; }

void Ellipse(Surface& S, int X1, int Y1, int X2, int Y2, std::uint32_t BrushRgb, PenState Pen) {
    DrawingContext Cr(S);
    // The figure runs through the centres of the first and last pixel columns and rows of the
    // rectangle (its right and bottom edges lie outside), the pen centred on it.
    const double Left = std::min(X1, X2) + 0.5, Right = std::max(X1, X2) - 0.5;
    const double Top = std::min(Y1, Y2) + 0.5, Bottom = std::max(Y1, Y2) - 0.5;
    const double Rx = std::max(0.0, (Right - Left) / 2), Ry = std::max(0.0, (Bottom - Top) / 2);
    EllipsePath(*Cr, (Left + Right) / 2, (Top + Bottom) / 2, Rx, Ry);
    Gtk::SetSourceColor(*Cr, BrushRgb);
    cairo_fill_preserve(*Cr);
    Gtk::SetSourceColor(*Cr, Pen.Rgb);
    cairo_set_line_width(*Cr, PenWidthOf(Pen));
    cairo_stroke(*Cr);
    Cr.Check();
}

void Line(Surface& S, int X1, int Y1, int X2, int Y2, PenState Pen) {
    DrawingContext Cr(S);
    if (Pen.Width <= 1) {
        ThinLine(S, X1, Y1, X2, Y2, Pen.Rgb);
        Cr.Check();
        return;
    }
    // Through pixel centres, round caps: Cairo draws a zero-length segment as a disc of the
    // pen's width, which is how the clock draws its dots.
    Gtk::SetSourceColor(*Cr, Pen.Rgb);
    cairo_set_line_width(*Cr, PenWidthOf(Pen));
    cairo_set_line_cap(*Cr, CAIRO_LINE_CAP_ROUND);
    cairo_move_to(*Cr, X1 + 0.5, Y1 + 0.5);
    cairo_line_to(*Cr, X2 + 0.5, Y2 + 0.5);
    cairo_stroke(*Cr);
    Cr.Check();
}

TextSize MeasureText(const FontState& Font, const UnicodeString& Text) {
    if (Font.PixelHeight <= 0) return {0, 0};
    const TextSize Size = Measure(Fonts().Get(Font.Name, Font.PixelHeight), ToUtf8(Text));
    // A measurement can be refused as a drawing call can (no memory for the glyphs).
    if (DrawingCallRefused()) throw EOutOfResources("Cannot measure the text");
    return Size;
}

TTextOverhang MeasureOverhang(const FontState& Font, const UnicodeString& Text) {
    if (Font.PixelHeight <= 0) return {};
    const ResolvedFont F = Fonts().Get(Font.Name, Font.PixelHeight);
    const std::string Utf8 = ToUtf8(Text);
    cairo_glyph_t* Glyphs = nullptr;
    int Count = 0;
    ThrowOnError(cairo_scaled_font_text_to_glyphs(F.Font, 0, 0, Utf8.data(), int(Utf8.size()),
                                                  &Glyphs, &Count, nullptr, nullptr, nullptr));
    // As DrawText places them: the baseline round(ascent) below the box's top, the box's bottom
    // its measured height below that top.
    const double Top = -std::round(F.Extents.ascent);
    const double Bottom = Top + std::lround(F.Extents.ascent + F.Extents.descent);
    double Left = 0, Up = 0, Right = 0, Down = 0;
    for (int I = 0; I < Count; ++I) {
        // Each glyph on its own, at its own origin: its ink against its own advance.
        cairo_glyph_t One = Glyphs[I];
        One.x = One.y = 0;
        cairo_text_extents_t Ink;
        cairo_scaled_font_glyph_extents(F.Font, &One, 1, &Ink);
        if (Ink.width <= 0 || Ink.height <= 0) continue;  // a space: no ink
        Left = std::max(Left, -Ink.x_bearing);
        Right = std::max(Right, Ink.x_bearing + Ink.width - Ink.x_advance);
        Up = std::max(Up, Top - Ink.y_bearing);
        Down = std::max(Down, Ink.y_bearing + Ink.height - Bottom);
    }
    cairo_glyph_free(Glyphs);
    ThrowOnError(cairo_scaled_font_status(F.Font));
    if (DrawingCallRefused()) throw EOutOfResources("Cannot measure the text");
    return {int(std::ceil(Left)), int(std::ceil(Up)), int(std::ceil(Right)), int(std::ceil(Down))};
}

void DrawText(Surface& S, int X, int Y, const FontState& Font, std::uint32_t BoxRgb,
              const UnicodeString& Text) {
    if (Font.PixelHeight <= 0) return;
    const ResolvedFont F = Fonts().Get(Font.Name, Font.PixelHeight);
    const std::string Utf8 = ToUtf8(Text);
    const TextSize Box = Measure(F, Utf8);
    DrawingContext Cr(S);
    Gtk::SetSourceColor(*Cr, BoxRgb);
    cairo_rectangle(*Cr, X, Y, Box.Width, Box.Height);
    cairo_fill(*Cr);
    cairo_set_scaled_font(*Cr, F.Font);
    Gtk::SetSourceColor(*Cr, Font.Rgb);
    cairo_move_to(*Cr, X, Y + std::round(F.Extents.ascent));
    cairo_show_text(*Cr, Utf8.c_str());
    Cr.Check();
}

std::uint32_t SystemColor(int Index) {
    // Linux has no system colour table: Windows' standard values (0x00BBGGRR), so a picture that
    // refers to a system colour looks as it does there.
    static constexpr std::uint32_t Defaults[] = {
        0xC8C8C8,  // 0 scroll bar
        0x000000,  // 1 desktop
        0xD1B499,  // 2 active caption
        0xDBCDBF,  // 3 inactive caption
        0xF0F0F0,  // 4 menu
        0xFFFFFF,  // 5 window
        0x646464,  // 6 window frame
        0x000000,  // 7 menu text
        0x000000,  // 8 window text
        0x000000,  // 9 caption text
        0xB4B4B4,  // 10 active border
        0xFCF7F4,  // 11 inactive border
        0xABABAB,  // 12 application workspace
        0xD77800,  // 13 highlight
        0xFFFFFF,  // 14 highlight text
        0xF0F0F0,  // 15 button face
        0xA0A0A0,  // 16 button shadow
        0x6D6D6D,  // 17 grey text
        0x000000,  // 18 button text
        0x000000,  // 19 inactive caption text
        0xFFFFFF,  // 20 button highlight
        0x696969,  // 21 3D dark shadow
        0xE3E3E3,  // 22 3D light
        0x000000,  // 23 tooltip text
        0xE1FFFF,  // 24 tooltip background
        0x000000,  // 25 (none)
        0xCC6600,  // 26 hot-tracked item
        0xEAD1B9,  // 27 active caption gradient
        0xF2E4D7,  // 28 inactive caption gradient
        0xD77800,  // 29 menu highlight
        0xF0F0F0,  // 30 menu bar
    };
    if (Index < 0 || Index >= int(std::size(Defaults))) return 0;
    return Defaults[Index];
}

}  // namespace DrawingLayer
