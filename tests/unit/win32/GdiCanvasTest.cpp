// Pixels made by the GDI drawing layer, seen through TBitmap and TCanvas, and the clock face
// drawn on it.
#include <gtest/gtest.h>

#include <cstdio>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <set>
#include <utility>
#include <vector>

#include "clock/ClockColors.h"
#include "clock/ClockPainter.h"
#include "clock/ClockToolz.h"
#include "platform/DrawingFaults.h"
#include "platform/Graphics.h"
#include "unit/CanvasTestSupport.h"
#include "toolbox/Toolz.h"

// After our headers: windows.h defines macros named like some of our constants.
#include "platform/win32/Win32.h"
#undef TextOut  // winuser.h renames it TextOutW

using namespace canvas_test;

// ---- pixels and rows ----

TEST(GdiBitmap, RowsAreTwentyFourBitAndIndependentWhateverTheWidth) {
    // Widths whose rows are not a multiple of 4 bytes: the DIB pads them.
    for (int W : {1, 2, 3, 5, 7, 641}) {
        SCOPED_TRACE(W);
        auto B = MakeBitmap(W, 3, 0x123456);
        for (int Y = 0; Y < 3; ++Y) {
            const std::uint8_t* Row = B->ScanLine(Y);
            EXPECT_EQ(Row[0], 0x12);
            EXPECT_EQ(Row[1], 0x34);
            EXPECT_EQ(Row[2], 0x56);
            EXPECT_EQ(Row[3 * W - 1], 0x56);
        }
        // Rewriting a whole row leaves its neighbours alone.
        std::fill_n(B->ScanLine(1), 3 * W, std::uint8_t(0));
        EXPECT_EQ(CountPixels(*B, 0x123456, 0, 0, W, 1), W);
        EXPECT_EQ(CountPixels(*B, 0x000000, 0, 1, W, 2), W);
        EXPECT_EQ(CountPixels(*B, 0x123456, 0, 2, W, 3), W);
        EXPECT_EQ(B->ScanLine(1) - B->ScanLine(0), B->ScanLine(2) - B->ScanLine(1));
    }
}

TEST(GdiBitmap, DrawingAndDirectWritesSeeEachOther) {
    auto B = MakeBitmap(40, 40);
    SetPixel(*B, 3, 3, Blue);
    DrawLine(*B, 10, 20, 30, 20, Ink, 4);
    // The line is visible through the row right after drawing, and the direct write survived it.
    EXPECT_EQ(PixelAt(*B, 20, 20), Ink);
    EXPECT_EQ(PixelAt(*B, 3, 3), Blue);
}

TEST(GdiBitmap, ReusedLargePicturesAreFilledAfresh) {
    // Large pictures are recycled between ticks; an old face must never show through.
    for (TColor Fill : {TColor(0x0000FF), TColor(0x00FF00), TColor(0xFF0000)}) {
        auto B = MakeBitmap(800, 800, Fill);
        EXPECT_EQ(CountPixels(*B, Fill), 800 * 800);
        DrawLine(*B, 100, 100, 700, 700, Ink, 40);
        SetPixel(*B, 799, 799, Ink);
    }
}

TEST(GdiBitmap, CopyHasItsOwnPixels) {
    auto Source = MakeBitmap(600, 500, Paper);
    SetPixel(*Source, 599, 499, Blue);
    TBitmap Copy;
    Copy.Assign(*Source);
    ASSERT_EQ(Copy.Width(), 600);
    ASSERT_EQ(Copy.Height(), 500);
    EXPECT_EQ(PixelAt(Copy, 599, 499), Blue);
    EXPECT_EQ(PixelAt(Copy, 0, 0), Paper);
    SetPixel(*Source, 0, 0, Ink);
    DrawLine(Copy, 10, 10, 90, 10, Blue, 8);
    EXPECT_EQ(PixelAt(Copy, 0, 0), Paper);
    EXPECT_EQ(PixelAt(*Source, 50, 10), Paper);
}

