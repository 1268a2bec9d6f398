// Start-up: the five options read, applied without redraw, written back; one drawing; the tick.
#include "AppFixture.h"

#include <cstring>

#include "app/Mirvado.h"
#include "clock/ClockToolz.h"

namespace {

using Trail = std::vector<std::string>;

// Each option is read and at once written back, so an empty file ends up holding all five
// defaults. The position keys are missing from the trail because the window has not been shown.
TEST_F(AppTest, StartUpReadsAndWritesTheFiveKeysInOrderThenDrawsOnce) {
    // Must exist before Create, or the drawing made during start-up would go unrecorded.
    CanvasTrace Trace;
    TfrmMain& Form = Create();

    EXPECT_EQ(Headless::ProfileTrail(),
              (Trail{"R Size", "W Size=200", "R ColorScheme", "W ColorScheme=0", "R Transparency",
                     "W Transparency=0", "R AlwaysOnTop", "W AlwaysOnTop=0", "R LockMode",
                     "W LockMode=0"}));
    for (const auto& Access : Headless::ProfileLog()) {
        EXPECT_EQ(ToUtf8(Access.File), ToUtf8(Headless::SettingsFile));
        // A flush entry is checked for its file only, not for a section.
        if (Access.What != Headless::ProfileAccess::Flush) {
            EXPECT_EQ(ToUtf8(Access.Section), "Main");
        }
    }
    // Drawn once, at the time read at start-up, while the window is still hidden.
    EXPECT_EQ(DrawnTimes(Trace), (Trail{"14:25:36"}));
    // The drawing and ClockTime come from one reading of the clock; the trace shows whole seconds,
    // this the exact value.
    EXPECT_EQ(ClockTime, SampleNow());
    EXPECT_FALSE(Form.Visible());
    EXPECT_EQ(Form.ImageMain.PictureBitmap().Width(), 200);
    EXPECT_EQ(Form.ImageMain.PictureBitmap().Height(), 200);
    EXPECT_EQ(CornerPixel(Form), 0xCCCCCCu);  // scheme 0 around the dial

    // Defaults: size 200, scheme 0, opaque, normal, unlocked.
    EXPECT_EQ(Form.ClientWidth(), 248);
    EXPECT_EQ(Form.ClientHeight(), 248);
    EXPECT_EQ(Form.Color(), 0xCCCCCC);
    EXPECT_FALSE(Form.AlphaBlend());
    EXPECT_EQ(Form.AlphaBlendValue(), 255);
    EXPECT_EQ(Form.FormStyle(), fsNormal);
    EXPECT_FALSE(LockMode);
    EXPECT_TRUE(Form.PopMainSize200.Checked);
    EXPECT_TRUE(Form.PopMainColorScheme0.Checked);
    EXPECT_TRUE(Form.PopMainTransparencyNone.Checked);
    EXPECT_FALSE(Form.PopMainAlwaysOnTop.Checked);
    EXPECT_FALSE(Form.PopMainLockPosition.Checked);
}

TEST_F(AppTest, LayoutBeforeStartUpAndTimerStartedByBindingTheTick) {
    TfrmMain& Form = Create();
    EXPECT_EQ(Form.ImageMain.Left(), 24);
    EXPECT_EQ(Form.ImageMain.Top(), 24);
    // The menu hangs on both the image and the form, so a right click on the margin around the
    // dial finds it as well.
    EXPECT_EQ(Form.ImageMain.PopupMenu, &Form.PopMain);
    EXPECT_EQ(Form.PopupMenu(), &Form.PopMain);
    EXPECT_EQ(Form.Caption(), u"Mirvado 1.20");
    EXPECT_EQ(Form.PopMainAbout.ShortCut, VK_F1);
    EXPECT_EQ(Form.PopMainClose.ShortCut, scCtrl | 'Q');
    EXPECT_TRUE(Headless::TimerRunning(Form.TimerMain));
    // Started with 1000 ms when the tick was bound, then aimed at the turn of the second after the
    // time start-up read (14:25:36.250).
    EXPECT_EQ(Headless::TimerStarts(Form.TimerMain), 2);
    // At 36.250 s the next second is 1000 - 250 = 750 ms away, and TickMargin is added on top of
    // that.
    EXPECT_EQ(Form.TimerMain.Interval(), 750u + TickMargin);
    EXPECT_EQ(Application.MainForm(), &Form);
}

// Each value differs from its default, so an option that was read but not applied would show up
// here.
TEST_F(AppTest, StoredOptionsAreAppliedWithTheirCheckMarks) {
    Headless::StoreSetting(u"Size", u"400");
    Headless::StoreSetting(u"ColorScheme", u"3");
    Headless::StoreSetting(u"Transparency", u"2");
    Headless::StoreSetting(u"AlwaysOnTop", u"1");
    Headless::StoreSetting(u"LockMode", u"1");
    TfrmMain& Form = Create();

    EXPECT_EQ(Form.ImageMain.Width(), 400);
    EXPECT_EQ(Form.ImageMain.Height(), 400);
    EXPECT_EQ(Form.ClientWidth(), 448);
    EXPECT_EQ(Form.ClientHeight(), 448);
    EXPECT_EQ(Form.ImageMain.PictureBitmap().Width(), 400);
    // Colours are laid out as blue, green, red from the high byte down, so this one has blue F0,
    // green F0 and red CC. The corner of the picture lies outside the dial and must match it, or a
    // square would show around the clock.
    EXPECT_EQ(Form.Color(), 0xF0F0CC);
    EXPECT_EQ(CornerPixel(Form), 0xF0F0CCu);
    EXPECT_TRUE(Form.AlphaBlend());
    EXPECT_EQ(Form.AlphaBlendValue(), 200);
    EXPECT_EQ(Form.FormStyle(), fsStayOnTop);
    EXPECT_TRUE(LockMode);

    EXPECT_FALSE(Form.PopMainSize200.Checked);
    EXPECT_TRUE(Form.PopMainSize400.Checked);
    // Listed in scheme order, so the index is the number stored under ColorScheme.
    TMenuItem* const Schemes[] = {&Form.PopMainColorScheme0, &Form.PopMainColorScheme1,
                                  &Form.PopMainColorScheme2, &Form.PopMainColorScheme3,
                                  &Form.PopMainColorScheme4, &Form.PopMainColorScheme5,
                                  &Form.PopMainColorScheme6};
    // Goes through all seven items, so a check mark left on the default scheme 0 fails as well as
    // a missing one on 3.
    for (int I = 0; I < 7; ++I) EXPECT_EQ(Schemes[I]->Checked, I == 3) << "scheme " << I;
    EXPECT_FALSE(Form.PopMainTransparencyNone.Checked);
    EXPECT_FALSE(Form.PopMainTransparencyCase1.Checked);
    EXPECT_TRUE(Form.PopMainTransparencyCase2.Checked);
    EXPECT_FALSE(Form.PopMainTransparencyCase3.Checked);
    EXPECT_TRUE(Form.PopMainAlwaysOnTop.Checked);
    EXPECT_TRUE(Form.PopMainLockPosition.Checked);
}

// The menu offers 200 and 400 only, but any size in the file is honoured: 300 gives a 300 pixel
// image in a 348 pixel client area and is not rounded to a menu entry.
TEST_F(AppTest, StoredSizeOutsideTheMenuIsAppliedWithNoItemCheckedAndKept) {
    for (const int Size : {300, 500, 120}) {
        Headless::Reset();
        Headless::StoreSetting(u"Size", FromUtf8(std::to_string(Size)));
        TfrmMain& Form = Create();
        EXPECT_EQ(Form.ImageMain.Width(), Size);
        EXPECT_EQ(Form.ImageMain.Height(), Size);
        EXPECT_EQ(Form.ClientWidth(), Size + 48);
        EXPECT_EQ(Form.ClientHeight(), Size + 48);
        EXPECT_EQ(Form.ImageMain.PictureBitmap().Width(), Size);
        EXPECT_FALSE(Form.PopMainSize200.Checked) << Size;
        EXPECT_FALSE(Form.PopMainSize400.Checked) << Size;
        // Start-up writes back the value it read, so the file keeps a size that no menu item
        // stands for.
        EXPECT_EQ(Setting(u"Size"), std::to_string(Size));
    }
}

// On a scaled screen the window keeps its logical size and the stored size, while the picture
// has the device pixels that the image covers, so it is shown without stretching.
TEST_F(AppTest, OnAScaledScreenThePictureIsDrawnAtDeviceResolution) {
    // Size is in logical pixels and Picture in device pixels, normally Scale * Size: 120 at scale
    // 3 gives 360.
    struct Case {
        int Scale, Size, Picture;
    };
    for (const Case C :
         {Case{1, 200, 200}, Case{2, 200, 400}, Case{2, 400, 800}, Case{3, 120, 360},
          Case{2, 2000000000, 0}}) {  // twice that is no int: no picture, no overflow
        Headless::Reset();
        // Has to follow Reset and precede Create, because the first picture is drawn during
        // start-up at the scale in force then.
        Headless::SetScaleFactor(C.Scale);
        Headless::StoreSetting(u"Size", FromUtf8(std::to_string(C.Size)));
        TfrmMain& Form = Create();
        EXPECT_EQ(Form.ImageMain.Width(), C.Size) << C.Scale << " " << C.Size;
        // The sum is done in 64 bits before the cast; even for the largest case it is 2000000048,
        // which still fits an int.
        EXPECT_EQ(Form.ClientWidth(), static_cast<int>(C.Size + 48LL)) << C.Scale << " " << C.Size;
        EXPECT_EQ(Form.ImageMain.PictureBitmap().Width(), C.Picture) << C.Scale << " " << C.Size;
        EXPECT_EQ(Form.ImageMain.PictureBitmap().Height(), C.Picture) << C.Scale << " " << C.Size;
        EXPECT_EQ(Setting(u"Size"), std::to_string(C.Size));
        // An empty picture has no corner to read, so the case with Picture 0 skips this check.
        if (C.Picture > 0) {
            EXPECT_EQ(CornerPixel(Form), 0xCCCCCCu);
        }
    }
}

TEST_F(AppTest, HostileStoredSizesKeepTheirWindowAndLearnTheEmptyPictureCheaply) {
    // Client is written out for each case, since Size + 48 does not hold at the top of the int
    // range.
    struct Case {
        int Size, Client, Picture;
    };
    // At four times 6689 a side is 26756 pixels, which at 3 bytes each comes to 2147650608 bytes,
    // just over int's largest 2147483647. Four times 1073741829 is 4294967316, less 2^32 is 20,
    // and a quarter of that is the 5 expected. The smallest int is written as a subtraction
    // because 2147483648 is no int literal.
    const Case Cases[] = {
        {2147483647, 2147483647, 0},  // the client size is held at int's largest, not wrapped
        {-2147483647 - 1, -2147483647 - 1 + 48, 0},
        {6689, 6689 + 48, 0},              // the face at four times the size cannot be made
        {1073741829, 1073741829 + 48, 5},  // four times it wraps to 20, as DrawClock takes it
    };
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.Size);
        Headless::Reset();
        Headless::StoreSetting(u"Size", FromUtf8(std::to_string(C.Size)));
        TfrmMain& Form = Create();
        EXPECT_EQ(Form.ClientWidth(), C.Client);
        EXPECT_EQ(Form.ClientHeight(), C.Client);
        EXPECT_EQ(Form.ImageMain.PictureBitmap().Width(), C.Picture);
        // Only the window and picture give way; the stored number survives unchanged, even where
        // the client size was capped.
        EXPECT_EQ(Setting(u"Size"), std::to_string(C.Size));
    }
}

