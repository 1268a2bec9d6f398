// The Linux program's start-up: the process's arguments, the display, the screen's resolution
// and the locale, before the program's main block runs.
#include <gtk/gtk.h>

#include <cmath>
#include <cstdio>
#include <cstring>

#include "platform/Graphics.h"
#include "platform/System.h"

namespace {

const char* const Usage =
    "Usage: mirvado [/SWEDISH | /ENGLISH]\n"
    "       mirvado --help | --version\n"
    "A small analog desktop clock.\n"
    "\n"
    "  /SWEDISH    Swedish menu and captions, whatever the locale\n"
    "  /ENGLISH    English menu and captions, whatever the locale\n"
    "  --help      print this text and exit\n"
    "  --version   print the version and exit\n"
    "Other arguments are ignored.\n"
    "\n"
    "Right-click the clock for the menu; drag the face to move the window, double-click it\n"
    "to centre it. Keys: F1 About box, F12 freeze at 10:10:20 and release, Ctrl+Q close.\n"
    "\n"
    "Settings: mirvado.INI beside the program when one is there, otherwise\n"
    "$XDG_CONFIG_HOME/mirvado/mirvado.INI (~/.config/mirvado/mirvado.INI when it is unset).\n";

// The usual answers of a Linux program to --help and --version, before any window: the first
// of the two among the arguments is answered. The Windows program knows neither.
std::optional<int> AnswerInformationSwitch(int Argc, char** Argv) {
    for (int I = 1; I < Argc && Argv[I]; ++I) {
        if (std::strcmp(Argv[I], "--help") == 0) {
            std::fputs(Usage, stdout);
            return 0;
        }
        if (std::strcmp(Argv[I], "--version") == 0) {
            std::puts("Mirvado " MIRVADO_VERSION);
            return 0;
        }
    }
    return std::nullopt;
}

}  // namespace

std::optional<int> StartPlatform(int Argc, char** Argv) {
    if (const std::optional<int> ExitCode = AnswerInformationSwitch(Argc, Argv)) return ExitCode;
    SetProgramArguments(Argc, Argv);
    // The window must be placed by the program, which a Wayland compositor does not allow.
    gdk_set_allowed_backends("x11");
    // Nothing here draws with OpenGL; probing for it would load the GL driver (on machines
    // without a GPU, LLVM with it: some 40 MB resident) for nothing.
    g_setenv("GDK_GL", "disable", FALSE);
    // The program's arguments are its own ("/SWEDISH", "/ENGLISH"), not GTK's options.
    if (!gtk_init_check(nullptr, nullptr)) {
        std::fputs("mirvado: no display: set DISPLAY to an X11 display\n", stderr);
        return 1;
    }
    const double Resolution = gdk_screen_get_resolution(gdk_screen_get_default());
    SetScreenPixelsPerInch(Resolution > 0 ? static_cast<int>(std::lround(Resolution)) : 96);
    RecordThreadLocale();
    return std::nullopt;
}