// The clock's scratch bitmap is read and written in four-byte rows and drawn on in between; a
// picture is read in three-byte ones. Whatever the width (rows padded or not) and whichever kind
// of row comes first, every pixel is the same through both, and drawing sees what was written.
TEST(GdiBitmap, NativeRowsAreFourBytesAPixelAndHoldThePictureAsScanLineDoes) {
    ASSERT_EQ(TBitmap::NativePixelBytes(), 4);
    const auto Written = [](int X, int Y) { return TColor(X * 3 & 0xFF) << 16 | Y << 8 | 0x5A; };
    for (int W : {1, 2, 3, 5, 641}) {
        SCOPED_TRACE(W);
        auto B = MakeBitmap(W, 6);
        for (int Y = 0; Y < 6; ++Y)
            for (int X = 0; X < W; ++X) SetPixel(*B, X, Y, Written(X, Y));
        // Three-byte rows first, then four-byte ones: the pixels come along.
        for (int Y = 0; Y < 6; ++Y) {
            const std::uint8_t* Row = B->NativeScanLine(Y);
            for (int X = 0; X < W; ++X) {
                const TColor Got =
                    TColor(Row[4 * X]) << 16 | TColor(Row[4 * X + 1]) << 8 | TColor(Row[4 * X + 2]);
                ASSERT_EQ(Got, Written(X, Y)) << X << "," << Y;
            }
        }
        // Written through four-byte rows, drawn on, read through three-byte ones.
        std::uint8_t* Row = B->NativeScanLine(4);
        for (int X = 0; X < W; ++X) Row[4 * X] = 0x00, Row[4 * X + 1] = 0x11, Row[4 * X + 2] = 0x22;
        DrawLine(*B, 0, 2, W, 2, Ink, 1);
        for (int Y = 0; Y < 6; ++Y)
            for (int X = 0; X < W; ++X)
                ASSERT_EQ(PixelAt(*B, X, Y), Y == 2   ? Ink
                                             : Y == 4 ? 0x001122
                                                      : Written(X, Y))
                    << X << "," << Y;
    }
}

TEST(GdiBitmap, SystemColourReferencesResolveThroughGetSysColor) {
    for (int Index : {COLOR_BTNFACE, COLOR_WINDOWTEXT, COLOR_WINDOW, COLOR_HIGHLIGHT}) {
        SCOPED_TRACE(Index);
        const std::uint32_t Expected = GetSysColor(Index) & 0xFFFFFFu;
        EXPECT_EQ(ColorToRGB(clSystemColor | Index), Expected);
        auto B = MakeBitmap(5, 4, clSystemColor | Index);
        EXPECT_EQ(CountPixels(*B, TColor(Expected)), 20);
    }
}

// ---- ellipse ----

TEST(GdiEllipse, FilledWithBrushAndOutlineCentredOnTheEdge) {
    auto B = MakeBitmap(200, 200);
    B->Canvas().Brush.Color = Blue;
    B->Canvas().Pen.Color = Ink;
    B->Canvas().Pen.Width = 8;
    B->Canvas().Ellipse(10, 10, 190, 190);
    EXPECT_EQ(PixelAt(*B, 100, 100), Blue);
    EXPECT_EQ(PixelAt(*B, 100, 20), Blue);
    // The 8-pixel outline straddles the edge at 10: about 6 to 13.
    for (int Y : {7, 10, 12}) EXPECT_EQ(PixelAt(*B, 100, Y), Ink) << Y;
    for (int X : {7, 10, 12}) EXPECT_EQ(PixelAt(*B, X, 100), Ink) << X;
    for (int Y : {0, 4}) EXPECT_EQ(PixelAt(*B, 100, Y), Paper) << Y;
    // Outside the circle in the corners of its square.
    for (auto [X, Y] : {std::pair{14, 14}, {185, 14}, {14, 185}, {185, 185}})
        EXPECT_EQ(PixelAt(*B, X, Y), Paper) << X << "," << Y;
}