TEST_F(AppTest, TicksRepaintOnlyWhatChangedAndShowDrawClocksPicture) {
    TfrmMain& Form = Create();
    Form.PopMainSize400.Click();
    // The list of areas only grows, and start-up and the size change may have added to it, so the
    // tick's own areas are those from this index on.
    const auto Before = Headless::InvalidatedAreas().size();
    Headless::SetNow(SampleNow() + 1.0 / 86400);
    Headless::FireTimers();
    const auto& Areas = Headless::InvalidatedAreas();
    ASSERT_GT(Areas.size(), Before);
    long long Repainted = 0;
    for (auto A = Areas.begin() + static_cast<std::ptrdiff_t>(Before); A != Areas.end(); ++A)
        Repainted += static_cast<long long>(A->Width()) * A->Height();
    // The areas must add up to less than 400 * 400 / 8 = 20000 pixels. Overlapping ones count
    // twice, so the sum can only overstate what was repainted.
    EXPECT_LT(Repainted, 400 * 400 / 8);

    TBitmap Expected;
    // Draws the whole clock afresh as the reference, so a tick that updates parts of the old
    // picture must end with the same pixels. The colours are spelled out here and not taken from
    // the program's table, which pins the default palette too.
    DrawClock(Expected, 400, true, ClockTime, Form.Color(), clGray, clWhite, clGreen, clRed, clGray,
              clGray, clRed, clGray);
    TBitmap& Shown = Form.ImageMain.PictureBitmap();
    ASSERT_EQ(Shown.Width(), 400);
    // Compares row by row, 400 * 3 = 1200 bytes each, because ScanLine gives the address of one
    // row and the rows need not follow one another in memory.
    for (int Y = 0; Y < 400; ++Y)
        ASSERT_EQ(std::memcmp(Shown.ScanLine(Y), Expected.ScanLine(Y), 400 * 3), 0) << "row " << Y;
}

