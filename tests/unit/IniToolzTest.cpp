// The four settings operations over the real profile access of the platform: the Windows profile
// functions (under Wine), or our INI engine on Linux. Every test works on its own folder.
#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#ifdef _WIN32
#include <process.h>
#else
#include <fcntl.h>
#include <spawn.h>
#include <sys/file.h>
#include <unistd.h>
#include <sys/wait.h>

// POSIX leaves this declaration to the program; RunProbe copies the list for the child it starts.
extern char** environ;
#endif

#include "settings/INIToolz.h"
#include "toolbox/Toolz.h"

#ifdef _WIN32
#include <windows.h>  // after our own headers, whose names its macros would take
#endif

namespace {

namespace fs = std::filesystem;

// The helpers open files in binary mode, so the bytes a test gives are the bytes on disk: line
// ends, NULs and Ctrl-Z marks are not translated on Windows.
class IniToolzTest : public testing::Test {
protected:
    void SetUp() override {
        std::random_device Random;
        // create_directories accepts a folder that already exists, so a name clash would go
        // unnoticed and two runs would share files. Two random numbers make that unlikely.
        Folder = fs::temp_directory_path() /
                 ("mirvado-ini-" + std::to_string(Random()) + std::to_string(Random()));
        fs::create_directories(Folder);
    }
    void TearDown() override {
        std::error_code Ignored;
        // The overload with an error code does not throw on a file system error, so a file that
        // cannot be removed leaves a folder behind instead of failing the test.
        fs::remove_all(Folder, Ignored);
    }

    static UnicodeString Name(const fs::path& Path) { return Path.u16string(); }

    // Replaces the whole file if it exists, which later tests use to play another program writing
    // it. The stream is a temporary, so it is flushed and closed at the end of its statement,
    // before the name is returned.
    UnicodeString WriteFile(const std::string& Text, const char* FileName = "clock.INI") {
        const fs::path Path = Folder / FileName;
        std::ofstream(Path, std::ios::binary) << Text;
        return Name(Path);
    }
    // A file that is missing or cannot be opened gives an empty text, the same as an empty file.
    static std::string ReadFile(const UnicodeString& Path) {
        std::ifstream In(fs::path(Path), std::ios::binary);
        std::ostringstream Text;
        Text << In.rdbuf();
        return Text.str();
    }
    UnicodeString FileName(const char* Leaf = "clock.INI") const { return Name(Folder / Leaf); }

