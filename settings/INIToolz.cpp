#include "settings/INIToolz.h"

#include <optional>
#include <vector>

#include "platform/Profile.h"
#include "platform/Text.h"
#include "toolbox/Toolz.h"

namespace {

// A value whose write was refused, kept for the next write to its file that succeeds.
struct UnsavedValue {
    UnicodeString File, Section, Key, Value;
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

bool Store(const UnsavedValue& V) {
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
    UnsavedValue New{Access.File, Section, Key, Value};
    // The newer value replaces one still waiting for the same key.
    std::erase_if(Unsaved, [&New](const UnsavedValue& Old) {
        return Old.File == New.File && SameIniName(Old.Section, New.Section) &&
               SameIniName(Old.Key, New.Key);
    });
    if (!Store(New)) {
        Unsaved.push_back(std::move(New));
        return;
    }
    // The file takes writes again: what it refused before goes in now, so that the file and the
    // screen agree.
    std::vector<UnsavedValue> StillUnsaved;
    for (UnsavedValue& Old : Unsaved)
        if (Old.File != New.File || !Store(Old)) StillUnsaved.push_back(std::move(Old));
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
        std::int32_t Value = Default;
        return ParseIniInteger(ProfileReadString(Access.File, Section, Key), Value) ? Value
                                                                                    : Default;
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
