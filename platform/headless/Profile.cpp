// The settings store in memory: every read, write and flush is logged for the tests.
#include "platform/Profile.h"
#include "platform/Text.h"
#include "platform/headless/HeadlessState.h"

using Headless::PlatformState;

namespace Headless {

// The file and section are created on the way, so storing even an empty value makes the file
// exist. Names ignore case: storing "LEFT" after "Left" replaces the value. Nothing is logged
// here.
void StoreSetting(const UnicodeString& Key, const UnicodeString& Value,
                  const UnicodeString& Section, const UnicodeString& File) {
    PlatformState().Files[File][Section][Key] = Value;
}

// Each level uses find, because operator[] would create the missing file or section, and
// ProfileFileExists would then answer true after a mere lookup.
std::optional<UnicodeString> StoredSetting(const UnicodeString& Key, const UnicodeString& Section,
                                           const UnicodeString& File) {
    const auto F = PlatformState().Files.find(File);
    if (F == PlatformState().Files.end()) return std::nullopt;
    const auto Sec = F->second.find(Section);
    if (Sec == F->second.end()) return std::nullopt;
    const auto K = Sec->second.find(Key);
    if (K == Sec->second.end()) return std::nullopt;
    return K->second;
}

void SetProfileWritesFail(bool Fail) { PlatformState().WritesFail = Fail; }
void SetProfileReadsFail(bool Fail) { PlatformState().ReadsFail = Fail; }
void SetUserSettingsFile(const UnicodeString& File) { PlatformState().UserFile = File; }
const std::vector<ProfileAccess>& ProfileLog() { return PlatformState().Log; }
void ClearProfileLog() { PlatformState().Log.clear(); }

std::vector<std::string> ProfileTrail() {
    std::vector<std::string> Trail;
    for (const ProfileAccess& A : PlatformState().Log) {
        if (A.What == ProfileAccess::Read) Trail.push_back("R " + ToUtf8(A.Key));
        // Refused writes are listed too, looking the same as successful ones; the Succeeded flag
        // in the log tells them apart.
        if (A.What == ProfileAccess::Write)
            Trail.push_back("W " + ToUtf8(A.Key) + "=" + ToUtf8(A.Value));
    }
    return Trail;
}

}  // namespace Headless

// No value means that the file is missing or cannot be read; a key missing from an existing file
// gives an empty string instead. Each call logs one read, either here or in ProfileReadString.
std::optional<UnicodeString> ProfileTryReadString(const UnicodeString& File,
                                                  const UnicodeString& Section,
                                                  const UnicodeString& Key) {
    if (PlatformState().ReadsFail || !ProfileFileExists(File)) {
        PlatformState().Log.push_back(
            {Headless::ProfileAccess::Read, File, Section, Key, u"", false});
        return std::nullopt;
    }
    return ProfileReadString(File, Section, Key);
}

UnicodeString ProfileReadString(const UnicodeString& File, const UnicodeString& Section,
                                const UnicodeString& Key) {
    UnicodeString Value =
        PlatformState().ReadsFail ? u"" : Headless::StoredSetting(Key, Section, File).value_or(u"");
    // Only the returned and logged value is cut: of 3000 stored characters the caller gets 2047,
    // while the store keeps them all.
    if (Value.size() > 2047) Value.resize(2047);
    PlatformState().Log.push_back(
        {Headless::ProfileAccess::Read, File, Section, Key, Value, !PlatformState().ReadsFail});
    return Value;
}

// The attempt is logged with its value whether or not it succeeds; a refused one leaves the store
// as it was.
bool ProfileWriteString(const UnicodeString& File, const UnicodeString& Section,
                        const UnicodeString& Key, const UnicodeString& Value) {
    const bool Ok = !PlatformState().WritesFail;
    PlatformState().Log.push_back({Headless::ProfileAccess::Write, File, Section, Key, Value, Ok});
    if (Ok) Headless::StoreSetting(Key, Value, Section, File);
    return Ok;
}

// Writes only if the key still holds Expected; without Expected it writes unconditionally. With
// "120" stored and "100" expected, the result is Changed and the store stays as it is. A missing
// key compares as an empty string.
ProfileWriteResult ProfileWriteStringIf(const UnicodeString& File, const UnicodeString& Section,
                                        const UnicodeString& Key, const UnicodeString& Value,
                                        const std::optional<UnicodeString>& Expected,
                                        std::optional<UnicodeString>& Found) {
    // Drops whatever the caller left in Found; it gets a value only when the write itself is
    // refused while reading works.
    Found.reset();
    const bool Readable = !PlatformState().ReadsFail;
    const UnicodeString Now = Headless::StoredSetting(Key, Section, File).value_or(u"");
    // A check that finds another value reads the key and writes nothing.
    if (Expected && (!Readable || Now != *Expected)) {
        PlatformState().Log.push_back(
            {Headless::ProfileAccess::Read, File, Section, Key, Readable ? Now : u"", Readable});
        // When reads fail there is nothing to compare with, so the answer is Refused and not
        // Changed.
        return Readable ? ProfileWriteResult::Changed : ProfileWriteResult::Refused;
    }
    if (ProfileWriteString(File, Section, Key, Value)) return ProfileWriteResult::Written;
    // Now was fetched before the attempt but is still current, as a refused write changes nothing.
    if (Readable) Found = Now;
    return ProfileWriteResult::Refused;
}

// Writes reach the store at once, so a flush only leaves its mark in the log.
void ProfileFlush(const UnicodeString& File) {
    PlatformState().Log.push_back({Headless::ProfileAccess::Flush, File, u"", u"", u"", true});
}

UnicodeString ProfileUserFile() { return PlatformState().UserFile; }

// A file exists once something was stored in it.
bool ProfileFileExists(const UnicodeString& File) { return PlatformState().Files.count(File) > 0; }

// Fails together with writes. Success adds nothing to the store, so ProfileFileExists stays false
// until a value is stored.
bool ProfileMakeFolder(const UnicodeString& File) {
    const bool Ok = !PlatformState().WritesFail;
    PlatformState().Log.push_back({Headless::ProfileAccess::MakeFolder, File, u"", u"", u"", Ok});
    return Ok;
}
