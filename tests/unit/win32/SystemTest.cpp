// Process, time and locale services and upper-casing over the Windows API.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "platform/CommandLine.h"
#include "platform/System.h"
#include "platform/Text.h"
#include "platform/win32/ModulePath.h"
#include "toolbox/Toolz.h"

// After our headers: windows.h defines macros named like some of our constants.
#include <windows.h>

TEST(LocalNow, IsTheLocalDateAndTimeWithMilliseconds) {
    SYSTEMTIME Before{}, After{};
    GetLocalTime(&Before);
    const TDateTime Now = LocalNow();
    GetLocalTime(&After);
    auto Encode = [](const SYSTEMTIME& T) {
        return SafeEncodeDateTime(T.wYear, T.wMonth, T.wDay, T.wHour, T.wMinute, T.wSecond,
                                  T.wMilliseconds);
    };
    const double OneMillisecond = 1.0 / 86400000.0;
    EXPECT_GE(Now, Encode(Before) - OneMillisecond / 2);
    EXPECT_LE(Now, Encode(After) + OneMillisecond / 2);
    // A date of this century, not a bare time of day.
    EXPECT_GT(Now, 36526.0);  // 1 January 2000
}

// GetModuleFileNameW over a path of a given length: a path that does not fit is cut to the buffer
// and the buffer's size reported, with a terminating NUL (Vista and later) or without (XP).
struct CuttingQuery {
    std::u16string Path;
    bool Terminates;
    std::vector<std::uint32_t> Sizes;  // asked for, in order

    std::uint32_t operator()(char16_t* Buffer, std::uint32_t Size) {
        Sizes.push_back(Size);
        if (Path.size() < Size) {
            std::copy(Path.begin(), Path.end(), Buffer);
            Buffer[Path.size()] = u'\0';
            return static_cast<std::uint32_t>(Path.size());
        }
        const std::uint32_t Copied = Terminates ? Size - 1 : Size;
        std::copy(Path.begin(), Path.begin() + Copied, Buffer);
        if (Terminates) Buffer[Copied] = u'\0';
        return Size;
    }
};

TEST(ModuleFileName, APathTooLongForTheFirstBufferIsAskedForAgainWithMoreRoom) {
    for (const bool Terminates : {true, false}) {
        for (const std::size_t Length : {10u, 259u, 260u, 261u, 300u, 522u, 1000u, 32767u}) {
            std::u16string Path = u"C:\\";
            while (Path.size() < Length - 4) Path += u"deep\\";
            Path.resize(Length - 4, u'x');
            Path += u".exe";
            CuttingQuery Query{Path, Terminates, {}};
            EXPECT_EQ(WholeModulePath(std::ref(Query)), Path)
                << Length << (Terminates ? " NUL" : " no NUL");
            EXPECT_EQ(Query.Sizes.front(), 261u);
        }
    }
    // Failure, or a path longer than any Windows has, gives no path at all rather than a cut one.
    EXPECT_EQ(WholeModulePath([](char16_t*, std::uint32_t) -> std::uint32_t { return 0; }), u"");
    CuttingQuery Endless{std::u16string(70000, u'x'), true, {}};
    EXPECT_EQ(WholeModulePath(std::ref(Endless)), u"");
}

