// A drawing call that fails (refused through the drawing layer's test seam, as the graphics system
// may fail one) never leaves a partly drawn face: RenderClock gives the empty bitmap, DrawClock and
// the window's painter the empty picture, whichever call fails. Once drawing works again, so does
// the clock.
#include <gtest/gtest.h>

#include <cstdint>
#include <stdexcept>
#include <vector>

#include "clock/ClockPainter.h"
#include "platform/DrawingFaults.h"
#include "toolbox/Toolz.h"
#include "unit/CanvasTestSupport.h"

namespace {

constexpr int Size = 30;  // drawn at 120 x 120
const TClockColors& C = ClockColors;
constexpr TColor Back = 0xF0CCCC;

TDateTime Time(int Second) { return SafeEncodeDateTime(2012, 1, 1, 10, 10, Second, 0); }

std::unique_ptr<TBitmap> Render(int Second) {
    return RenderClock(4 * Size, true, Time(Second), Back, C.Rim, C.Face, C.HourDot, C.MinuteDot,
                       C.HourHand, C.MinuteHand, C.SecondHand, C.Text);
}

void Draw(TBitmap& Target, int Second) {
    DrawClock(Target, Size, true, Time(Second), Back, C.Rim, C.Face, C.HourDot, C.MinuteDot,
              C.HourHand, C.MinuteHand, C.SecondHand, C.Text);
}

// A picture that is not the clock's, so that leaving it alone shows.
void FillGrey(TBitmap& B) { B.Assign(std::move(*canvas_test::MakeBitmap(Size, Size, 0x777777))); }

void ExpectEmpty(TBitmap& B) {
    EXPECT_EQ(B.Width(), 0);
    EXPECT_EQ(B.Height(), 0);
}

}  // namespace

TEST(DrawingFailure, EveryCallOfTheFaceIsCheckedAndAnyFailureGivesTheEmptyResult) {
    int Calls = 0;
    {
        DrawingLayer::RefuseDrawingCalls Count(1 << 30);
        ASSERT_EQ(Render(20)->Width(), 4 * Size);
        Calls = Count.Calls();
    }
    // At least the dial, the text, 60 minute dots, 12 hour dots and three hands.
    ASSERT_GE(Calls, 77) << "a drawing call whose failure goes unnoticed";

    for (int Granted = 0; Granted < Calls; ++Granted) {
        SCOPED_TRACE(testing::Message() << Granted << " of " << Calls << " calls succeed");
        DrawingLayer::RefuseDrawingCalls Refuse(Granted);
        ExpectEmpty(*Render(20));

        TBitmap Target;
        FillGrey(Target);
        EXPECT_NO_THROW(Draw(Target, 20));
        ExpectEmpty(Target);
        EXPECT_GT(Refuse.Refused(), 0);
    }

    // Drawing works again: the whole face.
    TBitmap Target;
    Draw(Target, 20);
    EXPECT_EQ(Target.Width(), Size);
    EXPECT_EQ(Target.Height(), Size);
}

TEST(DrawingFailure, ThePaintersPictureIsEmptyAfterAFailedCallAndWholeAfterTheNext) {
    // The painter draws a new picture whole and then only the tiles a second changes; a failure in
    // either leaves the empty picture, and the next second paints the whole face again.
    TBitmap Expected;
    Draw(Expected, 22);
    const std::vector<std::uint8_t> Face = canvas_test::PictureBytes(Expected);

    for (const bool Incremental : {false, true}) {
        int Calls = 0;
        {
            TClockPainter Painter;
            TBitmap Picture;
            if (Incremental) Painter.Paint(Picture, Size, true, Time(20), Back, C);
            DrawingLayer::RefuseDrawingCalls Count(1 << 30);
            Painter.Paint(Picture, Size, true, Time(21), Back, C);
            Calls = Count.Calls();
        }
        ASSERT_GT(Calls, 0);

        for (int Granted = 0; Granted < Calls; ++Granted) {
            SCOPED_TRACE(testing::Message()
                         << (Incremental ? "a second's tiles, " : "a new picture, ") << Granted
                         << " of " << Calls << " calls succeed");
            TClockPainter Painter;
            TBitmap Picture;
            FillGrey(Picture);
            if (Incremental) Painter.Paint(Picture, Size, true, Time(20), Back, C);
            {
                DrawingLayer::RefuseDrawingCalls Refuse(Granted);
                Painter.Paint(Picture, Size, true, Time(21), Back, C);
                EXPECT_GT(Refuse.Refused(), 0);
            }
            ExpectEmpty(Picture);
            Painter.Paint(Picture, Size, true, Time(22), Back, C);
            ASSERT_EQ(Picture.Width(), Size);
            EXPECT_EQ(canvas_test::PictureBytes(Picture), Face);
        }
    }
}

TEST(DrawingFailure, AnyOtherErrorReachesThePaintersCallerWithNoHalfDrawnPictureLeft) {
    // A drawing call that breaks as a fault of the program would is neither a lack of memory nor
    // a refusal: the painter lets it through to the caller (and so to the error box). DrawClock
    // absorbs every failure of its drawing, this one too.
    {
        DrawingLayer::BreakDrawingCalls Break;
        TBitmap Target;
        FillGrey(Target);
        EXPECT_NO_THROW(Draw(Target, 20));
        ExpectEmpty(Target);
    }
    TBitmap Expected;
    Draw(Expected, 22);
    const std::vector<std::uint8_t> Face = canvas_test::PictureBytes(Expected);

    enum Start { NewPicture, WholeInPlace, SecondsTiles };
    for (const Start From : {NewPicture, WholeInPlace, SecondsTiles}) {
        const char* What[] = {"a new picture, ", "a whole picture in place, ",
                              "a second's tiles, "};
        // A grey picture of another size is drawn aside; one of the face's size, in place.
        const auto Prepare = [&](TClockPainter& Painter, TBitmap& Picture) {
            if (From == NewPicture)
                Picture.Assign(std::move(*canvas_test::MakeBitmap(Size + 2, Size, 0x777777)));
            else
                FillGrey(Picture);
            if (From == SecondsTiles) Painter.Paint(Picture, Size, true, Time(20), Back, C);
        };
        int Calls = 0;
        {
            TClockPainter Painter;
            TBitmap Picture;
            Prepare(Painter, Picture);
            DrawingLayer::BreakDrawingCalls Count(1 << 30);
            Painter.Paint(Picture, Size, true, Time(21), Back, C);
            Calls = Count.Calls();
        }
        ASSERT_GT(Calls, 0);
        for (int Granted = 0; Granted < Calls; ++Granted) {
            SCOPED_TRACE(testing::Message()
                         << What[From] << Granted << " of " << Calls << " calls succeed");
            TClockPainter Painter;
            TBitmap Picture;
            Prepare(Painter, Picture);
            const std::vector<std::uint8_t> Before = canvas_test::PictureBytes(Picture);
            {
                DrawingLayer::BreakDrawingCalls Break(Granted);
                EXPECT_THROW(Painter.Paint(Picture, Size, true, Time(21), Back, C),
                             std::logic_error);
            }
            if (From == NewPicture) {
                // Drawn aside: the picture it had stays.
                EXPECT_EQ(Picture.Width(), Size + 2);
                EXPECT_EQ(canvas_test::PictureBytes(Picture), Before);
            } else {
                // Drawn on in place: emptied, never left half drawn.
                ExpectEmpty(Picture);
            }
            Painter.Paint(Picture, Size, true, Time(22), Back, C);
            ASSERT_EQ(Picture.Width(), Size);
            EXPECT_EQ(canvas_test::PictureBytes(Picture), Face);
        }
    }
}
