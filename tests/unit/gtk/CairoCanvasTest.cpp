// Pixels made by the Cairo drawing layer, seen through TBitmap and TCanvas.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <set>

#include "platform/Graphics.h"
#include "unit/CanvasTestSupport.h"

using namespace canvas_test;

// ---- allocation ----

TEST(CairoBitmap, NewBitmapIsEmpty) {
    TBitmap B;
    EXPECT_EQ(B.Width(), 0);
    EXPECT_EQ(B.Height(), 0);
    EXPECT_EQ(B.Surface(), nullptr);
    EXPECT_THROW(B.ScanLine(0), EInvalidGraphicOperation);
}

TEST(CairoBitmap, SecondSideAllocatesAndFillsWithBrushColour) {
    TBitmap B;
    B.SetPixelFormat(pf24bit);
    B.Canvas().Brush.Color = 0x123456;  // bytes blue 0x12, green 0x34, red 0x56
    B.SetWidth(7);
    EXPECT_EQ(B.Surface(), nullptr);
    B.SetHeight(5);
    ASSERT_NE(B.Surface(), nullptr);
    for (int Y = 0; Y < 5; ++Y) {
        const std::uint8_t* Row = B.ScanLine(Y);
        for (int X = 0; X < 7; ++X) {
            EXPECT_EQ(Row[3 * X], 0x12);
            EXPECT_EQ(Row[3 * X + 1], 0x34);
            EXPECT_EQ(Row[3 * X + 2], 0x56);
        }
    }
}

TEST(CairoBitmap, ScanLineOutsideTheRowsThrows) {
    auto B = MakeBitmap(4, 3);
    for (int Y : {-1, 3, 1000}) EXPECT_THROW(B->ScanLine(Y), EInvalidGraphicOperation) << Y;
    EXPECT_NO_THROW(B->ScanLine(2));
}

TEST(CairoBitmap, SystemColourReferenceResolves) {
    EXPECT_EQ(ColorToRGB(clBtnFace), 0xF0F0F0u);
    EXPECT_EQ(ColorToRGB(clWindowText), 0x000000u);
    EXPECT_EQ(ColorToRGB(clSystemColor | 5), 0xFFFFFFu);
    EXPECT_EQ(ColorToRGB(clSystemColor | 200), 0u);
    auto B = MakeBitmap(3, 3, clBtnFace);
    EXPECT_EQ(CountPixels(*B, 0xF0F0F0), 9);
}

TEST(CairoBitmap, ImageTooLargeForCairoFailsInsteadOfDrawingNothing) {
    // Small enough in bytes for a bitmap, wider than a Cairo image can be.
    auto B = MakeBitmap(40000, 2);
    EXPECT_EQ(PixelAt(*B, 39999, 1), Paper);
    EXPECT_THROW(B->Canvas().Ellipse(0, 0, 10, 2), EOutOfResources);
}

// ---- lines ----

TEST(CairoLine, LinesReachingFarBeyondTheBitmapAreClipped) {
    auto B = MakeBitmap(30, 20);
    DrawLine(*B, -2000000000, 5, 2000000000, 5, Ink, 1);
    DrawLine(*B, 12, -2000000000, 12, 2000000000, Blue, 4);
    for (int X = 0; X < 30; ++X) {
        if (std::abs(X - 12) <= 2) continue;  // under the wide line
        EXPECT_EQ(PixelAt(*B, X, 5), Ink) << X;
    }
    for (int Y = 0; Y < 20; ++Y) EXPECT_EQ(PixelAt(*B, 12, Y), Blue) << Y;
}

// ---- ellipse ----

TEST(CairoEllipse, InteriorInBrushColourRimInPenColour) {
    auto B = MakeBitmap(100, 100);
    B->Canvas().Brush.Color = Ink;
    B->Canvas().Pen.Color = Blue;
    B->Canvas().Pen.Width = 8;
    B->Canvas().Ellipse(10, 10, 90, 90);
    EXPECT_EQ(PixelAt(*B, 50, 50), Ink);
    EXPECT_EQ(PixelAt(*B, 50, 20), Ink);
    for (auto [X, Y] : {std::pair{50, 10}, {50, 89}, {10, 50}, {89, 50}})
        EXPECT_EQ(PixelAt(*B, X, Y), Blue) << X << "," << Y;  // the pen centred on the edge
    for (auto [X, Y] : {std::pair{50, 3}, {50, 96}, {3, 50}, {96, 50}, {12, 12}, {87, 87}})
        EXPECT_EQ(PixelAt(*B, X, Y), Paper) << X << "," << Y;
    // Hard edges: nothing but the three colours.
    EXPECT_EQ(CountPixels(*B, Ink) + CountPixels(*B, Blue) + CountPixels(*B, Paper), 100 * 100);
    // Symmetric about the rectangle's centre.
    for (int I = 0; I < 100; ++I) {
        EXPECT_EQ(PixelAt(*B, I, 30), PixelAt(*B, 99 - I, 30)) << I;
        EXPECT_EQ(PixelAt(*B, 30, I), PixelAt(*B, 30, 99 - I)) << I;
    }
}

