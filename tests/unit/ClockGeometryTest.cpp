// The geometry RenderClock hands to the drawing layer, seen at the canvas seam.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "clock/ClockToolz.h"
#include "toolbox/Toolz.h"

namespace {

// Renders clocks at chosen sizes and times and checks the recorded canvas calls instead of pixels,
// next to direct checks of the rounding and of the size arithmetic behind them. Render runs
// RenderClock under a trace and returns the calls with the bitmap's size; Dots and Hand then pick
// parts of the clock out of that list by pen colour. That works only while the colours below stay
// different from each other, even if by one step, as 0x0000FF and 0x0000FE are. Expected
// coordinates are literal pixels, so a change in rounding shows as a failure.
constexpr TColor Back = 0xCCCCCC, Rim = 0x808080, Face = 0xFFFFFF, HourDot = 0x008000,
                 MinuteDot = 0x0000FF, HourHand = 0x101010, MinuteHand = 0x202020,
                 SecondHand = 0x0000FE, TextColour = 0x303030;

// The date is arbitrary: the hands depend on the time of day alone, which a test below checks
// against a date in 1999.
TDateTime At(int H, int M, int S, int Ms = 0) {
    return SafeEncodeDateTime(2012, 1, 1, H, M, S, Ms);
}

// Holds its own copy of the calls, so they can be examined after the trace and the bitmap are
// gone. A width and height of 0 mean that the rendering gave an empty bitmap.
struct Rendered {
    std::vector<CanvasCall> Calls;
    int Width = 0, Height = 0;
};

Rendered Render(int Size, TDateTime Time, bool ShowText = true) {
    // Must exist before RenderClock runs. It is not passed in, yet its Calls() afterwards holds
    // what was drawn, including what came before a rendering that failed.
    CanvasTrace Trace;
    auto B = RenderClock(Size, ShowText, Time, Back, Rim, Face, HourDot, MinuteDot, HourHand,
                         MinuteHand, SecondHand, TextColour);
    return {Trace.Calls(), B->Width(), B->Height()};
}

// Zero-length lines drawn with the given pen colour: the dots.
std::vector<TPoint> Dots(const Rendered& R, TColor PenColor) {
    std::vector<TPoint> Points;
    // MoveTo calls are skipped, so each dot counts once. Comparing start and end keeps out real
    // lines in the same colour.
    for (const CanvasCall& C : R.Calls)
        if (C.What == CanvasCall::LineTo && C.PenColor == PenColor && C.X1 == C.X2 && C.Y1 == C.Y2)
            Points.push_back({C.X2, C.Y2});
    return Points;
}

// The first line drawn with the hand's pen colour. A missing hand fails the test and gives an
// empty call, so the checks after it fail instead of reading past the end.
CanvasCall Hand(const Rendered& R, TColor PenColor) {
    auto It = std::find_if(R.Calls.begin(), R.Calls.end(), [&](const CanvasCall& C) {
        return C.What == CanvasCall::LineTo && C.PenColor == PenColor;
    });
    // ASSERT_NE returns from the enclosing function without a value, which a function returning
    // CanvasCall does not allow, so it sits in a lambda of its own. It leaves only that lambda;
    // the test for end() below is still needed before It is dereferenced.
    [&] { ASSERT_NE(It, R.Calls.end()) << "no line drawn with pen colour " << PenColor; }();
    if (It == R.Calls.end()) return {};
    return *It;
}

}  // namespace

TEST(Nearest, RoundsHalvesToEven) {
    const struct {
        double X;
        int Expected;
    } Cases[] = {{0.5, 0},   {1.5, 2},     {2.5, 2},     {-0.5, 0},   {-1.5, -2},
                 {9.92, 10}, {170.5, 170}, {171.5, 172}, {0.49999, 0}};
    for (const auto& C : Cases) EXPECT_EQ(Nearest(C.X), C.Expected) << C.X;
}

