// The live window's clock picture, kept up to date by redrawing only what changed.
//
// Each pixel of DrawClock's picture depends only on its own 4 x 4 block of the face drawn at four
// times the size (two truncating 2 x 2 stages). So any rectangle of the picture can be made alone:
// draw the whole face moved and clipped into a small scratch bitmap at four times the rectangle's
// size, reduce it by the same two stages and put it in place. From one second to the next only
// the time text and the hands move, so a tick redraws a few small rectangles, and no bitmap at
// four or two times the picture's size is ever made.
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
    // since), only the blocks that differ are drawn again; otherwise the whole picture is drawn, a
    // tile at a time. Returns the rectangles whose pixels were written in place; a new size or an
    // empty picture comes through Target.Assign, which reports itself through Target.OnChange. A
    // failed drawing leaves the empty picture, as DrawClock does; only a lack of memory for a new
    // picture reaches the caller, and Target then keeps the picture it had.
    const std::vector<TClockRect>& Paint(TBitmap& Target, int Size, bool ShowText, TDateTime Time,
                                         TColor Back, const TClockColors& Colors);

    // The next Paint draws the whole picture.
    void Forget();

    struct Face;  // what one picture is drawn from

private:
    Face Plan(int Size, bool ShowText, TDateTime Time, TColor Back, const TClockColors& Colors);
    void DrawTile(const Face& F, const TClockRect& Tile, TBitmap& Target);
    void DrawAll(const Face& F, TBitmap& Target);
    std::vector<TClockRect> ChangedBlocks(const Face& Old, const Face& New);

    std::unique_ptr<Face> Last_;
    const TBitmap* LastTarget_ = nullptr;
    TBitmap Measure_;  // its canvas measures the text
    TBitmap Scratch_;  // a tile's part of the face at four times the size
    std::vector<std::uint16_t> Sums_;
    std::vector<TClockRect> Changed_;
};
