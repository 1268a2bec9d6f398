// A clock runs for weeks without a restart: a tick must give back all it takes. The program's own
// window is driven through simulated seconds, each tick as the timer delivers it (the painter, the
// platform's real drawing layer, the repaint of the changed rectangles through the real window),
// and the process's memory and handles are read after the first 100 ticks, after drawing has
// failed half way and recovered, and at the end. Nothing waits a real second: the wall clock the
// program reads is the test's own.
//
// MIRVADO_SOAK_TICKS sets the number of ticks (10000 by default; 86400 is a day).
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "app/Main.h"
#include "clock/ClockColors.h"
#include "clock/ClockToolz.h"
#include "platform/DrawingFaults.h"
#include "settings/INIToolz.h"
#include "soak/SoakPlatform.h"
#include "toolbox/Toolz.h"

namespace {

TDateTime GNow = 0;

}  // namespace

// The program reads the time through LocalNow; this test program is linked so that its calls
// come here instead (--wrap, tests/CMakeLists.txt).
extern "C" TDateTime __wrap__Z8LocalNowv() { return GNow; }

namespace {

using soak::Counts;

constexpr double MsPerDay = 86400000.0;
constexpr int WarmUpTicks = 100;
constexpr int RecoveryTicks = 100;

int TicksToRun() {
    const char* Text = std::getenv("MIRVADO_SOAK_TICKS");
    const int Ticks = Text ? std::atoi(Text) : 10000;
    // Room for the warm-up, the failures half way and the recovery after them.
    return std::max(Ticks, 4 * (WarmUpTicks + RecoveryTicks));
}

// The wall clock the program reads: each tick wakes when the interval the program asked for is
// up, a few milliseconds late as on a busy machine, so each shows the next second.
class SimulatedClock {
public:
    explicit SimulatedClock(TDateTime Start) : Start_(Start) { GNow = Start; }

    void Tick(TfrmMain& Form) {
        static constexpr int Lateness[] = {0, 1, 3, 3, 7, 12, 30, 2, 45, 3, 0, 90, 3};
        Ms_ += Form.TimerMain.Interval() + Lateness[Ticks_++ % std::size(Lateness)];
        GNow = Start_ + Ms_ / MsPerDay;
        // What the platform's timer calls when the interval has passed.
        Form.TimerMain.Fire();
    }

