#include "clock/ClockToolz.h"

#include <cmath>
#include <cstdint>
#include <numbers>
#include <vector>

#include "toolbox/Toolz.h"

int Nearest(double X) {
    // The default floating-point rounding mode rounds halves to even.
    return static_cast<int>(std::nearbyint(X));
}

ClockGeometry ClockGeometryFor(int S) {
    ClockGeometry G{};
    G.S = S;
    G.U = Nearest(S / 25.0);
    G.C = Nearest(S / 2.0);
    G.RimWidth = Nearest(G.U / 4.0);
    G.FontSize = Nearest(S / 16.0);
    G.TextLift = Nearest(S / 8.0);
    G.DotRadius = Nearest(S / 2.0) - G.U;
    G.MinuteDotWidth = Nearest(G.U / 4.0);
    G.HourDotWidth = G.U;
    G.HourHandWidth = Nearest(G.U / 2.0);
    G.MinuteHandWidth = Nearest(G.U / 4.0);
    G.SecondHandWidth = Nearest(G.U / 8.0);
    return G;
}

TPoint TextBoxOrigin(const ClockGeometry& G, int TextWidth, int TextHeight) {
    return {G.C - Nearest(TextWidth / 2.0), G.C - Nearest(TextHeight / 2.0) - G.TextLift};
}

namespace {

constexpr double Pi = std::numbers::pi;

// A point at angle A (clockwise from 12 o'clock) and distance L from the centre.
TPoint PointAt(int C, double A, double L) {
    return {Nearest(C + L * std::sin(A)), Nearest(C - L * std::cos(A))};
}

// The hand lengths are formed as a product containing U and then divided by U, so a face too
// small to have a base length fails here, as a whole.
double DivideByBase(double X, int U) {
    if (U == 0) throw EZeroDivide("Floating point division by zero");
    return X / U;
}

TPoint HandEnd(int C, double A, double LengthTimesU, int U) {
    return {Nearest(C + DivideByBase(std::sin(A) * LengthTimesU, U)),
            Nearest(C - DivideByBase(std::cos(A) * LengthTimesU, U))};
}

// Zero-length lines leave round dots of the pen's width.
void DrawDots(TCanvas& Canvas, const ClockGeometry& G, int Count) {
    for (int I = 1; I <= Count; ++I) {
        const TPoint P = DotCentre(G, I, Count);
        Canvas.MoveTo(P.X, P.Y);
        Canvas.LineTo(P.X, P.Y);
    }
}

void DrawHand(TCanvas& Canvas, const ClockGeometry& G, TColor Color, int Width, TPoint End) {
    Canvas.Pen.Color = Color;
    Canvas.Pen.Width = Width;
    Canvas.MoveTo(G.C, G.C);
    Canvas.LineTo(End.X, End.Y);
}

}  // namespace

TPoint DotCentre(const ClockGeometry& G, int I, int Count) {
    return PointAt(G.C, (2.0 * I) * Pi / Count, G.DotRadius);
}

ClockHands HandEnds(const ClockGeometry& G, TDateTime Time) {
    // Milliseconds move no hand; the second hand moves in whole seconds.
    const TimeOfDay T = DecodeTimeOfDay(Time);
    const double Minutes = T.Minute + T.Second / 60.0;
    const int R = G.DotRadius;
    ClockHands Ends;
    const double HourAngle = (Minutes / 60.0 + T.Hour) * 2.0 * Pi / 12.0;
    Ends.Hour = HandEnd(G.C, HourAngle, G.U * 0.6 * R, G.U);
    const double MinuteAngle = Minutes * 2.0 * Pi / 60.0;
    Ends.Minute = HandEnd(G.C, MinuteAngle, G.U * 0.8 * R, G.U);
    const double SecondAngle = (2.0 * T.Second) * Pi / 60.0;
    // U x R as a 32-bit integer product, wrapping as the target's arithmetic does.
    const std::int32_t UR =
        static_cast<std::int32_t>(static_cast<std::uint32_t>(G.U) * static_cast<std::uint32_t>(R));
    Ends.Second = HandEnd(G.C, SecondAngle, UR, G.U);
    return Ends;
}

