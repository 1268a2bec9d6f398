// Halving and picture assembly on real pixels of this platform's drawing layer.
#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "clock/ClockToolz.h"
#include "toolbox/Toolz.h"

namespace {

using Pixel = std::array<int, 3>;  // blue, green, red

// Pixels run row by row, so entry Y * W + X must exist for each position. Three bytes are written
// per pixel whatever Format says; with a wider format only the first pixel of a row is sure to
// start at its own offset.
std::unique_ptr<TBitmap> MakeBitmap(int W, int H, const std::vector<Pixel>& Pixels,
                                    TPixelFormat Format = pf24bit) {
    auto B = std::make_unique<TBitmap>();
    B->SetPixelFormat(Format);
    B->SetWidth(W);
    B->SetHeight(H);
    for (int Y = 0; Y < H; ++Y) {
        std::uint8_t* Row = B->ScanLine(Y);
        for (int X = 0; X < W; ++X)
            for (int K = 0; K < 3; ++K)
                Row[3 * X + K] = static_cast<std::uint8_t>(Pixels[Y * W + X][K]);
    }
    return B;
}

// Reads three bytes a pixel in the order blue, green, red, the layout MakeBitmap writes, so the
// results compare directly with Pixel values.
Pixel At(TBitmap& B, int X, int Y) {
    const std::uint8_t* Row = B.ScanLine(Y);
    return {Row[3 * X], Row[3 * X + 1], Row[3 * X + 2]};
}

// TColor holds red in its lowest byte and Pixel starts with blue, so the order turns round:
// 0xF0CCCC becomes {0xF0, 0xCC, 0xCC} and 0x0000FF becomes {0, 0, 0xFF}, pure red.
Pixel Rgb(TColor C) { return {(C >> 16) & 0xFF, (C >> 8) & 0xFF, C & 0xFF}; }

// Rim and Grey share one value, and so do MinuteDot and SecondHand. A colour alone does not tell
// which part was drawn, so the tests below depend on where they look.
constexpr TColor Back = 0xF0CCCC, Rim = 0x808080, Face = 0xFFFFFF, HourDot = 0x008000,
                 MinuteDot = 0x0000FF, Grey = 0x808080, SecondHand = 0x0000FF;

// The default time is a day number plus milliseconds over those of a day: 36620000 ms is 36620 s,
// or 10 h 10 min 20 s. The positions checked for the hands depend on it.
void Draw(TBitmap& Target, int Size, TDateTime T = 40909.0 + 36620000.0 / 86400000.0) {
    DrawClock(Target, Size, true, T, Back, Rim, Face, HourDot, MinuteDot, Grey, Grey, SecondHand,
              Grey);
}

}  // namespace

TEST(HalveBitmap, TruncatedMeanPerChannel) {
    struct Case {
        std::vector<Pixel> Source;  // 2 x 2
        Pixel Expected;
    };
    // The sums 1019 and 510 give 254.75 and 127.5, which rounding would turn into 255 and 128. In
    // the last case the channels differ (3, 37 and 801, giving 0, 9 and 200), so mixing them up
    // would show.
    const Case Cases[] = {
        {{{255, 255, 255}, {255, 255, 255}, {255, 255, 255}, {254, 254, 254}}, {254, 254, 254}},
        {{{255, 255, 255}, {255, 255, 255}, {0, 0, 0}, {0, 0, 0}}, {127, 127, 127}},
        {{{0, 9, 200}, {0, 9, 200}, {0, 9, 200}, {3, 10, 201}}, {0, 9, 200}},
    };
    for (const Case& C : Cases) {
        auto Half = HalveBitmap(MakeBitmap(2, 2, C.Source));
        ASSERT_EQ(Half->Width(), 1);
        ASSERT_EQ(Half->Height(), 1);
        EXPECT_EQ(Half->PixelFormat(), pf24bit);
        EXPECT_EQ(At(*Half, 0, 0), C.Expected);
    }
}

TEST(HalveBitmap, TwoStagesTruncateTwice) {
    // Quadrant sums 7, 7, 7, 11 in the blue channel: 1 + 1 + 1 + 2 = 5 -> 1, where the mean of
    // all sixteen values would give 2.
    std::vector<Pixel> P(16, Pixel{0, 0, 0});
    auto Set = [&](int X, int Y, int Blue) { P[Y * 4 + X][0] = Blue; };
    Set(0, 0, 7);
    Set(2, 0, 7);
    Set(0, 2, 7);
    // Brings the blue total to 32, exactly 2 for each of 16 pixels. Each quadrant loses a
    // remainder of 3 in the first halving, and those losses pull the final value down to 1.
    Set(2, 2, 8), Set(3, 3, 3);
    auto Once = HalveBitmap(MakeBitmap(4, 4, P));
    auto Twice = HalveBitmap(std::move(Once));
    ASSERT_EQ(Twice->Width(), 1);
    EXPECT_EQ(At(*Twice, 0, 0)[0], 1);
}

TEST(HalveBitmap, EachBlockIsItsOwn) {
    std::vector<Pixel> P;
    // Pixel 4 starts the second row. The channels follow different rules, so a wrong neighbour or
    // a swapped channel changes the means, which are {25, 252, 2} on the left and {45, 250, 4} on
    // the right.
    for (int I = 0; I < 4 * 2; ++I) P.push_back({I * 10, 255 - I, I});
    auto Half = HalveBitmap(MakeBitmap(4, 2, P));
    ASSERT_EQ(Half->Width(), 2);
    ASSERT_EQ(Half->Height(), 1);
    // Block of pixels 0, 1, 4, 5 and block 2, 3, 6, 7.
    EXPECT_EQ(At(*Half, 0, 0),
              (Pixel{(0 + 10 + 40 + 50) / 4, (255 + 254 + 251 + 250) / 4, (0 + 1 + 4 + 5) / 4}));
    EXPECT_EQ(At(*Half, 1, 0),
              (Pixel{(20 + 30 + 60 + 70) / 4, (253 + 252 + 249 + 248) / 4, (2 + 3 + 6 + 7) / 4}));
}

