/*
 * Checks the platform layer's system services against values worked out independently: language
 * choice, program arguments, the local clock, the executable's path and the information box. Much
 * of what is tested depends on process-wide state, namely environment variables, the recorded
 * locale and the stored arguments, so tests that change it put it back before the next one runs.
 * Environment changes go through ScopedEnvironment, whose destructor also records the locale
 * again. Changes that must not reach the test process, such as a mount or a missing display, are
 * made in a child process whose exit status carries the result.
 */
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

#include "platform/System.h"
#include "platform/Text.h"
#include "platform/gtk/GtkPtr.h"
#include "platform/gtk/LocalTime.h"
#include "platform/gtk/SystemLocale.h"
#include "toolbox/Toolz.h"

namespace {

// One row of the table below. A null pointer stands for an unset variable and "" for one that is
// set but empty. Expected is a Windows language identifier, 1053 for Swedish (Sweden) and 1033 for
// English (United States).
struct LocaleCase {
    const char* Name;
    const char* LcAll;
    const char* LcMessages;
    const char* Lang;
    std::uint32_t Expected;
};

class LocaleIdFromEnvironmentTest : public testing::TestWithParam<LocaleCase> {};

TEST_P(LocaleIdFromEnvironmentTest, GivesTheIdentifier) {
    const LocaleCase& C = GetParam();
    // The three values are passed as arguments, so these cases neither read nor change the real
    // environment.
    EXPECT_EQ(LocaleIdFromEnvironment(C.LcAll, C.LcMessages, C.Lang), C.Expected);
}

// The rows fix two rules. The first non-empty value of LC_ALL, LC_MESSAGES and LANG decides alone,
// so LC_MESSAGES "C" gives 1033 even with a Swedish LANG. That value counts as Swedish only when
// it is "sv_SE" with nothing after it or with a "." or "@" part: "sv_SE@euro" gives 1053, "sv_SEX"
// and "sv_se.UTF-8" give 1033.
const LocaleCase LocaleCases[] = {
    {"NothingSet", nullptr, nullptr, nullptr, 1033},
    {"AllEmpty", "", "", "", 1033},
    {"LangSwedishUtf8", nullptr, nullptr, "sv_SE.UTF-8", 1053},
    {"LangSwedishUtf8LowerCodeset", nullptr, nullptr, "sv_SE.utf8", 1053},
    {"LangSwedishPlain", nullptr, nullptr, "sv_SE", 1053},
    {"LangSwedishEuro", nullptr, nullptr, "sv_SE@euro", 1053},
    {"LangSwedishLatin1", nullptr, nullptr, "sv_SE.ISO-8859-1", 1053},
    {"LangSwedishCodesetAndModifier", nullptr, nullptr, "sv_SE.ISO-8859-15@euro", 1053},
    {"SwedishFinland", nullptr, nullptr, "sv_FI.UTF-8", 1033},
    {"SwedishWithoutTerritory", nullptr, nullptr, "sv", 1033},
    {"SwedishLongerTerritory", nullptr, nullptr, "sv_SEX", 1033},
    {"WrongCase", nullptr, nullptr, "sv_se.UTF-8", 1033},
    {"EnglishUs", nullptr, nullptr, "en_US.UTF-8", 1033},
    {"German", nullptr, nullptr, "de_DE.UTF-8", 1033},
    {"CLocale", nullptr, nullptr, "C", 1033},
    {"Posix", nullptr, nullptr, "POSIX", 1033},
    {"LcAllWinsOverLang", "en_US.UTF-8", nullptr, "sv_SE.UTF-8", 1033},
    {"LcAllSwedishWinsOverLang", "sv_SE.UTF-8", "en_GB.UTF-8", "en_US.UTF-8", 1053},
    {"LcMessagesWinsOverLang", nullptr, "sv_SE.UTF-8", "en_US.UTF-8", 1053},
    {"LcMessagesEnglishWinsOverLang", nullptr, "C", "sv_SE.UTF-8", 1033},
    {"EmptyLcAllIsPassedOver", "", nullptr, "sv_SE.UTF-8", 1053},
    {"EmptyLcAllAndMessagesArePassedOver", "", "", "sv_SE", 1053},
};

// The row's Name becomes part of the test name, so it must be unique and hold only letters and
// digits, as GoogleTest requires.
INSTANTIATE_TEST_SUITE_P(Cases, LocaleIdFromEnvironmentTest, testing::ValuesIn(LocaleCases),
                         [](const auto& Info) { return std::string(Info.param.Name); });

// Sets environment variables for one test and puts the old values back.
class ScopedEnvironment {
public:
    void Set(const char* Name, const char* Value) {
        // The old value is copied into a string before the variable changes, because the pointer
        // from getenv may not survive setenv. An unset variable is saved as nullopt, which keeps
        // it apart from an empty one.
        const char* Old = std::getenv(Name);
        Saved_.push_back({Name, Old ? std::optional<std::string>(Old) : std::nullopt});
        if (Value)
            setenv(Name, Value, 1);
        else
            unsetenv(Name);
    }
    ~ScopedEnvironment() {
        // Undone newest first, so a name set twice ends with its original value. If LC_ALL was
        // "C", then cleared, then set to "en_US.UTF-8", the saved values are "C" and nullopt;
        // going backwards unsets it first and then restores "C".
        for (auto It = Saved_.rbegin(); It != Saved_.rend(); ++It) {
            if (It->second)
                setenv(It->first.c_str(), It->second->c_str(), 1);
            else
                unsetenv(It->first.c_str());
        }
        // Must come after the loop: the recorded locale does not follow the environment by itself,
        // and later tests would otherwise see this test's language.
        RecordThreadLocale();
    }

private:
    std::vector<std::pair<std::string, std::optional<std::string>>> Saved_;
};

TEST(ThreadLocale, IsRecordedFromTheEnvironmentUntilRecordedAgain) {
    ScopedEnvironment Env;
    // LC_ALL and LC_MESSAGES outrank LANG, so values inherited from the machine have to be cleared
    // before LANG can decide.
    Env.Set("LC_ALL", nullptr);
    Env.Set("LC_MESSAGES", nullptr);
    Env.Set("LANG", "sv_SE.UTF-8");
    RecordThreadLocale();
    EXPECT_EQ(ThreadLocaleId(), 1053u);

    // A change of the environment counts only once it is recorded again.
    Env.Set("LC_ALL", "en_US.UTF-8");
    EXPECT_EQ(ThreadLocaleId(), 1053u);
    RefreshThreadLocale();
    EXPECT_EQ(ThreadLocaleId(), 1033u);
}

TEST(ThreadLocale, DecidesTheLanguageWithoutSwitches) {
    ScopedEnvironment Env;
    // LC_ALL outranks the other two variables, so they can keep whatever the machine gave them.
    Env.Set("LC_ALL", "sv_SE.UTF-8");
    RecordThreadLocale();
    SetProgramArguments(0, nullptr);
    EXPECT_TRUE(IsSwedish());

    char Program[] = "mirvado", Switch[] = "/english";
    char* Argv[] = {Program, Switch, nullptr};
    SetProgramArguments(2, Argv);
    EXPECT_FALSE(IsSwedish());
    // Drops the switch again, so that it does not decide the language in later tests.
    SetProgramArguments(0, nullptr);
}

TEST(ProgramArguments, AreTheArgumentsAfterTheProgramAsUtf16) {
    // B is the UTF-8 form of U+00E5 followed by "r", which must come out as a single UTF-16 unit
    // and the letter. C and D show that an argument with a space stays whole and that an empty one
    // keeps its place in the list.
    char Program[] = "/usr/bin/mirvado", A[] = "/SWEDISH", B[] = "\xC3\xA5r", C[] = "a b", D[] = "";
    char* Argv[] = {Program, A, B, C, D, nullptr};
    SetProgramArguments(5, Argv);
    const std::vector<UnicodeString> Expected = {u"/SWEDISH", u"\x00E5r", u"a b", u""};
    EXPECT_EQ(ProgramArguments(), Expected);

    // A count of 1 covers the program name alone, so the list is empty although Argv still holds
    // more entries.
    SetProgramArguments(1, Argv);
    EXPECT_TRUE(ProgramArguments().empty());
    SetProgramArguments(0, nullptr);
}

// The wall-clock time at UTC plus Offset seconds, as a date-time, from the C library's UTC
// breakdown: independent of the zone machinery under test.
TDateTime UtcPlus(std::time_t Seconds, long Offset, int Millisecond) {
    // Shifting the seconds first makes the UTC breakdown read as local time: 20:00 UTC with an
    // offset of 19800 seconds comes out as 01:30 on the next day.
    const std::time_t Shifted = Seconds + Offset;
    std::tm U{};
    gmtime_r(&Shifted, &U);
    // tm_year counts from 1900 and tm_mon from 0. A leap second can give tm_sec 60, which is held
    // to 59.
    return SafeEncodeDateTime(U.tm_year + 1900, U.tm_mon + 1, U.tm_mday, U.tm_hour, U.tm_min,
                              std::min(U.tm_sec, 59), Millisecond);
}

// A TDateTime counts in days, so dividing by this turns milliseconds into its unit.
constexpr double MsPerDay = 86400000.0;

// Run in zones with offsets: in UTC, which these machines use, local time and UTC agree, and a
// clock that showed UTC would pass.
TEST(LocalNow, IsTheLocalDateAndTimeWithMillisecondsInTheZoneInForce) {
    ScopedEnvironment Environment;
    // In a POSIX TZ string the sign is what must be added to local time to reach UTC, the reverse
    // of the offset: "-5:30" lies 5 h 30 min ahead of UTC, hence +19800 seconds.
    const struct {
        const char* Zone;
        long Offset;
    } Zones[] = {{"<+0530>-5:30", 5 * 3600 + 1800}, {"<-03>3", -3 * 3600}};
    for (const auto& Z : Zones) {
        Environment.Set("TZ", Z.Zone);
        // The reading is bracketed by whole seconds. If both calls give second 100, the clock must
        // lie from 100.000 to 100.999; if the second turns over in between, After widens the range
        // instead of failing the test.
        const std::time_t Before = std::time(nullptr);
        const TDateTime Now = LocalNow();
        const std::time_t After = std::time(nullptr);
        EXPECT_GE(Now, UtcPlus(Before, Z.Offset, 0)) << Z.Zone;
        EXPECT_LE(Now, UtcPlus(After, Z.Offset, 999)) << Z.Zone;
    }
}

// A zone changed while the clock runs counts from the next reading, as Windows' GetLocalTime
// does; the C library alone would keep the zone it first read until the program restarts.
TEST(LocalNow, FollowsAZoneChangedWhileRunning) {
    ScopedEnvironment Environment;
    Environment.Set("TZ", "<+0530>-5:30");
    const TDateTime Kolkata = LocalNow();
    Environment.Set("TZ", "<-03>3");
    const TDateTime SaoPaulo = LocalNow();
    Environment.Set("TZ", "<+09>-9");
    const TDateTime Tokyo = LocalNow();
    // Read within moments of each other: the differences are the zones' offsets.
    EXPECT_NEAR((Kolkata - SaoPaulo) * 24.0, 8.5, 0.01);
    // Nine hours ahead against three behind makes 12, just as 5.5 against -3 makes 8.5 above. The
    // tolerance of 0.01 hours is 36 seconds, ample for the time between readings.
    EXPECT_NEAR((Tokyo - SaoPaulo) * 24.0, 12.0, 0.01);
}

// With TZ unset the zone is /etc/localtime's, and a new one there counts from the next reading.
// Shown in a child process with a mount namespace of its own, where a file of the test's is bound
// over /etc/localtime and then rewritten, leaving the machine's zone alone.
TEST(LocalNow, FollowsTheSystemZoneFileWhenItIsReplaced) {
    // A file that cannot be opened gives an empty string, which the assertions below turn into a
    // failure.
    const auto ZoneData = [](const char* Name) {
        std::ifstream In(std::string("/usr/share/zoneinfo/") + Name, std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(In)), std::istreambuf_iterator<char>());
    };
    // The Etc names also carry the reversed sign: GMT+3 is three hours behind UTC and GMT-9 nine
    // ahead, 12 hours apart.
    const std::string Minus3 = ZoneData("Etc/GMT+3"), Plus9 = ZoneData("Etc/GMT-9");
    ASSERT_FALSE(Minus3.empty()) << "no zone database (the tzdata package)";
    ASSERT_FALSE(Plus9.empty());
    // A writable array, since mkstemp replaces the X's in place. Only the name is needed
    // afterwards, so the descriptor is closed at once.
    char Path[] = "/tmp/mirvado-zone-XXXXXX";
    const int Fd = mkstemp(Path);
    ASSERT_GE(Fd, 0);
    close(Fd);
    const auto Write = [&](const std::string& Data, std::time_t Modified) {
        // Truncating keeps the same inode, which is what the bind mount refers to; a new file
        // renamed into place would not show through it. The temporary stream closes at the end of
        // this statement, so its write cannot disturb the time set next.
        std::ofstream(Path, std::ios::binary | std::ios::trunc) << Data;
        // The C library knows the file by its modification second: a rewrite within the same
        // second as the last one would be taken for the old zone.
        const timespec Times[2] = {{Modified, 0}, {Modified, 0}};
        return utimensat(AT_FDCWD, Path, Times, 0) == 0;
    };
    ASSERT_TRUE(Write(Minus3, 1000000000));

