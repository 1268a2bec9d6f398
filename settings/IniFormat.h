// The text forms of the settings file that do not depend on the platform: where the file lies
// and which integer texts a read accepts.
#pragma once

#include <cstdint>

#include "platform/Types.h"

// The settings file for an executable: its path with the extension replaced by ".INI". The
// extension runs from the last "." that stands after every "\", ":" and "/" to the end; without
// one, ".INI" is appended (a dot in a folder name is no extension).
UnicodeString SettingsFileName(const UnicodeString& ExePath);

// An accepted integer text, whole: spaces (U+0020) in front, at most one sign, then decimal digits
// within the 32-bit signed range (leading zeros allowed) or a hexadecimal number after "$", "x",
// "X", "0x" or "0X" of at most FFFFFFFF, taken as two's complement and negated by a minus. Nothing
// may follow the digits. On success Out holds the value; otherwise Out is left unchanged.
bool ParseIniInteger(const UnicodeString& Text, std::int32_t& Out);
