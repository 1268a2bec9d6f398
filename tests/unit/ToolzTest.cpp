/*
 * Checks the helpers of toolbox/Toolz.h against worked examples: padding, numbers as text, choices
 * by a flag, and times. A TDateTime here is a double counting days from 30 December 1899, so 0.5
 * is noon and a millisecond is 1/86400000. The tick test builds its times with SafeEncodeDateTime
 * and reads them back with DecodeTimeOfDay, so a failure in the tests of those two is best looked
 * into first.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "toolbox/Toolz.h"

TEST(Toolz, RepeatAndPad) {
    EXPECT_EQ(RepeatChar(u'x', 3), u"xxx");
    EXPECT_EQ(RepeatChar(u'x', 0), u"");
    EXPECT_EQ(RepeatChar(u'x', -3), u"");

    // Width is a minimum: a longer text is kept whole, and a zero or negative width adds nothing.
    const struct {
        const char16_t* S;
        int Width;
        const char16_t* Expected;
    } Pads[] = {{u"7", 2, u"*7"},     {u"abc", 2, u"abc"}, {u"abc", 0, u"abc"},
                {u"abc", -4, u"abc"}, {u"", 3, u"***"},    {u"ab", 3, u"*ab"}};
    for (const auto& P : Pads) EXPECT_EQ(PadLeft(P.S, u'*', P.Width), P.Expected);
}

TEST(Toolz, IntegersAsText) {
    const struct {
        std::int32_t V;
        int Width;
        const char16_t* Expected;
    } Cases[] = {{7, 2, u"07"},
                 {123, 2, u"123"},
                 {-5, 3, u"0-5"},
                 {0, 2, u"00"},
                 {0, 0, u"0"},
                 {2147483647, 1, u"2147483647"},
                 {std::numeric_limits<std::int32_t>::min(), 0, u"-2147483648"}};
    for (const auto& C : Cases) EXPECT_EQ(IntToStrPad(C.V, C.Width), C.Expected) << C.V;
    EXPECT_EQ(IntStr(-120), u"-120");
}

TEST(Toolz, FlagsAndChoices) {
    EXPECT_FALSE(NotBool(true));
    EXPECT_TRUE(NotBool(false));
    EXPECT_EQ(IfThenStr(true, u"Om", u"About"), u"Om");
    EXPECT_EQ(IfThenStr(false, u"Om", u"About"), u"About");
}

TEST(Toolz, SameTextWithAndWithoutCase) {
    EXPECT_TRUE(SameTextOpt(u"/swedish", u"/SWEDISH", false));
    EXPECT_FALSE(SameTextOpt(u"/swedish", u"/SWEDISH", true));
    EXPECT_FALSE(SameTextOpt(u"/SWEDISH ", u"/SWEDISH", false));
    // Caseless comparison reaches beyond ASCII. The letters stand here unescaped, so the compiler
    // must read the source in the encoding it is saved in.
    EXPECT_TRUE(SameTextOpt(u"Stäng", u"STÄNG", false));
    EXPECT_TRUE(SameTextOpt(u"", u"", true));
}

TEST(Toolz, TimeOfDayDecomposition) {
    const double OneMs = 1.0 / 86400000.0;
    // 36620000 ms is 10 h (36000000) + 10 min (600000) + 20 s (20000). Times are rounded to the
    // nearest millisecond and then cut to whole seconds: 0.4 ms before midnight rounds up to a
    // full day and wraps to 00:00:00, while 1 ms before it stays 23:59:59, and 999 ms still shows
    // second 00.
    const struct {
        TDateTime T;
        const char16_t* Text;
    } Cases[] = {
        {0.0, u"00:00:00"},
        {0.5, u"12:00:00"},
        {40909.0 + 36620000.0 / 86400000.0, u"10:10:20"},
        {1.0 - 0.4 * OneMs, u"00:00:00"},            // never 24:00:00
        {40909.0 + 1.0 - 0.4 * OneMs, u"00:00:00"},  // on any day
        {1.0 - 1.0 * OneMs, u"23:59:59"},
        {-1.25, u"06:00:00"},  // fraction of the absolute value
        {-0.75, u"18:00:00"},
        {0.999 * OneMs * 1000, u"00:00:00"},
    };
    for (const auto& C : Cases) EXPECT_EQ(TimeText(C.T), C.Text) << C.T;

    // The double holds this time only approximately, to under a microsecond at this date, so the
    // exact 999 depends on rounding to the nearest millisecond; cutting could give 998.
    const TimeOfDay T = DecodeTimeOfDay(SafeEncodeDateTime(2012, 1, 1, 23, 59, 58, 999));
    EXPECT_EQ(T.Hour, 23);
    EXPECT_EQ(T.Minute, 59);
    EXPECT_EQ(T.Second, 58);
    EXPECT_EQ(T.Millisecond, 999);
    EXPECT_EQ(HourText(0.25), u"06");
    // A day has 1440 minutes, so this is 06:05.
    EXPECT_EQ(MinuteText(0.25 + 5.0 / 1440), u"05");
    EXPECT_EQ(SecondText(7.0 / 86400), u"07");
}

TEST(Toolz, TimeOfDayOfValuesWithoutOne) {
    // Not-a-number and infinities have no time of day; they read as midnight, not as garbage.
    EXPECT_EQ(TimeText(std::numeric_limits<double>::quiet_NaN()), u"00:00:00");
    EXPECT_EQ(TimeText(std::numeric_limits<double>::infinity()), u"00:00:00");
    // Finite, but doubles of this size lie far more than a day apart, so there is no fraction left
    // to hold a time.
    EXPECT_EQ(TimeText(1e300), u"00:00:00");
}

TEST(Toolz, SafeEncodeDateTime) {
    EXPECT_DOUBLE_EQ(SafeEncodeDateTime(2012, 1, 1, 10, 10, 20, 0),
                     40909.0 + 36620000.0 / 86400000.0);
    // Day 0 encodes to 0.0, the same value that impossible parts give below, so the result alone
    // does not tell the two apart.
    EXPECT_DOUBLE_EQ(SafeEncodeDateTime(1899, 12, 30, 0, 0, 0, 0), 0.0);
    EXPECT_DOUBLE_EQ(SafeEncodeDateTime(1899, 12, 31, 0, 0, 0, 0), 1.0);
    EXPECT_DOUBLE_EQ(SafeEncodeDateTime(1, 1, 1, 0, 0, 0, 0), -693593.0);
    EXPECT_DOUBLE_EQ(SafeEncodeDateTime(9999, 12, 31, 23, 59, 59, 999),
                     2958465.0 + 86399999.0 / 86400000.0);
    // 2012 is a leap year as a multiple of 4, and 2000 as a multiple of 400; 1900, a multiple of
    // 100 only, is among the invalid dates below.
    EXPECT_NE(SafeEncodeDateTime(2012, 2, 29, 0, 0, 0, 0), 0.0);
    EXPECT_NE(SafeEncodeDateTime(2000, 2, 29, 0, 0, 0, 0), 0.0);

    // Each row has a single part out of range, so one missing range check fails its own row and is
    // not hidden by another.
    const struct {
        int Y, Mo, D, H, Mi, S, Ms;
    } Invalid[] = {
        {2011, 2, 29, 0, 0, 0, 0}, {1900, 2, 29, 0, 0, 0, 0}, {2012, 1, 1, 24, 0, 0, 0},
        {0, 1, 1, 0, 0, 0, 0},     {10000, 1, 1, 0, 0, 0, 0}, {2012, 13, 1, 0, 0, 0, 0},
        {2012, 0, 1, 0, 0, 0, 0},  {2012, 4, 31, 0, 0, 0, 0}, {2012, 1, 0, 0, 0, 0, 0},
        {2012, 1, 1, 0, 60, 0, 0}, {2012, 1, 1, 0, 0, 60, 0}, {2012, 1, 1, 0, 0, 0, 1000}};
    for (const auto& I : Invalid)
        EXPECT_EQ(SafeEncodeDateTime(I.Y, I.Mo, I.D, I.H, I.Mi, I.S, I.Ms), 0.0)
            << I.Y << "-" << I.Mo << "-" << I.D << " " << I.H << ":" << I.Mi << ":" << I.S << "."
            << I.Ms;
}

// Each tick is aimed at TickMargin after the next turn of the second, from the time just read.
TEST(Toolz, NextTickIntervalLandsJustAfterTheNextSecond) {
    // The intervals follow 1000 - Millisecond + TickMargin: 500 gives 502 and 999 gives 3. A
    // changed margin stops the build here until the table is worked out again.
    static_assert(TickMargin == 2, "the table below is worked out for a 2 ms margin");
    const struct {
        int Millisecond;
        unsigned Interval;
        const char* What;
    } Cases[] = {
        {0, 1002, "read right on the turn"},
        {1, 1001, "an ordinary tick, one millisecond late"},
        {2, 1000, "a tick exactly on time"},
        {500, 502, "start-up or F12 in the middle of a second"},
        {998, 4, "read at the very end of a second"},
        // A timer that woke a hair early reads the second it was meant to leave: it is aimed
        // again at just after the turn instead of a whole second later.
        {999, 3, "an early wake-up reading the previous second's 999"},
    };
    for (const auto& C : Cases) {
        const TDateTime Now = SafeEncodeDateTime(2026, 12, 17, 23, 59, 59, C.Millisecond);
        EXPECT_EQ(NextTickInterval(Now), C.Interval) << C.What;
    }

    // Whatever the millisecond, the tick lands in the next second, TickMargin into it: across
    // midnight and at the end of a year too.
    for (const TDateTime Base : {SafeEncodeDateTime(2026, 12, 31, 23, 59, 59, 0),
                                 SafeEncodeDateTime(2021, 5, 3, 14, 25, 36, 0)}) {
        for (int Ms = 0; Ms < 1000; ++Ms) {
            const TDateTime Now = Base + Ms / 86400000.0;
            // The interval is turned from milliseconds back into days before it is added. At 999
            // ms it is 3, so the tick falls 1002 ms after Base, 2 ms into the next second.
            const TDateTime Due = Now + NextTickInterval(Now) / 86400000.0;
            const TimeOfDay D = DecodeTimeOfDay(Due);
            // ASSERT ends the test at the first wrong millisecond, where EXPECT could report a
            // thousand for each base.
            ASSERT_EQ(D.Millisecond, TickMargin) << Ms;
            // The remainder takes second 59 to 0 for the base at the end of the year; for the
            // other, 36 becomes 37.
            ASSERT_EQ(D.Second, (DecodeTimeOfDay(Base).Second + 1) % 60) << Ms;
        }
    }
}
