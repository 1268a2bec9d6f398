// SetSize, by which a bitmap takes a new size in the memory it has: every pixel filled afresh with
// the brush, nothing of an earlier picture showing, drawing unchanged. Reshape and NativeScanLine,
// by which the clock's scratch bitmap takes each window's shape without a fill and is filled and
// read in the drawing layer's own layout.
#include <gtest/gtest.h>

#include "unit/CanvasTestSupport.h"

using namespace canvas_test;

TEST(BitmapSetSize, FillsEveryPixelAfreshEvenAtTheSameSize) {
    auto B = MakeBitmap(60, 40);
    DrawLine(*B, 0, 0, 59, 39, Ink, 9);
    SetPixel(*B, 59, 39, Blue);
    B->Canvas().Brush.Color = Blue;
    B->SetSize(60, 40);
    EXPECT_EQ(CountPixels(*B, Blue), 60 * 40);
}

TEST(BitmapSetSize, SmallerSizesUseTheSameMemoryAndShowNothingOld) {
    auto B = MakeBitmap(200, 150);
    DrawLine(*B, 0, 75, 199, 75, Ink, 20);
    const std::uint8_t* Row0 = B->ScanLine(0);
    const struct { int W, H; } Sizes[] = {{37, 91}, {200, 150}, {1, 1}, {150, 13}, {199, 149}};
    for (const auto& S : Sizes) {
        SCOPED_TRACE(testing::Message() << S.W << " x " << S.H);
        B->Canvas().Brush.Color = Paper;
        B->SetSize(S.W, S.H);
        ASSERT_EQ(B->Width(), S.W);
        ASSERT_EQ(B->Height(), S.H);
        EXPECT_EQ(B->ScanLine(0), Row0) << "made again instead of reusing its memory";
        EXPECT_EQ(CountPixels(*B, Paper), S.W * S.H);
        // Drawing and reading back work on the new size as on a new bitmap.
        DrawLine(*B, 0, S.H / 2, S.W, S.H / 2, Ink, 1);
        EXPECT_EQ(PixelAt(*B, S.W - 1, S.H / 2), Ink);
        EXPECT_EQ(CountPixels(*B, Ink), S.W);
    }
}

TEST(BitmapSetSize, LargerThanItsMemoryMakesNewPixels) {
    auto B = MakeBitmap(30, 30);
    DrawLine(*B, 0, 0, 29, 29, Ink, 5);
    B->Canvas().Brush.Color = Blue;
    B->SetSize(31, 200);
    ASSERT_EQ(B->Width(), 31);
    ASSERT_EQ(B->Height(), 200);
    EXPECT_EQ(CountPixels(*B, Blue), 31 * 200);
    B->SetSize(0, 0);
    EXPECT_EQ(B->Width(), 0);
    EXPECT_THROW(B->ScanLine(0), EInvalidGraphicOperation);
}

TEST(BitmapReshape, KeepsTheMemoryAndPixelsWrittenInTheLayersOwnRowsAreDrawnOn) {
    auto B = MakeBitmap(60, 40);
    const std::uint8_t* Row0 = B->NativeScanLine(0);
    const struct { int W, H; } Refused[] = {{61, 10}, {10, 41}, {0, 10}, {10, -1}};
    for (const auto& S : Refused) EXPECT_FALSE(B->Reshape(S.W, S.H)) << S.W << " x " << S.H;
    EXPECT_EQ(B->Width(), 60);
    EXPECT_EQ(B->Height(), 40);
    TBitmap Empty;
    EXPECT_FALSE(Empty.Reshape(1, 1));

    ASSERT_TRUE(B->Reshape(30, 20));
    EXPECT_EQ(B->Width(), 30);
    EXPECT_EQ(B->Height(), 20);
    EXPECT_EQ(B->NativeScanLine(0), Row0) << "made again instead of reusing its memory";
    EXPECT_THROW(B->NativeScanLine(20), EInvalidGraphicOperation);

    // Every pixel written in the layer's own layout (every other row reached through ScanLine
    // first, as a backend may then keep it apart), a line drawn over one row: read back through
    // either kind of row, the written pixels stay and the line covers its row.
    const int P = TBitmap::NativePixelBytes();
    ASSERT_GE(P, 3);
    for (int Y = 0; Y < 20; Y += 2) B->ScanLine(Y);
    const auto Written = [](int X, int Y) {
        return TColor(0x11 + X) << 16 | TColor(Y) << 8 | 0x77;
    };
    for (int Y = 0; Y < 20; ++Y) {
        std::uint8_t* Row = B->NativeScanLine(Y);
        for (int X = 0; X < 30; ++X) {
            const TColor C = Written(X, Y);
            Row[P * X] = std::uint8_t(C >> 16), Row[P * X + 1] = std::uint8_t(C >> 8),
                    Row[P * X + 2] = std::uint8_t(C);
        }
    }
    DrawLine(*B, 0, 10, 30, 10, Ink, 1);
    for (int Y = 0; Y < 20; ++Y) {
        const std::uint8_t* Native = B->NativeScanLine(Y);
        for (int X = 0; X < 30; ++X) {
            const TColor Want = Y == 10 ? Ink : Written(X, Y);
            const TColor Got = TColor(Native[P * X]) << 16 | TColor(Native[P * X + 1]) << 8 |
                               TColor(Native[P * X + 2]);
            ASSERT_EQ(Got, Want) << "native row, " << X << "," << Y;
        }
    }
    for (int Y = 0; Y < 20; ++Y)
        for (int X = 0; X < 30; ++X)
            ASSERT_EQ(PixelAt(*B, X, Y), Y == 10 ? Ink : Written(X, Y)) << X << "," << Y;
}
