/*
 * Counts days from calendar dates and adds the time as a fraction of a day; arguments are not
 * checked, so callers must pass valid ones.
 */
#include "platform/DateTime.h"

namespace {

constexpr double MillisecondsPerDay = 86400000.0;
// Day number of 31 December of year 0 in the proleptic count below, so that 30 December 1899 is 0.
constexpr int DayNumberOffset = 693594;

}  // namespace

bool IsLeapYear(int Year) { return Year % 4 == 0 && (Year % 100 != 0 || Year % 400 == 0); }

int DaysInMonth(int Year, int Month) {
    static constexpr int Days[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return Month == 2 && IsLeapYear(Year) ? 29 : Days[Month - 1];
}

int DayNumber(int Year, int Month, int Day) {
    int DayOfYear = Day;
    for (int M = 1; M < Month; ++M) DayOfYear += DaysInMonth(Year, M);
    const int Y = Year - 1;
    // The full years before Year, with their leap days, come first: 30 December 1899 gives 692770
    // + 474 - 18 + 4 + 364 = 693594, less the offset 0.
    return Y * 365 + Y / 4 - Y / 100 + Y / 400 + DayOfYear - DayNumberOffset;
}

TDateTime EncodeDateTime(int Year, int Month, int Day, int Hour, int Minute, int Second,
                         int Millisecond) {
    const double Milliseconds = double(Hour) * 3600000.0 + double(Minute) * 60000.0 +
                                double(Second) * 1000.0 + double(Millisecond);
    return DayNumber(Year, Month, Day) + Milliseconds / MillisecondsPerDay;
}
