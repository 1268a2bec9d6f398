// Where a text's glyphs really set pixels, against the box TextOut fills: to hold a measured
// overhang against.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>

#include "clock/ClockToolz.h"
#include "platform/Text.h"
#include "unit/CanvasTestSupport.h"

namespace text_ink {

// How far the ink reaches beyond the box on each side, in pixels; 0 when it stays inside.
struct InkReach {
    int Left = 0, Top = 0, Right = 0, Bottom = 0;
};

// Draws Text in the face's font at Size's render scale on a sheet with room on every side, and
// finds how far its ink reaches beyond the box that TextOut fills.
inline InkReach DrawnInk(int Size, const UnicodeString& Text) {
    TBitmap Measure;
    TCanvas& M = Measure.Canvas();
    M.Font.Name = u"Verdana";
    M.Font.Size = ClockGeometryFor(4 * Size).FontSize;
    const int W = M.TextWidth(Text), H = M.TextHeight(Text);
    const int Room = H;
    auto Sheet = canvas_test::MakeBitmap(W + 2 * Room, H + 2 * Room, canvas_test::Paper);
    TCanvas& C = Sheet->Canvas();
    C.Font = M.Font;
    C.Font.Color = canvas_test::Ink;
    C.Brush.Color = canvas_test::Blue;
    C.TextOut(Room, Room, Text);
    InkReach Reach;
    for (int Y = 0; Y < Sheet->Height(); ++Y)
        for (int X = 0; X < Sheet->Width(); ++X) {
            if (canvas_test::PixelAt(*Sheet, X, Y) != canvas_test::Ink) continue;
            Reach.Left = std::max(Reach.Left, Room - X);
            Reach.Right = std::max(Reach.Right, X + 1 - (Room + W));
            Reach.Top = std::max(Reach.Top, Room - Y);
            Reach.Bottom = std::max(Reach.Bottom, Y + 1 - (Room + H));
        }
    return Reach;
}

// Checks that the overhang measured for Glyphs holds the ink of each of them drawn alone, as
// does the overhang measured for that glyph alone; returns the furthest the drawn ink reached.
inline InkReach ExpectOverhangHoldsTheInk(int Size, const UnicodeString& Glyphs,
                                          TTextOverhang& Measured) {
    TBitmap B;
    TCanvas& C = B.Canvas();
    C.Font.Name = u"Verdana";
    C.Font.Size = ClockGeometryFor(4 * Size).FontSize;
    Measured = C.TextOverhang(Glyphs);
    InkReach Furthest;
    for (const char16_t G : Glyphs) {
        const UnicodeString One(1, G);
        SCOPED_TRACE(ToUtf8(One));
        const InkReach Drawn = DrawnInk(Size, One);
        const TTextOverhang Own = C.TextOverhang(One);
        for (const TTextOverhang& Over : {Measured, Own}) {
            EXPECT_LE(Drawn.Left, Over.Left);
            EXPECT_LE(Drawn.Right, Over.Right);
            EXPECT_LE(Drawn.Top, Over.Top);
            EXPECT_LE(Drawn.Bottom, Over.Bottom);
        }
        Furthest.Left = std::max(Furthest.Left, Drawn.Left);
        Furthest.Top = std::max(Furthest.Top, Drawn.Top);
        Furthest.Right = std::max(Furthest.Right, Drawn.Right);
        Furthest.Bottom = std::max(Furthest.Bottom, Drawn.Bottom);
    }
    return Furthest;
}

}  // namespace text_ink
