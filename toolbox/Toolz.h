// Small text, time and flag operations, the language choice and the information box.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/Types.h"

UnicodeString UpperStr(const UnicodeString& S);
// A equals B; without case sensitivity the UpperStr forms are compared.
bool SameTextOpt(const UnicodeString& A, const UnicodeString& B, bool CaseSensitive);
UnicodeString IfThenStr(bool Flag, const UnicodeString& A, const UnicodeString& B);
bool NotBool(bool Flag);
UnicodeString IntStr(std::int32_t Value);
// Count copies of Ch; empty for a count of 0 or less.
UnicodeString RepeatChar(char16_t Ch, std::int32_t Count);
// Ch repeated up to Width in front of S; S is never cut.
UnicodeString PadLeft(const UnicodeString& S, char16_t Ch, std::int32_t Width);
// Zeros in front of the whole decimal text (of a minus sign too): -5 at width 3 is "0-5".
UnicodeString IntToStrPad(std::int32_t Value, std::int32_t Width);

// Time of day of a date-time: the value in milliseconds rounded half to even, its absolute value
// modulo a day. Never hour 24; negative values use the fraction of their absolute value.
struct TimeOfDay {
    std::uint16_t Hour, Minute, Second, Millisecond;
};
TimeOfDay DecodeTimeOfDay(TDateTime T);
std::uint16_t HourOfTime(TDateTime T);
std::uint16_t MinuteOfTime(TDateTime T);
std::uint16_t SecondOfTime(TDateTime T);
UnicodeString HourText(TDateTime T);
UnicodeString MinuteText(TDateTime T);
UnicodeString SecondText(TDateTime T);
// "HH:MM:SS", 24-hour, always eight characters.
UnicodeString TimeText(TDateTime T);

// How long after the turn of a second the clock's tick is due: late enough that a timer which
// wakes on time never reads the second before, early enough that the eye cannot tell.
inline constexpr unsigned TickMargin = 2;
// Milliseconds from Now, a time just read, to TickMargin after the next turn of the second: the
// interval that makes the next tick show the next second as soon as it begins. A tick that woke
// a little early (Now at the end of the second it was meant to leave) is due again just after.
unsigned NextTickInterval(TDateTime Now);

// The date-time of a Gregorian date and time of day; 0.0 when any part is out of range.
TDateTime SafeEncodeDateTime(std::uint16_t Year, std::uint16_t Month, std::uint16_t Day,
                             std::uint16_t Hour, std::uint16_t Minute, std::uint16_t Second,
                             std::uint16_t Millisecond);

// Full path of the running executable.
UnicodeString AppFileName();

// True for Swedish: the first argument equal to "/SWEDISH" or "/ENGLISH" (without regard to
// case) decides; otherwise the recorded locale identifier is 1053.
bool IsSwedish();
// The language choice from explicit inputs (what IsSwedish asks the platform for).
bool IsSwedishFor(const std::vector<UnicodeString>& Arguments, std::uint32_t LocaleId);

// Modal information box; an empty caption gives "Om..." in Swedish, "About..." in English.
void ShowInfo(WindowHandle Owner, const UnicodeString& Text, const UnicodeString& Caption = u"");