    const pid_t Child = fork();
    ASSERT_GE(Child, 0);
    if (Child == 0) {
        // With TZ set, the zone file would not be consulted.
        unsetenv("TZ");
        // The order matters: first a separate mount namespace, then private propagation for the
        // whole tree so that the bind does not spread back to the machine, then the bind itself.
        // If one step is refused, 77 tells the parent to skip. _exit leaves without running the
        // exit handlers or flushing the buffers inherited from the parent.
        if (unshare(CLONE_NEWNS) != 0 ||
            mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            mount(Path, "/etc/localtime", nullptr, MS_BIND, nullptr) != 0)
            _exit(77);
        // This reading has to come before the rewrite, so that the old zone is already loaded when
        // the file changes.
        const TDateTime Before = LocalNow();
        if (!Write(Plus9, 1000000100)) _exit(3);
        const TDateTime After = LocalNow();
        const double Hours = (After - Before) * 24.0;
        _exit(Hours > 11.99 && Hours < 12.01 ? 0 : 1);
    }
    int Status = 0;
    waitpid(Child, &Status, 0);
    // Removed once the child has finished with it, and before the assertions, which may leave the
    // test early.
    std::remove(Path);
    ASSERT_TRUE(WIFEXITED(Status));
    if (WEXITSTATUS(Status) == 77)
        GTEST_SKIP() << "cannot bind a zone file over /etc/localtime here (needs root and mount "
                        "namespaces); the zone change through TZ is tested above";
    EXPECT_EQ(WEXITSTATUS(Status), 0) << "the clock kept the zone it read first";
}