    fs::path Folder;
};

TEST_F(IniToolzTest, NoFileGivesEveryDefaultAndCreatesNothing) {
    const UnicodeString File = FileName();
    EXPECT_EQ(IniReadInt(u"Main", u"Size", 200, File), 200);
    EXPECT_EQ(IniReadInt(u"Main", u"X", -77, File), -77);
    EXPECT_TRUE(IniReadBool(u"Main", u"AlwaysOnTop", true, File));
    EXPECT_FALSE(IniReadBool(u"Main", u"LockMode", false, File));
    // Reading must leave no trace: a read that created an empty settings file would fail here.
    EXPECT_TRUE(fs::is_empty(Folder));
}

struct IntCase {
    // Becomes part of the test's name through the function at the end of the table, so it must be
    // unique there and hold only letters and digits.
    const char* Name;
    std::string Value;
    std::int32_t Expected;  // read with the default 200
};

// Adds the parameter through WithParamInterface because IniToolzTest already derives from
// testing::Test; TestWithParam would bring in a second copy of that base.
class IniReadIntTest : public IniToolzTest, public testing::WithParamInterface<IntCase> {};

// The line X=1 follows on purpose: with an empty value, Size must fall back to 200 and not pick up
// text from the next line.
TEST_P(IniReadIntTest, ReadsAcceptedIntegersElseTheDefault) {
    const UnicodeString File = WriteFile("[Main]\r\nSize=" + GetParam().Value + "\r\nX=1\r\n");
    EXPECT_EQ(IniReadInt(u"Main", u"Size", 200, File), GetParam().Expected);
}

// Blanks around the value and one pair of quotes are gone before the text is judged, so 400
// followed by blanks reads as 400. Blanks inside the quotes stay, so a quoted 400 with a blank
// after it gives the default 200. The Ctrl-Z literals are split where a digit follows, because a
// hexadecimal escape takes in every hex digit after it.
INSTANTIATE_TEST_SUITE_P(
    Values, IniReadIntTest,
    testing::Values(IntCase{"Decimal", "400", 400}, IntCase{"ZeroX", "0x190", 400},
                    IntCase{"Dollar", "$190", 400}, IntCase{"Letters", "abc", 200},
                    IntCase{"Unit", "400px", 200}, IntCase{"PrefixOnly", "0x", 200},
                    IntCase{"Empty", "", 200}, IntCase{"AboveRange", "2147483648", 200},
                    IntCase{"Negative", "-5", -5}, IntCase{"SchemeOutOfRange", "9", 9},
                    IntCase{"LeftOfScreen", "-120", -120}, IntCase{"AllOnes", "$FFFFFFFF", -1},
                    IntCase{"Minimum", "-2147483648", INT_MIN},
                    IntCase{"TrailingBlanks", "400  \t", 400},
                    IntCase{"LeadingBlanks", "   400", 400}, IntCase{"Quoted", "\"400\"", 400},
                    IntCase{"SignOnly", "-", 200}, IntCase{"DollarOnly", "$", 200},
                    IntCase{"SignAndPrefix", "+0x", 200}, IntCase{"BlankAfterSign", "- 5", 200},
                    IntCase{"QuotedBlank", "\"400 \"", 200},
                    // Ctrl-Z, the end-of-file mark of old editors, counts as a blank.
                    IntCase{"CtrlZAfter", "400\x1A", 400},
                    IntCase{"CtrlZBefore",
                            "\x1A"
                            "400",
                            400},
                    IntCase{"CtrlZInside",
                            "4\x1A"
                            "00",
                            200}),
    [](const testing::TestParamInfo<IntCase>& Info) { return std::string(Info.param.Name); });

struct BoolCase {
    const char* Name;
    std::string Value;
    // Counts only when the value is no integer. In the rows with an integer it is the opposite of
    // Expected, so a wrong fallback shows.
    bool Default;
    bool Expected;
};

class IniReadBoolTest : public IniToolzTest, public testing::WithParamInterface<BoolCase> {};

TEST_P(IniReadBoolTest, IsTrueForEveryNonZeroInteger) {
    const UnicodeString File = WriteFile("[Main]\nAlwaysOnTop=" + GetParam().Value + "\n");
    EXPECT_EQ(IniReadBool(u"Main", u"AlwaysOnTop", GetParam().Default, File), GetParam().Expected);
}

INSTANTIATE_TEST_SUITE_P(
    Values, IniReadBoolTest,
    testing::Values(BoolCase{"One", "1", false, true}, BoolCase{"Zero", "0", true, false},
                    BoolCase{"Five", "5", false, true}, BoolCase{"MinusOne", "-1", false, true},
                    BoolCase{"HexZero", "$0", true, false},
                    BoolCase{"YesIsNoInteger", "yes", false, false},
                    BoolCase{"YesFallsBackToTrue", "yes", true, true},
                    BoolCase{"EmptyFallsBack", "", true, true},
                    BoolCase{"TrueIsNoInteger", "true", false, false}),
    [](const testing::TestParamInfo<BoolCase>& Info) { return std::string(Info.param.Name); });

TEST_F(IniToolzTest, WritesDecimalsAndFlagsAsTheFileShowsThem) {
    const UnicodeString File = FileName();
    IniWriteInt(u"Main", u"Size", 400, File);
    IniWriteInt(u"Main", u"X", -120, File);
    IniWriteInt(u"Main", u"Y", INT_MIN, File);
    IniWriteBool(u"Main", u"AlwaysOnTop", true, File);
    IniWriteBool(u"Main", u"LockMode", false, File);

    const std::string Text = ReadFile(File);
    // Looks for pieces of text only, so neither the line ends nor the order of the keys matter
    // here.
    for (const char* Line :
         {"[Main]", "Size=400", "X=-120", "Y=-2147483648", "AlwaysOnTop=1", "LockMode=0"})
        EXPECT_NE(Text.find(Line), std::string::npos) << Line << " missing in:\n" << Text;
    // Each default differs from the stored value, so a read that failed to find its key could not
    // pass.
    EXPECT_EQ(IniReadInt(u"Main", u"Y", 0, File), INT_MIN);
    EXPECT_TRUE(IniReadBool(u"Main", u"AlwaysOnTop", false, File));
    EXPECT_FALSE(IniReadBool(u"Main", u"LockMode", true, File));
}

// Each setting is read and written straight back, as a clock does when it starts. 0x190 becomes
// 400, abc becomes the default 0, the flag 5 becomes 1, and the absent LockMode is added as 0.
TEST_F(IniToolzTest, StartUpRewriteNormalisesValuesAndKeepsEverythingElse) {
    const UnicodeString File = WriteFile(
        "; my "
        "clock\r\n[Main]\r\nSize=0x190\r\nColorScheme=abc\r\nAlwaysOnTop=5\r\n\r\n[Other]\r\nSize="
        "7\r\n");
    IniWriteInt(u"Main", u"Size", IniReadInt(u"Main", u"Size", 200, File), File);
    IniWriteInt(u"Main", u"ColorScheme", IniReadInt(u"Main", u"ColorScheme", 0, File), File);
    IniWriteBool(u"Main", u"AlwaysOnTop", IniReadBool(u"Main", u"AlwaysOnTop", false, File), File);
    IniWriteBool(u"Main", u"LockMode", IniReadBool(u"Main", u"LockMode", false, File), File);

    const std::string Text = ReadFile(File);
    for (const char* Line :
         {"; my clock", "Size=400", "ColorScheme=0", "AlwaysOnTop=1", "LockMode=0", "[Other]"})
        EXPECT_NE(Text.find(Line), std::string::npos) << Line << " missing in:\n" << Text;
    // The old text must be replaced, not left behind next to a new line with the same key.
    EXPECT_EQ(Text.find("0x190"), std::string::npos);
    // The key Size exists in both sections, so this catches a write that ignores the section.
    EXPECT_EQ(IniReadInt(u"Other", u"Size", 0, File), 7);
    EXPECT_LT(Text.find("LockMode=0"), Text.find("[Other]"));  // a new key stays in its section
}

struct BadFileCase {
    const char* Name;
    std::string Text;
    std::int32_t Expected;  // Size read with the default 200
};

class IniBadFileTest : public IniToolzTest, public testing::WithParamInterface<BadFileCase> {};

// Size is read before and after X is written, so the write has to cope with the same damaged text
// without changing what it means. In MissingSection the write has to bring in [Main], and Size
// still reads as 200, because the 400 belongs to [Other].
TEST_P(IniBadFileTest, ReadsAValueOrTheDefaultAndWritesKeepIt) {
    const UnicodeString File = WriteFile(GetParam().Text);
    EXPECT_EQ(IniReadInt(u"Main", u"Size", 200, File), GetParam().Expected);
    IniWriteInt(u"Main", u"X", 640, File);
    EXPECT_EQ(IniReadInt(u"Main", u"X", 0, File), 640);
    EXPECT_EQ(IniReadInt(u"Main", u"Size", 200, File), GetParam().Expected);
}

// Puts [Main] behind 3000 sections that each have their own Size, so a search that stops early or
// ignores sections returns a wrong number.
std::string ManySections() {
    std::string Text;
    for (int I = 0; I < 3000; ++I)
        Text += "[S" + std::to_string(I) + "]\r\nSize=" + std::to_string(I) + "\r\n";
    return Text + "[Main]\r\nSize=400\r\n";
}

// Texts with a NUL are built with an explicit length, 25 and 17 bytes, or they would end at the
// NUL. A NUL also ends a value, so Size reads as 4. A value of 1048576 digits is out of range and
// gives 200, and of two equal keys the first counts.
INSTANTIATE_TEST_SUITE_P(
    Files, IniBadFileTest,
    testing::Values(
        BadFileCase{"BinaryJunk",
                    "\x01\x02\x7F\x80\x9A\xC0 junk=\x03\n\x1B[0m\n[Main]\nSize=400\n\x04\x05", 400},
        BadFileCase{"NulBytesElsewhere", std::string("[Main]\nJunk=a\0b\nSize=400\n", 25), 400},
        BadFileCase{"NulEndsTheValue",
                    std::string("[Main]\nSize=4\0"
                                "00\n",
                                17),
                    4},
        BadFileCase{"InvalidUtf8", "[Main]\nK\xC3=\xFF\xFE\xED\xA0\x80\nSize=400\n", 400},
        BadFileCase{"MegabyteLine", "[Main]\nJunk=" + std::string(2 << 20, 'q') + "\nSize=400\n",
                    400},
        BadFileCase{"MegabyteValue", "[Main]\nSize=" + std::string(1 << 20, '4') + "\n", 200},
        BadFileCase{"ThousandsOfSections", ManySections(), 400},
        BadFileCase{"MissingSection", "[Other]\nSize=400\n", 200},
        BadFileCase{"DuplicateKeys", "[Main]\nSize=400\nSize=300\n", 400},
        BadFileCase{"HeaderOnly", "[Main]", 200}, BadFileCase{"Empty", "", 200}),
    [](const testing::TestParamInfo<BadFileCase>& Info) { return std::string(Info.param.Name); });

// The mark may follow the value directly or stand on a line of its own. The key written afterwards
// must be readable too, so it may not end up joined to the mark.
TEST_F(IniToolzTest, ACtrlZAtTheEndOfTheFileIsNoPartOfTheLastValue) {
    for (const std::string Text : {"[Main]\r\nSize=400\x1A", "[Main]\r\nSize=400\r\n\x1A"}) {
        ChooseSettingsFile();  // a clock that starts on this file
        const UnicodeString File = WriteFile(Text);
        EXPECT_EQ(IniReadInt(u"Main", u"Size", 200, File), 400) << testing::PrintToString(Text);
        IniWriteInt(u"Main", u"X", 640, File);
        EXPECT_EQ(IniReadInt(u"Main", u"X", 0, File), 640) << testing::PrintToString(Text);
        EXPECT_EQ(IniReadInt(u"Main", u"Size", 200, File), 400) << testing::PrintToString(Text);
    }
}

TEST_F(IniToolzTest, WritesToAMissingFolderAreDropped) {
    const UnicodeString File = Name(Folder / "missing" / "clock.INI");
    IniWriteInt(u"Main", u"Size", 400, File);
    IniWriteBool(u"Main", u"LockMode", true, File);
    EXPECT_FALSE(fs::exists(Folder / "missing"));
    // The default comes back, so a dropped value is not served from memory as if it had been
    // stored.
    EXPECT_EQ(IniReadInt(u"Main", u"Size", 200, File), 200);
}

TEST_F(IniToolzTest, WritesBelowAFileAreDroppedAndTheFileKept) {
    const std::string Text = "[Main]\nSize=400\n";
    const UnicodeString NotAFolder = WriteFile(Text, "plain.INI");
    // Uses the plain file as if it were a folder, so this path can never be opened.
    const UnicodeString File = NotAFolder + u"/clock.INI";
    IniWriteInt(u"Main", u"Size", 200, File);
    EXPECT_EQ(ReadFile(NotAFolder), Text);
    EXPECT_EQ(IniReadInt(u"Main", u"Size", 200, NotAFolder), 400);
    // The default 123 differs from both the 200 that was dropped and the 400 in the plain file, so
    // neither can be mistaken for it.
    EXPECT_EQ(IniReadInt(u"Main", u"Size", 123, File), 123);
}

// The settings name is taken by a folder here. The write must neither fail the test nor replace
// the folder, and the read falls back to its default.
TEST_F(IniToolzTest, WritesToAFolderNameAreDropped) {
    fs::create_directory(Folder / "clock.INI");
    IniWriteInt(u"Main", u"Size", 400, FileName());
    EXPECT_TRUE(fs::is_directory(Folder / "clock.INI"));
    EXPECT_EQ(IniReadInt(u"Main", u"Size", 200, FileName()), 200);
}

// Makes the settings file refuse writes while it exists, as the platform's real refusals do: on
// Windows the file held open by another program that lets others only read it, on Linux another
// process's lock on the folder held past the writer's patience. (A read-only file would not stop
// root, nor Wine run by root.)
class WritesRefused {
public:
    // The refusal lasts exactly as long as this object, so a test sets its span with a block. The
    // file must already exist, since OPEN_EXISTING does not create it.
    explicit WritesRefused(const fs::path& File) : File_(File) {
#ifdef _WIN32
        // Sharing only FILE_SHARE_READ makes Windows refuse every other attempt to open the file
        // for writing, while reads go on working.
        Handle_ = CreateFileW(File_.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
        EXPECT_NE(Handle_, INVALID_HANDLE_VALUE);
#else
        Folder_ = ::open(File_.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        // flock ties the lock to this open descriptor and not to the process, so it also shuts out
        // a writer in this same process that opens the folder for itself.
        EXPECT_EQ(::flock(Folder_, LOCK_EX), 0);
#endif
    }
    // Closing the handle or descriptor is what lifts the refusal; there is no separate unlock.
    ~WritesRefused() {
#ifdef _WIN32
        if (Handle_ != INVALID_HANDLE_VALUE) CloseHandle(Handle_);
#else
        ::close(Folder_);
#endif
    }
    // A copy would close the same handle a second time.
    WritesRefused(const WritesRefused&) = delete;
    WritesRefused& operator=(const WritesRefused&) = delete;

private:
    fs::path File_;
#ifdef _WIN32
    HANDLE Handle_ = INVALID_HANDLE_VALUE;
#else
    int Folder_ = -1;
#endif
};

// A colour chosen while the file refused writes, with another clock writing its own colour at
// different moments: the refused choice goes in with the next write that succeeds, unless the
// other clock wrote after the refusal (its value is then the newer one).
TEST_F(IniToolzTest, ARefusedChoiceGoesInUnlessAnotherClockWroteAfterIt) {
    const struct {
        const char* Name;
        // Whether the other clock writes its 5 just before or just after this clock's 3 is
        // refused.
        bool OtherBefore, OtherAfter;
        const char* Expected;
    } Cases[] = {
        {"nobody else wrote", false, false, "3"},
        {"another clock wrote before the refusal", true, false, "3"},
        {"another clock wrote after the refusal", false, true, "5"},
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.Name);
        ChooseSettingsFile();  // nothing waiting from an earlier case
        const UnicodeString File = WriteFile("[Main]\r\nColorScheme=1\r\nSize=200\r\n");
        // The colour 1 is read first, so this clock has seen the file before anybody changes it.
        ASSERT_EQ(IniReadInt(u"Main", u"ColorScheme", 0, File), 1);  // the clock starts
        const std::string Other = "[Main]\r\nColorScheme=5\r\nSize=200\r\n";
        if (C.OtherBefore) WriteFile(Other);
        {
            // The inner block ends the refusal before the other clock writes and before the next
            // write of our own. Without it, both would be refused as well.
            WritesRefused Refused{fs::path(File)};
            IniWriteInt(u"Main", u"ColorScheme", 3, File);
        }
        if (C.OtherAfter) WriteFile(Other);
        // Guards the test itself: if the 3 had reached the file at once, the checks below would
        // prove nothing about a waiting choice.
        EXPECT_NE(ReadFile(File).find(C.OtherBefore || C.OtherAfter ? "ColorScheme=5" : "ColorScheme=1"),
                  std::string::npos)
            << "the write was not refused";
        // Writes a different key on purpose. In the first two cases the waiting 3 must go in along
        // with Size=400; in the third the newer 5 must survive it.
        IniWriteInt(u"Main", u"Size", 400, File);
        EXPECT_EQ(IniReadInt(u"Main", u"ColorScheme", 0, File), std::atoi(C.Expected));
        EXPECT_EQ(IniReadInt(u"Main", u"Size", 0, File), 400);
    }
    // The waiting choice outlives a single test, so it is cleared for whichever test runs next in
    // this process.
    ChooseSettingsFile();
}

// Started again with MIRVADO_SETTINGS_PROBE set, this program writes that value through the empty
// file name, reads it back the same way and ends before any test runs: exit status 0 when the
// value came back.
const bool SettingsProbeChild = [] {
    // Runs while the program's global objects are being set up, before main, so Google Test has
    // not started. In an ordinary run the variable is absent and the constant is simply false.
    const char* Probe = std::getenv("MIRVADO_SETTINGS_PROBE");
    if (!Probe) return false;
    const std::int32_t Value = std::atoi(Probe);
    IniWriteInt(u"IniToolzTest", u"Probe", Value);
    // _Exit ends the process without destructors or exit handlers, so nothing of the test program
    // runs after the probe. Status 3 means that another value, or the default -1, came back.
    std::_Exit(IniReadInt(u"IniToolzTest", u"Probe", -1) == Value ? 0 : 3);
}();

// Runs Program with MIRVADO_SETTINGS_PROBE=Value and returns its exit status (-1: not started).
int RunProbe(const fs::path& Program, std::int32_t Value) {
    const std::string Setting = std::to_string(Value);
#ifdef _WIN32
    // The child inherits this process's environment, so the variable is set here and removed again
    // after the run; on Windows an empty value deletes it.
    _putenv_s("MIRVADO_SETTINGS_PROBE", Setting.c_str());
    // _wspawnl joins its arguments with blanks and adds no quotes, so a path with a blank in it
    // would otherwise be split.
    const std::wstring Quoted = L"\"" + Program.wstring() + L"\"";
    const intptr_t Status = _wspawnl(_P_WAIT, Program.c_str(), Quoted.c_str(), nullptr);
    _putenv_s("MIRVADO_SETTINGS_PROBE", "");
    return static_cast<int>(Status);
#else
    // Stands ahead of the inherited entries because getenv on Linux searches from the front and
    // would otherwise find an older entry of the same name.
    std::vector<std::string> Environment{"MIRVADO_SETTINGS_PROBE=" + Setting};
    for (char** E = environ; *E; ++E) Environment.emplace_back(*E);
    std::vector<char*> Envp;
    // The pointers are taken only after the list is complete, since a growing vector moves its
    // strings. Both vectors must live until posix_spawn returns, and the list must end with a null
    // pointer.
    for (std::string& E : Environment) Envp.push_back(E.data());
    Envp.push_back(nullptr);
    std::string Path = Program.string();
    char* Argv[] = {Path.data(), nullptr};
    pid_t Child = 0;
    if (posix_spawn(&Child, Path.c_str(), nullptr, nullptr, Argv, Envp.data()) != 0) return -1;
    int Status = 0;
    // A child that was ended by a signal has no exit status and also counts as -1.
    if (waitpid(Child, &Status, 0) != Child || !WIFEXITED(Status)) return -1;
    return WEXITSTATUS(Status);
#endif
}

// A copy of this program in the test's own folder writes beside itself, so the real settings file
// beside the test program is never touched.
TEST_F(IniToolzTest, AnEmptyFileNameMeansTheFileBesideTheExecutable) {
    const fs::path Copy = Folder / fs::path(AppFileName()).filename();
    ASSERT_TRUE(fs::copy_file(fs::path(AppFileName()), Copy));
    // Beside the program, a settings file already there is the one used on every platform.
    const fs::path Settings(SettingsFileName(Copy.u16string()));
    std::ofstream(Settings, std::ios::binary) << "[Main]\r\n";
    std::random_device Random;
    // Clearing the top bit keeps the value at 0 or above, so it can never equal the -1 that both
    // reads use as their default.
    const std::int32_t Value = static_cast<std::int32_t>(Random() & 0x7FFFFFFF);

    EXPECT_EQ(RunProbe(Copy, Value), 0);
    // The child's own check would pass with any file that it writes and reads. Reading the value
    // here by its full name proves that it went into the file beside the copy.
    EXPECT_EQ(IniReadInt(u"IniToolzTest", u"Probe", -1, Settings.u16string()), Value);
}

}  // namespace
