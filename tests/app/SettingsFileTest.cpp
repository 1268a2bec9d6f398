// Where the program keeps its settings, and what happens to a choice whose write was refused.
#include "AppFixture.h"

#include <algorithm>

#include "app/Mirvado.h"

namespace {

using Trail = std::vector<std::string>;

constexpr char16_t UserFile[] = u"/home/u/.config/mirvado/mirvado.INI";

// The files the accesses of the log went to, each once, in order of first use.
std::vector<std::string> FilesUsed() {
    std::vector<std::string> Files;
    for (const auto& Access : Headless::ProfileLog())
        if (std::find(Files.begin(), Files.end(), ToUtf8(Access.File)) == Files.end())
            Files.push_back(ToUtf8(Access.File));
    return Files;
}

int FolderCreations() {
    int Count = 0;
    for (const auto& Access : Headless::ProfileLog())
        Count += Access.What == Headless::ProfileAccess::MakeFolder;
    return Count;
}

struct LocationCase {
    const char* Name;
    const char16_t* User;  // the platform's per-user file; empty on Windows
    bool BesideExists;     // a settings file lies beside the executable
    const char16_t* Used;
};

class SettingsLocationTest : public AppTest, public testing::WithParamInterface<LocationCase> {};

TEST_P(SettingsLocationTest, TheFileBesideTheProgramWinsWhenItIsThereElseTheUsersOwn) {
    Headless::SetUserSettingsFile(GetParam().User);
    if (GetParam().BesideExists) Headless::StoreSetting(u"ColorScheme", u"4");
    ChooseSettingsFile();
    TfrmMain& Form = Create();
    Form.PopMainColorScheme2.Click();
    Application.DestroyForms();
    frmMain = nullptr;

    EXPECT_EQ(FilesUsed(), std::vector<std::string>{ToUtf8(GetParam().Used)});
    const bool Beside = UnicodeString(GetParam().Used) == Headless::SettingsFile;
    EXPECT_EQ(Setting(u"ColorScheme"), Beside ? "2" : "<none>");
    EXPECT_EQ(Headless::StoredSetting(u"ColorScheme", u"Main", GetParam().Used),
              std::optional<UnicodeString>(u"2"));
    // The user's folder is made once, before the first value goes in.
    EXPECT_EQ(FolderCreations(), Beside ? 0 : 1);
    if (!Beside) {
        EXPECT_EQ(Headless::ProfileLog()[0].What, Headless::ProfileAccess::Read);
        EXPECT_EQ(Headless::ProfileLog()[2].What, Headless::ProfileAccess::MakeFolder);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SettingsLocationTest,
    testing::Values(LocationCase{"WindowsAlwaysBesideTheProgram", u"", false,
                                 Headless::SettingsFile},
                    LocationCase{"PortableSetUp", UserFile, true, Headless::SettingsFile},
                    LocationCase{"InstalledProgram", UserFile, false, UserFile}),
    [](const testing::TestParamInfo<LocationCase>& Info) { return std::string(Info.param.Name); });

TEST_F(AppTest, TheSettingsStayWhereTheyWereWhenTheProgramIsReplacedWhileItRuns) {
    Headless::SetArguments({u"/english"});
    Headless::SetModuleFileName(u"/opt/mirvado/bin/mirvado");
    Headless::Script([] {
        // A package upgrade moves a new executable over the running one.
        Headless::SetModuleFileName(u"/opt/mirvado/bin/mirvado (deleted)");
        frmMain->PopMainColorScheme5.Click();
        Headless::KeyDown(*frmMain, 'Q', ssCtrl);
    });
    EXPECT_EQ(MirvadoMain(), 0);
    const UnicodeString File = u"/opt/mirvado/bin/mirvado.INI";
    EXPECT_EQ(FilesUsed(), std::vector<std::string>{ToUtf8(File)});
    EXPECT_EQ(Headless::StoredSetting(u"ColorScheme", u"Main", File),
              std::optional<UnicodeString>(u"5"));
    EXPECT_TRUE(Headless::StoredSetting(u"X", u"Main", File).has_value());
}

TEST_F(AppTest, TheMainBlockWorksTheSettingsFileOutAfresh) {
    // An earlier choice (of another executable) does not carry into this run.
    Headless::SetModuleFileName(u"D:\\Old\\Clock.exe");
    ChooseSettingsFile();
    Headless::SetModuleFileName(Headless::DefaultModuleFileName);
    Headless::Script([] { Headless::KeyDown(*frmMain, 'Q', ssCtrl); });
    EXPECT_EQ(MirvadoMain(), 0);
    EXPECT_EQ(FilesUsed(), std::vector<std::string>{ToUtf8(Headless::SettingsFile)});
}

TEST_F(AppTest, ARefusedChoiceIsWrittenWithTheNextWriteThatSucceeds) {
    TfrmMain& Form = Create();
    Form.Show();
    // The disk is full: the colour and the lock cannot be stored.
    Headless::SetProfileWritesFail(true);
    Form.PopMainColorScheme3.Click();
    Form.PopMainLockPositionClick(nullptr);
    Form.PopMainColorScheme4.Click();  // the newer colour replaces the one waiting
    EXPECT_EQ(Setting(u"ColorScheme"), "0");

    // Space again: the next choice brings the waiting ones along.
    Headless::SetProfileWritesFail(false);
    Headless::ClearProfileLog();
    Form.PopMainSize400.Click();
    EXPECT_EQ(Headless::ProfileTrail(), (Trail{"W Size=400", "W LockMode=1", "W ColorScheme=4"}));
    EXPECT_EQ(Setting(u"ColorScheme"), "4");
    EXPECT_EQ(Setting(u"LockMode"), "1");

    // Written once: later writes carry nothing more.
    Headless::ClearProfileLog();
    Form.PopMainSize200.Click();
    EXPECT_EQ(Headless::ProfileTrail(), Trail{"W Size=200"});
}

// A clock started while its file could not be read shows the defaults, but writes none of them
// over the stored choices, neither at once nor with a later write that succeeds.
TEST_F(AppTest, AFileUnreadableAtStartUpKeepsEveryStoredChoice) {
    const std::pair<const char16_t*, const char*> Stored[] = {
        {u"Size", "400"}, {u"ColorScheme", "3"}, {u"Transparency", "2"}, {u"AlwaysOnTop", "1"},
        {u"LockMode", "1"}};
    for (const auto& [Key, Value] : Stored) Headless::StoreSetting(Key, FromUtf8(Value));
    Headless::SetProfileReadsFail(true);
    Headless::SetProfileWritesFail(true);
    TfrmMain& Form = Create();
    Form.Show();
    Headless::SetProfileReadsFail(false);
    Headless::SetProfileWritesFail(false);
    Form.PopMainTransparencyCase1.Click();  // the one choice the user makes
    Application.DestroyForms();
    frmMain = nullptr;
    for (const auto& [Key, Value] : Stored)
        EXPECT_EQ(Setting(Key), std::u16string_view(Key) == u"Transparency" ? "1" : Value)
            << ToUtf8(Key);
}

TEST_F(AppTest, ARefusedChoiceIsWrittenAtClose) {
    TfrmMain& Form = Create();
    Form.Show();
    Form.SetLeft(300);
    Form.SetTop(200);
    Headless::SetProfileWritesFail(true);
    Form.PopMainTransparencyCase2.Click();
    Form.PopMainAlwaysOnTopClick(nullptr);
    Headless::SetProfileWritesFail(false);
    Headless::ClearProfileLog();
    Application.DestroyForms();
    frmMain = nullptr;
    EXPECT_EQ(Headless::ProfileTrail(), (Trail{"W X=300", "W Transparency=2", "W AlwaysOnTop=1",
                                               "W Y=200"}));
    EXPECT_EQ(Setting(u"Transparency"), "2");
    EXPECT_EQ(Setting(u"AlwaysOnTop"), "1");
}

// Another clock on the same file wrote its own colour while this one could not write: the refused
// colour is not written over it later, while a refused key nobody else wrote still goes in.
TEST_F(AppTest, ARefusedChoiceDoesNotOverwriteWhatAnotherClockWroteSince) {
    TfrmMain& Form = Create();
    Form.Show();
    Headless::SetProfileWritesFail(true);
    Form.PopMainColorScheme3.Click();
    Form.PopMainLockPositionClick(nullptr);
    Headless::SetProfileWritesFail(false);
    Headless::StoreSetting(u"ColorScheme", u"5");  // the other clock

    Headless::ClearProfileLog();
    Form.PopMainSize400.Click();
    EXPECT_EQ(Headless::ProfileTrail(),
              (Trail{"W Size=400", "R ColorScheme", "W LockMode=1"}));
    EXPECT_EQ(Setting(u"ColorScheme"), "5");
    EXPECT_EQ(Setting(u"LockMode"), "1");

    // Given up for good, not kept for later.
    Headless::ClearProfileLog();
    Form.PopMainSize200.Click();
    EXPECT_EQ(Headless::ProfileTrail(), Trail{"W Size=200"});
    EXPECT_EQ(Setting(u"ColorScheme"), "5");
}

// A value the file refused before this clock ever read its key is compared with what the file
// held at that moment.
TEST_F(AppTest, ARefusedValueOfAKeyNeverReadIsComparedWithTheFileAsItWasThen) {
    Headless::StoreSetting(u"Extra", u"1");
    Headless::SetProfileWritesFail(true);
    IniWriteInt(u"Main", u"Extra", 2);
    IniWriteInt(u"Main", u"Other", 3);
    Headless::SetProfileWritesFail(false);
    Headless::StoreSetting(u"Other", u"9");  // another clock, after the refusal

    Headless::ClearProfileLog();
    IniWriteInt(u"Main", u"Size", 400);
    EXPECT_EQ(Headless::ProfileTrail(), (Trail{"W Size=400", "W Extra=2", "R Other"}));
    EXPECT_EQ(Setting(u"Extra"), "2");
    EXPECT_EQ(Setting(u"Other"), "9");
}

// A colour refused while the file could not be written, with another clock on the same file at
// different moments. The refused choice goes in with the next write that succeeds unless the other
// clock wrote after the refusal; a file that cannot be read at that moment keeps it waiting.
struct RefusedChoiceCase {
    const char* Name;
    bool OtherBeforeRefusal;     // the other clock writes 5 after this one started, before the choice
    bool OtherAfterRefusal;      // ... or after the refused choice
    bool ReadFailsAtRefusal;     // the file cannot be read when the write is refused
    bool ReadFailsAtFirstRetry;  // ... or when the next write succeeds
    const char* AfterFirstRetry;
    const char* AfterSecondRetry;
};

class RefusedChoiceTest : public AppTest, public testing::WithParamInterface<RefusedChoiceCase> {};

TEST_P(RefusedChoiceTest, TheNewestChoiceWins) {
    const RefusedChoiceCase& C = GetParam();
    Headless::StoreSetting(u"ColorScheme", u"1");
    TfrmMain& Form = Create();
    Form.Show();
    if (C.OtherBeforeRefusal) Headless::StoreSetting(u"ColorScheme", u"5");

    Headless::SetProfileWritesFail(true);
    Headless::SetProfileReadsFail(C.ReadFailsAtRefusal);
    Form.PopMainColorScheme3.Click();
    Headless::SetProfileReadsFail(false);
    Headless::SetProfileWritesFail(false);
    if (C.OtherAfterRefusal) Headless::StoreSetting(u"ColorScheme", u"5");

    Headless::SetProfileReadsFail(C.ReadFailsAtFirstRetry);
    Form.PopMainSize400.Click();
    Headless::SetProfileReadsFail(false);
    EXPECT_EQ(Setting(u"ColorScheme"), C.AfterFirstRetry);
    EXPECT_EQ(Setting(u"Size"), "400");

    Form.PopMainSize200.Click();
    EXPECT_EQ(Setting(u"ColorScheme"), C.AfterSecondRetry);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RefusedChoiceTest,
    testing::Values(
        RefusedChoiceCase{"NobodyElseWrote", false, false, false, false, "3", "3"},
        // The other clock's value is older than the choice: it was there when the write was refused.
        RefusedChoiceCase{"AnotherClockWroteBeforeTheRefusal", true, false, false, false, "3", "3"},
        RefusedChoiceCase{"AnotherClockWroteAfterTheRefusal", false, true, false, false, "5", "5"},
        // Unread, the file is taken to hold what this clock last saw (1): the 5 written since
        // cannot be told from a newer value and stays.
        RefusedChoiceCase{"TheFileCouldNotBeReadAtTheRefusal", true, false, true, false, "5", "5"},
        RefusedChoiceCase{"TheFileCouldNotBeReadAtTheRefusalAndNobodyElseWrote", false, false, true,
                          false, "3", "3"},
        // Unknown is not "another clock wrote": the choice waits, and goes in once the file reads.
        RefusedChoiceCase{"TheFileCannotBeReadAtTheRetry", true, false, false, true, "5", "3"}),
    [](const testing::TestParamInfo<RefusedChoiceCase>& Info) {
        return std::string(Info.param.Name);
    });

}  // namespace