std::unique_ptr<TBitmap> RenderClock(int Size, bool ShowText, TDateTime Time, TColor BackColor,
                                     TColor RimColor, TColor FaceColor, TColor HourDotColor,
                                     TColor MinuteDotColor, TColor HourHandColor,
                                     TColor MinuteHandColor, TColor SecondHandColor,
                                     TColor TextColor) {
    const UnicodeString Text = TimeText(Time);
    auto Result = std::make_unique<TBitmap>();
    // All or nothing: a partly drawn face never reaches the caller.
    try {
        const ClockGeometry G = ClockGeometryFor(Size);
        TBitmap Work;
        Work.SetPixelFormat(pf24bit);
        TCanvas& Canvas = Work.Canvas();
        Canvas.Brush.Color = BackColor;
        Work.SetWidth(Size);
        Work.SetHeight(Size);

        // Dial: fill, then rim.
        Canvas.Brush.Color = FaceColor;
        Canvas.Pen.Color = RimColor;
        Canvas.Pen.Width = G.RimWidth;
        Canvas.Ellipse(G.RimWidth, G.RimWidth, Work.Width() - G.RimWidth,
                       Work.Height() - G.RimWidth);

        if (ShowText) {
            // The box behind the text is the face colour, the brush still in force.
            Canvas.Font.Color = TextColor;
            Canvas.Font.Name = u"Verdana";
            Canvas.Font.Size = G.FontSize;
            const int TextHeight = Canvas.TextHeight(Text);
            const int TextWidth = Canvas.TextWidth(Text);
            const TPoint Origin = TextBoxOrigin(G, TextWidth, TextHeight);
            Canvas.TextOut(Origin.X, Origin.Y, Text);
        }

        Canvas.Pen.Color = MinuteDotColor;
        Canvas.Pen.Width = G.MinuteDotWidth;
        DrawDots(Canvas, G, 60);
        // Each hour dot lies on the minute dot of the same position and, being larger, covers it.
        Canvas.Pen.Color = HourDotColor;
        Canvas.Pen.Width = G.HourDotWidth;
        DrawDots(Canvas, G, 12);

        const ClockHands Ends = HandEnds(G, Time);
        DrawHand(Canvas, G, HourHandColor, G.HourHandWidth, Ends.Hour);
        DrawHand(Canvas, G, MinuteHandColor, G.MinuteHandWidth, Ends.Minute);
        DrawHand(Canvas, G, SecondHandColor, G.SecondHandWidth, Ends.Second);

        Result->Assign(std::move(Work));
    } catch (...) {
        Result = std::make_unique<TBitmap>();
    }
    return Result;
}

std::unique_ptr<TBitmap> HalveBitmap(std::unique_ptr<TBitmap> Source) {
    const int W = Source->Width();
    const int H = Source->Height();
    if (Source->PixelFormat() != pf24bit || W <= 0 || H <= 0 || W % 2 != 0 || H % 2 != 0)
        return Source;

    auto Dest = std::make_unique<TBitmap>();
    Dest->SetPixelFormat(pf24bit);
    Dest->SetWidth(W / 2);
    Dest->SetHeight(H / 2);

    // Two simple passes per row pair, each of which the compiler vectorises: the vertical sums of
    // the two source rows, then the pairs of neighbouring pixels (three bytes apart).
    const int HalfW = W / 2;
    std::vector<std::uint16_t> Sums(static_cast<std::size_t>(W) * 3);
    for (int J = 0; J < H / 2; ++J) {
        const std::uint8_t* A = Source->ScanLine(2 * J);
        const std::uint8_t* B = Source->ScanLine(2 * J + 1);
        std::uint8_t* D = Dest->ScanLine(J);
        for (std::size_t T = 0; T < Sums.size(); ++T)
            Sums[T] = static_cast<std::uint16_t>(A[T] + B[T]);
        for (int I = 0; I < HalfW; ++I) {
            const std::uint16_t* S = &Sums[6 * static_cast<std::size_t>(I)];
            std::uint8_t* D0 = D + 3 * I;
            D0[0] = static_cast<std::uint8_t>((S[0] + S[3]) >> 2);
            D0[1] = static_cast<std::uint8_t>((S[1] + S[4]) >> 2);
            D0[2] = static_cast<std::uint8_t>((S[2] + S[5]) >> 2);
        }
    }
    return Dest;  // Source is released on return
}

void DrawClock(TBitmap& Target, int Size, bool ShowText, TDateTime Time, TColor BackColor,
               TColor RimColor, TColor FaceColor, TColor HourDotColor, TColor MinuteDotColor,
               TColor HourHandColor, TColor MinuteHandColor, TColor SecondHandColor,
               TColor TextColor) {
    // Four times the size with 32-bit wrap-around, as the integer arithmetic of the target does.
    const auto RenderSize = static_cast<std::int32_t>(static_cast<std::uint32_t>(Size) * 4u);
    std::unique_ptr<TBitmap> B =
        RenderClock(RenderSize, ShowText, Time, BackColor, RimColor, FaceColor, HourDotColor,
                    MinuteDotColor, HourHandColor, MinuteHandColor, SecondHandColor, TextColor);
    B = HalveBitmap(std::move(B));
    B = HalveBitmap(std::move(B));
    // B is released right after, so the target may take its pixels instead of copying them.
    Target.Assign(std::move(*B));
}