TEST(GdiEllipse, OutlineIsThePenWidthAcrossEveryEdge) {
    struct Case {
        int X1, Y1, X2, Y2, Width;
    };
    for (const Case& K :
         {Case{10, 10, 190, 190, 8}, Case{20, 30, 180, 120, 5}, Case{12, 40, 150, 160, 16},
          Case{5, 5, 60, 60, 2}, Case{8, 8, 192, 192, 3}}) {
        SCOPED_TRACE(::testing::Message()
                     << K.X1 << "," << K.Y1 << "," << K.X2 << "," << K.Y2 << " width " << K.Width);
        auto B = MakeBitmap(200, 200);
        B->Canvas().Brush.Color = Blue;
        B->Canvas().Pen.Color = Ink;
        B->Canvas().Pen.Width = K.Width;
        B->Canvas().Ellipse(K.X1, K.Y1, K.X2, K.Y2);
        const int Cx = (K.X1 + K.X2) / 2, Cy = (K.Y1 + K.Y2) / 2;
        // Along the axes through the centre: ink, fill, ink, each ink run the pen's width and
        // straddling its edge.
        auto Runs = [&](bool Horizontal) {
            std::vector<std::pair<int, int>> Found;  // [start, end) of ink
            const int N = 200;
            for (int I = 0; I < N; ++I) {
                const bool IsInk = (Horizontal ? PixelAt(*B, I, Cy) : PixelAt(*B, Cx, I)) == Ink;
                if (IsInk && (Found.empty() || Found.back().second != I))
                    Found.push_back({I, I + 1});
                else if (IsInk)
                    Found.back().second = I + 1;
            }
            return Found;
        };
        for (bool Horizontal : {true, false}) {
            const auto Found = Runs(Horizontal);
            ASSERT_EQ(Found.size(), 2u) << (Horizontal ? "row" : "column");
            const int First = Horizontal ? K.X1 : K.Y1, Last = (Horizontal ? K.X2 : K.Y2) - 1;
            for (int Edge = 0; Edge < 2; ++Edge) {
                EXPECT_EQ(Found[Edge].second - Found[Edge].first, K.Width);
                const int Centre = Edge == 0 ? First : Last;
                // As GDI strokes it: half the width (rounded down) before the edge pixel.
                EXPECT_EQ(Found[Edge].first, Centre - K.Width / 2);
            }
            // Filled between the two runs.
            const int Inside = Found[0].second;
            EXPECT_EQ(Horizontal ? PixelAt(*B, Inside, Cy) : PixelAt(*B, Cx, Inside), Blue);
        }
        EXPECT_EQ(PixelAt(*B, Cx, Cy), Blue);
    }
}

// ---- text ----

class GdiText : public ::testing::Test {
protected:
    void SetUp() override {
        B = MakeBitmap(500, 200, Paper);
        B->Canvas().Brush.Color = Blue;
        B->Canvas().Font.Name = u"Verdana";
        B->Canvas().Font.Size = 50;
        B->Canvas().Font.Color = Ink;
    }
    std::unique_ptr<TBitmap> B;
};

TEST_F(GdiText, HeightIsTheFullCellOfTheEmHeight) {
    const int Em = B->Canvas().FontPixelHeight();
    const int H = B->Canvas().TextHeight(u"10:10:20");
    // The em height excludes the internal leading, so ascent plus descent exceeds it.
    EXPECT_GT(H, Em);
    EXPECT_LT(H, 2 * Em);
    EXPECT_EQ(B->Canvas().TextHeight(u"1"), H);
}

TEST_F(GdiText, WidthIsTheSumOfTheAdvances) {
    TCanvas& C = B->Canvas();
    const int Eight = C.TextWidth(u"8");
    const int Colon = C.TextWidth(u":");
    EXPECT_GT(Eight, 0);
    EXPECT_EQ(C.TextWidth(u"88"), 2 * Eight);
    EXPECT_EQ(C.TextWidth(u"88:88:88"), 6 * Eight + 2 * Colon);
    EXPECT_EQ(C.TextWidth(u""), 0);
    // Twice the size, about twice as wide.
    C.Font.Size = 100;
    EXPECT_NEAR(C.TextWidth(u"88"), 4 * Eight, 4);
}

TEST_F(GdiText, BoxIsFilledWithTheBrushAndGlyphsAreHardEdged) {
    TCanvas& C = B->Canvas();
    const int W = C.TextWidth(u"10:10:20");
    const int H = C.TextHeight(u"10:10:20");
    const int X = 40, Y = 30;
    C.TextOut(X, Y, u"10:10:20");
    int Glyph = 0, Box = 0;
    std::set<TColor> Others;
    for (int Py = Y; Py < Y + H; ++Py)
        for (int Px = X; Px < X + W; ++Px) {
            const TColor P = PixelAt(*B, Px, Py);
            Glyph += P == Ink;
            Box += P == Blue;
            if (P != Ink && P != Blue) Others.insert(P);
        }
    EXPECT_TRUE(Others.empty()) << "no smoothing of the glyphs, " << Others.size()
                                << " other colours";
    EXPECT_GT(Glyph, W * H / 20);
    EXPECT_GT(Box, W * H / 2);
    // Nothing outside the box.
    EXPECT_EQ(CountPixels(*B, Paper), 500 * 200 - W * H);
}

// ---- the clock face ----

