// Process, time and locale services, upper-casing and the information box over the Windows API.
#include "platform/CommandLine.h"
#include "platform/DateTime.h"
#include "platform/System.h"
#include "platform/Text.h"
#include "platform/win32/ModulePath.h"
#include "platform/win32/Win32.h"

namespace {

// Stands in when the system reports locale 0, so that a recorded GLocaleId is never 0 and 0 can
// keep meaning "not recorded".
constexpr std::uint32_t EnglishUnitedStates = 1033;
std::uint32_t GLocaleId = 0;  // 0: not recorded yet

}  // namespace

TDateTime LocalNow() {
    SYSTEMTIME Now{};
    GetLocalTime(&Now);
    return EncodeDateTime(Now.wYear, Now.wMonth, Now.wDay, Now.wHour, Now.wMinute, Now.wSecond,
                          Now.wMilliseconds);
}

UnicodeString ModuleFileName() {
    return WholeModulePath([](char16_t* Buffer, std::uint32_t Size) -> std::uint32_t {
        // A null module means the running executable. A path cut at 261 characters returns 261,
        // and WholeModulePath asks again with 522.
        return GetModuleFileNameW(nullptr, reinterpret_cast<wchar_t*>(Buffer), Size);
    });
}

std::vector<UnicodeString> ProgramArguments() {
    std::vector<UnicodeString> Arguments =
        SplitCommandLine(reinterpret_cast<const char16_t*>(GetCommandLineW()));
    // Drops the program's own name; erasing begin() of an empty vector would be undefined.
    if (!Arguments.empty()) Arguments.erase(Arguments.begin());
    return Arguments;
}

void SetProgramArguments(int, char**) {}

std::uint32_t ThreadLocaleId() {
    // Records on first use only: a later change of the thread's locale stays unseen until
    // RecordThreadLocale or RefreshThreadLocale runs.
    if (GLocaleId == 0) RecordThreadLocale();
    return GLocaleId;
}

void RecordThreadLocale() {
    const LCID Locale = GetThreadLocale();
    GLocaleId = Locale != 0 ? static_cast<std::uint32_t>(Locale) : EnglishUnitedStates;
}

void RefreshThreadLocale() {
    // Must precede the recording, which reads the locale back from the thread.
    SetThreadLocale(LOCALE_USER_DEFAULT);
    RecordThreadLocale();
}

void ShowInformationBox(WindowHandle Owner, const UnicodeString& Text,
                        const UnicodeString& Caption) {
    MessageBoxW(static_cast<HWND>(Owner), Wide(Text), Wide(Caption), MB_ICONINFORMATION);
}

UnicodeString SystemUpperCase(const UnicodeString& Text) {
    UnicodeString Upper = Text;
    // Converts the copy in place by explicit length, so the size stays the same and an embedded
    // NUL does not stop it.
    if (!Upper.empty())
        CharUpperBuffW(reinterpret_cast<wchar_t*>(Upper.data()), static_cast<DWORD>(Upper.size()));
    return Upper;
}
