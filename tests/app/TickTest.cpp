// The tick keeps exact time: every interval is chosen so that the next tick lands just after the
// wall-clock second turns, from start-up, after each tick and after F12 releases the time.
#include "AppFixture.h"

namespace {

constexpr double MsPerDay = 86400000.0;

// Milliseconds into the second that T lies.
int MillisecondOf(TDateTime T) { return DecodeTimeOfDay(T).Millisecond; }

TEST_F(AppTest, TheTimerIsAimedAtTheNextSecondAtStartUpAfterEachTickAndAfterF12) {
    // Start-up reads 14:25:36.250: the first tick is due at 14:25:37 and TickMargin.
    TfrmMain& Form = Create();
    EXPECT_TRUE(Headless::TimerRunning(Form.TimerMain));
    EXPECT_EQ(Form.TimerMain.Interval(), 750u + TickMargin);

    // Each tick starts the count afresh from the time it read, the same interval again included
    // (a timer left to rearm itself would carry each tick's lateness into the next).
    const struct {
        int Millisecond;
        unsigned Interval;
    } Ticks[] = {{3, 999}, {3, 999}, {40, 962}, {999, 3}, {0, 1002}};
    int Second = 37;
    for (const auto& T : Ticks) {
        const int StartsBefore = Headless::TimerStarts(Form.TimerMain);
        Headless::SetNow(SafeEncodeDateTime(2021, 5, 3, 14, 25, Second++, T.Millisecond));
        Headless::FireTimers();
        EXPECT_EQ(Form.TimerMain.Interval(), T.Interval) << T.Millisecond;
        EXPECT_EQ(Headless::TimerStarts(Form.TimerMain), StartsBefore + 1) << T.Millisecond;
    }

    // F12 freezes: no timer counts, and a tick that was already on its way changes nothing.
    Headless::KeyDown(Form, VK_F12);
    EXPECT_FALSE(Headless::TimerRunning(Form.TimerMain));
    const TDateTime Frozen = ClockTime;
    Headless::SetNow(SafeEncodeDateTime(2021, 5, 3, 15, 0, 0, 0));
    Headless::FireTimers();
    EXPECT_EQ(ClockTime, Frozen);

    // F12 again reads the time and aims at the second after it, not a whole second from now.
    Headless::SetNow(SafeEncodeDateTime(2021, 5, 3, 15, 0, 7, 613));
    Headless::KeyDown(Form, VK_F12);
    EXPECT_TRUE(Headless::TimerRunning(Form.TimerMain));
    EXPECT_EQ(Form.TimerMain.Interval(), 387u + TickMargin);
}

// A simulated wall clock: each tick wakes when its interval is up, plus the lateness of a busy
// machine (or, once in a while, a hair early, as when the system clock is slewed). The seconds
// shown go on one at a time for many minutes: none skipped, none shown twice, each new one on
// screen within its tick's lateness of the turn.
TEST_F(AppTest, TicksShowEverySecondOnceHoweverLateTheyWake) {
    const TDateTime Start = SafeEncodeDateTime(2026, 3, 29, 0, 58, 0, 0);
    double Now = 437;  // milliseconds after Start
    Headless::SetNow(Start + Now / MsPerDay);
    TfrmMain& Form = Create();

    const int Lateness[] = {0, 1, 3, 3, 7, 12, 30, -3, 2, 45, 3, 0, 90, 3};
    int Shown = SecondOfTime(ClockTime);
    int Seconds = 0;
    for (int Tick = 0; Tick < 700; ++Tick) {
        const int Late = Lateness[Tick % std::size(Lateness)];
        Now += Form.TimerMain.Interval() + Late;
        Headless::SetNow(Start + Now / MsPerDay);
        Headless::FireTimers();
        const int Second = SecondOfTime(ClockTime);
        if (Second == Shown) {
            // Only a tick that woke early may read the second already shown, and it is aimed
            // again at just after the turn.
            ASSERT_LT(Late, 0) << "tick " << Tick << " showed " << Second << " again";
            ASSERT_LE(Form.TimerMain.Interval(), 1u + TickMargin);
            continue;
        }
        ASSERT_EQ(Second, (Shown + 1) % 60) << "tick " << Tick << " skipped a second";
        ASSERT_LE(MillisecondOf(ClockTime), TickMargin + std::max(Late, 0)) << "tick " << Tick;
        Shown = Second;
        ++Seconds;
    }
    EXPECT_GT(Seconds, 600);
}

}  // namespace
