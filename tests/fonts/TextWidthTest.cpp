// The face's text in a font whose digits differ in width, so that its box grows and shrinks from
// one second to the next. The fonts this program meets elsewhere (Verdana, and DejaVu Sans in its
// place) have digits of one width, where the box never changes: this program runs with a font
// configuration of its own that resolves the face's font to Cantarell.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "clock/ClockToolz.h"
#include "platform/Text.h"
#include "unit/PainterRun.h"

namespace {

using painter_test::At;
using painter_test::PainterRun;
using painter_test::Second;

// The width of the face's text at T, measured as the face measures it.
int TextWidthAt(int Size, TDateTime T) {
    TBitmap B;
    TCanvas& Canvas = B.Canvas();
    Canvas.Font.Name = u"Verdana";
    Canvas.Font.Size = ClockGeometryFor(4 * Size).FontSize;
    return Canvas.TextWidth(TimeText(T));
}

TEST(TextBox, GrowsAndShrinksWithTheDigitsAndThePainterFollows) {
    for (const int Size : {200, 400, 57}) {
        SCOPED_TRACE(Size);
        // Twenty seconds: every last digit, and a tens digit turning.
        const TDateTime From = At(10, 11, 8, 250);
        int Wider = 0, Narrower = 0;
        for (int I = 1; I < 20; ++I) {
            const int Before = TextWidthAt(Size, From + (I - 1) * Second);
            const int After = TextWidthAt(Size, From + I * Second);
            Wider += After > Before;
            Narrower += After < Before;
        }
        ASSERT_GT(Wider, 0) << "the text never grows: is the face's font resolved to Cantarell?";
        ASSERT_GT(Narrower, 0) << "the text never shrinks";

        PainterRun Run;
        for (int I = 0; I < 20; ++I)
            if (!Run.Step(Size, true, From + I * Second)) return;
    }
}

}  // namespace

int main(int argc, char** argv) {
    // Before anything reads the font configuration.
    setenv("FONTCONFIG_FILE", MIRVADO_TEST_FONTS_CONF, 1);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
