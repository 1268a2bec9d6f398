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
// only over the value this clock last saw in the file: another clock may have written since.
struct UnsavedValue : KeyValue {
    UnicodeString Seen;
};

struct SettingsState {
    std::optional<UnicodeString> DefaultFile;
    bool DefaultIsPerUser = false;
    bool FolderMade = false;
    std::vector<UnsavedValue> Unsaved;
    // The value of each key that this clock last read from the file or wrote to it.
    std::vector<KeyValue> Seen;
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

void RememberSeen(const KeyValue& V) {
    std::vector<KeyValue>& Seen = State().Seen;
    const auto Known = std::find_if(Seen.begin(), Seen.end(),
                                    [&V](const KeyValue& Old) { return Old.SameKeyAs(V); });
    if (Known != Seen.end())
        Known->Value = V.Value;
    else
        Seen.push_back(V);
}

// What this clock last saw of the key in the file; what the file holds now for a key it never saw.
UnicodeString LastSeen(const KeyValue& V) {
    const std::vector<KeyValue>& Seen = State().Seen;
    const auto Known = std::find_if(Seen.begin(), Seen.end(),
                                    [&V](const KeyValue& Old) { return Old.SameKeyAs(V); });
    return Known != Seen.end() ? Known->Value : ProfileReadString(V.File, V.Section, V.Key);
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
        Unsaved.push_back(UnsavedValue{New, LastSeen(New)});
        return;
    }
    RememberSeen(New);
    // The file takes writes again: what it refused before goes in now, so that the file and the
    // screen agree; but a key another clock has written since this one last saw it keeps the
    // other clock's value, which is the newer one. (A write of the other clock between this read
    // and this write is not seen: the file offers no write that checks first.)
    std::vector<UnsavedValue> StillUnsaved;
    for (UnsavedValue& Old : Unsaved) {
        if (Old.File != New.File) {
            StillUnsaved.push_back(std::move(Old));
            continue;
        }
        const UnicodeString Now = ProfileReadString(Old.File, Old.Section, Old.Key);
        if (Now != Old.Seen)
            RememberSeen(KeyValue{Old.File, Old.Section, Old.Key, Now});
        else if (Store(Old))
            RememberSeen(Old);
        else
            StillUnsaved.push_back(std::move(Old));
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
    S.Seen.clear();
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
        RememberSeen(KeyValue{Access.File, Section, Key, Text});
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
