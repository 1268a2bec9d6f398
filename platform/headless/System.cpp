// Process, time, locale and text services in memory.
#include <algorithm>

#include "platform/Profile.h"
#include "platform/System.h"
#include "platform/Text.h"
#include "platform/headless/HeadlessState.h"

namespace Headless {

// Orders by upper-cased copies, so keys differing only in case, such as "Path" and "PATH", count
// as equivalent and share one entry in a map or set using this comparison.
bool Caseless::operator()(const UnicodeString& A, const UnicodeString& B) const {
    return PortableUpperCase(A) < PortableUpperCase(B);
}

State& PlatformState() {
    static State Instance;
    return Instance;
}

// Puts everything back to the defaults of State except the two timer containers, which are moved
// out first because the assignment would overwrite them.
void ResetState() {
    std::vector<TTimer*> Timers = std::move(PlatformState().Timers);
    std::map<const TTimer*, TimerState> TimerStates = std::move(PlatformState().TimerStates);
    PlatformState() = State{};
    PlatformState().Timers = std::move(Timers);
    PlatformState().TimerStates = std::move(TimerStates);
}

void SetNow(TDateTime Now) { PlatformState().Now = Now; }
void SetLocaleId(std::uint32_t Id) { PlatformState().LocaleId = Id; }
void SetArguments(std::vector<UnicodeString> Arguments) {
    PlatformState().Arguments = std::move(Arguments);
}
void SetModuleFileName(const UnicodeString& Path) { PlatformState().ModuleFileName = Path; }

// A live reference, not a snapshot: later boxes appear in it, and growth can invalidate references
// to its elements.
const std::vector<InfoBox>& InfoBoxes() { return PlatformState().InfoBoxes; }

}  // namespace Headless

using Headless::PlatformState;

// Returns the stored time, not the real clock.
TDateTime LocalNow() { return PlatformState().Now; }
UnicodeString ModuleFileName() { return PlatformState().ModuleFileName; }
std::vector<UnicodeString> ProgramArguments() { return PlatformState().Arguments; }

void SetProgramArguments(int Argc, char** Argv) {
    std::vector<UnicodeString> Arguments;
    // Starts at 1 to skip the program name: Argc 3 stores two arguments, Argc 1 leaves the list
    // empty.
    for (int I = 1; I < Argc; ++I) Arguments.push_back(FromUtf8(Argv[I]));
    PlatformState().Arguments = std::move(Arguments);
}

std::uint32_t ThreadLocaleId() { return PlatformState().LocaleId; }
// The identifier is whatever the test set; there is no system to ask.
void RecordThreadLocale() {}
void RefreshThreadLocale() {}

void ShowInformationBox(WindowHandle Owner, const UnicodeString& Text,
                        const UnicodeString& Caption) {
    // Nothing is displayed or waited for; boxes are kept in call order.
    PlatformState().InfoBoxes.push_back({Owner, Text, Caption});
}

UnicodeString SystemUpperCase(const UnicodeString& Text) { return PortableUpperCase(Text); }