// Across both daylight-saving transitions of central Europe, with the rules spelt out and from
// the zone database: 01:59:59 is followed by 03:00:00 in spring, and 02:59:59 by 02:00:00 in
// autumn.
TEST(LocalDateTimeAt, ShowsTheLocalHourAcrossDaylightSavingChanges) {
    ScopedEnvironment Environment;
    const std::time_t Spring = 1774745999;  // 2026-03-29 00:59:59 UTC
    const std::time_t Autumn = 1792889999;  // 2026-10-25 00:59:59 UTC
    const struct {
        // Seconds rise by one across each change while the local hour jumps. In autumn the hour
        // from 02:00 runs twice: Autumn and Autumn + 3600 both read 02:59:59, first at UTC+2 and
        // then at UTC+1.
        std::time_t Seconds;
        TDateTime Expected;
    } Moments[] = {
        {Spring, SafeEncodeDateTime(2026, 3, 29, 1, 59, 59, 250)},
        {Spring + 1, SafeEncodeDateTime(2026, 3, 29, 3, 0, 0, 250)},
        {Autumn, SafeEncodeDateTime(2026, 10, 25, 2, 59, 59, 250)},
        {Autumn + 1, SafeEncodeDateTime(2026, 10, 25, 2, 0, 0, 250)},
        {Autumn + 3600, SafeEncodeDateTime(2026, 10, 25, 2, 59, 59, 250)},
        {Autumn + 3601, SafeEncodeDateTime(2026, 10, 25, 3, 0, 0, 250)},
    };
    // The spelt-out rule changes on the last Sunday of March at 02:00, the default hour, and on
    // the last Sunday of October at 03:00. The 250'000'000 below is in nanoseconds, matching the
    // 250 ms in the table, and the tolerance is half a millisecond.
    for (const char* Zone : {"CET-1CEST,M3.5.0,M10.5.0/3", "Europe/Stockholm"}) {
        Environment.Set("TZ", Zone);
        for (const auto& M : Moments)
            EXPECT_NEAR(LocalDateTimeAt(M.Seconds, 250'000'000), M.Expected, 0.5 / MsPerDay)
                << Zone << " at " << M.Seconds << " gives "
                << ToUtf8(TimeText(LocalDateTimeAt(M.Seconds, 250'000'000)));
    }
}

