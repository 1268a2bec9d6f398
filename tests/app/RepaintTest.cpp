// What the clock window draws and repaints when it cannot be seen (minimised) and when the screen's
// scale changes or is not one.
#include "AppFixture.h"

#include <cstring>

#include "clock/ClockColors.h"
#include "clock/ClockToolz.h"

namespace {

constexpr TDateTime OneSecond = 1.0 / 86400;

// DrawClock's picture of Size for the clock time, on the window's background.
void ExpectDrawClocksPicture(TfrmMain& Form, int Size) {
    TBitmap Expected;
    const TClockColors& C = ClockColors;
    DrawClock(Expected, Size, true, ClockTime, Form.Color(), C.Rim, C.Face, C.HourDot, C.MinuteDot,
              C.HourHand, C.MinuteHand, C.SecondHand, C.Text);
    TBitmap& Shown = Form.ImageMain.PictureBitmap();
    ASSERT_EQ(Shown.Width(), Size);
    ASSERT_EQ(Shown.Height(), Size);
    for (int Y = 0; Y < Size; ++Y)
        ASSERT_EQ(std::memcmp(Shown.ScanLine(Y), Expected.ScanLine(Y), std::size_t(Size) * 3), 0)
            << "row " << Y;
}

// A copy of the picture's pixels, row after row.
std::vector<std::uint8_t> PixelsOf(TBitmap& Picture) {
    std::vector<std::uint8_t> Pixels;
    for (int Y = 0; Y < Picture.Height(); ++Y)
        Pixels.insert(Pixels.end(), Picture.ScanLine(Y), Picture.ScanLine(Y) + Picture.Width() * 3);
    return Pixels;
}

// Every picture pixel that differs from Before lies in one of the areas repainted since the
// first FromArea, each taken in logical pixels and so covering Scale x Scale picture pixels.
void ExpectChangesRepainted(TBitmap& Picture, const std::vector<std::uint8_t>& Before,
                            std::size_t FromArea, int Scale) {
    const std::vector<TRect>& Areas = Headless::InvalidatedAreas();
    int Changed = 0;
    for (int Y = 0; Y < Picture.Height(); ++Y)
        for (int X = 0; X < Picture.Width(); ++X) {
            const std::size_t At = (std::size_t(Y) * Picture.Width() + X) * 3;
            if (std::memcmp(&Before[At], Picture.ScanLine(Y) + 3 * X, 3) == 0) continue;
            ++Changed;
            bool Covered = false;
            for (std::size_t I = FromArea; I < Areas.size() && !Covered; ++I)
                Covered = X >= Areas[I].Left * Scale && X < Areas[I].Right * Scale &&
                          Y >= Areas[I].Top * Scale && Y < Areas[I].Bottom * Scale;
            ASSERT_TRUE(Covered) << "pixel " << X << ", " << Y << " changed unrepainted";
        }
    EXPECT_GT(Changed, 0);
}

TEST_F(AppTest, MinimisedTicksReadTheTimeButDrawAndRepaintNothing) {
    TfrmMain& Form = Create();
    Form.Show();
    Headless::SetMinimized(Form, true);
    ASSERT_TRUE(Form.Minimized());
    const int InvalidationsBefore = Headless::ImageInvalidations();
    const std::vector<std::uint8_t> Before = PixelsOf(Form.ImageMain.PictureBitmap());
    CanvasTrace Trace;
    for (int Tick = 1; Tick <= 3; ++Tick) {
        Headless::SetNow(SampleNow() + Tick * 61 * OneSecond);
        Headless::FireTimers();
        EXPECT_EQ(ClockTime, SampleNow() + Tick * 61 * OneSecond);
    }
    EXPECT_TRUE(DrawnTimes(Trace).empty());
    EXPECT_EQ(Headless::ImageInvalidations(), InvalidationsBefore);
    EXPECT_EQ(PixelsOf(Form.ImageMain.PictureBitmap()), Before);
}

// Shown again, the picture is the last tick's, as if every tick had drawn, and what differs from
// the picture shown before is repainted. The time is not read again: that is the next tick's.
TEST_F(AppTest, RestoringCatchesUpInOneDrawingOfTheLastTicksTime) {
    TfrmMain& Form = Create();
    Form.PopMainSize400.Click();
    Form.Show();
    const std::vector<std::uint8_t> Before = PixelsOf(Form.ImageMain.PictureBitmap());
    Headless::SetMinimized(Form, true);
    for (int Tick = 1; Tick <= 75; ++Tick) {
        Headless::SetNow(SampleNow() + Tick * OneSecond);
        Headless::FireTimers();
    }
    Headless::SetNow(SampleNow() + 75.5 * OneSecond);
    const std::size_t AreasBefore = Headless::InvalidatedAreas().size();
    CanvasTrace Trace;
    Headless::SetMinimized(Form, false);
    EXPECT_EQ(DrawnTimes(Trace), (std::vector<std::string>{"14:26:51"}));
    EXPECT_EQ(ClockTime, SampleNow() + 75 * OneSecond);
    ExpectDrawClocksPicture(Form, 400);
    ExpectChangesRepainted(Form.ImageMain.PictureBitmap(), Before, AreasBefore, 1);

    // Minimising alone, or showing a window that was not minimised, draws nothing.
    CanvasTrace Quiet;
    Headless::SetMinimized(Form, false);
    Headless::SetMinimized(Form, true);
    EXPECT_TRUE(DrawnTimes(Quiet).empty());
}

// The picture follows a new scale at once, at the time shown: also while F12 holds it, when no
// tick would come to redraw it.
TEST_F(AppTest, AScaleChangeRedrawsAtOnceAtTheScalesResolution) {
    for (const bool Frozen : {false, true}) {
        SCOPED_TRACE(Frozen ? "frozen" : "running");
        Headless::Reset();
        TfrmMain& Form = Create();
        Form.Show();
        if (Frozen) Headless::KeyDown(Form, VK_F12);
        const TDateTime Shown = ClockTime;
        Headless::SetNow(SampleNow() + 20 * OneSecond);
        for (const int Scale : {2, 3, 1}) {
            std::size_t Drawn = 0;
            {
                CanvasTrace Trace;
                Headless::SetScaleFactor(Scale);
                Drawn = DrawnTimes(Trace).size();
            }
            EXPECT_EQ(Drawn, 1u) << Scale;
            EXPECT_EQ(ClockTime, Shown);
            ExpectDrawClocksPicture(Form, 200 * Scale);
        }
    }
}

// On a scaled screen a tick repaints the changed parts only, in the image's logical pixels (the
// picture has Scale of them to each).
TEST_F(AppTest, OnAScaledScreenTicksRepaintOnlyTheChangedPartsInLogicalPixels) {
    for (const int Scale : {2, 3}) {
        SCOPED_TRACE(Scale);
        Headless::Reset();
        Headless::SetScaleFactor(Scale);
        Headless::StoreSetting(u"Size", u"200");
        TfrmMain& Form = Create();
        Form.Show();
        for (const TDateTime Step : {OneSecond, 60 * OneSecond}) {
            const std::vector<std::uint8_t> Before = PixelsOf(Form.ImageMain.PictureBitmap());
            const std::size_t AreasBefore = Headless::InvalidatedAreas().size();
            const int InvalidationsBefore = Headless::ImageInvalidations();
            Headless::SetNow(ClockTime + Step);
            Headless::FireTimers();
            const std::vector<TRect>& Areas = Headless::InvalidatedAreas();
            ASSERT_GT(Areas.size(), AreasBefore);
            // Only parts: no repaint of the whole image.
            EXPECT_EQ(Headless::ImageInvalidations() - InvalidationsBefore,
                      static_cast<int>(Areas.size() - AreasBefore));
            long long Logical = 0;
            for (std::size_t I = AreasBefore; I < Areas.size(); ++I) {
                const TRect& A = Areas[I];
                EXPECT_TRUE(A.Left >= 0 && A.Top >= 0 && A.Right <= 200 && A.Bottom <= 200 &&
                            A.Left < A.Right && A.Top < A.Bottom)
                    << A.Left << ", " << A.Top << " - " << A.Right << ", " << A.Bottom;
                Logical += static_cast<long long>(A.Width()) * A.Height();
            }
            EXPECT_LT(Logical, 200 * 200 / 6);
            ExpectChangesRepainted(Form.ImageMain.PictureBitmap(), Before, AreasBefore, Scale);
            ExpectDrawClocksPicture(Form, 200 * Scale);
        }
    }
}

}  // namespace
