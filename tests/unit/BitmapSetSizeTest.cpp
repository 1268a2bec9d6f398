// SetSize, by which the clock's scratch bitmap takes each tile's size in the memory it has: every
// pixel filled afresh with the brush, nothing of an earlier picture showing, drawing unchanged.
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
