// Clock rendering: the face drawn at four times its size, reduced twice by 2x2 averaging.
#pragma once

#include <memory>

#include "platform/Graphics.h"
#include "platform/Types.h"

// nearest(x): rounding to the nearest integer, ties to even (the rounding of all clock geometry).
int Nearest(double X);

// Every dimension of the face, derived from the edge length S through the base length U = S/25.
struct ClockGeometry {
    int S;                // edge length of the square picture
    int U;                // base length, nearest(S / 25)
    int C;                // centre (x and y), nearest(S / 2)
    int RimWidth;         // nearest(U / 4); the dial runs from (r, r) to (S - r, S - r)
    int FontSize;         // points, nearest(S / 16)
    int TextLift;         // text box centre above the centre, nearest(S / 8)
    int DotRadius;        // R: centre to dot centres, nearest(S / 2) - U
    int MinuteDotWidth;   // nearest(U / 4)
    int HourDotWidth;     // U
    int HourHandWidth;    // nearest(U / 2)
    int MinuteHandWidth;  // nearest(U / 4)
    int SecondHandWidth;  // nearest(U / 8)
};
ClockGeometry ClockGeometryFor(int S);

struct TPoint {
    int X, Y;
    bool operator==(const TPoint&) const = default;
};

// Top-left corner of a text box TextWidth x TextHeight centred, to the nearest pixel, on the
// point TextLift above the centre.
TPoint TextBoxOrigin(const ClockGeometry& G, int TextWidth, int TextHeight);

// Centre of dot I (1 to Count) of a ring of Count dots on the dot radius: dot Count at 12 o'clock,
// the others clockwise from it.
TPoint DotCentre(const ClockGeometry& G, int I, int Count);

// Where the three hands end for the time of day of Time (every hand starts at the centre).
// Throws EZeroDivide for a face too small to have a base length (U = 0).
struct ClockHands {
    TPoint Hour, Minute, Second;
    bool operator==(const ClockHands&) const = default;
};
ClockHands HandEnds(const ClockGeometry& G, TDateTime Time);

// Draws the complete face for the time of day of Time into a new Size x Size 24-bit bitmap.
// All or nothing: any failure (sizes of 12 and less, a size that cannot be allocated) gives an
// empty bitmap.
std::unique_ptr<TBitmap> RenderClock(int Size, bool ShowText, TDateTime Time, TColor BackColor,
                                     TColor RimColor, TColor FaceColor, TColor HourDotColor,
                                     TColor MinuteDotColor, TColor HourHandColor,
                                     TColor MinuteHandColor, TColor SecondHandColor,
                                     TColor TextColor);

// Halves a 24-bit bitmap: each pixel the truncated mean, channel by channel, of its 2x2 block.
// Takes ownership of Source; returns a new bitmap (Source released), or Source itself, unchanged,
// when it is not pf24bit or either side is zero or odd.
std::unique_ptr<TBitmap> HalveBitmap(std::unique_ptr<TBitmap> Source);

// Leaves the clock picture of edge Size in Target: rendered at 4 x Size, halved twice.
// Sizes of 3 and less give an empty Target. A lack of memory for the halvings reaches the caller,
// and Target then keeps its picture.
void DrawClock(TBitmap& Target, int Size, bool ShowText, TDateTime Time, TColor BackColor,
               TColor RimColor, TColor FaceColor, TColor HourDotColor, TColor MinuteDotColor,
               TColor HourHandColor, TColor MinuteHandColor, TColor SecondHandColor,
               TColor TextColor);
