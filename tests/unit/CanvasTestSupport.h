// Small fixtures for tests that look at real pixels through TBitmap and TCanvas.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/Graphics.h"

namespace canvas_test {

constexpr TColor Paper = 0xE0D0C0;
constexpr TColor Ink = 0x3060A0;
constexpr TColor Blue = 0xFF0000;

// Pixel (X, Y) as a colour value 0x00BBGGRR, read through ScanLine.
inline TColor PixelAt(TBitmap& B, int X, int Y) {
    const std::uint8_t* P = B.ScanLine(Y) + 3 * X;
    return TColor(P[0]) << 16 | TColor(P[1]) << 8 | TColor(P[2]);
}

inline void SetPixel(TBitmap& B, int X, int Y, TColor C) {
    std::uint8_t* P = B.ScanLine(Y) + 3 * X;
    P[0] = std::uint8_t(C >> 16), P[1] = std::uint8_t(C >> 8), P[2] = std::uint8_t(C);
}

// The picture's bytes, row by row, 3 x Width each (without any padding of the rows).
inline std::vector<std::uint8_t> PictureBytes(TBitmap& B) {
    std::vector<std::uint8_t> All;
    for (int Y = 0; Y < B.Height(); ++Y) {
        const std::uint8_t* Row = B.ScanLine(Y);
        All.insert(All.end(), Row, Row + 3 * std::size_t(B.Width()));
    }
    return All;
}

inline std::unique_ptr<TBitmap> MakeBitmap(int W, int H, TColor Back = Paper) {
    auto B = std::make_unique<TBitmap>();
    B->SetPixelFormat(pf24bit);
    B->Canvas().Brush.Color = Back;
    B->SetWidth(W);
    B->SetHeight(H);
    return B;
}

// Pixels of colour C in the rectangle (X1, Y1)-(X2, Y2), the whole bitmap by default.
inline int CountPixels(TBitmap& B, TColor C, int X1 = 0, int Y1 = 0, int X2 = -1, int Y2 = -1) {
    if (X2 < 0) X2 = B.Width();
    if (Y2 < 0) Y2 = B.Height();
    int N = 0;
    for (int Y = Y1; Y < Y2; ++Y)
        for (int X = X1; X < X2; ++X) N += PixelAt(B, X, Y) == C;
    return N;
}

inline void DrawLine(TBitmap& B, int X1, int Y1, int X2, int Y2, TColor C, int Width) {
    B.Canvas().Pen.Color = C;
    B.Canvas().Pen.Width = Width;
    B.Canvas().MoveTo(X1, Y1);
    B.Canvas().LineTo(X2, Y2);
}

}  // namespace canvas_test