TEST(ClockGeometry, DerivedQuantities) {
    struct Row {
        int S, U, C, Rim, Font, Lift, R, MinuteDot, HourDot, HourHand, MinuteHand, SecondHand;
    };
    // The rows follow from rounding in two steps, the second starting from the rounded U. For 148,
    // 148 / 25 = 5.92 gives U = 6, and 6 / 4 = 1.5 gives a rim of 2; dividing 148 by 100 directly
    // would give 1.48 and so 1. Sizes 13 and 12 lie on either side of U becoming 0: 0.52 rounds to
    // 1, 0.48 to 0.
    const Row Rows[] = {
        {800, 32, 400, 8, 50, 100, 368, 8, 32, 16, 8, 4},
        {1600, 64, 800, 16, 100, 200, 736, 16, 64, 32, 16, 8},
        // Ties to even: 2.5 -> 2, 1.5 -> 2, 0.5 -> 0, 15.5 -> 16, 18.5 -> 18.
        {248, 10, 124, 2, 16, 31, 114, 2, 10, 5, 2, 1},
        {148, 6, 74, 2, 9, 18, 68, 2, 6, 3, 2, 1},
        {100, 4, 50, 1, 6, 12, 46, 1, 4, 2, 1, 0},
        {13, 1, 6, 0, 1, 2, 5, 0, 1, 0, 0, 0},
        {12, 0, 6, 0, 1, 2, 6, 0, 0, 0, 0, 0},
    };
    for (const Row& E : Rows) {
        const ClockGeometry G = ClockGeometryFor(E.S);
        SCOPED_TRACE(E.S);
        EXPECT_EQ(G.U, E.U);
        EXPECT_EQ(G.C, E.C);
        EXPECT_EQ(G.RimWidth, E.Rim);
        EXPECT_EQ(G.FontSize, E.Font);
        EXPECT_EQ(G.TextLift, E.Lift);
        EXPECT_EQ(G.DotRadius, E.R);
        EXPECT_EQ(G.MinuteDotWidth, E.MinuteDot);
        EXPECT_EQ(G.HourDotWidth, E.HourDot);
        EXPECT_EQ(G.HourHandWidth, E.HourHand);
        EXPECT_EQ(G.MinuteHandWidth, E.MinuteHand);
        EXPECT_EQ(G.SecondHandWidth, E.SecondHand);
    }
}

TEST(ClockGeometry, TextBoxIsCentredToTheNearestPixelAboveTheCentre) {
    const ClockGeometry G = ClockGeometryFor(800);
    // 341 wide starts nearest(170.5) = 170 left of the centre, 343 wide nearest(171.5) = 172.
    EXPECT_EQ(TextBoxOrigin(G, 341, 81).X, 400 - 170);
    EXPECT_EQ(TextBoxOrigin(G, 343, 81).X, 400 - 172);
    // Height 81: nearest(40.5) = 40 above the lifted point; 83: nearest(41.5) = 42.
    EXPECT_EQ(TextBoxOrigin(G, 341, 81).Y, 400 - 40 - 100);
    EXPECT_EQ(TextBoxOrigin(G, 341, 83).Y, 400 - 42 - 100);
}

TEST(RenderClockSeam, DialIsOneEllipseWithTheRimPenAndFaceBrush) {
    for (int S : {800, 1600}) {
        const Rendered R = Render(S, At(10, 10, 20));
        ASSERT_FALSE(R.Calls.empty());
        const CanvasCall& Dial = R.Calls.front();
        const int Pen = S / 100;  // nearest(U / 4): 8 and 16
        EXPECT_EQ(Dial.What, CanvasCall::Ellipse);
        // The box is inset by the pen width on each side: (8, 8) to (792, 792) for size 800.
        EXPECT_EQ((std::vector<int>{Dial.X1, Dial.Y1, Dial.X2, Dial.Y2}),
                  (std::vector<int>{Pen, Pen, S - Pen, S - Pen}));
        EXPECT_EQ(Dial.BrushColor, Face);
        EXPECT_EQ(Dial.PenColor, Rim);
        EXPECT_EQ(Dial.PenWidth, Pen);
    }
}

