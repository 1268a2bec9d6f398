// One value of the settings file per call. Every access opens the file, reads or writes one key,
// flushes and lets go; nothing is cached. No failure reaches the caller: a read that cannot
// produce a value gives the default, a write that cannot be done is dropped.
#pragma once

#include <cstdint>

#include "platform/Types.h"
#include "settings/IniFormat.h"

// An empty file name stands for the settings file beside the executable
// (SettingsFileName(AppFileName())); any other name is used unchanged.

// The value of an accepted integer text (ParseIniInteger), else Default.
std::int32_t IniReadInt(const UnicodeString& Section, const UnicodeString& Key, std::int32_t Default,
                        const UnicodeString& FileName = u"");
// An integer read with 1 or 0 as its default; true when it is not 0.
bool IniReadBool(const UnicodeString& Section, const UnicodeString& Key, bool Default,
                 const UnicodeString& FileName = u"");
// Writes the decimal text of Value.
void IniWriteInt(const UnicodeString& Section, const UnicodeString& Key, std::int32_t Value,
                 const UnicodeString& FileName = u"");
// Writes "1" for true, "0" for false.
void IniWriteBool(const UnicodeString& Section, const UnicodeString& Key, bool Value,
                  const UnicodeString& FileName = u"");