namespace {

constexpr TColor Back = 0xF0CCCC, Rim = 0x808080, Face = 0xFFFFFF, HourDot = 0x008000,
                 MinuteDot = 0x0000FF, HourHand = 0x404040, MinuteHand = 0x606060,
                 SecondHand = 0xFF0000, TextColor = 0x202020;

struct FaceCase {
    int S;
    TPoint HourDots[12];  // 1 o'clock to 12 o'clock
    TPoint HourEnd, MinuteEnd, SecondEnd;
    TPoint MinuteDots[8];  // minutes 1 to 4 and 46 to 49
};

const FaceCase FaceCases[] = {
    {800,
     {{584, 81},
      {719, 216},
      {768, 400},
      {719, 584},
      {584, 719},
      {400, 768},
      {216, 719},
      {81, 584},
      {32, 400},
      {81, 216},
      {216, 81},
      {400, 32}},
     {220, 273},
     {660, 262},
     {719, 584},
     {{438, 34}, {477, 40}, {514, 50}, {550, 64}, {34, 362}, {40, 323}, {50, 286}, {64, 250}}},
    {1600,
     {{1168, 163},
      {1437, 432},
      {1536, 800},
      {1437, 1168},
      {1168, 1437},
      {800, 1536},
      {432, 1437},
      {163, 1168},
      {64, 800},
      {163, 432},
      {432, 163},
      {800, 64}},
     {439, 546},
     {1320, 524},
     {1437, 1168},
     {{877, 68},
      {953, 80},
      {1027, 100},
      {1099, 128},
      {68, 723},
      {80, 647},
      {100, 573},
      {128, 501}}},
};

void PrintTo(const FaceCase& Case, std::ostream* Out) { *Out << "S = " << Case.S; }

class GdiClockFace : public ::testing::TestWithParam<FaceCase> {
protected:
    void SetUp() override {
        const TDateTime TenPastTen = SafeEncodeDateTime(2012, 1, 1, 10, 10, 20, 0);
        Picture = RenderClock(GetParam().S, true, TenPastTen, Back, Rim, Face, HourDot, MinuteDot,
                              HourHand, MinuteHand, SecondHand, TextColor);
        ASSERT_EQ(Picture->Width(), GetParam().S);
        ASSERT_EQ(Picture->Height(), GetParam().S);
    }
    TColor At(int X, int Y) { return PixelAt(*Picture, X, Y); }
    std::unique_ptr<TBitmap> Picture;
};

}  // namespace

TEST_P(GdiClockFace, CornersDialAndRim) {
    const int S = GetParam().S, U = S / 25, C = S / 2, R = U / 4;
    for (auto [X, Y] : {std::pair{0, 0}, {S - 1, 0}, {0, S - 1}, {S - 1, S - 1}, {S / 10, S / 10}})
        EXPECT_EQ(At(X, Y), Back) << X << "," << Y;
    // The rim pen is centred on the dial's edge at r.
    EXPECT_EQ(At(C, R), Rim);
    EXPECT_EQ(At(R, C), Rim);
    // Dial: below the centre, between the hands.
    EXPECT_EQ(At(C, C + S / 4), Face);
    EXPECT_EQ(At(C - S / 4, C + S / 8), Face);
}

TEST_P(GdiClockFace, HourDotsAreDiscsOfTheBaseLength) {
    const int S = GetParam().S, U = S / 25;
    const int In = U / 2 - 2;
    for (const TPoint& P : GetParam().HourDots) {
        SCOPED_TRACE(::testing::Message() << P.X << "," << P.Y);
        if (P == GetParam().SecondEnd) {
            // At 10:10:20 the second hand ends on the 4 o'clock dot, drawn over it.
            EXPECT_EQ(At(P.X, P.Y), SecondHand);
            continue;
        }
        for (auto [Dx, Dy] : {std::pair{0, 0}, {In, 0}, {-In, 0}, {0, In}, {0, -In}})
            EXPECT_EQ(At(P.X + Dx, P.Y + Dy), HourDot) << Dx << "," << Dy;
    }
    // Twelve o'clock: just beyond the disc is the dial.
    const TPoint Top = GetParam().HourDots[11];
    for (auto [Dx, Dy] : {std::pair{U / 2 + 2, 0}, {-(U / 2 + 2), 0}, {0, U / 2 + 2}})
        EXPECT_EQ(At(Top.X + Dx, Top.Y + Dy), Face) << Dx << "," << Dy;
}

TEST_P(GdiClockFace, MinuteDotsBetweenTheHourDots) {
    const int U = GetParam().S / 25;
    // Minutes 1 to 4 and 46 to 49, away from every hand at 10:10:20; the dot is U / 4 across.
    for (const TPoint& P : GetParam().MinuteDots) {
        EXPECT_EQ(At(P.X, P.Y), MinuteDot) << P.X << "," << P.Y;
        EXPECT_EQ(At(P.X + U / 8 - 1, P.Y), MinuteDot) << P.X << "," << P.Y;
        EXPECT_EQ(At(P.X + U / 4 + 1, P.Y), Face) << "beyond the dot at " << P.X << "," << P.Y;
    }
}

