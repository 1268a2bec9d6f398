#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

#include "platform/System.h"
#include "platform/Text.h"
#include "platform/gtk/GtkPtr.h"
#include "platform/gtk/SystemLocale.h"
#include "toolbox/Toolz.h"

namespace {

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
    EXPECT_EQ(LocaleIdFromEnvironment(C.LcAll, C.LcMessages, C.Lang), C.Expected);
}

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

INSTANTIATE_TEST_SUITE_P(Cases, LocaleIdFromEnvironmentTest, testing::ValuesIn(LocaleCases),
                         [](const auto& Info) { return std::string(Info.param.Name); });

// Sets environment variables for one test and puts the old values back.
class ScopedEnvironment {
public:
    void Set(const char* Name, const char* Value) {
        const char* Old = std::getenv(Name);
        Saved_.push_back({Name, Old ? std::optional<std::string>(Old) : std::nullopt});
        if (Value)
            setenv(Name, Value, 1);
        else
            unsetenv(Name);
    }
    ~ScopedEnvironment() {
        for (auto It = Saved_.rbegin(); It != Saved_.rend(); ++It) {
            if (It->second)
                setenv(It->first.c_str(), It->second->c_str(), 1);
            else
                unsetenv(It->first.c_str());
        }
        RecordThreadLocale();
    }

private:
    std::vector<std::pair<std::string, std::optional<std::string>>> Saved_;
};

TEST(ThreadLocale, IsRecordedFromTheEnvironmentUntilRecordedAgain) {
    ScopedEnvironment Env;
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
    Env.Set("LC_ALL", "sv_SE.UTF-8");
    RecordThreadLocale();
    SetProgramArguments(0, nullptr);
    EXPECT_TRUE(IsSwedish());

    char Program[] = "mirvado", Switch[] = "/english";
    char* Argv[] = {Program, Switch, nullptr};
    SetProgramArguments(2, Argv);
    EXPECT_FALSE(IsSwedish());
    SetProgramArguments(0, nullptr);
}

TEST(ProgramArguments, AreTheArgumentsAfterTheProgramAsUtf16) {
    char Program[] = "/usr/bin/mirvado", A[] = "/SWEDISH", B[] = "\xC3\xA5r", C[] = "a b", D[] = "";
    char* Argv[] = {Program, A, B, C, D, nullptr};
    SetProgramArguments(5, Argv);
    const std::vector<UnicodeString> Expected = {u"/SWEDISH", u"\x00E5r", u"a b", u""};
    EXPECT_EQ(ProgramArguments(), Expected);

    SetProgramArguments(1, Argv);
    EXPECT_TRUE(ProgramArguments().empty());
    SetProgramArguments(0, nullptr);
}

TEST(LocalNow, IsTheLocalTimeOfDayWithMilliseconds) {
    const std::time_t Before = std::time(nullptr);
    const TDateTime Now = LocalNow();
    const std::time_t After = std::time(nullptr);
    std::tm B{}, A{};
    localtime_r(&Before, &B);
    localtime_r(&After, &A);
    const TDateTime Low = SafeEncodeDateTime(B.tm_year + 1900, B.tm_mon + 1, B.tm_mday, B.tm_hour,
                                             B.tm_min, std::min(B.tm_sec, 59), 0);
    const TDateTime High = SafeEncodeDateTime(A.tm_year + 1900, A.tm_mon + 1, A.tm_mday, A.tm_hour,
                                              A.tm_min, std::min(A.tm_sec, 59), 999);
    EXPECT_GE(Now, Low);
    EXPECT_LE(Now, High);
    EXPECT_GT(Now, 40000.0);  // after 2009
}

TEST(ModuleFileName, IsTheAbsolutePathOfThisExecutable) {
    const std::string Path = ToUtf8(ModuleFileName());
    ASSERT_FALSE(Path.empty());
    EXPECT_EQ(Path.front(), '/');
    EXPECT_NE(Path.find("mirvado_unit_tests"), std::string::npos) << Path;
}

TEST(ShowInformationBoxDeathTest, WithoutADisplayWritesCaptionAndTextToStandardError) {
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
    bool Found = false;
    std::string Title;
    GtkMessageType Type = GTK_MESSAGE_OTHER;
    std::string Text;
    bool Modal = false;
    GtkWindow* TransientFor = nullptr;
    bool HasOk = false;
    int OtherButtons = 0;
};

gboolean InspectAndClose(gpointer Data) {
    auto* Seen = static_cast<SeenDialog*>(Data);
    const Gtk::ListPtr Windows(gtk_window_list_toplevels());
    for (GList* It = Windows.get(); It; It = It->next) {
        if (!GTK_IS_MESSAGE_DIALOG(It->data)) continue;
        GtkWidget* Dialog = GTK_WIDGET(It->data);
        Seen->Found = true;
        Seen->Title = gtk_window_get_title(GTK_WINDOW(Dialog));
        gchar* Text = nullptr;
        g_object_get(Dialog, "message-type", &Seen->Type, "text", &Text, nullptr);
        const Gtk::TextPtr Owned(Text);
        Seen->Text = Text ? Text : "";
        Seen->Modal = gtk_window_get_modal(GTK_WINDOW(Dialog));
        Seen->TransientFor = gtk_window_get_transient_for(GTK_WINDOW(Dialog));
        Seen->HasOk = gtk_dialog_get_widget_for_response(GTK_DIALOG(Dialog), GTK_RESPONSE_OK);
        for (GtkResponseType Other : {GTK_RESPONSE_CANCEL, GTK_RESPONSE_CLOSE, GTK_RESPONSE_YES,
                                      GTK_RESPONSE_NO, GTK_RESPONSE_APPLY, GTK_RESPONSE_HELP})
            if (gtk_dialog_get_widget_for_response(GTK_DIALOG(Dialog), Other)) ++Seen->OtherButtons;
        gtk_dialog_response(GTK_DIALOG(Dialog), GTK_RESPONSE_OK);
    }
    return G_SOURCE_REMOVE;
}

TEST(ShowInformationBox, ShowsAModalInformationDialogOwnedByTheWindow) {
    if (!gtk_init_check(nullptr, nullptr))
        GTEST_SKIP() << "no X display, so the real dialog cannot be shown: run the tests under "
                        "xvfb-run, as scripts/test-all.sh does";
    Gtk::WidgetPtr Window(gtk_window_new(GTK_WINDOW_TOPLEVEL));
    GtkWindow* Owner = GTK_WINDOW(Window.get());
    SeenDialog Seen;
    g_timeout_add(50, InspectAndClose, &Seen);
    ShowInformationBox(Owner, u"Mirvado 1.20 \x00E5\x00E4\x00F6", u"Om...");
    Window.reset();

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