TEST(HalveBitmap, PassesThroughWhatItCannotHalve) {
    struct Case {
        int W, H;
        TPixelFormat Format;
    };
    const Case Cases[] = {
        {3, 2, pf24bit}, {2, 3, pf24bit}, {0, 0, pf24bit}, {2, 2, pf32bit}, {2, 2, pfDevice}};
    for (const Case& C : Cases) {
        // The 0 x 0 case has no pixels to fill, so it takes a fresh bitmap and gets only its
        // format set, which leaves the size as the sole reason for passing it through.
        auto Source =
            C.W ? MakeBitmap(C.W, C.H, std::vector<Pixel>(C.W * C.H, Pixel{1, 2, 3}), C.Format)
                : std::make_unique<TBitmap>();
        if (!C.W) Source->SetPixelFormat(C.Format);
        // Taken before the move, which leaves Source null. Comparing addresses proves that the
        // same object comes back, not an equal copy.
        TBitmap* Raw = Source.get();
        auto Result = HalveBitmap(std::move(Source));
        EXPECT_EQ(Result.get(), Raw) << C.W << "x" << C.H;
        EXPECT_EQ(Result->Width(), C.W);
        EXPECT_EQ(Result->Height(), C.H);
        if (C.W) {
            EXPECT_EQ(At(*Result, 0, 0), (Pixel{1, 2, 3}));
        }
    }
}

TEST(DrawClock, TargetSizes) {
    // The smallest size here that yields a picture is 4; 3, zero and negative sizes leave the
    // target empty in both directions.
    const struct {
        int Size;
        int Edge;
    } Cases[] = {
        {200, 200}, {201, 201}, {13, 13}, {4, 4}, {3, 0}, {0, 0}, {-1, 0}, {-200, 0},
        {1000000, 0} /* render far beyond what can be allocated */};
    for (const auto& C : Cases) {
        TBitmap Target;
        Draw(Target, C.Size);
        EXPECT_EQ(Target.Width(), C.Edge) << C.Size;
        EXPECT_EQ(Target.Height(), C.Edge) << C.Size;
        if (C.Edge) {
            EXPECT_EQ(Target.PixelFormat(), pf24bit);
        }
    }
}

TEST(DrawClock, AFailedRenderEmptiesTheTarget) {
    TBitmap Target;
    // A picture must be there first: a new bitmap could be 0 x 0 anyway, and the zeros below would
    // then prove nothing about clearing.
    Draw(Target, 200);
    ASSERT_EQ(Target.Width(), 200);
    Draw(Target, 3);
    EXPECT_EQ(Target.Width(), 0);
    EXPECT_EQ(Target.Height(), 0);
}

TEST(DrawClock, FaceColoursWhereTheGeometryPutsThem) {
    for (int Size : {200, 400}) {
        SCOPED_TRACE(Size);
        TBitmap Target;
        Draw(Target, Size);  // 10:10:20
        ASSERT_EQ(Target.Width(), Size);
        const int Last = Size - 1;
        // Corners keep the background; the dial is white between the centre and 3 o'clock.
        for (auto [X, Y] : {std::pair{0, 0}, {Last, 0}, {0, Last}, {Last, Last}, {2, 2}})
            EXPECT_EQ(At(Target, X, Y), Rgb(Back)) << X << "," << Y;
        // At 200 this reads (50, 125), left of the centre and below it, away from all three hands
        // at 10:10:20.
        EXPECT_EQ(At(Target, Size / 4, Size * 5 / 8), Rgb(Face));
        // The 3 o'clock hour dot: render (768, 400) at 800, i.e. (192, 100) at 200.
        EXPECT_EQ(At(Target, Size * 192 / 200, Size / 2), Rgb(HourDot));
        // Half-way along the hour hand (10:10 -> towards (220, 273) of 800): grey.
        EXPECT_EQ(At(Target, Size * 310 / 800, Size * 336 / 800), Rgb(Grey));
        // The second hand at 20 seconds points at 4 o'clock; it is only one or two pixels wide,
        // so look for a clearly red pixel next to the point half-way out.
        bool Red = false;
        for (int DY = -1; DY <= 1; ++DY)
            for (int DX = -1; DX <= 1; ++DX) {
                // White and the hand's red both have a red byte of 255, so blending them at the
                // hand's edge lowers only blue and green. Values under 128 mean that the hand
                // covers about half the pixel or more.
                const Pixel P = At(Target, Size * 559 / 800 + DX, Size * 492 / 800 + DY);
                Red = Red || (P[2] == 255 && P[0] < 128 && P[1] < 128);
            }
        EXPECT_TRUE(Red);
    }
}

TEST(DrawClock, SystemColourBackgroundFillsTheCorners) {
    TBitmap Target;
    // clBtnFace names a system colour and holds no red, green and blue bytes of its own, so the
    // expected corner goes through ColorToRGB before Rgb takes it apart.
    DrawClock(Target, 100, false, 0.0, clBtnFace, Rim, Face, HourDot, MinuteDot, Grey, Grey,
              SecondHand, Grey);
    ASSERT_EQ(Target.Width(), 100);
    EXPECT_EQ(At(Target, 0, 0), Rgb(static_cast<TColor>(ColorToRGB(clBtnFace))));
}
