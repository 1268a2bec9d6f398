// One value of an INI file: read, write, flush. Windows uses the profile functions; Linux our
// own INI engine with the same observable behaviour.
#pragma once

#include "platform/Types.h"

// Reads at most 2047 characters of the value; gives the empty text when the file, section or key
// does not exist or cannot be read. Never throws.
UnicodeString ProfileReadString(const UnicodeString& File, const UnicodeString& Section,
                                const UnicodeString& Key);
// Creates the file and the section when missing. False when the write is refused. Never throws.
bool ProfileWriteString(const UnicodeString& File, const UnicodeString& Section,
                        const UnicodeString& Key, const UnicodeString& Value);
// Flushes cached writes of the file to disk; the result is not reported.
void ProfileFlush(const UnicodeString& File);