TEST_F(AppTest, StoredColorSchemeOutsideTheRangeKeepsTheButtonFace) {
    // The nearest values on either side of the valid 0 to 6.
    for (const char16_t* Stored : {u"7", u"-1"}) {
        Headless::Reset();
        Headless::StoreSetting(u"ColorScheme", Stored);
        TfrmMain& Form = Create();
        EXPECT_EQ(Form.Color(), clBtnFace) << ToUtf8(Stored);
        // clBtnFace names a system colour and is not itself an RGB value, so it is resolved before
        // being compared with a pixel.
        EXPECT_EQ(CornerPixel(Form), ColorToRGB(clBtnFace)) << ToUtf8(Stored);
        for (TMenuItem* Item : Form.PopMainColorScheme.Items())
            EXPECT_FALSE(Item->Checked) << ToUtf8(Stored);
        EXPECT_EQ(Setting(u"ColorScheme"), ToUtf8(Stored));
    }
}

TEST_F(AppTest, StoredTransparencyOutsideTheRangeLeavesTheWindowOpaque) {
    // One past the last menu entry, 3. The number is kept in the file although it has no effect.
    Headless::StoreSetting(u"Transparency", u"4");
    TfrmMain& Form = Create();
    EXPECT_FALSE(Form.AlphaBlend());
    EXPECT_EQ(Form.AlphaBlendValue(), 255);
    for (TMenuItem* Item : Form.PopMainTransparency.Items()) EXPECT_FALSE(Item->Checked);
    EXPECT_EQ(Setting(u"Transparency"), "4");
}

