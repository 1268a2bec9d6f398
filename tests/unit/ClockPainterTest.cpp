// The window's painter against DrawClock, byte for byte, on this platform's drawing layer: over
// sequences of times as the clock goes through them (seconds, minute and hour turns, midnight and
// noon, jumps both ways, F12's freeze and release), size and colour changes, text on and off.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "clock/ClockPainter.h"
#include "unit/PainterRun.h"
#include "toolbox/Toolz.h"
#include "unit/CanvasTestSupport.h"

namespace {

using painter_test::At;
using painter_test::PainterRun;
using painter_test::Schemes;
using painter_test::Second;

const TClockColors& C = ClockColors;

}  // namespace

TEST(ClockPainter, EverySecondAcrossMinuteHourNoonAndMidnight) {
    struct Stretch {
        int Size;
        TDateTime From;
        int Seconds;
    };
    const Stretch Stretches[] = {
        {200, At(9, 59, 52), 12},  // an hour turn
        {200, At(11, 59, 57), 5},  // noon
        {200, At(23, 59, 57), 6},  // midnight, into the next day
        {400, At(10, 29, 58), 4},  // a minute turn with the minute hand straight down
        {57, At(2, 14, 55), 8},
    };
    for (const Stretch& S : Stretches) {
        PainterRun Run;
        for (int I = 0; I < S.Seconds; ++I)
            if (!Run.Step(S.Size, true, S.From + I * Second + 0.25 * Second)) return;
    }
}

TEST(ClockPainter, LargePictureThroughASecondAMinuteTurnAndAJump) {
    // Above 1000 pixels the hands are wide enough that blocks deep inside both strokes of a hand
    // that moved are left alone, the text's margins are wide and the rectangles reported are
    // merged with more slack. The whole picture, then a second, a minute turn (the hour hand
    // moves too) and a jump.
    PainterRun Run;
    for (const TDateTime T : {At(10, 14, 58), At(10, 14, 59), At(10, 15, 0), At(3, 47, 21)})
        if (!Run.Step(1100, true, T)) return;
}

TEST(ClockPainter, RimOfTheLargestPicturesAsTheDrawingLayerDrawsIt) {
    // Windows wholly inside or outside the rim are drawn without the dial, with a margin for the
    // drawing layers' curves that grows with the size; mirvado-render draws pictures up to 6688
    // this way, too large for DrawClock in a test. So the blocks near the rim are checked against
    // the background and the dial alone, drawn moved into a small bitmap (a block of border all
    // round) and halved twice; nothing else comes near the rim. At these two sizes Cairo's curve
    // bulges beyond the rim's circle into windows of the painter that lie wholly outside it: a
    // margin that did not grow would leave the bulge out.
    for (const int Size : {6660, 6677}) {
        SCOPED_TRACE(Size);
        const TColor Back = Schemes[2];
        TBitmap Picture;
        {
            TClockPainter Painter;
            Painter.Paint(Picture, Size, true, At(10, 10, 20), Back, C);
        }
        ASSERT_EQ(Picture.Width(), Size);
        const ClockGeometry G = ClockGeometryFor(4 * Size);
        // In picture pixels: the dial's centre, its rim's centre line, the band checked about it.
        const double Centre = G.S / 8.0, Radius = (G.S - 2.0 * G.RimWidth - 1) / 8.0;
        const double Inner = Radius - G.RimWidth / 8.0 - 8, Outer = Radius + G.RimWidth / 8.0 + 8;
        const auto Distance = [&](double X, double Y) {
            return std::hypot(X + 0.5 - Centre, Y + 0.5 - Centre);
        };
        constexpr int Cell = 64;
        long long Checked = 0;
        for (int Top = 0; Top < Size; Top += Cell) {
            for (int Left = 0; Left < Size; Left += Cell) {
                const int Right = std::min(Left + Cell, Size), Bottom = std::min(Top + Cell, Size);
                const double NearX = std::clamp(Centre - 0.5, double(Left), double(Right - 1));
                const double NearY = std::clamp(Centre - 0.5, double(Top), double(Bottom - 1));
                const double FarX =
                    std::abs(Left - Centre) > std::abs(Right - 1 - Centre) ? Left : Right - 1;
                const double FarY =
                    std::abs(Top - Centre) > std::abs(Bottom - 1 - Centre) ? Top : Bottom - 1;
                if (Distance(NearX, NearY) > Outer || Distance(FarX, FarY) < Inner) continue;

                auto Window =
                    canvas_test::MakeBitmap(4 * (Right - Left + 2), 4 * (Bottom - Top + 2), Back);
                TCanvas& Canvas = Window->Canvas();
                const int Dx = 4 * (Left - 1), Dy = 4 * (Top - 1);
                Canvas.Brush.Color = C.Face;
                Canvas.Pen.Color = C.Rim;
                Canvas.Pen.Width = G.RimWidth;
                Canvas.Ellipse(G.RimWidth - Dx, G.RimWidth - Dy, G.S - G.RimWidth - Dx,
                               G.S - G.RimWidth - Dy);
                auto Small = HalveBitmap(HalveBitmap(std::move(Window)));
                for (int Y = Top; Y < Bottom; ++Y) {
                    const std::uint8_t* Got = Picture.ScanLine(Y);
                    const std::uint8_t* Want = Small->ScanLine(Y - Top + 1);
                    for (int X = Left; X < Right; ++X) {
                        const double D = Distance(X, Y);
                        if (D < Inner || D > Outer) continue;
                        ++Checked;
                        ASSERT_EQ(std::memcmp(Got + 3 * X, Want + 3 * (X - Left + 1), 3), 0)
                            << "pixel (" << X << ", " << Y << ")";
                    }
                }
            }
        }
        // The whole band: about its circumference times its width.
        EXPECT_GT(Checked, 0.95 * 2 * 3.14159 * Radius * (Outer - Inner));
    }
}