TEST(RenderClockSeam, HourDotCentresAndWidths) {
    // Clockwise from one o'clock, with twelve o'clock last. The first is 400 + 368 sin 30° = 584
    // and 400 - 368 cos 30° = 81.3, so 81.
    const std::vector<TPoint> At800 = {{584, 81},  {719, 216}, {768, 400}, {719, 584},
                                       {584, 719}, {400, 768}, {216, 719}, {81, 584},
                                       {32, 400},  {81, 216},  {216, 81},  {400, 32}};
    // Not simply the points above doubled: 800 - 736 cos 30° = 162.6 gives 163, where doubling 81
    // would give 162.
    const std::vector<TPoint> At1600 = {{1168, 163},  {1437, 432}, {1536, 800}, {1437, 1168},
                                        {1168, 1437}, {800, 1536}, {432, 1437}, {163, 1168},
                                        {64, 800},    {163, 432},  {432, 163},  {800, 64}};
    EXPECT_EQ(Dots(Render(800, At(10, 10, 20)), HourDot), At800);
    EXPECT_EQ(Dots(Render(1600, At(10, 10, 20)), HourDot), At1600);

    // The loop's reference to the Calls member keeps the whole temporary Rendered alive until the
    // loop ends.
    for (const CanvasCall& C : Render(800, 0.0).Calls)
        if (C.What == CanvasCall::LineTo && C.PenColor == HourDot) {
            EXPECT_EQ(C.PenWidth, 32);
        }
}

TEST(RenderClockSeam, MinuteDotsRunClockwiseFromOneMinutePast) {
    const Rendered R = Render(800, 0.0);
    const std::vector<TPoint> Minute = Dots(R, MinuteDot);
    ASSERT_EQ(Minute.size(), 60u);
    EXPECT_EQ(Minute[0], (TPoint{438, 34}));
    EXPECT_EQ(Minute[1], (TPoint{477, 40}));
    EXPECT_EQ(Minute[2], (TPoint{514, 50}));
    EXPECT_EQ(Minute[3], (TPoint{550, 64}));
    EXPECT_EQ(Minute[14], (TPoint{768, 400}));  // dot 15 at 3 o'clock
    EXPECT_EQ(Minute[59], (TPoint{400, 32}));   // dot 60 at 12 o'clock
    // Each is a MoveTo followed by a zero-length LineTo with the minute-dot pen.
    for (const CanvasCall& C : R.Calls)
        if (C.What == CanvasCall::LineTo && C.PenColor == MinuteDot) {
            EXPECT_EQ(C.PenWidth, 8);
        }
}

TEST(RenderClockSeam, HandEndPoints) {
    struct Row {
        int H, M, S, Size;
        TPoint HourEnd, MinuteEnd, SecondEnd;
    };
    // At size 800 the hands reach 0.6, 0.8 and 1.0 times 368 from the centre. The hour and minute
    // hands move on with the smaller units: at 10:10:20 the minute hand stands at 62°, not 60°, so
    // its X is 400 + 294.4 sin 62° = 660. The seconds count for the hour hand too: without them
    // its X at size 1600 would be 438, not 439.
    const Row Rows[] = {
        {10, 10, 20, 800, {220, 273}, {660, 262}, {719, 584}},
        {10, 10, 20, 1600, {439, 546}, {1320, 524}, {1437, 1168}},
        {0, 0, 0, 800, {400, 179}, {400, 106}, {400, 32}},
        {3, 0, 0, 800, {621, 400}, {400, 106}, {400, 32}},
        {6, 30, 0, 800, {343, 613}, {400, 694}, {400, 32}},
    };
    for (const Row& E : Rows) {
        SCOPED_TRACE(testing::Message() << E.H << ":" << E.M << ":" << E.S << " at " << E.Size);
        const Rendered R = Render(E.Size, At(E.H, E.M, E.S));
        const int C = E.Size / 2;
        const struct {
            TColor Pen;
            int Width;
            TPoint End;
        } Hands[] = {{HourHand, E.Size / 50, E.HourEnd},
                     {MinuteHand, E.Size / 100, E.MinuteEnd},
                     {SecondHand, E.Size / 200, E.SecondEnd}};
        for (const auto& H : Hands) {
            const CanvasCall L = Hand(R, H.Pen);
            EXPECT_EQ((TPoint{L.X1, L.Y1}), (TPoint{C, C}));
            EXPECT_EQ((TPoint{L.X2, L.Y2}), H.End);
            EXPECT_EQ(L.PenWidth, H.Width);
        }
    }
}

