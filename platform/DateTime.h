// Gregorian calendar arithmetic of the date-time type, shared by the platforms' clocks and the
// program's own date helpers.
#pragma once

#include "platform/Types.h"

bool IsLeapYear(int Year);
// Days of Month (1 to 12) in Year.
int DaysInMonth(int Year, int Month);
// Days from 30 December 1899 to a valid Gregorian date (Year 1 to 9999).
int DayNumber(int Year, int Month, int Day);
// The date-time of a valid date and time of day: the day number plus the milliseconds of the day
// as a fraction of it.
TDateTime EncodeDateTime(int Year, int Month, int Day, int Hour, int Minute, int Second,
                         int Millisecond);