TEST(CairoEllipse, OnePixelOutlineTouchesFirstAndLastColumn) {
    for (int Width : {0, 1}) {
        auto B = MakeBitmap(100, 100);
        B->Canvas().Brush.Color = Ink;
        B->Canvas().Pen.Color = Blue;
        B->Canvas().Pen.Width = Width;
        B->Canvas().Ellipse(10, 20, 91, 81);  // pixels 10..90 across, 20..80 down
        EXPECT_EQ(PixelAt(*B, 10, 50), Blue);
        EXPECT_EQ(PixelAt(*B, 90, 50), Blue);
        EXPECT_EQ(PixelAt(*B, 50, 20), Blue);
        EXPECT_EQ(PixelAt(*B, 50, 80), Blue);
        EXPECT_EQ(PixelAt(*B, 9, 50), Paper);
        EXPECT_EQ(PixelAt(*B, 91, 50), Paper);
        EXPECT_EQ(PixelAt(*B, 50, 19), Paper);
        EXPECT_EQ(PixelAt(*B, 50, 81), Paper);
        EXPECT_EQ(PixelAt(*B, 12, 50), Ink);
    }
}

TEST(CairoEllipse, FlatRectangleDrawsWithoutFailing) {
    auto B = MakeBitmap(40, 40);
    B->Canvas().Pen.Color = Blue;
    B->Canvas().Pen.Width = 3;
    EXPECT_NO_THROW(B->Canvas().Ellipse(10, 10, 10, 30));
    EXPECT_NO_THROW(B->Canvas().Ellipse(30, 5, 20, 5));
    EXPECT_GT(CountPixels(*B, Blue), 0);
}

// ---- text ----

class CairoText : public ::testing::Test {
protected:
    void SetUp() override { SetScreenPixelsPerInch(96); }
    static void SetFont(TCanvas& C, int Points) {
        C.Font.Name = u"Verdana";
        C.Font.Size = Points;
        C.Font.Color = Blue;
    }
};

TEST_F(CairoText, HeightFollowsTheFontSize) {
    auto B = MakeBitmap(10, 10);
    SetFont(B->Canvas(), 50);
    ASSERT_EQ(B->Canvas().FontPixelHeight(), 67);
    const int H50 = B->Canvas().TextHeight(u"10:10:20");
    // Ascent plus descent: a little more than the em, well under two.
    EXPECT_GE(H50, 67);
    EXPECT_LE(H50, 100);
    SetFont(B->Canvas(), 100);
    const int H100 = B->Canvas().TextHeight(u"10:10:20");
    EXPECT_NEAR(H100, 2 * H50, 2);
}

TEST_F(CairoText, WidthIsTheSumOfTheAdvances) {
    auto B = MakeBitmap(10, 10);
    SetFont(B->Canvas(), 50);
    const int Two = B->Canvas().TextWidth(u"00");
    EXPECT_GT(Two, 30);
    EXPECT_LT(Two, 134);
    EXPECT_EQ(B->Canvas().TextWidth(u"0000"), 2 * Two);
    EXPECT_EQ(B->Canvas().TextWidth(u""), 0);
    const int Colon = B->Canvas().TextWidth(u":");
    EXPECT_EQ(B->Canvas().TextWidth(u"00:00:00"), 3 * Two + 2 * Colon);
    // Non-ASCII text is measured too, not cut short.
    EXPECT_GT(B->Canvas().TextWidth(u"\u00C5\u00C4\u00D6"), B->Canvas().TextWidth(u"\u00C5\u00C4"));
}

TEST_F(CairoText, AnotherFaceOrSizeInBetweenLeavesTheMeasuresAsTheyWere) {
    // The layer keeps the face it resolved last: a change of name or size must resolve anew.
    auto B = MakeBitmap(10, 10);
    TCanvas& C = B->Canvas();
    SetFont(C, 50);
    const int Width = C.TextWidth(u"10:10:20"), Height = C.TextHeight(u"10:10:20");
    C.Font.Name = u"monospace";  // its colons are as wide as its digits
    EXPECT_NE(C.TextWidth(u"10:10:20"), Width) << "measured with the face asked for before";
    C.Font.Size = 20;
    EXPECT_LT(C.TextHeight(u"10:10:20"), Height) << "measured at the size asked for before";
    SetFont(C, 50);
    EXPECT_EQ(C.TextWidth(u"10:10:20"), Width);
    EXPECT_EQ(C.TextHeight(u"10:10:20"), Height);
}

