// The calendar arithmetic behind every date-time: the platforms' clocks and the program's own.
#include <gtest/gtest.h>

#include "platform/DateTime.h"

namespace {

TEST(DateTime, DayNumbersCountFromThe30thOfDecember1899) {
    struct Case {
        int Year, Month, Day, Expected;
    };
    // 1 March 1900 is 2 + 31 + 28 = 61, while 2000 has a 29 February between 36584 and 36586.
    // Dates before day 0 count down into negative numbers.
    const Case Cases[] = {
        {1899, 12, 30, 0},   {1899, 12, 31, 1},    {1900, 1, 1, 2},
        {1900, 3, 1, 61},  // 1900 is no leap year
        {1, 1, 1, -693593},  {2000, 2, 29, 36585}, {2000, 3, 1, 36586},
        {2012, 1, 1, 40909}, {2021, 5, 3, 44319},  {9999, 12, 31, 2958465},
    };
    for (const Case& C : Cases)
        EXPECT_EQ(DayNumber(C.Year, C.Month, C.Day), C.Expected)
            << C.Year << "-" << C.Month << "-" << C.Day;
}

// Centuries are leap years only when 400 divides them: 2000 is one, 1900 and 2100 are not.
TEST(DateTime, LeapYearsAndMonthLengthsFollowTheGregorianRule) {
    EXPECT_TRUE(IsLeapYear(2000));
    EXPECT_TRUE(IsLeapYear(2024));
    EXPECT_FALSE(IsLeapYear(1900));
    EXPECT_FALSE(IsLeapYear(2023));
    EXPECT_EQ(DaysInMonth(2024, 2), 29);
    EXPECT_EQ(DaysInMonth(2100, 2), 28);
    EXPECT_EQ(DaysInMonth(2023, 4), 30);
    EXPECT_EQ(DaysInMonth(2023, 12), 31);
}

TEST(DateTime, TheTimeOfDayIsTheFractionOfTheDay) {
    EXPECT_DOUBLE_EQ(EncodeDateTime(2012, 1, 1, 12, 0, 0, 0), 40909.5);
    EXPECT_DOUBLE_EQ(EncodeDateTime(1899, 12, 30, 6, 0, 0, 0), 0.25);
    // The last millisecond of a day is 86399999 of 86400000, so the value must stay just below
    // 44320, the next day's number.
    EXPECT_DOUBLE_EQ(EncodeDateTime(2021, 5, 3, 23, 59, 59, 999), 44319 + 86399999.0 / 86400000.0);
}

}  // namespace
