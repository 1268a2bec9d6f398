// The face's text in a font whose glyphs reach beyond their advance boxes: an italic face, whose
// digits lean right at the top. The fonts this program meets elsewhere draw every digit inside its
// box, where ink beyond it never shows: this program runs with a font configuration of its own
// that resolves the face's font to Nimbus Sans Italic.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "clock/ClockToolz.h"
#include "platform/Text.h"
#include "unit/PainterRun.h"
#include "unit/TextInk.h"

namespace {

using painter_test::At;
using painter_test::PainterRun;
using painter_test::Second;
using text_ink::ExpectOverhangHoldsTheInk;
using text_ink::InkReach;

TEST(TextInk, TheMeasuredOverhangHoldsEveryGlyphsInkAndFollowsItClosely) {
    for (const int Size : {200, 400, 57}) {
        SCOPED_TRACE(Size);
        TTextOverhang Over;
        const InkReach Furthest = ExpectOverhangHoldsTheInk(Size, u"0123456789:", Over);
        // The fixture does what it is for: ink beyond the boxes, which the measured overhang
        // follows closely (the outlines' extents, rounded out, against the pixels set).
        ASSERT_GT(Furthest.Right, 1)
            << "no ink right of a box: is the face's font Nimbus Sans Italic?";
        EXPECT_LE(Over.Left, Furthest.Left + 1);
        EXPECT_LE(Over.Right, Furthest.Right + 1);
        EXPECT_LE(Over.Top, Furthest.Top + 1);
        EXPECT_LE(Over.Bottom, Furthest.Bottom + 1);
    }
}

TEST(TextInk, ThePainterRedrawsWhereTheSlantedDigitsReachAndEqualsDrawClock) {
    for (const int Size : {200, 400, 57}) {
        SCOPED_TRACE(Size);
        // Seventy seconds: every last digit many times, tens of seconds turning, a minute turning.
        const TDateTime From = At(10, 14, 25, 250);
        PainterRun Run;
        for (int I = 0; I < 70; ++I)
            if (!Run.Step(Size, true, From + I * Second)) break;
    }
}

}  // namespace

int main(int argc, char** argv) {
    // Before anything reads the font configuration.
    setenv("FONTCONFIG_FILE", MIRVADO_TEST_FONTS_CONF, 1);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
