// The ink of the face's text beyond its box, measured from the font in use: whatever font the
// system gives for the face's, every glyph's pixels lie within what is measured, since the painter
// redraws no further around a changed text. (tests/fonts/TextInkTest.cpp does the same with a
// font whose glyphs do reach beyond their boxes.)
#include <gtest/gtest.h>

#include <functional>

#include "platform/DrawingFaults.h"
#include "unit/TextInk.h"

namespace {

TEST(TextOverhang, HoldsEveryGlyphsInkInTheFaceFont) {
    for (const int Size : {200, 400, 57, 22}) {
        SCOPED_TRACE(Size);
        TTextOverhang Over;
        // The clock's digits and colon, and letters whose ink reaches far (j's tail, f's hook).
        text_ink::ExpectOverhangHoldsTheInk(Size, u"0123456789:fjyQ", Over);
    }
}

// The painter's plan measures the ink with the text's box: a graphics system that cannot measure
// it refuses it as it refuses the box, through the same seam.
TEST(TextOverhang, IsRefusedAsTheOtherMeasurementsAre) {
    const struct {
        const char* What;
        std::function<void(TCanvas&)> Measure;
    } Cases[] = {
        {"width", [](TCanvas& C) { C.TextWidth(u"10:10:20"); }},
        {"height", [](TCanvas& C) { C.TextHeight(u"10:10:20"); }},
        {"overhang", [](TCanvas& C) { C.TextOverhang(u"10:10:20"); }},
    };
    for (const auto& Case : Cases) {
        SCOPED_TRACE(Case.What);
        TBitmap B;
        B.Canvas().Font.Name = u"Verdana";
        B.Canvas().Font.Size = 50;
        DrawingLayer::RefuseDrawingCalls Refuse;
        EXPECT_THROW(Case.Measure(B.Canvas()), EOutOfResources);
        EXPECT_EQ(Refuse.Calls(), 1);
    }
}

}  // namespace
