// Menu commands, toggles, F12 and the shortcuts of the clock window.
#include "AppFixture.h"

namespace {

using Trail = std::vector<std::string>;

// One menu item with the effects its click must have. Pointers to members let the table be written
// down before a form exists.
struct FixedCommand {
    TMenuItem TfrmMain::*Item;
    const char* Write;  // the one settings write expected
    TMenuItem TfrmMain::*Checked;
};

// All rows run on one form, so each click starts from the state the row before it left; the size,
// for example, goes to 400 and then back to 200.
TEST_F(AppTest, EachFixedValueItemAppliesWritesChecksAndRedraws) {
    const FixedCommand Commands[] = {
        {&TfrmMain::PopMainSize400, "W Size=400", &TfrmMain::PopMainSize400},
        {&TfrmMain::PopMainSize200, "W Size=200", &TfrmMain::PopMainSize200},
        {&TfrmMain::PopMainColorScheme0, "W ColorScheme=0", &TfrmMain::PopMainColorScheme0},
        {&TfrmMain::PopMainColorScheme1, "W ColorScheme=1", &TfrmMain::PopMainColorScheme1},
        {&TfrmMain::PopMainColorScheme2, "W ColorScheme=2", &TfrmMain::PopMainColorScheme2},
        {&TfrmMain::PopMainColorScheme3, "W ColorScheme=3", &TfrmMain::PopMainColorScheme3},
        {&TfrmMain::PopMainColorScheme4, "W ColorScheme=4", &TfrmMain::PopMainColorScheme4},
        {&TfrmMain::PopMainColorScheme5, "W ColorScheme=5", &TfrmMain::PopMainColorScheme5},
        {&TfrmMain::PopMainColorScheme6, "W ColorScheme=6", &TfrmMain::PopMainColorScheme6},
        {&TfrmMain::PopMainTransparencyCase3, "W Transparency=3",
         &TfrmMain::PopMainTransparencyCase3},
        {&TfrmMain::PopMainTransparencyCase2, "W Transparency=2",
         &TfrmMain::PopMainTransparencyCase2},
        {&TfrmMain::PopMainTransparencyCase1, "W Transparency=1",
         &TfrmMain::PopMainTransparencyCase1},
        {&TfrmMain::PopMainTransparencyNone, "W Transparency=0",
         &TfrmMain::PopMainTransparencyNone},
    };
    TfrmMain& Form = Create();
    for (const auto& C : Commands) {
        Headless::ClearProfileLog();
        // Made anew for each row, like the cleared log above, so that the counts below belong to
        // this click alone.
        CanvasTrace Trace;
        (Form.*C.Item).Click();
        // The whole trail is compared, so a second write or a stray read during the click fails as
        // well.
        EXPECT_EQ(Headless::ProfileTrail(), Trail{C.Write});
        EXPECT_EQ(DrawnTimes(Trace).size(), 1u) << C.Write;
        EXPECT_TRUE((Form.*C.Checked).Checked) << C.Write;
    }
}

// Follows each option to the place where it shows: the colour in form and picture, the
// transparency in the blend settings, the size in control, bitmap and window.
TEST_F(AppTest, OptionValuesTakeEffectWhereTheyLive) {
    TfrmMain& Form = Create();
    // Colours are 0x00BBGGRR, blue in the high byte: scheme 2, 0xF0CCCC, is the blue one and
    // scheme 6, 0xCCCCF0, the red one. CornerPixel builds its result in the same order, so the two
    // compare directly.
    const TColor Schemes[7] = {0xCCCCCC, 0xF0CCF0, 0xF0CCCC, 0xF0F0CC,
                               0xCCF0CC, 0xCCF0F0, 0xCCCCF0};
    TMenuItem* const SchemeItems[7] = {&Form.PopMainColorScheme0, &Form.PopMainColorScheme1,
                                       &Form.PopMainColorScheme2, &Form.PopMainColorScheme3,
                                       &Form.PopMainColorScheme4, &Form.PopMainColorScheme5,
                                       &Form.PopMainColorScheme6};
    for (int I = 0; I < 7; ++I) {
        SchemeItems[I]->Click();
        EXPECT_EQ(Form.Color(), Schemes[I]) << "scheme " << I;
        EXPECT_EQ(CornerPixel(Form), std::uint32_t(Schemes[I])) << "scheme " << I;
        // Looks at all seven items after each click, so a check mark left on the previous scheme
        // is caught.
        for (int J = 0; J < 7; ++J) EXPECT_EQ(SchemeItems[J]->Checked, I == J);
    }

    struct Mode {
        TMenuItem* Item;
        bool Blend;
        int Value;
    };
    // The order takes blending from on to off and on again: None must switch it off and put the
    // value back to 255, fully opaque, and Case1 must switch it on once more.
    const Mode Modes[] = {{&Form.PopMainTransparencyCase3, true, 160},
                          {&Form.PopMainTransparencyNone, false, 255},
                          {&Form.PopMainTransparencyCase1, true, 240},
                          {&Form.PopMainTransparencyCase2, true, 200},
                          {&Form.PopMainTransparencyCase3, true, 160}};
    for (const auto& M : Modes) {
        M.Item->Click();
        EXPECT_EQ(Form.AlphaBlend(), M.Blend) << M.Value;
        EXPECT_EQ(Form.AlphaBlendValue(), M.Value);
        int CheckedCount = 0;
        for (TMenuItem* Item : Form.PopMainTransparency.Items()) CheckedCount += Item->Checked;
        EXPECT_EQ(CheckedCount, 1);
        EXPECT_TRUE(M.Item->Checked);
    }

    Form.PopMainSize400.Click();
    EXPECT_EQ(Form.ImageMain.Width(), 400);
    // The client area is the image plus 24 on either side: 400 + 48 = 448.
    EXPECT_EQ(Form.ClientWidth(), 448);
    EXPECT_EQ(Form.ImageMain.PictureBitmap().Width(), 400);
    EXPECT_FALSE(Form.PopMainSize200.Checked);
}

// The window must grow to the right and downwards from where the user put it. Left and top differ,
// so mixing them up would show.
TEST_F(AppTest, SizeChangeKeepsTheWindowsTopLeftCorner) {
    TfrmMain& Form = Create();
    Form.SetLeft(300);
    Form.SetTop(200);
    Form.PopMainSize400.Click();
    EXPECT_EQ(Form.Left(), 300);
    EXPECT_EQ(Form.Top(), 200);
    // The outer width adds 16 for the window frame to the client width of 448.
    EXPECT_EQ(Form.Width(), 448 + 16);
}

TEST_F(AppTest, AlwaysOnTopToggleReadsTheFormStyle) {
    TfrmMain& Form = Create();
    CanvasTrace Trace;
    Headless::ClearProfileLog();
    Form.PopMainAlwaysOnTop.Click();
    EXPECT_EQ(Form.FormStyle(), fsStayOnTop);
    EXPECT_TRUE(Form.PopMainAlwaysOnTop.Checked);
    Form.PopMainAlwaysOnTop.Click();
    EXPECT_EQ(Form.FormStyle(), fsNormal);
    EXPECT_FALSE(Form.PopMainAlwaysOnTop.Checked);
    EXPECT_EQ(Headless::ProfileTrail(), (Trail{"W AlwaysOnTop=1", "W AlwaysOnTop=0"}));
    EXPECT_EQ(DrawnTimes(Trace).size(), 2u);

    // The style, not the check mark, decides.
    Form.SetFormStyle(fsStayOnTop);
    // The last click left the item unchecked, so a toggle that went by the mark would switch the
    // style on again and write 1 instead of 0.
    Form.PopMainAlwaysOnTop.Click();
    EXPECT_EQ(Form.FormStyle(), fsNormal);
    EXPECT_EQ(Headless::ProfileTrail().back(), "W AlwaysOnTop=0");
}

// Three clicks with the flag reset by hand after the first: false to true, false to true, true to
// false, hence the writes 1, 1, 0. Going by the check mark, the second click would have written 0.
TEST_F(AppTest, LockToggleReadsLockMode) {
    TfrmMain& Form = Create();
    CanvasTrace Trace;
    Headless::ClearProfileLog();
    Form.PopMainLockPosition.Click();
    EXPECT_TRUE(LockMode);
    EXPECT_TRUE(Form.PopMainLockPosition.Checked);
    LockMode = false;  // the flag, not the check mark, decides
    Form.PopMainLockPosition.Click();
    EXPECT_TRUE(LockMode);
    Form.PopMainLockPosition.Click();
    EXPECT_FALSE(LockMode);
    EXPECT_FALSE(Form.PopMainLockPosition.Checked);
    EXPECT_EQ(Headless::ProfileTrail(), (Trail{"W LockMode=1", "W LockMode=1", "W LockMode=0"}));
    EXPECT_EQ(DrawnTimes(Trace).size(), 3u);
}

// F12 switches between a stopped clock at a fixed time and the running one. It is pressed without
// a modifier and with Shift, Ctrl and Alt in turn, and must act alike, unlike the menu shortcuts,
// which need their exact keys.
TEST_F(AppTest, F12FreezesAtTenPastTenAndReleasesWithTheTimeReadAfresh) {
    TfrmMain& Form = Create();
    for (const TShiftState Shift : {TShiftState(0), ssShift, ssCtrl, ssAlt}) {
        CanvasTrace Trace;
        Headless::KeyDown(Form, VK_F12, Shift);
        EXPECT_FALSE(Form.TimerMain.Enabled());
        EXPECT_FALSE(Headless::TimerRunning(Form.TimerMain));
        EXPECT_EQ(ClockTime, SafeEncodeDateTime(2012, 1, 1, 10, 10, 20, 0));
        // The same moment worked out without the encoder: day 40909 is 1 January 2012, and
        // 10:10:20 is 36620 seconds, or 36620000 of the day's 86400000 milliseconds.
        EXPECT_DOUBLE_EQ(ClockTime, 40909.0 + 36620000.0 / 86400000.0);
        // Nothing is checked here directly; a tick that drew would add a third entry to the times
        // compared at the end of the pass.
        Headless::FireTimers();  // a stopped timer does not tick

        const TDateTime Later = SafeEncodeDateTime(2022, 2, 2, 7, 8, 9, 10);
        Headless::SetNow(Later);
        Headless::KeyDown(Form, VK_F12, Shift);
        EXPECT_TRUE(Headless::TimerRunning(Form.TimerMain));
        // Counted from now, aimed at the turn after 07:08:09.010.
        EXPECT_EQ(Form.TimerMain.Interval(), 990u + TickMargin);
        EXPECT_EQ(ClockTime, Later);
        EXPECT_EQ(DrawnTimes(Trace), (Trail{"10:10:20", "07:08:09"})) << "shift " << Shift;
        // Puts the time back so that the next modifier is tried from the same starting point.
        Headless::SetNow(SampleNow());
    }
}

TEST_F(AppTest, OtherKeysDoNothing) {
    TfrmMain& Form = Create();
    CanvasTrace Trace;
    // 0x7A and 0x7C are F11 and F13, the neighbours of F12.
    for (const std::uint16_t Key : {std::uint16_t(0x7A), std::uint16_t('A'), std::uint16_t(0x7C)})
        Headless::KeyDown(Form, Key);
    EXPECT_TRUE(DrawnTimes(Trace).empty());
    EXPECT_TRUE(Headless::TimerRunning(Form.TimerMain));
    EXPECT_TRUE(Headless::InfoBoxes().empty());
}

TEST_F(AppTest, OptionChangesWhileFrozenRedrawTheFrozenTime) {
    TfrmMain& Form = Create();
    Headless::KeyDown(Form, VK_F12);
    // Moves the time on, so a redraw that read the clock again would show 01:02:03 instead of the
    // frozen 10:10:20.
    Headless::SetNow(SafeEncodeDateTime(2030, 1, 1, 1, 2, 3, 0));
    CanvasTrace Trace;
    Form.PopMainSize400.Click();
    Form.PopMainColorScheme5.Click();
    Form.PopMainTransparencyCase1.Click();
    EXPECT_EQ(DrawnTimes(Trace), (Trail{"10:10:20", "10:10:20", "10:10:20"}));
    EXPECT_EQ(Form.ImageMain.PictureBitmap().Width(), 400);
}

// The near misses come first, since a box once shown or a termination once asked for would hide
// whether they had done anything.
TEST_F(AppTest, ShortCutsRunOnlyOnTheirExactKeys) {
    TfrmMain& Form = Create();
    Headless::KeyDown(Form, VK_F1, ssShift);
    Headless::KeyDown(Form, 'Q', ssCtrl | ssShift);
    Headless::KeyDown(Form, 'Q', ssCtrl | ssAlt);
    EXPECT_TRUE(Headless::InfoBoxes().empty());
    EXPECT_FALSE(Application.Terminated());

    Headless::KeyDown(Form, VK_F1);
    EXPECT_EQ(Headless::InfoBoxes().size(), 1u);
    Headless::KeyDown(Form, 'Q', ssCtrl);
    EXPECT_TRUE(Application.Terminated());
}

TEST_F(AppTest, PopupMenuRunsTheChosenItem) {
    TfrmMain& Form = Create();
    // Has to be set before the click that opens the menu, and serves that one popup: the second
    // right click chooses nothing.
    Headless::ChooseOnNextPopup(Form.PopMainSize400);
    Headless::RightClick(Form, &Form.ImageMain);
    EXPECT_EQ(Form.ImageMain.Width(), 400);
    Headless::RightClick(Form);  // on the margin: the form's menu, nothing chosen
    EXPECT_EQ(Headless::Popups().size(), 2u);
}

}  // namespace
