// Errors that reach the user (a window that cannot be made, handlers that keep failing while their
// error box is open) and the session ending while a handler runs.
#include "AppFixture.h"

#include <algorithm>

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
