// Process, time and locale services on Linux, and the information box over GTK.
#include "platform/System.h"

#include <gtk/gtk.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>

#include "platform/DateTime.h"
#include "platform/Text.h"
#include "platform/gtk/GtkPtr.h"
#include "platform/gtk/LocalTime.h"
#include "platform/gtk/SystemLocale.h"

namespace {

constexpr std::uint32_t LocaleSwedishSweden = 1053;
constexpr std::uint32_t LocaleEnglishUnitedStates = 1033;

std::optional<std::vector<UnicodeString>> GArguments;
std::optional<std::uint32_t> GLocaleId;

// Without SetProgramArguments (tests, tools) the kernel's copy of argv is the source.
std::vector<UnicodeString> ArgumentsFromProc() {
    std::vector<UnicodeString> Result;
    std::ifstream In("/proc/self/cmdline", std::ios::binary);
    const std::string All((std::istreambuf_iterator<char>(In)), std::istreambuf_iterator<char>());
    std::size_t Start = 0;
    bool First = true;
    while (Start < All.size()) {
        std::size_t End = All.find('\0', Start);
        if (End == std::string::npos) End = All.size();
        if (!First) Result.push_back(FromUtf8(All.substr(Start, End - Start)));
        First = false;
        Start = End + 1;
    }
    return Result;
}

bool IsSwedishSwedenLocale(const char* Name) {
    // language_territory[.codeset][@modifier]; the names are case-sensitive, as the C library
    // treats them.
    if (std::strncmp(Name, "sv_SE", 5) != 0) return false;
    return Name[5] == '\0' || Name[5] == '.' || Name[5] == '@';
}

}  // namespace

std::uint32_t LocaleIdFromEnvironment(const char* LcAll, const char* LcMessages, const char* Lang) {
    for (const char* Value : {LcAll, LcMessages, Lang}) {
        if (Value && *Value)
            return IsSwedishSwedenLocale(Value) ? LocaleSwedishSweden : LocaleEnglishUnitedStates;
    }
    return LocaleEnglishUnitedStates;
}

TDateTime LocalDateTimeAt(std::time_t Seconds, long Nanoseconds) {
    // glibc's localtime_r never looks at the zone again once it has one, so a new /etc/localtime
    // (the system's zone changed while the clock runs) would go unseen until the program restarts.
    // tzset looks: while TZ is unset that is one stat of the zone file, read again only when it
    // changed. With TZ set, the zone TZ names stays.
    tzset();
    std::tm Local{};
    if (!localtime_r(&Seconds, &Local)) return 0.0;
    // A leap second is shown as the last second of its minute.
    const int Second = Local.tm_sec > 59 ? 59 : Local.tm_sec;
    const int Millisecond = static_cast<int>(Nanoseconds / 1000000);
    return EncodeDateTime(Local.tm_year + 1900, Local.tm_mon + 1, Local.tm_mday, Local.tm_hour,
                          Local.tm_min, Second, Millisecond);
}

TDateTime LocalNow() {
    timespec Now{};
    clock_gettime(CLOCK_REALTIME, &Now);
    return LocalDateTimeAt(Now.tv_sec, Now.tv_nsec);
}

namespace {

UnicodeString ReadModuleFileName() {
    std::string Path(256, '\0');
    for (;;) {
        const ssize_t Length = readlink("/proc/self/exe", Path.data(), Path.size());
        if (Length < 0) return UnicodeString();
        if (static_cast<std::size_t>(Length) < Path.size()) {
            Path.resize(static_cast<std::size_t>(Length));
            return FromUtf8(Path);
        }
        Path.resize(Path.size() * 2);  // possibly cut: try again with more room
    }
}

}  // namespace

UnicodeString ModuleFileName() {
    // Read once: when the executable is replaced while it runs (a package upgrade), the kernel's
    // link names the old file "... (deleted)" from then on.
    static const UnicodeString Path = ReadModuleFileName();
    return Path;
}

std::vector<UnicodeString> ProgramArguments() {
    if (!GArguments) return ArgumentsFromProc();
    return *GArguments;
}

void SetProgramArguments(int Argc, char** Argv) {
    std::vector<UnicodeString> Arguments;
    for (int I = 1; I < Argc && Argv && Argv[I]; ++I) Arguments.push_back(FromUtf8(Argv[I]));
    GArguments = std::move(Arguments);
}

std::uint32_t ThreadLocaleId() {
    if (!GLocaleId) RecordThreadLocale();
    return *GLocaleId;
}

void RecordThreadLocale() {
    GLocaleId = LocaleIdFromEnvironment(std::getenv("LC_ALL"), std::getenv("LC_MESSAGES"),
                                        std::getenv("LANG"));
}

void RefreshThreadLocale() { RecordThreadLocale(); }

UnicodeString SystemUpperCase(const UnicodeString& Text) {
    // The C library maps only single wide characters by the current locale; our own table
    // gives the same answer whatever locale the program runs in.
    return PortableUpperCase(Text);
}

void ShowInformationBox(WindowHandle Owner, const UnicodeString& Text,
                        const UnicodeString& Caption) {
    const std::string TextUtf8 = ToUtf8(Text);
    const std::string CaptionUtf8 = ToUtf8(Caption);
    if (!gtk_init_check(nullptr, nullptr)) {
        // No display to show a box on: the message still reaches whoever started us.
        std::fprintf(stderr, "%s: %s\n", CaptionUtf8.c_str(), TextUtf8.c_str());
        return;
    }
    GtkWindow* Parent = Owner ? GTK_WINDOW(Owner) : nullptr;
    const Gtk::WidgetPtr Dialog(gtk_message_dialog_new(
        Parent, GtkDialogFlags(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT), GTK_MESSAGE_INFO,
        GTK_BUTTONS_OK, "%s", TextUtf8.c_str()));
    gtk_window_set_title(GTK_WINDOW(Dialog.get()), CaptionUtf8.c_str());
    // gtk_dialog_run keeps a main loop going, so the clock's timer still ticks behind the box.
    gtk_dialog_run(GTK_DIALOG(Dialog.get()));
}
