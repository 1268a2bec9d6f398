// Errors that reach the user (a window that cannot be made, handlers that keep failing while their
// error box is open) and the session ending while a handler runs.
#include "AppFixture.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>

#include "clock/ClockColors.h"
#include "clock/ClockToolz.h"
#include "platform/DrawingFaults.h"

#include "app/Mirvado.h"

namespace {

using Trail = std::vector<std::string>;

TEST_F(AppTest, AWindowWithoutItsTimerIsReportedInAnErrorBoxAndTheProgramEnds) {
    Headless::FailTimerStarts(true);
    bool Ran = false;
    Headless::Script([&] { Ran = true; });
    EXPECT_EQ(MirvadoMain(), 1);
    EXPECT_EQ(Headless::ShownErrors(), std::vector<std::string>{"Not enough timers available"});
    EXPECT_FALSE(Ran);
    EXPECT_EQ(frmMain, nullptr);
    EXPECT_EQ(Application.MainForm(), nullptr);
    // The window was never shown: no position of it is stored.
    EXPECT_EQ(Setting(u"X"), "<none>");
}

TEST_F(AppTest, AHandlerFailingOnEveryTickShowsOneBoxAtATime) {
    TfrmMain& Form = Create();
    int Ticks = 0;
    Form.TimerMain.SetOnTimer([&](TObject*) {
        ++Ticks;
        throw EOutOfResources("Out of system resources");
    });
    int KeyFailures = 0;
    Form.OnKeyDown = [&](TObject*, std::uint16_t&, TShiftState) {
        ++KeyFailures;
        throw EOutOfResources("Key failed");
    };
    // The box's modal loop lets ticks through while it is open; another handler failing meanwhile
    // gets a box of its own.
    Headless::WhileErrorBoxOpen([&] {
        Headless::FireTimers();
        Headless::FireTimers();
        if (KeyFailures == 0) Headless::KeyDown(Form, 'A');
    });

    Headless::FireTimers();
    EXPECT_EQ(Ticks, 5);  // the first, two in its box, two in the key's box inside it
    EXPECT_EQ(KeyFailures, 1);
    EXPECT_EQ(Headless::ShownErrors(),
              (std::vector<std::string>{"Out of system resources", "Key failed"}));

    // Once the box is closed, the next failure is shown again.
    Headless::FireTimers();
    EXPECT_EQ(Headless::ShownErrors().size(), 3u);
    EXPECT_EQ(Headless::ShownErrors().back(), "Out of system resources");
    EXPECT_TRUE(Headless::TimerRunning(Form.TimerMain));
}

// A tick or a command whose drawing fails. A drawing call refused (as the graphics system may
// refuse one) leaves the empty picture without a word, as DrawClock does. A lack of memory for a
// new picture's pixels, and any error that is no failure of the graphics system but a fault, go
// to the error box. No partly drawn face stays: the picture is empty, or the one shown before.
// The timer carries on, and the next tick draws the whole face.
TEST_F(AppTest, ADrawingThatFailsLeavesNoHalfFaceAndOnlyWhatIsNoRefusalReachesTheErrorBox) {
    using Failure = std::unique_ptr<DrawingLayer::RefuseFaults>;
    const struct {
        const char* What;
        std::function<Failure()> Fail;
        bool NewSize;  // the failing step is the Size 400 command (a new picture) or a tick
        bool Shown;    // an error box
        int Width;     // of the picture after it: 0 for empty, 200 for the one shown before
    } Cases[] = {
        {"a refused drawing call in a tick",
         [] { return std::make_unique<DrawingLayer::RefuseDrawingCalls>(); }, false, false, 0},
        // The face's text is measured three times (height, width, the ink beyond its box) for
        // the plan of the second; the third, or the fourth, of what the second changed, is refused.
        {"a refused measurement of the text's ink",
         [] { return std::make_unique<DrawingLayer::RefuseDrawingCalls>(2); }, false, false, 0},
        {"a refused measurement of what a tick changed",
         [] { return std::make_unique<DrawingLayer::RefuseDrawingCalls>(3); }, false, false, 0},
        {"a refused drawing call in a new picture",
         [] { return std::make_unique<DrawingLayer::RefuseDrawingCalls>(); }, true, false, 0},
        {"no memory for a new picture",
         [] { return std::make_unique<DrawingLayer::RefuseAllocations>(); }, true, true, 200},
        {"a broken drawing call in a tick",
         [] { return std::make_unique<DrawingLayer::BreakDrawingCalls>(); }, false, true, 0},
        {"a broken drawing call half way through a tick",
         [] { return std::make_unique<DrawingLayer::BreakDrawingCalls>(3); }, false, true, 0},
        {"a broken drawing call in a new picture",
         [] { return std::make_unique<DrawingLayer::BreakDrawingCalls>(); }, true, true, 200},
    };
    for (const auto& Case : Cases) {
        SCOPED_TRACE(Case.What);
        TearDown();
        SetUp();
        TfrmMain& Form = Create();
        TBitmap& Picture = Form.ImageMain.PictureBitmap();
        ASSERT_EQ(Picture.Width(), 200);
        std::vector<std::uint8_t> Before;
        for (int Y = 0; Y < 200; ++Y)
            Before.insert(Before.end(), Picture.ScanLine(Y), Picture.ScanLine(Y) + 600);
        Headless::SetNow(SampleNow() + 1.0 / 86400);
        {
            Failure Failing = Case.Fail();
            if (Case.NewSize)
                Form.PopMainSize400.Click();
            else
                Headless::FireTimers();
            EXPECT_GT(Failing->Refused(), 0);
        }
        EXPECT_EQ(Headless::ShownErrors().size(), Case.Shown ? 1u : 0u);
        if (Case.Shown && !Headless::ShownErrors().empty() &&
            std::string(Case.What).find("broken") != std::string::npos) {
            EXPECT_EQ(Headless::ShownErrors()[0], "A drawing call broke");
        }
        TBitmap& After = Form.ImageMain.PictureBitmap();
        ASSERT_EQ(After.Width(), Case.Width);
        if (Case.Width == 200) {
            std::vector<std::uint8_t> Now;
            for (int Y = 0; Y < 200; ++Y)
                Now.insert(Now.end(), After.ScanLine(Y), After.ScanLine(Y) + 600);
            EXPECT_TRUE(Now == Before) << "the picture shown before was changed";
        }
        EXPECT_TRUE(Headless::TimerRunning(Form.TimerMain));

        // The next tick draws the whole face, at the size now chosen.
        Headless::SetNow(SampleNow() + 2.0 / 86400);
        Headless::FireTimers();
        const int Size = Case.NewSize ? 400 : 200;
        TBitmap Expected;
        const TClockColors& C = ClockColors;
        DrawClock(Expected, Size, true, ClockTime, Form.Color(), C.Rim, C.Face, C.HourDot,
                  C.MinuteDot, C.HourHand, C.MinuteHand, C.SecondHand, C.Text);
        TBitmap& Shown = Form.ImageMain.PictureBitmap();
        ASSERT_EQ(Shown.Width(), Size);
        for (int Y = 0; Y < Size; ++Y)
            ASSERT_EQ(std::memcmp(Shown.ScanLine(Y), Expected.ScanLine(Y), std::size_t(Size) * 3),
                      0)
                << "row " << Y;
    }
}

// The session ends while a handler is still running (here a menu command, whose redraw lets the
// message through): the position is stored at once, the handler finishes on a living window, and
// the window is freed when the loop has returned.
TEST_F(AppTest, TheSessionEndingInsideAHandlerStoresThePositionAtOnceAndFreesTheWindowAfterwards) {
    Headless::SetArguments({u"/english"});
    std::string StoredAtOnce;
    bool AliveAfterHandler = false;
    bool RanAfterEnd = false;
    Headless::Script([&] {
        frmMain->SetLeft(321);
        frmMain->SetTop(123);
        Headless::Post([&] {
            Application.EndSession();
            StoredAtOnce = Setting(u"X") + "," + Setting(u"Y");
        });
        frmMain->PopMainColorScheme3.Click();
        AliveAfterHandler = Application.MainForm() == frmMain && frmMain->Color() == 0xF0F0CC &&
                            !frmMain->Visible();
    });
    Headless::Script([&] { RanAfterEnd = true; });

    EXPECT_EQ(MirvadoMain(), 0);
    EXPECT_EQ(StoredAtOnce, "321,123");
    EXPECT_TRUE(AliveAfterHandler);
    EXPECT_FALSE(RanAfterEnd);
    EXPECT_EQ(Application.MainForm(), nullptr);
    // OnDestroy ran once: the position was written once.
    const Trail Writes = Headless::ProfileTrail();
    EXPECT_EQ(std::count(Writes.begin(), Writes.end(), "W X=321"), 1);
    EXPECT_EQ(Setting(u"ColorScheme"), "3");
}

}  // namespace