// Unlike an integer out of range, which stays in the file, text that is no integer is replaced
// there by the default when start-up writes the options back.
TEST_F(AppTest, UnreadableValuesFallBackToTheirDefaults) {
    Headless::StoreSetting(u"Size", u"big");
    Headless::StoreSetting(u"LockMode", u"yes");
    TfrmMain& Form = Create();
    EXPECT_EQ(Form.ImageMain.Width(), 200);
    EXPECT_FALSE(LockMode);
    EXPECT_EQ(Setting(u"Size"), "200");
    EXPECT_EQ(Setting(u"LockMode"), "0");
}

TEST_F(AppTest, EachTickReadsTheTimeAndRedraws) {
    TfrmMain& Form = Create();
    CanvasTrace Trace;
    // One millisecond before midnight: the seconds must be cut off, not rounded, or the clock
    // would show 00:00:00.
    const TDateTime Later = SafeEncodeDateTime(2021, 5, 3, 23, 59, 59, 999);
    Headless::SetNow(Later);
    Headless::FireTimers();
    EXPECT_EQ(ClockTime, Later);
    EXPECT_EQ(DrawnTimes(Trace), (Trail{"23:59:59"}));
    EXPECT_EQ(Form.ImageMain.PictureBitmap().Width(), 200);
}

TEST_F(AppTest, DrawNowLetsWaitingMessagesThroughAfterThePictureIsReplaced) {
    TfrmMain& Form = Create();
    CanvasTrace Trace;
    // Starts at a count that no drawing here produces, so a message that never ran cannot pass for
    // one that saw a single drawing.
    std::size_t DrawsSeenByMessage = 99;
    // Runs when DrawNow lets messages through. Seeing 1 means the drawing was already done by
    // then; 0 would mean the messages came first.
    Headless::Post([&] { DrawsSeenByMessage = DrawnTimes(Trace).size(); });
    Form.DrawNow();
    EXPECT_EQ(DrawsSeenByMessage, 1u);
    EXPECT_EQ(Headless::PendingMessages(), 0u);
}

