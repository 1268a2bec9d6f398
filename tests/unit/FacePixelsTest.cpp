// The final 400-pixel face as DrawClock leaves it (drawn at 1600, halved twice), on this
// platform's drawing layer: each element in a colour of its own, looked at where the geometry
// puts it. The coordinates are worked out by hand from the 1600-pixel drawing (U = 64, centre 800,
// dots at radius 736): an output pixel shows an element's exact colour when the whole 4 x 4 block
// it comes from lies inside that element.
#include <gtest/gtest.h>

#include <utility>

#include "clock/ClockToolz.h"
#include "toolbox/Toolz.h"
#include "unit/CanvasTestSupport.h"

namespace {

using canvas_test::PixelAt;

constexpr TColor Back = 0xF0CCCC, Rim = 0x800080, Face = 0xFFFFFF, HourDot = 0x008000,
                 MinuteDot = 0x0000FF, HourHand = 0x404040, MinuteHand = 0x606000,
                 SecondHand = 0xFF0000, TextColor = 0x00C000;

class FinalFace : public testing::Test {
protected:
    static void SetUpTestSuite() {
        Picture = new TBitmap;
        DrawClock(*Picture, 400, true, SafeEncodeDateTime(2012, 1, 1, 10, 10, 20, 0), Back, Rim,
                  Face, HourDot, MinuteDot, HourHand, MinuteHand, SecondHand, TextColor);
    }
    static void TearDownTestSuite() {
        delete Picture;
        Picture = nullptr;
    }
    void SetUp() override {
        ASSERT_EQ(Picture->Width(), 400);
        ASSERT_EQ(Picture->Height(), 400);
    }
    static TColor At(int X, int Y) { return PixelAt(*Picture, X, Y); }
    static TBitmap* Picture;
};
TBitmap* FinalFace::Picture = nullptr;

struct Spot {
    int X, Y;
    TColor Color;
    const char* What;
};

TEST_F(FinalFace, EachElementHasItsColourWhereTheGeometryPutsIt) {
    const Spot Spots[] = {
        // Outside the dial.
        {0, 0, Back, "corner"},
        {399, 399, Back, "corner"},
        {1, 200, Back, "left of the rim"},
        // The rim: a 16-pixel pen centred on the ellipse (16, 16)-(1584, 1584), 8 to 23 and 1576
        // to 1591 across the middle.
        {3, 200, Rim, "rim left"},
        {4, 200, Rim, "rim left"},
        {395, 200, Rim, "rim right"},
        {396, 200, Rim, "rim right"},
        {200, 3, Rim, "rim top"},
        {200, 396, Rim, "rim bottom"},
        {7, 200, Face, "inside the rim"},
        // The dial where nothing is drawn on it.
        {130, 270, Face, "dial"},
        {270, 300, Face, "dial"},
        {100, 200, Face, "dial"},
        // Minute dots (16 across) of minutes 1, 2, 46 and 48: centres (877, 68), (953, 80),
        // (68, 723) and (100, 573).
        {219, 17, MinuteDot, "minute 1"},
        {238, 20, MinuteDot, "minute 2"},
        {17, 180, MinuteDot, "minute 46"},
        {25, 143, MinuteDot, "minute 48"},
        {222, 17, Face, "between minutes 1 and 2"},
        // Hour dots (64 across) at 3, 6 and 9 o'clock: (1536, 800), (800, 1536), (64, 800).
        {384, 200, HourDot, "3 o'clock"},
        {200, 384, HourDot, "6 o'clock"},
        {16, 200, HourDot, "9 o'clock"},
        {380, 200, HourDot, "3 o'clock, off centre"},
        // The hour hand, 32 wide, from the centre towards (439, 546).
        {172, 180, HourHand, "hour hand 30 %"},
        {145, 161, HourHand, "hour hand 60 %"},
        {132, 152, HourHand, "hour hand 75 %, over the text box"},
        // The minute hand, 16 wide, towards (1320, 524).
        {239, 179, MinuteHand, "minute hand 30 %"},
        {258, 168, MinuteHand, "minute hand 45 %"},
        {278, 158, MinuteHand, "minute hand 60 %"},
        {297, 148, MinuteHand, "minute hand 75 %"},
        // Beside the minute hand, off its width.
        {278, 163, Face, "below the minute hand"},
    };
    for (const Spot& S : Spots)
        EXPECT_EQ(At(S.X, S.Y), S.Color) << S.What << " at " << S.X << "," << S.Y << ": 0x"
                                         << std::hex << At(S.X, S.Y) << " instead of 0x" << S.Color;
}

TEST_F(FinalFace, TheSecondHandPointsToFourOClockOverTheOthers) {
    // Eight wide at 1600, two at 400: its colour shows clearly even where a block is only partly
    // covered. Towards (1437, 1168): at 50 % (1118.5, 984), i.e. output (279.6, 246).
    int Marked = 0;
    for (int Dy = -1; Dy <= 1; ++Dy)
        for (int Dx = -1; Dx <= 1; ++Dx) {
            const TColor P = At(279 + Dx, 246 + Dy);
            Marked += ((P >> 16) & 0xFF) >= 0xC0 && (P & 0xFF) <= 0x80;  // much blue, little red
        }
    EXPECT_GT(Marked, 0);
    // The centre, where all three meet, is the second hand's.
    EXPECT_EQ(At(200, 200), SecondHand);
}

TEST_F(FinalFace, TheTimeTextSitsOnTheFaceColourAboveTheCentre) {
    // The text's box is centred 200 above the centre at 1600, i.e. on row 150 here. In the middle
    // of the text (clear of the hands at ten past ten) there are only the text colour, the face
    // colour behind it and blends of the two: red and blue channels equal, green at least as high.
    int Text = 0, Behind = 0, Other = 0;
    for (int Y = 140; Y <= 160; ++Y)
        for (int X = 150; X <= 250; ++X) {
            const TColor P = At(X, Y);
            const int B = (P >> 16) & 0xFF, G = (P >> 8) & 0xFF, R = P & 0xFF;
            Text += P == TextColor;
            Behind += P == Face;
            Other += !(R == B && G >= R);
        }
    EXPECT_GT(Text, 20) << "no text";
    EXPECT_GT(Behind, 200) << "no face colour behind the text";
    EXPECT_EQ(Other, 0) << "colours other than the text's and the face's in the text";
    // Below the centre there is no text at all.
    int Below = 0;
    for (int Y = 215; Y < 390; ++Y)
        for (int X = 10; X < 390; ++X) Below += At(X, Y) == TextColor;
    EXPECT_EQ(Below, 0);
}

}  // namespace