TEST(RenderClockSeam, HandsIgnoreTheDateTwelveHourTurnAndMilliseconds) {
    auto HandEnds = [](TDateTime T) {
        const Rendered R = Render(800, T);
        std::vector<TPoint> Ends;
        for (TColor Pen : {HourHand, MinuteHand, SecondHand}) {
            const CanvasCall L = Hand(R, Pen);
            Ends.push_back({L.X2, L.Y2});
        }
        return Ends;
    };
    EXPECT_EQ(HandEnds(At(0, 0, 0)), HandEnds(At(12, 0, 0)));
    EXPECT_EQ(HandEnds(At(13, 0, 0)), HandEnds(At(1, 0, 0)));
    EXPECT_EQ(HandEnds(At(10, 10, 20, 999)), HandEnds(At(10, 10, 20)));
    EXPECT_EQ(HandEnds(At(10, 10, 20)), HandEnds(SafeEncodeDateTime(1999, 7, 3, 10, 10, 20, 0)));
    // Shows that the comparison can tell times apart: one second more moves the second hand's end
    // from (719, 584) to (698, 616).
    EXPECT_NE(HandEnds(At(10, 10, 20)), HandEnds(At(10, 10, 21)));
}

TEST(RenderClockSeam, TextIsMeasuredThenDrawnCentredAboveTheCentre) {
    const Rendered R = Render(800, At(10, 10, 20));
    std::vector<CanvasCall> Text;
    for (const CanvasCall& C : R.Calls)
        if (C.What == CanvasCall::TextHeight || C.What == CanvasCall::TextWidth ||
            C.What == CanvasCall::TextOut)
            Text.push_back(C);
    ASSERT_EQ(Text.size(), 3u);
    EXPECT_EQ(Text[0].What, CanvasCall::TextHeight);
    EXPECT_EQ(Text[1].What, CanvasCall::TextWidth);
    EXPECT_EQ(Text[2].What, CanvasCall::TextOut);
    for (const CanvasCall& C : Text) {
        EXPECT_EQ(C.Text, u"10:10:20");
        EXPECT_EQ(C.FontName, u"Verdana");
        EXPECT_EQ(C.FontSize, 50);
        EXPECT_EQ(C.FontColor, TextColour);
        EXPECT_EQ(C.BrushColor, Face);  // the box behind the text
    }
    // The origin is worked out from the sizes the canvas itself reported, width from the second
    // call and height from the first, so the test does not depend on the installed fonts.
    const TPoint Origin = TextBoxOrigin(ClockGeometryFor(800), Text[1].Result, Text[0].Result);
    EXPECT_EQ((TPoint{Text[2].X1, Text[2].Y1}), Origin);
    // The box lies in the upper half of the dial.
    EXPECT_LT(Origin.Y + Text[0].Result, 400);
    EXPECT_GT(Origin.X, 8);
}