TEST(ModuleFileName, IsTheAbsolutePathOfThisExecutable) {
    const std::string Path = ToUtf8(ModuleFileName());
    ASSERT_FALSE(Path.empty());
    EXPECT_EQ(Path.front(), '/');
    EXPECT_NE(Path.find("mirvado_unit_tests"), std::string::npos) << Path;
}

TEST(ShowInformationBoxDeathTest, WithoutADisplayWritesCaptionAndTextToStandardError) {
    // This style starts the test binary afresh for the child instead of continuing from a fork of
    // the running process. The variables are unset only in that child.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            unsetenv("DISPLAY");
            unsetenv("WAYLAND_DISPLAY");
            ShowInformationBox(nullptr, u"Klockan \x00E4r 10:10", u"Om...");
            std::exit(0);
        },
        testing::ExitedWithCode(0), "Om\\.\\.\\.: Klockan \xC3\xA4r 10:10");
}

// What the dialog showed, read while it is open.
struct SeenDialog {
    // The defaults describe no dialog seen, so a missing dialog cannot pass for a correct one.
    bool Found = false;
    std::string Title;
    GtkMessageType Type = GTK_MESSAGE_OTHER;
    std::string Text;
    bool Modal = false;
    GtkWindow* TransientFor = nullptr;
    bool HasOk = false;
    int OtherButtons = 0;
};