namespace {

// Started again with MIRVADO_ARGUMENTS_OUT set, this program writes what ProgramArguments gives,
// one UTF-8 line each, to that file and ends before any test runs.
const bool ArgumentsChild = [] {
    wchar_t Out[MAX_PATH + 1] = {};
    if (!GetEnvironmentVariableW(L"MIRVADO_ARGUMENTS_OUT", Out, MAX_PATH + 1)) return false;
    std::string Lines;
    for (const UnicodeString& A : ProgramArguments()) Lines += ToUtf8(A) + "\n";
    HANDLE File = CreateFileW(Out, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    DWORD Written = 0;
    const bool Ok = File != INVALID_HANDLE_VALUE &&
                    WriteFile(File, Lines.data(), DWORD(Lines.size()), &Written, nullptr);
    if (File != INVALID_HANDLE_VALUE) CloseHandle(File);
    ExitProcess(Ok ? 0 : 3);
}();

std::wstring ExePath() {
    wchar_t Path[MAX_PATH + 1] = {};
    DWORD Size = MAX_PATH + 1;
    // The process image as the system names it: a route other than GetModuleFileNameW.
    if (!QueryFullProcessImageNameW(GetCurrentProcess(), 0, Path, &Size)) return {};
    return std::wstring(Path, Size);
}

}  // namespace

TEST(ModuleFileName, IsThePathOfThisExecutable) {
    const UnicodeString Path = ModuleFileName();
    const std::wstring Image = ExePath();
    ASSERT_FALSE(Image.empty());
    EXPECT_EQ(SystemUpperCase(Path), SystemUpperCase(UnicodeString(Image.begin(), Image.end())));
    const UnicodeString Name = u"\\mirvado_unit_tests.exe";
    ASSERT_GT(Path.size(), Name.size());
    EXPECT_EQ(SystemUpperCase(Path.substr(Path.size() - Name.size())), SystemUpperCase(Name));
    // It names this program's file: a Windows executable.
    HANDLE File = CreateFileW(reinterpret_cast<const wchar_t*>(Path.c_str()), GENERIC_READ,
                              FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(File, INVALID_HANDLE_VALUE);
    char Magic[2] = {};
    DWORD Read = 0;
    ReadFile(File, Magic, 2, &Read, nullptr);
    CloseHandle(File);
    EXPECT_EQ(std::string(Magic, Read), "MZ");
    EXPECT_EQ(AppFileName(), Path);
}

TEST(ProgramArguments, AreTheCommandLineAfterTheProgramPathAsTheRuntimeSplitsIt) {
    const std::wstring Exe = ExePath();
    ASSERT_FALSE(Exe.empty());
    wchar_t Temp[MAX_PATH + 1] = {};
    ASSERT_GT(GetTempPathW(MAX_PATH + 1, Temp), 0u);
    wchar_t Out[MAX_PATH + 1] = {};
    ASSERT_NE(GetTempFileNameW(Temp, L"arg", 0, Out), 0u);
    // Quotes group and are dropped, also inside an argument; a backslash is an ordinary
    // character, even before a quote.
    std::wstring Line = L"\"" + Exe + L"\" plain \"two words\" x\"y z\"w \"c:\\dir\\\" tail";
    ASSERT_TRUE(SetEnvironmentVariableW(L"MIRVADO_ARGUMENTS_OUT", Out));
    STARTUPINFOW Startup{};
    Startup.cb = sizeof Startup;
    PROCESS_INFORMATION Process{};
    const BOOL Started = CreateProcessW(Exe.c_str(), Line.data(), nullptr, nullptr, FALSE, 0,
                                        nullptr, nullptr, &Startup, &Process);
    SetEnvironmentVariableW(L"MIRVADO_ARGUMENTS_OUT", nullptr);
    ASSERT_TRUE(Started);
    WaitForSingleObject(Process.hProcess, 60000);
    DWORD Status = 99;
    GetExitCodeProcess(Process.hProcess, &Status);
    CloseHandle(Process.hThread);
    CloseHandle(Process.hProcess);
    EXPECT_EQ(Status, 0u);

    std::string Lines;
    HANDLE File =
        CreateFileW(Out, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(File, INVALID_HANDLE_VALUE);
    char Buffer[512];
    DWORD Read = 0;
    while (ReadFile(File, Buffer, sizeof Buffer, &Read, nullptr) && Read > 0)
        Lines.append(Buffer, Read);
    CloseHandle(File);
    DeleteFileW(Out);
    EXPECT_EQ(Lines, "plain\ntwo words\nxy zw\nc:\\dir\\\ntail\n");
}

class ThreadLocaleTest : public ::testing::Test {
protected:
    void SetUp() override { Saved = GetThreadLocale(); }
    void TearDown() override {
        SetThreadLocale(Saved);
        RecordThreadLocale();
    }
    LCID Saved = 0;
};

TEST_F(ThreadLocaleTest, RecordsTheThreadLocaleUntilRecordedAgain) {
    for (LCID Locale : {LCID(1053), LCID(1033), LCID(1031)}) {
        ASSERT_TRUE(SetThreadLocale(Locale));
        RecordThreadLocale();
        EXPECT_EQ(ThreadLocaleId(), Locale);
    }
    // A later change of the thread's locale is not seen until it is recorded again.
    ASSERT_TRUE(SetThreadLocale(1053));
    EXPECT_EQ(ThreadLocaleId(), 1031u);
    RecordThreadLocale();
    EXPECT_TRUE(IsSwedishFor({}, ThreadLocaleId()));
}

TEST_F(ThreadLocaleTest, RefreshTakesTheUserDefault) {
    ASSERT_TRUE(SetThreadLocale(LCID(1031)));
    RecordThreadLocale();
    RefreshThreadLocale();
    EXPECT_EQ(ThreadLocaleId(), GetUserDefaultLCID());
    EXPECT_EQ(GetThreadLocale(), GetUserDefaultLCID());
}

TEST(SystemUpperCase, MapsEveryCodeUnitOfTheWholeText) {
    struct Case {
        UnicodeString Text, Expected;
    };
    const Case Cases[] = {
        {u"", u""},
        {u"/swedish", u"/SWEDISH"},
        {u"/SwEdIsH", u"/SWEDISH"},
        {u"\u00e5\u00e4\u00f6 \u00e9", u"\u00c5\u00c4\u00d6 \u00c9"},
        {u"\u0161\u0142\u03b1", u"\u0160\u0141\u0391"},
        {u"123 -_:", u"123 -_:"},
        // The whole length, past an embedded NUL.
        {UnicodeString(u"a\0b", 3), UnicodeString(u"A\0B", 3)},
    };
    for (const Case& C : Cases) EXPECT_EQ(SystemUpperCase(C.Text), C.Expected);
}