TEST(RenderClockSeam, WithoutTextTheFontIsNotTouchedAndTheRestIsTheSame) {
    const Rendered With = Render(800, At(10, 10, 20), true);
    const Rendered Without = Render(800, At(10, 10, 20), false);
    // With the three kinds of text call taken out, the two lists must match call for call, so
    // switching the text off may not add, drop or move a shape.
    std::vector<CanvasCall> Shapes;
    for (const CanvasCall& C : With.Calls)
        if (C.What != CanvasCall::TextHeight && C.What != CanvasCall::TextWidth &&
            C.What != CanvasCall::TextOut)
            Shapes.push_back(C);
    ASSERT_EQ(Shapes.size(), Without.Calls.size());
    for (std::size_t I = 0; I < Shapes.size(); ++I) {
        EXPECT_EQ(Shapes[I].What, Without.Calls[I].What);
        EXPECT_EQ(Shapes[I].X2, Without.Calls[I].X2);
        EXPECT_EQ(Shapes[I].Y2, Without.Calls[I].Y2);
        EXPECT_EQ(Without.Calls[I].FontName, TCanvas::TFont{}.Name);  // default font untouched
    }
}

TEST(RenderClockSeam, DrawingOrderIsDialTextDotsThenHands) {
    const Rendered R = Render(800, At(10, 10, 20));
    std::vector<int> Order;  // 0 dial, 1 text, 2 minute dots, 3 hour dots, 4..6 hands
    for (const CanvasCall& C : R.Calls) {
        // Stays -1 for MoveTo, for measuring the text and for lines in other colours, which are
        // then left out of the order.
        int Stage = -1;
        if (C.What == CanvasCall::Ellipse)
            Stage = 0;
        else if (C.What == CanvasCall::TextOut)
            Stage = 1;
        else if (C.What == CanvasCall::LineTo) {
            if (C.PenColor == MinuteDot)
                Stage = 2;
            else if (C.PenColor == HourDot)
                Stage = 3;
            else if (C.PenColor == HourHand)
                Stage = 4;
            else if (C.PenColor == MinuteHand)
                Stage = 5;
            else if (C.PenColor == SecondHand)
                Stage = 6;
        }
        // Records a stage only when it changes, so sixty minute dots in a row give a single 2.
        // Mixed minute and hour dots would give 2, 3, 2 and fail.
        if (Stage >= 0 && (Order.empty() || Order.back() != Stage)) Order.push_back(Stage);
    }
    EXPECT_EQ(Order, (std::vector<int>{0, 1, 2, 3, 4, 5, 6}));
}

TEST(RenderClock, AllOrNothingBySize) {
    struct Row {
        int Size;
        int ExpectedEdge;
    };
    // 13 is the smallest size drawn. The sizes that cannot be drawn still return a bitmap object,
    // but an empty one with no rows to read.
    const Row Rows[] = {{13, 13}, {12, 0},   {1, 0},     {0, 0},
                        {-5, 0},  {-800, 0}, {100000, 0} /* 30 GB of pixels cannot be allocated */};
    for (const Row& E : Rows) {
        SCOPED_TRACE(E.Size);
        auto B = RenderClock(E.Size, true, At(10, 10, 20), Back, Rim, Face, HourDot, MinuteDot,
                             HourHand, MinuteHand, SecondHand, TextColour);
        ASSERT_TRUE(B);
        EXPECT_EQ(B->Width(), E.ExpectedEdge);
        EXPECT_EQ(B->Height(), E.ExpectedEdge);
        if (E.ExpectedEdge > 0) {
            EXPECT_EQ(B->PixelFormat(), pf24bit);
        } else {
            EXPECT_THROW(B->ScanLine(0), EInvalidGraphicOperation);
        }
    }
}

TEST(RenderClock, SizeTwelveStopsAtTheHourHandAfterDrawingTheDots) {
    // U = 0: the dots are still handed over, then the hour hand's division fails.
    const Rendered R = Render(12, 0.0);
    // The calls survive although the bitmap comes back empty, which is how the test sees how far
    // the drawing got.
    EXPECT_EQ(R.Width, 0);
    EXPECT_EQ(Dots(R, HourDot).size(), 12u);
    EXPECT_TRUE(std::none_of(R.Calls.begin(), R.Calls.end(), [](const CanvasCall& C) {
        return C.What == CanvasCall::LineTo && C.PenColor == HourHand;
    }));
}