TEST(ClockPainter, OrdinarySecondRedrawsLittle) {
    PainterRun Run;
    ASSERT_TRUE(Run.Step(400, true, At(4, 20, 30)));
    ASSERT_TRUE(Run.Step(400, true, At(4, 20, 31)));
    long long Area = 0;
    for (const TClockRect& R : Run.LastChanged())
        Area += static_cast<long long>(R.Width()) * R.Height();
    EXPECT_GT(Area, 0);
    EXPECT_LT(Area, 400 * 400 / 8) << "an ordinary second should redraw a small part of the face";
    // Milliseconds move nothing.
    ASSERT_TRUE(Run.Step(400, true, At(4, 20, 31, 900)));
    EXPECT_TRUE(Run.LastChanged().empty());
}

TEST(ClockPainter, JumpsForwardAndBackFreezeAndRelease) {
    PainterRun Run;
    std::mt19937 Random(20121);
    std::uniform_real_distribution<double> Day(0.0, 1.0);
    TDateTime T = At(8, 15, 0);
    for (int I = 0; I < 10; ++I) {
        T = 40909.0 + Day(Random);
        if (!Run.Step(200, true, T)) return;
        if (!Run.Step(200, true, T + Second)) return;
    }
    // F12: frozen at 10:10:20, then released to the time of day again.
    const TDateTime Frozen = At(10, 10, 20);
    ASSERT_TRUE(Run.Step(200, true, Frozen));
    ASSERT_TRUE(Run.Step(200, true, Frozen));
    ASSERT_TRUE(Run.Step(200, true, T + 2 * Second));
    ASSERT_TRUE(Run.Step(200, true, T - 3600 * Second));  // the clock set back an hour
}

TEST(ClockPainter, SizeColourAndTextChanges) {
    PainterRun Run;
    TDateTime T = At(7, 41, 13);
    const int Sizes[] = {200, 400, 200, 13, 57, 213, 401, 200};
    for (int Size : Sizes) {
        if (!Run.Step(Size, true, T)) return;
        T += Second;
        if (!Run.Step(Size, true, T)) return;
    }
    for (TColor Back : Schemes) {
        T += Second;
        if (!Run.Step(213, true, T, Back)) return;
    }
    T += Second;
    ASSERT_TRUE(Run.Step(213, false, T));
    ASSERT_TRUE(Run.Step(213, false, T + Second));
    ASSERT_TRUE(Run.Step(213, true, T + 2 * Second));
}

TEST(ClockPainter, EmptyPictureWhereDrawClockGivesOne) {
    // Back to a face after each, so each must clear a real picture.
    const int Sizes[] = {3, 0, -1, -200, 6689, INT_MAX, INT_MIN, 1 << 30 /* fourfold wraps to 0 */};
    PainterRun Run;
    for (int Size : Sizes) {
        SCOPED_TRACE(Size);
        ASSERT_TRUE(Run.Step(13, true, At(1, 2, 3)));
        ASSERT_TRUE(Run.Step(Size, true, At(1, 2, 4)));
        EXPECT_EQ(Run.Picture().Width(), 0);
    }
    // A size whose fourfold wraps around to a drawable one gives that picture, as DrawClock does.
    ASSERT_TRUE(Run.Step((1 << 30) + 5, true, At(1, 2, 5)));
    EXPECT_EQ(Run.Picture().Width(), 5);
}

TEST(ClockPictureSize, LearnsTheEmptyPictureWithoutDrawing) {
    const struct {
        int Size, Edge;
    } Cases[] = {
        {4, 4},    {3, 0},     {0, 0},       {-7, 0},      {200, 200},         {6688, 6688},
        {6689, 0}, {10000, 0}, {INT_MAX, 0}, {INT_MIN, 0}, {(1 << 30) + 5, 5}, {(1 << 30) + 3, 0}};
    for (const auto& C : Cases) EXPECT_EQ(ClockPictureSize(C.Size), C.Edge) << C.Size;
}