TEST_F(CairoText, BoxInBrushColourGlyphsInFontColourNothingElse) {
    auto B = MakeBitmap(600, 200);
    TCanvas& C = B->Canvas();
    SetFont(C, 50);
    C.Brush.Color = Ink;
    const int W = C.TextWidth(u"10:10:20"), H = C.TextHeight(u"10:10:20");
    const int X0 = 40, Y0 = 30;
    C.TextOut(X0, Y0, u"10:10:20");

    int Glyph = 0;
    std::set<TColor> Seen;
    for (int Y = 0; Y < 200; ++Y)
        for (int X = 0; X < 600; ++X) {
            const TColor P = PixelAt(*B, X, Y);
            const bool InBox = X >= X0 && X < X0 + W && Y >= Y0 && Y < Y0 + H;
            if (!InBox) {
                ASSERT_EQ(P, Paper) << X << "," << Y;
                continue;
            }
            Seen.insert(P);
            Glyph += P == Blue;
        }
    // Unsmoothed glyphs on the box: exactly two colours inside it.
    EXPECT_EQ(Seen, (std::set<TColor>{Ink, Blue}));
    EXPECT_GT(Glyph, W * H / 20);
    EXPECT_LT(Glyph, W * H / 2);
    EXPECT_EQ(PixelAt(*B, X0, Y0), Ink);
    EXPECT_EQ(PixelAt(*B, X0 + W - 1, Y0 + H - 1), Ink);
}

// ---- copies and direct row access ----

TEST(CairoBitmap, AssignCopiesAndStaysIndependent) {
    auto A = MakeBitmap(30, 20);
    DrawLine(*A, 2, 2, 27, 17, Ink, 4);
    SetPixel(*A, 29, 0, Blue);  // one row last written directly, the others drawn
    TBitmap B;
    B.Assign(*A);
    ASSERT_EQ(B.Width(), 30);
    ASSERT_EQ(B.Height(), 20);
    EXPECT_EQ(B.PixelFormat(), pf24bit);
    for (int Y = 0; Y < 20; ++Y)
        for (int X = 0; X < 30; ++X)
            ASSERT_EQ(PixelAt(B, X, Y), PixelAt(*A, X, Y)) << X << "," << Y;
    EXPECT_EQ(PixelAt(B, 29, 0), Blue);

    DrawLine(*A, 0, 19, 29, 19, Blue, 1);
    SetPixel(B, 5, 5, Blue);
    EXPECT_EQ(PixelAt(B, 10, 19), Paper);
    EXPECT_NE(PixelAt(*A, 5, 5), Blue);

    // An empty source empties the target.
    TBitmap Empty;
    B.Assign(Empty);
    EXPECT_EQ(B.Width(), 0);
    EXPECT_EQ(B.Surface(), nullptr);
}

TEST(CairoBitmap, RowWritesAreKeptByLaterDrawing) {
    auto B = MakeBitmap(50, 40);
    DrawLine(*B, 0, 0, 10, 0, Ink, 1);  // the image side is current now
    for (int Y = 0; Y < 40; ++Y) SetPixel(*B, 49, Y, Blue);
    SetPixel(*B, 20, 20, Blue);
    DrawLine(*B, 0, 30, 30, 30, Ink, 3);
    B->Canvas().Ellipse(1, 1, 8, 8);
    for (int Y = 0; Y < 40; ++Y) EXPECT_EQ(PixelAt(*B, 49, Y), Blue) << Y;
    EXPECT_EQ(PixelAt(*B, 20, 20), Blue);
    EXPECT_EQ(PixelAt(*B, 5, 0), Ink);
    EXPECT_EQ(PixelAt(*B, 15, 30), Ink);
    // Drawing over a written pixel replaces it.
    DrawLine(*B, 20, 20, 21, 20, Ink, 1);
    EXPECT_EQ(PixelAt(*B, 20, 20), Ink);
}

TEST(CairoBitmap, RowsStayValidWhileReadTogether) {
    // The halving holds two source rows and one destination row at once.
    auto B = MakeBitmap(8, 8);
    DrawLine(*B, 0, 3, 8, 3, Ink, 1);
    std::uint8_t* Row2 = B->ScanLine(2);
    std::uint8_t* Row3 = B->ScanLine(3);
    EXPECT_EQ(B->ScanLine(2), Row2);
    EXPECT_EQ(Row2[0], 0xE0);
    EXPECT_EQ(Row3[0], 0x30);
    Row2[3] = 0x11;
    EXPECT_EQ(B->ScanLine(2)[3], 0x11);
}

TEST(CairoBitmap, DrawnRowsReadBackExactlyAtEveryWidth) {
    // Rows come back from the drawn image in groups of pixels and a remainder: every width,
    // and no row spills into the next one (rows read bottom up so a spill would remain).
    for (int W = 1; W <= 19; ++W) {
        auto B = MakeBitmap(W, 3);
        DrawLine(*B, 0, 1, W, 1, Ink, 1);
        for (int Y : {2, 1, 0})
            for (int X = 0; X < W; ++X)
                ASSERT_EQ(PixelAt(*B, X, Y), Y == 1 ? Ink : Paper)
                    << "width " << W << " at " << X << "," << Y;
    }
}
