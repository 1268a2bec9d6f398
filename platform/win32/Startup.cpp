// The Windows program's start-up: what is recorded before the program's main block runs.
#include "platform/Graphics.h"
#include "platform/System.h"
#include "platform/win32/Win32.h"

// The arguments are read from the process's command line (ProgramArguments), not from argv.
std::optional<int> StartPlatform(int, char**) {
    // The language follows the thread locale as it is at start-up.
    RecordThreadLocale();
    // The face's text is sized for the screen's logical resolution.
    const Win32::ScopedGetDC Screen(nullptr);
    if (Screen.Get()) SetScreenPixelsPerInch(GetDeviceCaps(Screen.Get(), LOGPIXELSY));
    return std::nullopt;
}
