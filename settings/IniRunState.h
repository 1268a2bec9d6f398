// What the settings module keeps over one run of the clock: where its file is, the choices that
// wait for a write that succeeds, and what this run last saw of each key. Internal to the
// settings module; a test that plays several clocks in one process gives each its own.
#pragma once

#include <optional>
#include <vector>

#include "platform/Types.h"

// One key's value in one file.
struct IniKeyValue {
    UnicodeString File, Section, Key, Value;

    bool SameKeyAs(const IniKeyValue& Other) const;
};

// A choice whose write was refused, kept for the next write to its file that succeeds. Baseline:
// what the key held when the write was refused (the empty text: no value).
struct IniUnsavedValue : IniKeyValue {
    UnicodeString Baseline;
    // The text of the default this run's reads of the key give: a key without a value means it,
    // so a start-up write-back that filled the key in with it changed nothing.
    std::optional<UnicodeString> Default;
};

struct IniRunState {
    std::optional<UnicodeString> DefaultFile;
    bool DefaultIsPerUser = false;
    bool FolderMade = false;
    std::vector<IniUnsavedValue> Unsaved;
    // Per key, the text this run last saw in the file: read, written, or found at a refusal.
    std::vector<IniKeyValue> Seen;
    // Per key, the text of the default its last read was given.
    std::vector<IniKeyValue> Defaults;
    // The last read of a key, until the key is next written: the value handed to the caller, and
    // the file's text for it (none: the file could not be read).
    struct LastRead {
        IniKeyValue Read;
        std::optional<UnicodeString> FileText;
    };
    std::vector<LastRead> Reads;
};

// The value of a choice of Key that waits in the current state for a write that succeeds.
std::optional<UnicodeString> IniWaitingValue(const UnicodeString& Section, const UnicodeString& Key);

// The state the settings operations use: the process's own, unless a test points it elsewhere.
IniRunState*& CurrentIniRunState();
