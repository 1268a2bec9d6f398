/*
 * Text, time-of-day and language helpers over the platform layer. The clock texts and the tick
 * interval rest on DecodeTimeOfDay, which rounds a TDateTime to whole milliseconds before
 * splitting it; the texts are then zero-padded through IntToStrPad. Case-insensitive comparison
 * goes through UpperStr, and the language choice builds on it to match command-line switches
 * before falling back to the thread's recorded locale.
 */
#include "toolbox/Toolz.h"

#include <cmath>
#include <cstdlib>

#include "platform/DateTime.h"
#include "platform/System.h"
#include "platform/Text.h"

UnicodeString UpperStr(const UnicodeString& S) { return SystemUpperCase(S); }

bool SameTextOpt(const UnicodeString& A, const UnicodeString& B, bool CaseSensitive) {
    if (CaseSensitive) return A == B;
    return UpperStr(A) == UpperStr(B);
}

UnicodeString IfThenStr(bool Flag, const UnicodeString& A, const UnicodeString& B) {
    return Flag ? A : B;
}

bool NotBool(bool Flag) { return !Flag; }

UnicodeString IntStr(std::int32_t Value) {
    // Through 64 bits so that the most negative value has a magnitude too.
    std::int64_t V = Value;
    const bool Negative = V < 0;
    if (Negative) V = -V;
    UnicodeString Digits;
    // Runs at least once, so zero gives "0" rather than an empty text.
    do {
        Digits.insert(Digits.begin(), static_cast<char16_t>(u'0' + V % 10));
        V /= 10;
    } while (V != 0);
    if (Negative) Digits.insert(Digits.begin(), u'-');
    return Digits;
}

UnicodeString RepeatChar(char16_t Ch, std::int32_t Count) {
    return Count > 0 ? UnicodeString(static_cast<std::size_t>(Count), Ch) : UnicodeString();
}

UnicodeString PadLeft(const UnicodeString& S, char16_t Ch, std::int32_t Width) {
    // Text already at or over Width is returned uncut: 123 padded to 2 stays "123".
    const std::int64_t Missing = std::int64_t(Width) - std::int64_t(S.size());
    return Missing > 0 ? RepeatChar(Ch, static_cast<std::int32_t>(Missing)) + S : S;
}

UnicodeString IntToStrPad(std::int32_t Value, std::int32_t Width) {
    return PadLeft(IntStr(Value), u'0', Width);
}

TimeOfDay DecodeTimeOfDay(TDateTime T) {
    constexpr std::int64_t MsPerDay = 86400000;
    // Rounding comes before the split so that a carry reaches every field: 0.999999999 gives
    // 86399999.91, rounds to 86400000 and wraps to 00:00:00.000.
    const double Product = std::nearbyint(T * double(MsPerDay));  // ties to even
    // A value with no time of day (not finite, or beyond any date) counts as midnight.
    std::int64_t M = 0;
    // The bound keeps the cast within 64 bits. The sign is dropped, so the fraction counts forward
    // even in negative values: -1.25 gives 108000000 ms, whose remainder 21600000 is 06:00.
    if (std::isfinite(Product) && std::fabs(Product) < 9.0e18)
        M = std::llabs(static_cast<std::int64_t>(Product)) % MsPerDay;
    return {static_cast<std::uint16_t>(M / 3600000), static_cast<std::uint16_t>((M / 60000) % 60),
            static_cast<std::uint16_t>((M % 60000) / 1000), static_cast<std::uint16_t>(M % 1000)};
}

std::uint16_t HourOfTime(TDateTime T) { return DecodeTimeOfDay(T).Hour; }
std::uint16_t MinuteOfTime(TDateTime T) { return DecodeTimeOfDay(T).Minute; }
std::uint16_t SecondOfTime(TDateTime T) { return DecodeTimeOfDay(T).Second; }

UnicodeString HourText(TDateTime T) { return IntToStrPad(HourOfTime(T), 2); }
UnicodeString MinuteText(TDateTime T) { return IntToStrPad(MinuteOfTime(T), 2); }
UnicodeString SecondText(TDateTime T) { return IntToStrPad(SecondOfTime(T), 2); }

UnicodeString TimeText(TDateTime T) {
    return HourText(T) + u":" + MinuteText(T) + u":" + SecondText(T);
}

unsigned NextTickInterval(TDateTime Now) {
    // Between 1 and 1000 ms remain to the next full second; at .250 the result is 750 plus
    // TickMargin.
    return 1000u - DecodeTimeOfDay(Now).Millisecond + TickMargin;
}

TDateTime SafeEncodeDateTime(std::uint16_t Year, std::uint16_t Month, std::uint16_t Day,
                             std::uint16_t Hour, std::uint16_t Minute, std::uint16_t Second,
                             std::uint16_t Millisecond) {
    if (Year < 1 || Year > 9999 || Month < 1 || Month > 12) return 0.0;
    // Month has to be checked before DaysInMonth is asked about it.
    if (Day < 1 || Day > DaysInMonth(Year, Month)) return 0.0;
    if (Hour > 23 || Minute > 59 || Second > 59 || Millisecond > 999) return 0.0;
    return EncodeDateTime(Year, Month, Day, Hour, Minute, Second, Millisecond);
}

UnicodeString AppFileName() { return ModuleFileName(); }

// The first switch that matches, in any letter case, decides: /english before /swedish gives false
// even under locale 1053.
bool IsSwedishFor(const std::vector<UnicodeString>& Arguments, std::uint32_t LocaleId) {
    for (const UnicodeString& Argument : Arguments) {
        if (SameTextOpt(Argument, u"/SWEDISH", false)) return true;
        if (SameTextOpt(Argument, u"/ENGLISH", false)) return false;
    }
    return LocaleId == 1053;
}

bool IsSwedish() { return IsSwedishFor(ProgramArguments(), ThreadLocaleId()); }

void ShowInfo(WindowHandle Owner, const UnicodeString& Text, const UnicodeString& Caption) {
    const UnicodeString DefaultCaption = IfThenStr(IsSwedish(), u"Om...", u"About...");
    ShowInformationBox(Owner, Text, Caption.empty() ? DefaultCaption : Caption);
}
