// One value of the settings file per call. Every access opens the file, reads or writes one key,
// flushes and lets go; only the file's path and the values that could not be written yet (each with
// what the file held for its key when it was refused) are kept. No failure reaches the caller: a
// read that cannot produce a value gives the default, a write that cannot be done is kept and made
// again with the next write to that file that succeeds, unless another clock has written that key
// since the refusal.
#pragma once

#include <cstdint>

#include "platform/Types.h"
#include "settings/IniFormat.h"

// An empty file name stands for DefaultSettingsFile(); any other name is used unchanged.

// The settings file of this run: the file beside the executable (SettingsFileName(AppFileName()))
// when it exists there or the platform keeps no per-user file (Windows), otherwise the per-user
// file (ProfileUserFile), whose folder is made on the first write. Worked out once, by
// ChooseSettingsFile or at the first access, so that the settings stay where they were when the
// executable is replaced or moved while it runs.
UnicodeString DefaultSettingsFile();
// Works the settings file out afresh and forgets the values that could not be written. The main
// block calls it first thing.
void ChooseSettingsFile();

// The value of an accepted integer text (ParseIniInteger), else Default.
std::int32_t IniReadInt(const UnicodeString& Section, const UnicodeString& Key,
                        std::int32_t Default, const UnicodeString& FileName = u"");
// An integer read with 1 or 0 as its default; true when it is not 0.
bool IniReadBool(const UnicodeString& Section, const UnicodeString& Key, bool Default,
                 const UnicodeString& FileName = u"");
// Writes the decimal text of Value.
void IniWriteInt(const UnicodeString& Section, const UnicodeString& Key, std::int32_t Value,
                 const UnicodeString& FileName = u"");
// Writes "1" for true, "0" for false.
void IniWriteBool(const UnicodeString& Section, const UnicodeString& Key, bool Value,
                  const UnicodeString& FileName = u"");
