// Process, time and locale services, upper-casing and the information box over the Windows API.
#include "platform/CommandLine.h"
#include "platform/System.h"
#include "platform/Text.h"
#include "platform/win32/ModulePath.h"
#include "platform/win32/Win32.h"

namespace {

bool IsLeapYear(int Year) { return Year % 4 == 0 && (Year % 100 != 0 || Year % 400 == 0); }

// Days from 30 December 1899 to the given Gregorian date, counted as the program's own date
// helpers count them (the system clock always gives a valid date).
int DayNumber(int Year, int Month, int Day) {
    static const int MonthDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    int DayOfYear = Day;
    for (int M = 1; M < Month; ++M) DayOfYear += MonthDays[M - 1] + (M == 2 && IsLeapYear(Year));
    const int Y = Year - 1;
    return Y * 365 + Y / 4 - Y / 100 + Y / 400 + DayOfYear - 693594;
}

constexpr std::uint32_t EnglishUnitedStates = 1033;
std::uint32_t GLocaleId = 0;  // 0: not recorded yet

}  // namespace

TDateTime LocalNow() {
    SYSTEMTIME Now{};
    GetLocalTime(&Now);
    const double Milliseconds = double(Now.wHour) * 3600000.0 + double(Now.wMinute) * 60000.0 +
                                double(Now.wSecond) * 1000.0 + double(Now.wMilliseconds);
    return DayNumber(Now.wYear, Now.wMonth, Now.wDay) + Milliseconds / 86400000.0;
}

UnicodeString ModuleFileName() {
    return WholeModulePath([](char16_t* Buffer, std::uint32_t Size) -> std::uint32_t {
        return GetModuleFileNameW(nullptr, reinterpret_cast<wchar_t*>(Buffer), Size);
    });
}

std::vector<UnicodeString> ProgramArguments() {
    std::vector<UnicodeString> Arguments =
        SplitCommandLine(reinterpret_cast<const char16_t*>(GetCommandLineW()));
    if (!Arguments.empty()) Arguments.erase(Arguments.begin());
    return Arguments;
}

void SetProgramArguments(int, char**) {}

std::uint32_t ThreadLocaleId() {
    if (GLocaleId == 0) RecordThreadLocale();
    return GLocaleId;
}

void RecordThreadLocale() {
    const LCID Locale = GetThreadLocale();
    GLocaleId = Locale != 0 ? static_cast<std::uint32_t>(Locale) : EnglishUnitedStates;
}

void RefreshThreadLocale() {
    SetThreadLocale(LOCALE_USER_DEFAULT);
    RecordThreadLocale();
}

void ShowInformationBox(WindowHandle Owner, const UnicodeString& Text, const UnicodeString& Caption) {
    MessageBoxW(static_cast<HWND>(Owner), Wide(Text), Wide(Caption), MB_ICONINFORMATION);
}

UnicodeString SystemUpperCase(const UnicodeString& Text) {
    UnicodeString Upper = Text;
    if (!Upper.empty())
        CharUpperBuffW(reinterpret_cast<wchar_t*>(Upper.data()), static_cast<DWORD>(Upper.size()));
    return Upper;
}