// Runs as a timeout callback while the dialog is open, and copies its properties into the
// SeenDialog passed as Data before answering it.
gboolean InspectAndClose(gpointer Data) {
    auto* Seen = static_cast<SeenDialog*>(Data);
    // The caller has to free this list but not the windows in it, which stay owned by GTK.
    const Gtk::ListPtr Windows(gtk_window_list_toplevels());
    for (GList* It = Windows.get(); It; It = It->next) {
        if (!GTK_IS_MESSAGE_DIALOG(It->data)) continue;
        GtkWidget* Dialog = GTK_WIDGET(It->data);
        Seen->Found = true;
        Seen->Title = gtk_window_get_title(GTK_WINDOW(Dialog));
        gchar* Text = nullptr;
        g_object_get(Dialog, "message-type", &Seen->Type, "text", &Text, nullptr);
        // g_object_get hands out a newly allocated copy of the string, so Owned takes it over.
        const Gtk::TextPtr Owned(Text);
        Seen->Text = Text ? Text : "";
        Seen->Modal = gtk_window_get_modal(GTK_WINDOW(Dialog));
        Seen->TransientFor = gtk_window_get_transient_for(GTK_WINDOW(Dialog));
        Seen->HasOk = gtk_dialog_get_widget_for_response(GTK_DIALOG(Dialog), GTK_RESPONSE_OK);
        for (GtkResponseType Other : {GTK_RESPONSE_CANCEL, GTK_RESPONSE_CLOSE, GTK_RESPONSE_YES,
                                      GTK_RESPONSE_NO, GTK_RESPONSE_APPLY, GTK_RESPONSE_HELP})
            if (gtk_dialog_get_widget_for_response(GTK_DIALOG(Dialog), Other)) ++Seen->OtherButtons;
        // Sent last, after all properties are read, because the response lets the waiting call go
        // on and close the dialog.
        gtk_dialog_response(GTK_DIALOG(Dialog), GTK_RESPONSE_OK);
    }
    return G_SOURCE_REMOVE;
}

TEST(ShowInformationBox, ShowsAModalInformationDialogOwnedByTheWindow) {
    // Unlike gtk_init, this returns false without a display instead of ending the program.
    if (!gtk_init_check(nullptr, nullptr))
        GTEST_SKIP() << "no X display, so the real dialog cannot be shown: run the tests under "
                        "xvfb-run, as scripts/test-all.sh does";
    Gtk::WidgetPtr Window(gtk_window_new(GTK_WINDOW_TOPLEVEL));
    GtkWindow* Owner = GTK_WINDOW(Window.get());
    SeenDialog Seen;
    // Has to be set up before the call below, which returns only after the dialog is answered; the
    // callback answers it from the main loop running meanwhile.
    g_timeout_add(50, InspectAndClose, &Seen);
    ShowInformationBox(Owner, u"Mirvado 1.20 \x00E5\x00E4\x00F6", u"Om...");
    Window.reset();

    // Stops here when no dialog was found, as the remaining checks would only compare defaults.
    ASSERT_TRUE(Seen.Found);
    EXPECT_EQ(Seen.Title, "Om...");
    EXPECT_EQ(Seen.Type, GTK_MESSAGE_INFO);
    EXPECT_EQ(Seen.Text, "Mirvado 1.20 \xC3\xA5\xC3\xA4\xC3\xB6");
    EXPECT_TRUE(Seen.Modal);
    EXPECT_EQ(Seen.TransientFor, Owner);
    EXPECT_TRUE(Seen.HasOk);
    EXPECT_EQ(Seen.OtherButtons, 0);
}

}  // namespace
