#include "settings/INIToolz.h"
#include "settings/IniRunState.h"

#include <algorithm>
#include <optional>
#include <vector>

#include "platform/Profile.h"
#include "platform/Text.h"
#include "toolbox/Toolz.h"

bool IniKeyValue::SameKeyAs(const IniKeyValue& Other) const {
    return File == Other.File && SameIniName(Section, Other.Section) && SameIniName(Key, Other.Key);
}

IniRunState*& CurrentIniRunState() {
    static IniRunState Own;
    static IniRunState* Current = &Own;
    return Current;
}

namespace {

IniRunState& State() { return *CurrentIniRunState(); }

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

template <typename Entry>
Entry* FindKey(std::vector<Entry>& Entries, const IniKeyValue& Key) {
    for (Entry& E : Entries)
        if (Key.SameKeyAs(E)) return &E;
    return nullptr;
}
IniRunState::LastRead* FindRead(const IniKeyValue& Key) {
    for (IniRunState::LastRead& R : State().Reads)
        if (Key.SameKeyAs(R.Read)) return &R;
    return nullptr;
}

// Sets Key's entry in List to Text.
void Put(std::vector<IniKeyValue>& List, const IniKeyValue& Key, const UnicodeString& Text) {
    IniKeyValue Entry{Key.File, Key.Section, Key.Key, Text};
    if (IniKeyValue* Old = FindKey(List, Key))
        *Old = std::move(Entry);
    else
        List.push_back(std::move(Entry));
}

// What this run now knows the file holds for a key.
void Saw(const IniKeyValue& Key, const UnicodeString& Text) { Put(State().Seen, Key, Text); }

ProfileWriteResult Store(const IniKeyValue& V, const std::optional<UnicodeString>& Expected,
                         std::optional<UnicodeString>& Found) {
    // The per-user folder is made when the first value goes into it, not before.
    IniRunState& S = State();
    if (S.DefaultIsPerUser && !S.FolderMade && V.File == *S.DefaultFile)
        S.FolderMade = ProfileMakeFolder(V.File);
    const ProfileWriteResult Result =
        ProfileWriteStringIf(V.File, V.Section, V.Key, V.Value, Expected, Found);
    if (Result == ProfileWriteResult::Written) Saw(V, V.Value);
    return Result;
}

// The waiting choices of the file that has just taken a write.
void RetryUnsaved(const UnicodeString& File) {
    std::vector<IniUnsavedValue>& Unsaved = State().Unsaved;
    std::vector<IniUnsavedValue> StillUnsaved;
    for (IniUnsavedValue& Old : Unsaved) {
        std::optional<UnicodeString> Found;
        ProfileWriteResult Result = ProfileWriteResult::Refused;
        if (Old.File == File) {
            Result = Store(Old, Old.Baseline, Found);
            if (Result == ProfileWriteResult::Changed && Old.Baseline.empty() && Old.Default)
                Result = Store(Old, *Old.Default, Found);
        }
        if (Result != ProfileWriteResult::Refused) continue;  // written, or a newer value stays
        StillUnsaved.push_back(std::move(Old));
    }
    Unsaved = std::move(StillUnsaved);
}

void WriteValue(const UnicodeString& FileName, const UnicodeString& Section,
                const UnicodeString& Key, const UnicodeString& Value) {
    IniAccess Access(FileName);
    IniRunState& S = State();
    const IniKeyValue New{Access.File, Section, Key, Value};
    std::optional<UnicodeString> Found;

    // The start-up write-back of what was just read: it may only put the file's own value in its
    // written form, or fill a key the file lacks.
    if (IniRunState::LastRead* Read = FindRead(New)) {
        const IniRunState::LastRead Last = std::move(*Read);
        std::erase_if(S.Reads, [&New](const IniRunState::LastRead& R) { return New.SameKeyAs(R.Read); });
        if (Last.Read.Value == Value) {
            if (Last.FileText &&
                Store(New, Last.FileText, Found) == ProfileWriteResult::Written)
                RetryUnsaved(New.File);
            return;
        }
    }

    // A choice. The newer value replaces one still waiting for the same key.
    std::erase_if(S.Unsaved, [&New](const IniUnsavedValue& Old) { return Old.SameKeyAs(New); });
    if (Store(New, std::nullopt, Found) == ProfileWriteResult::Written) {
        RetryUnsaved(New.File);
        return;
    }
    if (Found) {
        Saw(New, *Found);
    } else if (const IniKeyValue* Seen = FindKey(S.Seen, New)) {
        Found = Seen->Value;
    } else {
        return;  // never seen: nothing to tell a newer value by
    }
    const IniKeyValue* Default = FindKey(S.Defaults, New);
    S.Unsaved.push_back(IniUnsavedValue{
        New, *Found, Default ? std::optional<UnicodeString>(Default->Value) : std::nullopt});
}

// Reads one value, remembering what the file held for it: the empty text when the file does not
// exist, nothing when it could not be read.
UnicodeString ReadValue(const IniKeyValue& Key, std::optional<UnicodeString>& FileText) {
    FileText = ProfileTryReadString(Key.File, Key.Section, Key.Key);
    if (!FileText && !ProfileFileExists(Key.File)) FileText.emplace();
    if (FileText) Saw(Key, *FileText);
    return FileText.value_or(UnicodeString());
}

// What the caller was given for a key, kept so that its write-back is known as one.
void NoteRead(IniKeyValue Read, std::optional<UnicodeString> FileText) {
    std::erase_if(State().Reads,
                  [&Read](const IniRunState::LastRead& R) { return Read.SameKeyAs(R.Read); });
    State().Reads.push_back(IniRunState::LastRead{std::move(Read), std::move(FileText)});
}

std::int32_t ReadInt(const UnicodeString& Section, const UnicodeString& Key, std::int32_t Default,
                     const UnicodeString& FileName, bool Flag) {
    try {
        IniAccess Access(FileName);
        IniKeyValue Read{Access.File, Section, Key, {}};
        std::optional<UnicodeString> FileText;
        const UnicodeString Text = ReadValue(Read, FileText);
        std::int32_t Value = Default;
        if (!ParseIniInteger(Text, Value)) Value = Default;
        Put(State().Defaults, Read, IntStr(Default));
        // A flag is handed on, and written back, as 1 or 0.
        Read.Value = IntStr(Flag ? (Value != 0 ? 1 : 0) : Value);
        NoteRead(std::move(Read), std::move(FileText));
        return Value;
    } catch (...) {
        return Default;
    }
}

}  // namespace

