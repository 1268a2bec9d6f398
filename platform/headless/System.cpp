// Process, time, locale, text and settings services in memory.
#include <algorithm>

#include "platform/Profile.h"
#include "platform/System.h"
#include "platform/Text.h"
#include "platform/headless/HeadlessState.h"

namespace Headless {

bool Caseless::operator()(const UnicodeString& A, const UnicodeString& B) const {
    return PortableUpperCase(A) < PortableUpperCase(B);
}

State& S() {
    static State Instance;
    return Instance;
}

void ResetState() {
    std::vector<TTimer*> Timers = std::move(S().Timers);
    std::map<const TTimer*, TimerState> TimerStates = std::move(S().TimerStates);
    S() = State{};
    S().Timers = std::move(Timers);
    S().TimerStates = std::move(TimerStates);
}

void SetNow(TDateTime Now) { S().Now = Now; }
void SetLocaleId(std::uint32_t Id) { S().LocaleId = Id; }
void SetArguments(std::vector<UnicodeString> Arguments) { S().Arguments = std::move(Arguments); }
void SetModuleFileName(const UnicodeString& Path) { S().ModuleFileName = Path; }

void StoreSetting(const UnicodeString& Key, const UnicodeString& Value, const UnicodeString& Section,
                  const UnicodeString& File) {
    S().Files[File][Section][Key] = Value;
}

std::optional<UnicodeString> StoredSetting(const UnicodeString& Key, const UnicodeString& Section,
                                           const UnicodeString& File) {
    const auto F = S().Files.find(File);
    if (F == S().Files.end()) return std::nullopt;
    const auto Sec = F->second.find(Section);
    if (Sec == F->second.end()) return std::nullopt;
    const auto K = Sec->second.find(Key);
    if (K == Sec->second.end()) return std::nullopt;
    return K->second;
}

void SetProfileWritesFail(bool Fail) { S().WritesFail = Fail; }
const std::vector<ProfileAccess>& ProfileLog() { return S().Log; }
void ClearProfileLog() { S().Log.clear(); }

std::vector<std::string> ProfileTrail() {
    std::vector<std::string> Trail;
    for (const ProfileAccess& A : S().Log) {
        if (A.What == ProfileAccess::Read) Trail.push_back("R " + ToUtf8(A.Key));
        if (A.What == ProfileAccess::Write) Trail.push_back("W " + ToUtf8(A.Key) + "=" + ToUtf8(A.Value));
    }
    return Trail;
}

const std::vector<InfoBox>& InfoBoxes() { return S().InfoBoxes; }

}  // namespace Headless

using Headless::S;

TDateTime LocalNow() { return S().Now; }
UnicodeString ModuleFileName() { return S().ModuleFileName; }
std::vector<UnicodeString> ProgramArguments() { return S().Arguments; }

void SetProgramArguments(int Argc, char** Argv) {
    std::vector<UnicodeString> Arguments;
    for (int I = 1; I < Argc; ++I) Arguments.push_back(FromUtf8(Argv[I]));
    S().Arguments = std::move(Arguments);
}

std::uint32_t ThreadLocaleId() { return S().LocaleId; }
// The identifier is whatever the test set; there is no system to ask.
void RecordThreadLocale() {}
void RefreshThreadLocale() {}

void ShowInformationBox(WindowHandle Owner, const UnicodeString& Text, const UnicodeString& Caption) {
    S().InfoBoxes.push_back({Owner, Text, Caption});
}

UnicodeString SystemUpperCase(const UnicodeString& Text) { return PortableUpperCase(Text); }

UnicodeString ProfileReadString(const UnicodeString& File, const UnicodeString& Section,
                                const UnicodeString& Key) {
    UnicodeString Value = Headless::StoredSetting(Key, Section, File).value_or(u"");
    if (Value.size() > 2047) Value.resize(2047);
    S().Log.push_back({Headless::ProfileAccess::Read, File, Section, Key, Value, true});
    return Value;
}

bool ProfileWriteString(const UnicodeString& File, const UnicodeString& Section,
                        const UnicodeString& Key, const UnicodeString& Value) {
    const bool Ok = !S().WritesFail;
    S().Log.push_back({Headless::ProfileAccess::Write, File, Section, Key, Value, Ok});
    if (Ok) Headless::StoreSetting(Key, Value, Section, File);
    return Ok;
}

void ProfileFlush(const UnicodeString& File) {
    S().Log.push_back({Headless::ProfileAccess::Flush, File, u"", u"", u"", true});
}