TEST_F(AppTest, ErrorEscapingAHandlerIsShownAndTheProgramCarriesOn) {
    TfrmMain& Form = Create();
    // Makes the tick fail midway, at the repaint request, so the exception leaves the timer
    // handler.
    Headless::FailNextInvalidate("Out of system resources");
    // A second later, so the tick has something to repaint.
    Headless::SetNow(SampleNow() + 1.0 / 86400);
    Headless::FireTimers();
    // The error is shown once and goes no further; otherwise FireTimers would have thrown into the
    // test.
    ASSERT_EQ(Headless::ShownErrors(), (std::vector<std::string>{"Out of system resources"}));
    EXPECT_TRUE(Headless::TimerRunning(Form.TimerMain));

    // The next tick and the next command work as before.
    CanvasTrace Trace;
    // The clock was not moved on, yet this tick draws again. It is one of the two drawings counted
    // below, the other being the size change.
    Headless::FireTimers();
    Form.PopMainSize400.Click();
    EXPECT_EQ(DrawnTimes(Trace).size(), 2u);
    EXPECT_EQ(Form.ImageMain.PictureBitmap().Width(), 400);
    EXPECT_EQ(Headless::ShownErrors().size(), 1u);
}

TEST_F(AppTest, MainBlockRunsTheWindowUntilItClosesAndStoresThePosition) {
    Headless::Reset();
    // Emptied so that the title found after the run must have been set by the run.
    Application.SetTitle(u"");
    Headless::SetArguments({u"/english"});
    // Differs from the work area in the placement tests, so the centred position has to be worked
    // out from this one.
    Headless::SetWorkArea({0, 0, 1280, 1024});
    bool VisibleWhileRunning = false;
    int LeftWhileRunning = 0, TopWhileRunning = 0;
    bool RanAfterClose = false;
    int TicksDrawn = 0;
    // The steps are handed over before MirvadoMain is called, because that call returns only once
    // the window has closed. They run in the order given.
    Headless::Script([&] {
        CanvasTrace Trace;
        Headless::PostTimerTick();
        // Posted between the two ticks, so the time moves on after the first tick and before the
        // second; ProcessMessages then works through all three.
        Headless::Post([] { Headless::SetNow(SampleNow() + 1.0 / 86400); });
        Headless::PostTimerTick();
        Application.ProcessMessages();
        TicksDrawn = static_cast<int>(DrawnTimes(Trace).size());
    });
    Headless::Script([&] {
        // The form's state is copied while it exists, since the form is destroyed before
        // MirvadoMain returns.
        VisibleWhileRunning = frmMain->Visible();
        LeftWhileRunning = frmMain->Left();
        TopWhileRunning = frmMain->Top();
        Headless::KeyDown(*frmMain, 'Q', ssCtrl);
    });
    // Queued behind the step that presses Ctrl+Q, so it would run only if the loop went on after
    // the close.
    Headless::Script([&] { RanAfterClose = true; });

    EXPECT_EQ(MirvadoMain(), 0);
    EXPECT_TRUE(Application.MainFormOnTaskBar);
    EXPECT_EQ(Application.Title(), u"Tockvane 1.20");
    EXPECT_TRUE(VisibleWhileRunning);
    EXPECT_EQ(TicksDrawn, 2);
    EXPECT_FALSE(RanAfterClose);
    // Centred on the 1280 x 1024 area: 1016 / 2 = 508 across and 737 / 2 = 368 down, the half
    // dropped.
    EXPECT_EQ(LeftWhileRunning, (1280 - 264) / 2);
    EXPECT_EQ(TopWhileRunning, (1024 - 287) / 2);
    // Nothing was stored beforehand and the window was not moved, so the centred position itself
    // is what gets written at close.
    EXPECT_EQ(Setting(u"X"), std::to_string(LeftWhileRunning));
    EXPECT_EQ(Setting(u"Y"), std::to_string(TopWhileRunning));
    EXPECT_EQ(Application.MainForm(), nullptr);  // destroyed on the way out
}

}  // namespace