std::optional<UnicodeString> IniWaitingValue(const UnicodeString& Section, const UnicodeString& Key) {
    for (const IniUnsavedValue& V : State().Unsaved)
        if (SameIniName(V.Section, Section) && SameIniName(V.Key, Key)) return V.Value;
    return std::nullopt;
}

UnicodeString DefaultSettingsFile() {
    if (!State().DefaultFile) ChooseSettingsFile();
    return *State().DefaultFile;
}

void ChooseSettingsFile() {
    IniRunState& S = State();
    S.Unsaved.clear();
    S.Seen.clear();
    S.Defaults.clear();
    S.Reads.clear();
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
    return ReadInt(Section, Key, Default, FileName, false);
}

bool IniReadBool(const UnicodeString& Section, const UnicodeString& Key, bool Default,
                 const UnicodeString& FileName) {
    return ReadInt(Section, Key, Default ? 1 : 0, FileName, true) != 0;
}

void IniWriteInt(const UnicodeString& Section, const UnicodeString& Key, std::int32_t Value,
                 const UnicodeString& FileName) {
    try {
        WriteValue(FileName, Section, Key, IntStr(Value));
    } catch (...) {
        // Dropped (no memory for it): the caller keeps its own state and the next start reads
        // the earlier value.
    }
}

void IniWriteBool(const UnicodeString& Section, const UnicodeString& Key, bool Value,
                  const UnicodeString& FileName) {
    IniWriteInt(Section, Key, Value ? 1 : 0, FileName);
}
