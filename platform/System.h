// Process, time and locale services of the platform.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "platform/Types.h"

// The process's start-up on this platform, before the program's main block: arguments, display,
// screen resolution, locale. Gives an exit code when the program must end at once (no display).
std::optional<int> StartPlatform(int Argc, char** Argv);

// The current local date and time, with milliseconds.
TDateTime LocalNow();

// Full path of the running executable: on Windows as GetModuleFileNameW reports it, however
// long; on Linux the path it was started from, read at the first call.
UnicodeString ModuleFileName();

// The arguments after the program's own path. Windows: the process command line split as the
// run-time library splits it (SplitCommandLine); Linux: the arguments as the system passed them.
std::vector<UnicodeString> ProgramArguments();
// Linux entry point hands over argv here; ignored on Windows.
void SetProgramArguments(int Argc, char** Argv);

// The locale identifier recorded when the program started (1053 = Swedish, Sweden).
std::uint32_t ThreadLocaleId();
// Records the identifier: Windows GetThreadLocale (0 gives 1033); Linux from LC_ALL, LC_MESSAGES,
// LANG (sv_SE in any encoding or modifier is 1053, everything else 1033).
void RecordThreadLocale();
// After a settings-change broadcast or a re-created taskbar: Windows sets the thread locale to
// the user default first; then records it again.
void RefreshThreadLocale();

// Modal information box with one OK button, owned by Owner (may be null); returns when closed.
void ShowInformationBox(WindowHandle Owner, const UnicodeString& Text,
                        const UnicodeString& Caption);