TEST_P(GdiClockFace, HandsRunFromTheCentreToTheirEnds) {
    const int C = GetParam().S / 2;
    struct Hand {
        TPoint End;
        TColor Color;
    };
    const Hand Hands[] = {{GetParam().HourEnd, HourHand},
                          {GetParam().MinuteEnd, MinuteHand},
                          {GetParam().SecondEnd, SecondHand}};
    for (const Hand& H : Hands) {
        for (double F : {0.3, 0.5, 0.7, 0.9}) {
            const int X = Nearest(C + F * (H.End.X - C)), Y = Nearest(C + F * (H.End.Y - C));
            EXPECT_EQ(At(X, Y), H.Color) << "at " << F << " towards " << H.End.X << "," << H.End.Y;
        }
    }
    // The second hand is drawn last, over the others, at the centre.
    EXPECT_EQ(At(C, C), SecondHand);
}

TEST_P(GdiClockFace, TextSitsInTheUpperHalfOnTheDial) {
    const int S = GetParam().S, C = S / 2;
    const int Upper = CountPixels(*Picture, TextColor, S / 4, C - S / 4, S - S / 4, C);
    const int Lower = CountPixels(*Picture, TextColor, 0, C + S / 40, S, S);
    EXPECT_GT(Upper, S * S / 1000);
    EXPECT_EQ(Lower, 0);
}

INSTANTIATE_TEST_SUITE_P(Sizes, GdiClockFace, ::testing::ValuesIn(FaceCases),
                         [](const auto& Info) { return std::to_string(Info.param.S) + "px"; });

// ---- resources ----

// Each tick draws the clock afresh: pens, brushes, the font, the DIB sections and their DCs must
// all be released again. Counted by the drawing layer itself, which holds every object through
// its guards, and by the system where it keeps a count (real Windows; Wine reports none).
TEST(GdiResources, TicksLeakNoGdiObjects) {
    auto Ticks = [](int Minute, int Count) {
        TBitmap Target;
        for (int Tick = 0; Tick < Count; ++Tick)
            DrawClock(Target, 400, true, SafeEncodeDateTime(2012, 1, 1, 10, Minute, Tick, 0), Back,
                      Rim, Face, HourDot, MinuteDot, HourHand, MinuteHand, SecondHand, TextColor);
    };
    Ticks(10, 5);  // the font cache and the pool of pictures fill up
    const int Warm = DrawingLayer::LiveGdiObjects();
    const DWORD SystemWarm = GetGuiResources(GetCurrentProcess(), GR_GDIOBJECTS);
    EXPECT_GT(Warm, 0) << "the layer counts nothing: the pool and the font hold objects";
    Ticks(11, 20);
    EXPECT_EQ(DrawingLayer::LiveGdiObjects(), Warm);
    if (SystemWarm != 0)
        EXPECT_EQ(GetGuiResources(GetCurrentProcess(), GR_GDIOBJECTS), SystemWarm);
    else
        std::printf(
            "note: the system keeps no GDI object count here (Wine); the layer's own count was "
            "checked\n");

    // The count moves when an object is made and released: a bitmap alone holds its DIB and DC.
    {
        TBitmap Small;
        Small.SetPixelFormat(pf24bit);
        Small.SetWidth(3);
        Small.SetHeight(3);
        EXPECT_EQ(DrawingLayer::LiveGdiObjects(), Warm + 2);
    }
    EXPECT_EQ(DrawingLayer::LiveGdiObjects(), Warm);
}

// The live window's ticks draw with the same few pens, brushes and the one font every second:
// once the first ticks have made them, an ordinary tick makes no GDI object at all, at the sizes
// of the menu and through a minute's turn.
TEST(GdiResources, OrdinaryTicksOfTheWindowsPainterMakeNoGdiObjects) {
    const TClockColors Colors{Rim,      Face,       HourDot,    MinuteDot,
                              HourHand, MinuteHand, SecondHand, TextColor};
    for (int Size : {200, 400}) {
        SCOPED_TRACE(Size);
        TClockPainter Painter;
        TBitmap Picture;
        const auto Tick = [&](int Second) {
            Painter.Paint(Picture, Size, true,
                          SafeEncodeDateTime(2012, 1, 1, 10, 9, 0, 0) + Second / 86400.0, Back,
                          Colors);
        };
        for (int Second = 50; Second < 53; ++Second) Tick(Second);
        ASSERT_EQ(Picture.Width(), Size);
        const int Made = Win32::GdiObjectsMade;
        for (int Second = 53; Second < 75; ++Second) Tick(Second);
        EXPECT_EQ(Win32::GdiObjectsMade - Made, 0);
    }
}
