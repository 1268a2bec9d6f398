// What every drawing layer must do with lines, seen on real pixels: wide pens have round ends
// (a zero-length line leaves a disc), one-pixel lines leave out their end point.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <utility>

#include "unit/CanvasTestSupport.h"

using namespace canvas_test;

class WideDot : public ::testing::TestWithParam<int> {};

TEST_P(WideDot, ZeroLengthLineLeavesDiscOfPenWidth) {
    const int W = GetParam();
    const int C = 100;
    auto B = MakeBitmap(200, 200);
    DrawLine(*B, C, C, C, C, Ink, W);
    const int In = W / 2 - 1, Out = W / 2 + 1;
    const int Diag = int((W / 2 - 1) / std::sqrt(2.0));
    const int DiagOut = int(std::ceil((W / 2 + 1) / std::sqrt(2.0)));
    for (auto [Dx, Dy] :
         {std::pair{0, 0}, {In, 0}, {-In, 0}, {0, In}, {0, -In}, {Diag, Diag}, {-Diag, -Diag}})
        EXPECT_EQ(PixelAt(*B, C + Dx, C + Dy), Ink) << "inside at " << Dx << "," << Dy;
    for (auto [Dx, Dy] : {std::pair{Out, 0},
                          {-Out, 0},
                          {0, Out},
                          {0, -Out},
                          {DiagOut, DiagOut},
                          {-DiagOut, DiagOut}})
        EXPECT_EQ(PixelAt(*B, C + Dx, C + Dy), Paper) << "outside at " << Dx << "," << Dy;
    // Round, not square: about pi r^2 pixels.
    const double Area = 3.14159265 * W * W / 4;
    EXPECT_NEAR(CountPixels(*B, Ink), Area, 2.0 * W + 4);
}

INSTANTIATE_TEST_SUITE_P(PenWidths, WideDot, ::testing::Values(4, 8, 16, 32, 64));

TEST(CanvasLine, OnePixelZeroLengthLineDrawsNothing) {
    for (int Width : {0, 1}) {
        auto B = MakeBitmap(20, 20);
        DrawLine(*B, 10, 10, 10, 10, Ink, Width);
        EXPECT_EQ(CountPixels(*B, Ink), 0) << "pen width " << Width;
        EXPECT_EQ(B->Canvas().PenX(), 10);
    }
}

TEST(CanvasLine, OnePixelLineLeavesOutItsEndPoint) {
    struct Case {
        int X1, Y1, X2, Y2;
    };
    for (const Case& K : {Case{5, 10, 25, 10}, Case{25, 10, 5, 10}, Case{10, 3, 10, 30},
                          Case{2, 2, 30, 30}, Case{30, 4, 3, 17}, Case{7, 31, 12, 1}}) {
        for (int Width : {0, 1}) {
            auto B = MakeBitmap(40, 40);
            DrawLine(*B, K.X1, K.Y1, K.X2, K.Y2, Ink, Width);
            const int Steps = std::max(std::abs(K.X2 - K.X1), std::abs(K.Y2 - K.Y1));
            SCOPED_TRACE(::testing::Message() << K.X1 << "," << K.Y1 << " to " << K.X2 << ","
                                              << K.Y2 << " width " << Width);
            EXPECT_EQ(PixelAt(*B, K.X1, K.Y1), Ink);
            EXPECT_EQ(PixelAt(*B, K.X2, K.Y2), Paper);
            // One pixel per step along the longer axis: no gaps, no doubled pixels.
            EXPECT_EQ(CountPixels(*B, Ink), Steps);
            EXPECT_EQ(B->Canvas().PenX(), K.X2);
            EXPECT_EQ(B->Canvas().PenY(), K.Y2);
        }
    }
}

TEST(CanvasLine, WideLineHasItsWidthHardEdgesAndRoundEnds) {
    auto B = MakeBitmap(200, 100);
    DrawLine(*B, 50, 50, 150, 50, Ink, 16);
    // Across the middle: 16 rows of ink, nothing in between ink and paper.
    int Rows = 0;
    for (int Y = 0; Y < 100; ++Y) Rows += PixelAt(*B, 100, Y) == Ink;
    EXPECT_NEAR(Rows, 16, 1);
    EXPECT_EQ(CountPixels(*B, Ink) + CountPixels(*B, Paper), 200 * 100);
    // Beyond each end the cap continues on the axis but not into the corners.
    for (int X : {44, 156}) EXPECT_EQ(PixelAt(*B, X, 50), Ink) << X;
    for (auto [X, Y] : {std::pair{43, 43}, {157, 43}, {43, 57}, {157, 57}})
        EXPECT_EQ(PixelAt(*B, X, Y), Paper) << X << "," << Y;
    for (int X : {40, 160}) EXPECT_EQ(PixelAt(*B, X, 50), Paper) << X;
}
