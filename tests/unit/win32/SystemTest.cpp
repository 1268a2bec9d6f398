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
            EXPECT_EQ(WholeModulePath(std::ref(Query)), Path) << Length << (Terminates ? " NUL" : " no NUL");
            EXPECT_EQ(Query.Sizes.front(), 261u);
        }
    }
    // Failure, or a path longer than any Windows has, gives no path at all rather than a cut one.
    EXPECT_EQ(WholeModulePath([](char16_t*, std::uint32_t) -> std::uint32_t { return 0; }), u"");
    CuttingQuery Endless{std::u16string(70000, u'x'), true, {}};
    EXPECT_EQ(WholeModulePath(std::ref(Endless)), u"");
}

TEST(ModuleFileName, IsThePathOfThisExecutable) {
    const UnicodeString Path = ModuleFileName();
    wchar_t Expected[MAX_PATH + 1] = {};
    GetModuleFileNameW(nullptr, Expected, MAX_PATH + 1);
    EXPECT_EQ(Path, UnicodeString(reinterpret_cast<const char16_t*>(Expected)));
    ASSERT_GT(Path.size(), 4u);
    EXPECT_EQ(SystemUpperCase(Path.substr(Path.size() - 4)), u".EXE");
    EXPECT_EQ(AppFileName(), Path);
}

TEST(ProgramArguments, AreTheCommandLineAfterTheProgramPath) {
    const std::vector<UnicodeString> All =
        SplitCommandLine(reinterpret_cast<const char16_t*>(GetCommandLineW()));
    ASSERT_FALSE(All.empty());
    const std::vector<UnicodeString> Arguments = ProgramArguments();
    EXPECT_EQ(Arguments, std::vector<UnicodeString>(All.begin() + 1, All.end()));
    // The run-time library saw the same number of arguments.
    EXPECT_EQ(int(Arguments.size()), __argc - 1);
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
