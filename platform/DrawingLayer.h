// What a backend (Cairo, GDI) provides beneath TBitmap and TCanvas. Colours arrive resolved
// (0x00BBGGRR, no system references). Shapes have hard edges: no anti-aliasing.
#pragma once

#include <cstdint>

#include "platform/Graphics.h"

namespace DrawingLayer {

// A new Width x Height surface (both > 0), every pixel FillRgb.
// Throws EOutOfResources when it cannot be made.
SurfacePtr CreateSurface(int Width, int Height, std::uint32_t FillRgb);
// Makes S Width x Height (both > 0), every pixel FillRgb, in the memory it already has; false
// when that memory is too small (S is then unchanged).
bool ReuseSurface(Surface& S, int Width, int Height, std::uint32_t FillRgb);
// The same without the fill: the pixels are whatever the memory holds.
bool ReshapeSurface(Surface& S, int Width, int Height);
// A copy of Source with its own pixels. Throws EOutOfResources.
SurfacePtr CopySurface(const Surface& Source);

// Row Y as 24-bit bytes (blue, green, red). Writes through the pointer are seen by later
// drawing. Valid until the next drawing call on the surface.
std::uint8_t* Row(Surface& S, int Y);
// Row Y in the layout the layer draws in: NativePixelBytes() bytes a pixel, the first three blue,
// green, red (a fourth is unused). A row just drawn on is handed out as it is, without a
// conversion; writes through it are seen by later drawing. Valid until the next drawing call or
// Row on the surface.
std::uint8_t* NativeRow(Surface& S, int Y);
int NativePixelBytes();

struct PenState {
    std::uint32_t Rgb;
    int Width;  // 0 and 1: one-pixel line
};

struct FontState {
    UnicodeString Name;  // asked for by name; the system resolves it
    int PixelHeight;     // em height in pixels
    std::uint32_t Rgb;
};

struct TextSize {
    int Width;   // sum of the glyph advances
    int Height;  // ascent plus descent
};

void Ellipse(Surface& S, int X1, int Y1, int X2, int Y2, std::uint32_t BrushRgb, PenState Pen);
void Line(Surface& S, int X1, int Y1, int X2, int Y2, PenState Pen);
TextSize MeasureText(const FontState& Font, const UnicodeString& Text);
// How far the glyphs DrawText draws reach beyond its box (see TTextOverhang), from the glyphs'
// own ink extents in the font the system resolved. Refused as MeasureText is.
TTextOverhang MeasureOverhang(const FontState& Font, const UnicodeString& Text);
// Box of MeasureText's size at (X, Y) filled with BoxRgb, then the glyphs.
void DrawText(Surface& S, int X, int Y, const FontState& Font, std::uint32_t BoxRgb,
              const UnicodeString& Text);

// Current value (0x00BBGGRR) of system colour Index (COLOR_BTNFACE is 15).
std::uint32_t SystemColor(int Index);

}  // namespace DrawingLayer
