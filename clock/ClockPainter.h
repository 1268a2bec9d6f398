// The live window's clock picture, kept up to date by redrawing only what changed.
//
// Each pixel of DrawClock's picture depends only on its own 4 x 4 block of the face drawn at four
// times the size (two truncating 2 x 2 stages). So any part of the picture can be made alone: draw
// the face moved and clipped into a small scratch bitmap at four times that part's size, reduce it
// by the same two stages and put it in place. From one second to the next only the time text and
// the hands move: a tick works out, row by row, the blocks they can have changed, draws each shape
// once into every window of those blocks that it reaches, and reduces just those blocks. No bitmap
// at four or two times the picture's size is ever made.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "clock/ClockColors.h"
#include "clock/ClockToolz.h"

// A rectangle of picture pixels; Right and Bottom are exclusive.
struct TClockRect {
    int Left = 0, Top = 0, Right = 0, Bottom = 0;
    int Width() const { return Right - Left; }
    int Height() const { return Bottom - Top; }
    bool operator==(const TClockRect&) const = default;
};

// The edge of DrawClock's picture for Size, found without drawing: 0 where the face at four
// times the size cannot be drawn (sizes of 3 and less, and from 6689 on, where the fourfold
// picture would exceed the largest bitmap). Four times the size is taken in 32-bit arithmetic, as
// DrawClock takes it, so a size whose fourfold wraps around gives the fourth of what it wraps to.
int ClockPictureSize(int Size);

class TClockPainter {
public:
    TClockPainter();
    ~TClockPainter();
    TClockPainter(const TClockPainter&) = delete;
    TClockPainter& operator=(const TClockPainter&) = delete;

    // Leaves in Target exactly what DrawClock(Target, Size, ShowText, Time, Back, Colors...)
    // leaves. When Target still holds this painter's last picture (and nothing else has changed it
    // since), only the blocks that may differ are drawn again; otherwise the whole picture is
    // drawn, a window at a time. Returns rectangles that hold every pixel written in place (a few,
    // for the window to repaint); a new size or an
    // empty picture comes through Target.Assign, which reports itself through Target.OnChange. A
    // drawing that lacks memory or has a drawing call refused leaves the empty picture, as
    // DrawClock does; a lack of memory for a new picture's own pixels reaches the caller, and
    // Target then keeps the picture it had. Any other error is a fault and reaches the caller
    // too: Target then keeps its picture, or is empty if the error came half way through
    // drawing on it.
    const std::vector<TClockRect>& Paint(TBitmap& Target, int Size, bool ShowText, TDateTime Time,
                                         TColor Back, const TClockColors& Colors);

    // The next Paint draws the whole picture.
    void Forget();

    struct Face;  // what one picture is drawn from
    struct Span;  // a run of picture blocks in one row

private:
    Face Plan(int Size, bool ShowText, TDateTime Time, TColor Back, const TClockColors& Colors);
    // The blocks that may differ between the two faces, in order; adds to Rects a few rectangles
    // that hold them all.
    std::vector<Span> ChangedBlocks(const Face& Old, const Face& New,
                                    std::vector<TClockRect>& Rects);
    void DrawBlocks(const Face& F, std::vector<Span> Blocks, TBitmap& Target);
    void DrawWindow(const Face& F, const TClockRect& Box, const Span* Spans, std::size_t Count,
                    TBitmap& Target);
    void DrawAll(const Face& F, TBitmap& Target);

    std::unique_ptr<Face> Last_;
    const TBitmap* LastTarget_ = nullptr;
    TBitmap Measure_;  // its canvas measures the text
    TBitmap Scratch_;  // a window of the face at four times the size
    std::vector<std::uint16_t> Sums_;
    std::vector<std::uint8_t>
        Ground_;                 // a window row of the ground colour, as the scratch holds it
    std::vector<int> RowFirst_;  // a window's first span of each row
    std::vector<Span> Whole_;    // a window's blocks when the whole picture is drawn
    std::vector<TClockRect> Changed_;
};
