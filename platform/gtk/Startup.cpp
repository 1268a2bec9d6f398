// The Linux program's start-up: the process's arguments, the display, the screen's resolution
// and the locale, before the program's main block runs.
#include <gtk/gtk.h>

#include <cmath>
#include <cstdio>

#include "platform/Graphics.h"
#include "platform/System.h"

std::optional<int> StartPlatform(int Argc, char** Argv) {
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