    int Ticks() const { return Ticks_; }

private:
    TDateTime Start_;
    double Ms_ = 0;
    int Ticks_ = 0;
};

long long WholeSeconds(TDateTime T) { return std::llround(std::floor(T * 86400.0 + 1e-6)); }

std::string Describe(TDateTime T) {
    const TimeOfDay D = DecodeTimeOfDay(T);
    char Text[48];
    std::snprintf(Text, sizeof Text, "%02d:%02d:%02d (day %d)", D.Hour, D.Minute, D.Second,
                  static_cast<int>(T));
    return Text;
}

// Every figure back where it was Then: handles exactly, memory within its slack.
void ExpectBack(const Counts& Then, const char* ThenName, const Counts& Now, const char* When) {
    ASSERT_EQ(Now.size(), Then.size());
    for (std::size_t I = 0; I < Now.size(); ++I) {
        EXPECT_LE(Now[I].Value, Then[I].Value + Then[I].Slack)
            << Now[I].Name << " " << When << ": " << Now[I].Value << ", " << ThenName << " "
            << Then[I].Value << " (slack " << Then[I].Slack << ")";
        if (Then[I].Slack == 0) {
            EXPECT_EQ(Now[I].Value, Then[I].Value) << Now[I].Name << " " << When << ", and "
                                                   << ThenName;
        }
    }
}

std::vector<std::uint8_t> PictureBytes(TBitmap& B) {
    std::vector<std::uint8_t> All;
    for (int Y = 0; Y < B.Height(); ++Y) {
        const std::uint8_t* Row = B.ScanLine(Y);
        All.insert(All.end(), Row, Row + 3 * std::size_t(B.Width()));
    }
    return All;
}

// The image's picture is DrawClock's for the time shown, and the screen shows it.
void ExpectPictureOfTheTimeShown(TfrmMain& Form, const char* When) {
    TBitmap& Picture = Form.ImageMain.PictureBitmap();
    const int Size = Form.ImageMain.Width() * Form.ImageMain.ScaleFactor();
    const TClockColors& C = ClockColors;
    TBitmap Expected;
    DrawClock(Expected, Size, true, ClockTime, Form.Color(), C.Rim, C.Face, C.HourDot,
              C.MinuteDot, C.HourHand, C.MinuteHand, C.SecondHand, C.Text);
    ASSERT_EQ(Picture.Width(), Size) << When;
    ASSERT_EQ(Expected.Width(), Size) << When;
    const std::vector<std::uint8_t> Drawn = PictureBytes(Picture);
    EXPECT_TRUE(Drawn == PictureBytes(Expected))
        << When << ": the picture of " << Describe(ClockTime) << " is not DrawClock's";

    // What reached the screen: only a logical pixel per picture pixel can be compared as is.
    if (Form.ImageMain.ScaleFactor() != 1) return;
    // A new picture reaches the screen with the window's next paint, a moment later.
    std::string Error;
    std::vector<std::uint8_t> Shown;
    for (int Look = 0; Look < 200; ++Look) {
        Shown = soak::ScreenPixels(Form, Form.ImageMain, Size, Size, Error);
        if (Shown == Drawn || Shown.empty()) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        Application.ProcessMessages();
    }
    ASSERT_FALSE(Shown.empty()) << Error;
    std::size_t First = 0;
    while (First < Shown.size() && Shown[First] == Drawn[First]) ++First;
    EXPECT_EQ(First, Shown.size()) << When << ": the screen differs from the picture at pixel ("
                                   << First / 3 % Size << ", " << First / 3 / Size << ")";
}

void Print(const char* Title, const std::vector<std::pair<std::string, Counts>>& Columns) {
    std::printf("%s\n", Title);
    for (std::size_t I = 0; I < Columns.front().second.size(); ++I) {
        std::printf("  %-46s", Columns.front().second[I].Name.c_str());
        for (const auto& [When, Figures] : Columns)
            std::printf("  %s %lld", When.c_str(), Figures[I].Value);
        std::printf("\n");
    }
    std::fflush(stdout);
}

// ---- the figures themselves ----

// A figure that cannot rise could never show a leak: each must see one more object of its kind
// (and more memory than its slack), and be back once it is freed.
TEST(SoakCounts, EachFigureSeesOneMoreOfItsKindAndItsRelease) {
    const Counts Before = soak::ReadCounts();
    Counts With;
    {
        soak::OneMoreOfEach Held;
        With = soak::ReadCounts();
    }
    const Counts After = soak::ReadCounts();
    Print("figures, and who reports them:", {{"before", Before}, {"holding", With}, {"after", After}});
    ASSERT_EQ(With.size(), Before.size());
    for (std::size_t I = 0; I < Before.size(); ++I) {
        EXPECT_GE(Before[I].Value, 0) << Before[I].Name << " cannot be read";
        EXPECT_GT(With[I].Value, Before[I].Value + Before[I].Slack) << Before[I].Name;
    }
    ExpectBack(Before, "before", After, "once the extra objects are freed");
}

// ---- the program's ticks ----

TEST(Soak, TicksThroughTheWindowGiveBackAllTheyTakeAndTheLastPictureIsDrawClocks) {
    const int Ticks = TicksToRun();
    // Just before midnight: a short run turns minutes, hours and the day; a day's run noon too.
    SimulatedClock Clock(SafeEncodeDateTime(2026, 3, 28, 23, 55, 0, 437));
    const TDateTime Start = GNow;

    // As the program's main block starts, with a settings file of the test's own.
    soak::UseOwnSettingsFile();
    ChooseSettingsFile();
    soak::ErrorBoxes Boxes;
    Application.Initialize();
    Application.MainFormOnTaskBar = true;
    Application.SetTitle(u"Mirvado 1.20");
    Application.CreateForm(frmMain);
    TfrmMain& Form = *frmMain;
    std::string Error;
    ASSERT_TRUE(soak::ShowOnScreen(Form, Error)) << Error;

    // Drawing fails: a drawing call refused half way through a tick leaves the empty picture;
    // the next tick's new picture cannot have its pixels, which reaches the error box and leaves
    // the picture empty; the tick after that draws it whole again.
    const auto FailAndRecover = [&] {
        int Calls = 0;
        {
            DrawingLayer::RefuseDrawingCalls Count(1 << 30);
            Clock.Tick(Form);
            Calls = Count.Calls();
        }
        ASSERT_GT(Calls, 1) << "a tick that makes no drawing call";
        {
            DrawingLayer::RefuseDrawingCalls Refuse(Calls / 2);
            Clock.Tick(Form);
            EXPECT_GT(Refuse.Refused(), 0) << "the tick made fewer calls than the one before";
            EXPECT_EQ(Form.ImageMain.PictureBitmap().Width(), 0) << "the picture is not empty";
        }
        const std::size_t BoxesBefore = Boxes.Shown().size();
        {
            DrawingLayer::RefuseAllocations Refuse;
            Clock.Tick(Form);
            EXPECT_GT(Refuse.Refused(), 0) << "the new picture took no memory";
            EXPECT_EQ(Form.ImageMain.PictureBitmap().Width(), 0) << "the picture is not empty";
        }
        EXPECT_EQ(Boxes.Shown().size(), BoxesBefore + 1)
            << "the lack of memory did not reach the error box";
        Clock.Tick(Form);
        ExpectPictureOfTheTimeShown(Form, "after drawing failed");
    };

    // The first error box of a process loads what the toolkit needs for a dialog, once and for
    // good (GTK: its classes, theme and fonts, megabytes): the warm-up shows one, so that the
    // figures it ends with hold that.
    while (Clock.Ticks() < WarmUpTicks / 2) Clock.Tick(Form);
    FailAndRecover();
    while (Clock.Ticks() < WarmUpTicks) Clock.Tick(Form);
    // The test's own look at the picture and the screen, before the figures, as at the end.
    ExpectPictureOfTheTimeShown(Form, "after the warm-up");
    const Counts Baseline = soak::ReadCounts();

    // Half way, drawing fails again.
    while (Clock.Ticks() < Ticks / 2) Clock.Tick(Form);
    FailAndRecover();
    const int Recovered = Clock.Ticks() + RecoveryTicks;
    while (Clock.Ticks() < Recovered) Clock.Tick(Form);
    const Counts AfterFailures = soak::ReadCounts();
    ExpectBack(Baseline, "after the first 100 ticks", AfterFailures,
               "after drawing failed and recovered");
    ExpectPictureOfTheTimeShown(Form, "after drawing failed and recovered");

    while (Clock.Ticks() < Ticks) Clock.Tick(Form);
    const Counts End = soak::ReadCounts();
    EXPECT_EQ(WholeSeconds(ClockTime) - WholeSeconds(Start), Ticks)
        << "a second skipped or shown twice; the clock shows " << Describe(ClockTime);
    ExpectBack(Baseline, "after the first 100 ticks", End,
               ("after " + std::to_string(Ticks) + " ticks").c_str());
    // And nothing gathered in the second half either, should the failures have freed some.
    ExpectBack(AfterFailures, "after the failures", End, "at the end");
    ExpectPictureOfTheTimeShown(Form, "at the end");
    EXPECT_EQ(Boxes.Shown().size(), 2u) << "an error of an ordinary tick reached the error box";

    Print(("soak: " + std::to_string(Ticks) + " ticks, " + Describe(Start) + " to " +
           Describe(ClockTime))
              .c_str(),
          {{"after 100 ticks", Baseline},
           {"after the failures", AfterFailures},
           {"at the end", End}});

    Application.DestroyForms();
    soak::RemoveOwnSettingsFile();
}

}  // namespace
