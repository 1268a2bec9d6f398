#include "settings/INIToolz.h"

#include <algorithm>
#include <optional>
#include <vector>

#include "platform/Profile.h"
#include "platform/Text.h"
#include "toolbox/Toolz.h"

namespace {

// One key's value in one file.
struct KeyValue {
    UnicodeString File, Section, Key, Value;

    bool SameKeyAs(const KeyValue& Other) const {
        return File == Other.File && SameIniName(Section, Other.Section) &&
               SameIniName(Key, Other.Key);
    }
};

// A value whose write was refused, kept for the next write to its file that succeeds. It goes in
// then unless another clock has written the key since the refusal: Baseline is what the file held
// at that moment, none when the file could not be read then.
struct UnsavedValue : KeyValue {
    std::optional<UnicodeString> Baseline;
};

struct SettingsState {
    std::optional<UnicodeString> DefaultFile;
    bool DefaultIsPerUser = false;
    bool FolderMade = false;
    std::vector<UnsavedValue> Unsaved;
};

SettingsState& State() {
    static SettingsState Instance;
    return Instance;
}

// One access to the file: releasing it flushes, whatever happened in between.
class IniAccess {
public:
    explicit IniAccess(const UnicodeString& FileName)
        : File(FileName.empty() ? DefaultSettingsFile() : FileName) {}
    ~IniAccess() {
        try {
            ProfileFlush(File);
        } catch (...) {
            // The flush result is not reported.
        }
    }
    IniAccess(const IniAccess&) = delete;
    IniAccess& operator=(const IniAccess&) = delete;

    const UnicodeString File;
};

// What the file holds for the key when a write of it is refused. A file that is not there holds
// no value; one that is there but cannot be read tells nothing.
std::optional<UnicodeString> BaselineOf(const KeyValue& V) {
    std::optional<UnicodeString> Now = ProfileTryReadString(V.File, V.Section, V.Key);
    if (!Now && !ProfileFileExists(V.File)) Now.emplace();
    return Now;
}

bool Store(const KeyValue& V) {
    // The per-user folder is made when the first value goes into it, not before.
    SettingsState& S = State();
    if (S.DefaultIsPerUser && !S.FolderMade && V.File == *S.DefaultFile)
        S.FolderMade = ProfileMakeFolder(V.File);
    return ProfileWriteString(V.File, V.Section, V.Key, V.Value);
}

void WriteValue(const UnicodeString& FileName, const UnicodeString& Section,
                const UnicodeString& Key, const UnicodeString& Value) {
    IniAccess Access(FileName);
    std::vector<UnsavedValue>& Unsaved = State().Unsaved;
    const KeyValue New{Access.File, Section, Key, Value};
    // The newer value replaces one still waiting for the same key.
    std::erase_if(Unsaved, [&New](const UnsavedValue& Old) { return Old.SameKeyAs(New); });
    if (!Store(New)) {
        Unsaved.push_back(UnsavedValue{New, BaselineOf(New)});
        return;
    }
    // The file takes writes again: what it refused before goes in now, so that the file and the
    // screen agree; but a key another clock has written since the refusal keeps the other clock's
    // value, which is the newer one. A file that cannot be read now tells neither: the value waits.
    // (A write of the other clock between this read and this write is not seen: the file offers no
    // write that checks first.)
    std::vector<UnsavedValue> StillUnsaved;
    for (UnsavedValue& Old : Unsaved) {
        if (Old.File != New.File) {
            StillUnsaved.push_back(std::move(Old));
            continue;
        }
        const std::optional<UnicodeString> Now =
            ProfileTryReadString(Old.File, Old.Section, Old.Key);
        if (!Now) {
            StillUnsaved.push_back(std::move(Old));
            continue;
        }
        if (Old.Baseline && *Now != *Old.Baseline) continue;  // another clock's newer value
        if (!Store(Old)) StillUnsaved.push_back(std::move(Old));
    }
    Unsaved = std::move(StillUnsaved);
}

}  // namespace

UnicodeString DefaultSettingsFile() {
    if (!State().DefaultFile) ChooseSettingsFile();
    return *State().DefaultFile;
}

void ChooseSettingsFile() {
    SettingsState& S = State();
    S.Unsaved.clear();
    S.FolderMade = false;
    UnicodeString Beside = SettingsFileName(AppFileName());
    UnicodeString User = ProfileUserFile();
    // A settings file beside the program makes a portable set-up: it stays in use.
    S.DefaultIsPerUser = !User.empty() && !ProfileFileExists(Beside);
    S.DefaultFile = S.DefaultIsPerUser ? std::move(User) : std::move(Beside);
}

// Settings failures are absorbed here and nowhere else: reads fall back to their default and
// writes wait for the next write that succeeds, including when memory runs out while building a
// path or a text.

std::int32_t IniReadInt(const UnicodeString& Section, const UnicodeString& Key,
                        std::int32_t Default, const UnicodeString& FileName) {
    try {
        IniAccess Access(FileName);
        const UnicodeString Text = ProfileReadString(Access.File, Section, Key);
        std::int32_t Value = Default;
        return ParseIniInteger(Text, Value) ? Value : Default;
    } catch (...) {
        return Default;
    }
}

bool IniReadBool(const UnicodeString& Section, const UnicodeString& Key, bool Default,
                 const UnicodeString& FileName) {
    return IniReadInt(Section, Key, Default ? 1 : 0, FileName) != 0;
}

void IniWriteInt(const UnicodeString& Section, const UnicodeString& Key, std::int32_t Value,
                 const UnicodeString& FileName) {
    try {
        WriteValue(FileName, Section, Key, IntStr(Value));
    } catch (...) {
        // Dropped: the caller keeps its own state and the next start reads the earlier value.
    }
}

void IniWriteBool(const UnicodeString& Section, const UnicodeString& Key, bool Value,
                  const UnicodeString& FileName) {
    IniWriteInt(Section, Key, Value ? 1 : 0, FileName);
}
