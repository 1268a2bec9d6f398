// Where the window opens, what it stores at exit, dragging and double-click centring.
#include "AppFixture.h"

namespace {

using Trail = std::vector<std::string>;

// Fixes the geometry that the expected numbers rest on. With a 264 x 287 window in a 1920 x 1040
// work area, centring gives (1920 - 264) / 2 = 828 and (1040 - 287) / 2 = 376, the half pixel
// dropped.
class PlacementTest : public AppTest {
protected:
    void SetUp() override {
        AppTest::SetUp();
        Headless::SetFrame(16, 39);  // a 248 client area is 264 x 287 outside
        Headless::SetWorkArea({0, 0, 1920, 1040});
    }
};

// Coordinates are kept as text, the way the settings file holds them, so a case can also store
// something that is no number.
struct ShowCase {
    const char16_t* X;  // null: not stored
    const char16_t* Y;
    int Left, Top;
};

TEST_F(PlacementTest, FormShowUsesEachStoredCoordinateOrCentresThatAxis) {
    const ShowCase Cases[] = {
        {nullptr, nullptr, 828, 376}, {u"-100", nullptr, -100, 376}, {nullptr, u"40", 828, 40},
        {u"640", u"300", 640, 300},   {u"abc", u"7", 828, 7},  // not an integer: centred
    };
    for (const auto& C : Cases) {
        Headless::Reset();
        // Reset comes after SetUp, so the frame has to be given again. The work area is not, and
        // 828 and 376 hold only if it is 1920 x 1040 after Reset too.
        Headless::SetFrame(16, 39);
        if (C.X) Headless::StoreSetting(u"X", C.X);
        if (C.Y) Headless::StoreSetting(u"Y", C.Y);
        TfrmMain& Form = Create();
        // Drops the option reads and writes made by Create, so the trail below holds just what
        // Show does.
        Headless::ClearProfileLog();
        Form.Show();
        EXPECT_EQ(Form.Left(), C.Left);
        EXPECT_EQ(Form.Top(), C.Top);
        EXPECT_TRUE(Form.Visible());
        EXPECT_FALSE(Form.Native().VisibleWhenShown);  // placed before it became visible
        EXPECT_EQ(Headless::ProfileTrail(), (Trail{"R X", "R Y"}));
        // Two queries are expected in each case, even with both coordinates stored, so the count
        // does not depend on which axis gets centred.
        EXPECT_EQ(Headless::WorkAreaQueries(), 2);
    }
}

// One stored position on a given set of monitors. Name becomes the suffix of the test's name, so
// it must be unique and made of letters, digits or underscores.
struct MonitorCase {
    const char* Name;
    const char16_t* X;  // null: not stored
    const char16_t* Y;
    bool LeftMonitor;  // a monitor left of the primary one, -1920..0
    int Left, Top;
};

// The parameter comes in through WithParamInterface because the fixture already has testing::Test
// as a base; TestWithParam would bring in a second one.
class OffScreenTest : public PlacementTest, public testing::WithParamInterface<MonitorCase> {};

// The window is 264 x 287 outside, its title bar (with the frame above it) 31 high; the primary
// work area is 1920 x 1040, and a second monitor right of it is 1280 x 1024.
TEST_P(OffScreenTest, APositionNoMonitorShowsTheTitleBarOfOpensCentredOthersAreKept) {
    const MonitorCase& C = GetParam();
    // Right and bottom edges are exclusive: column 3199 is the last of the second monitor and 3200
    // is already outside.
    std::vector<TRect> Monitors{{0, 0, 1920, 1040}, {1920, 0, 3200, 1024}};
    if (C.LeftMonitor) Monitors.push_back({-1920, 0, 0, 1080});
    Headless::SetMonitorWorkAreas(Monitors);
    if (C.X) Headless::StoreSetting(u"X", C.X);
    if (C.Y) Headless::StoreSetting(u"Y", C.Y);
    TfrmMain& Form = Create();
    Form.Show();
    EXPECT_EQ(Form.Left(), C.Left);
    EXPECT_EQ(Form.Top(), C.Top);
    // The log is not cleared here, so it runs from start-up to the end of Show. It ends with the
    // two reads: a position given up as off screen is not written back at that point.
    EXPECT_EQ(Headless::ProfileTrail(),
              (Trail{"R Size", "W Size=200", "R ColorScheme", "W ColorScheme=0", "R Transparency",
                     "W Transparency=0", "R AlwaysOnTop", "W AlwaysOnTop=0", "R LockMode",
                     "W LockMode=0", "R X", "R Y"}));
}

// Cases come in pairs around an edge. At X = -250 the window ends at 14 and is kept; at -264 it
// ends at 0 and shows nothing. At Y = -31 the 31 title bar rows end at 0, while -30 leaves row 0
// in view. One bad coordinate centres both axes, so Y = 300 turns into 376. In the last case X +
// 264 does not fit an int.
INSTANTIATE_TEST_SUITE_P(
    Cases, OffScreenTest,
    testing::Values(MonitorCase{"OnTheMonitorLeftOfThePrimary", u"-1200", u"300", true, -1200, 300},
                    MonitorCase{"ThatMonitorRemoved", u"-1200", u"300", false, 828, 376},
                    MonitorCase{"FourteenPixelsShowing", u"-250", u"300", false, -250, 300},
                    MonitorCase{"JustLeftOfTheScreen", u"-264", u"300", false, 828, 376},
                    MonitorCase{"OnePixelOnTheSecondMonitor", u"3199", u"100", false, 3199, 100},
                    MonitorCase{"JustRightOfTheSecondMonitor", u"3200", u"100", false, 828, 376},
                    MonitorCase{"BelowTheShorterSecondMonitor", u"2500", u"1030", false, 828, 376},
                    MonitorCase{"TitleBarsLastRowShowing", u"500", u"1039", false, 500, 1039},
                    MonitorCase{"BelowTheWorkArea", u"500", u"1040", false, 828, 376},
                    MonitorCase{"OnlyTheBodyShowingBelowTheTop", u"500", u"-31", false, 828, 376},
                    MonitorCase{"OneRowOfTheTitleBarShowing", u"500", u"-30", false, 500, -30},
                    MonitorCase{"OnlyXStoredOffScreen", u"5000", nullptr, false, 828, 376},
                    MonitorCase{"Extremes", u"2147483647", u"-2147483648", false, 828, 376}),
    [](const testing::TestParamInfo<MonitorCase>& Info) { return std::string(Info.param.Name); });

TEST_F(PlacementTest, FormDestroyWritesXThenYEvenWhenTheFirstWriteFails) {
    TfrmMain& Form = Create();
    Form.Show();
    // A negative coordinate is an ordinary value and has to reach the file with its sign.
    Form.SetLeft(-5);
    Form.SetTop(123);
    Headless::ClearProfileLog();
    // The form is gone after this call, so Form must not be used again; the checks read the log.
    Application.DestroyForms();
    frmMain = nullptr;
    EXPECT_EQ(Headless::ProfileTrail(), (Trail{"W X=-5", "W Y=123"}));

    Headless::Reset();
    TfrmMain& Second = Create();
    Second.Show();
    // Set only after start-up and Show, so their writes succeed and no option is left waiting to
    // join the two position writes.
    Headless::SetProfileWritesFail(true);
    Headless::ClearProfileLog();
    Application.DestroyForms();
    frmMain = nullptr;
    // Each refused write also reads what the file held then; both writes are made, X first.
    Trail Writes;
    // Keeps the writes and cuts each to its key, as in "W X=", because the position itself does
    // not matter here.
    for (const std::string& Access : Headless::ProfileTrail())
        if (Access.rfind("W ", 0) == 0) Writes.push_back(Access.substr(0, 4));
    EXPECT_EQ(Writes, (Trail{"W X=", "W Y="}));
    EXPECT_TRUE(Headless::ShownErrors().empty());
}

TEST_F(PlacementTest, LeftPressStartsTheSystemMove) {
    TfrmMain& Form = Create();
    Form.SetLeft(100);
    Form.SetTop(100);
    Headless::MouseDown(Form.ImageMain, mbLeft, ssLeft, 50, 60);
    // A pressed mouse button leaves the mouse captured by the window; it has to be let go before
    // the system's own move loop can follow the mouse.
    EXPECT_EQ(Headless::ReleaseCaptureCount(), 1);
    // Fatal on failure, since the next line takes element 0.
    ASSERT_EQ(Headless::PerformCalls().size(), 1u);
    const auto& Call = Headless::PerformCalls()[0];
    EXPECT_EQ(Call.Form, &Form);
    EXPECT_EQ(Call.Msg, WM_SYSCOMMAND);
    // SC_MOVE with HTCAPTION in its low bits asks for a move by mouse, as if the caption had been
    // pressed; SC_MOVE alone would begin a keyboard move.
    EXPECT_EQ(Call.WParam, SC_MOVE | HTCAPTION);
    EXPECT_EQ(Call.LParam, 0);
    // The system moves the window; the program does not place it itself.
    EXPECT_EQ(Form.Left(), 100);
    EXPECT_EQ(Form.Top(), 100);
}

TEST_F(PlacementTest, RightOrMiddlePressStartsNoDrag) {
    TfrmMain& Form = Create();
    for (const TMouseButton Button : {mbRight, mbMiddle})
        Headless::MouseDown(Form.ImageMain, Button, Button == mbRight ? ssRight : ssMiddle);
    EXPECT_EQ(Headless::ReleaseCaptureCount(), 0);
    EXPECT_TRUE(Headless::PerformCalls().empty());
}

TEST_F(PlacementTest, DoubleClickCentresThenTheSecondPressDrags) {
    TfrmMain& Form = Create();
    Form.SetLeft(5);
    Form.SetTop(5);
    Headless::DoubleClick(Form.ImageMain);
    EXPECT_EQ(Form.Left(), 828);
    EXPECT_EQ(Form.Top(), 376);
    // The form was never shown in this test, so both queries come from the centring.
    EXPECT_EQ(Headless::WorkAreaQueries(), 2);
    EXPECT_EQ(Headless::PerformCalls().size(), 1u);
}

TEST_F(PlacementTest, LockBlocksDragAndCentringButNotTheStoredPosition) {
    // Start-up reads the lock, so it has to be stored before Create.
    Headless::StoreSetting(u"LockMode", u"1");
    Headless::StoreSetting(u"X", u"10");
    Headless::StoreSetting(u"Y", u"20");
    TfrmMain& Form = Create();
    ASSERT_TRUE(LockMode);
    Form.Show();
    EXPECT_EQ(Form.Left(), 10);
    // Show makes queries of its own, so the later check compares with this count and not with
    // zero.
    const int QueriesAfterShow = Headless::WorkAreaQueries();
    Headless::DoubleClick(Form.ImageMain);
    Headless::MouseDown(Form.ImageMain, mbLeft, ssLeft);
    EXPECT_EQ(Form.Left(), 10);
    EXPECT_EQ(Form.Top(), 20);
    EXPECT_EQ(Headless::WorkAreaQueries(), QueriesAfterShow);
    EXPECT_EQ(Headless::ReleaseCaptureCount(), 0);
    EXPECT_TRUE(Headless::PerformCalls().empty());

    // A move by the caption bar still counts at exit.
    Form.SetLeft(77);
    Headless::ClearProfileLog();
    Application.DestroyForms();
    frmMain = nullptr;
    // Y is still the stored 20, which shows that neither mouse action moved the window.
    EXPECT_EQ(Headless::ProfileTrail(), (Trail{"W X=77", "W Y=20"}));
}

TEST_F(PlacementTest, UnlockingTakesEffectAtTheNextPress) {
    TfrmMain& Form = Create();
    Form.SetLockMode(true, false);
    Headless::MouseDown(Form.ImageMain, mbLeft, ssLeft);
    EXPECT_TRUE(Headless::PerformCalls().empty());
    // The menu item toggles, so this click turns the lock off. The single call counted below then
    // belongs to the second press, as the first left none.
    Form.PopMainLockPosition.Click();
    Headless::MouseDown(Form.ImageMain, mbLeft, ssLeft);
    EXPECT_EQ(Headless::PerformCalls().size(), 1u);
}

}  // namespace
