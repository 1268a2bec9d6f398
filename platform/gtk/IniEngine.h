// The INI text of a settings file as the Windows profile functions see it, on plain bytes, so that
// a file written on one platform reads the same on the other. Files are UTF-8; lines end in LF,
// CR LF or CR. A section header runs from "[" to the last "]"; a key line is the text before the
// first "=" and the value after it; names and values are trimmed of blanks (Ctrl-Z, the old
// end-of-file mark some editors leave, counts as one), a value loses one pair of matching
// surrounding quotes (" or '); names match without regard to case (SameIniName); the first
// matching section and key win. ";" comment lines, blank lines and lines of no known kind are kept
// as they are when a value is written. Text is decoded and encoded with the program's one UTF-8
// codec (FromUtf8, ToUtf8).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "platform/Types.h"

// A value is read into room for 2048 UTF-16 code units: longer values are cut.
constexpr std::size_t IniMaxValueLength = 2047;

// The value of Key in Section, up to its first NUL and at most IniMaxValueLength code units; empty
// when the section or the key does not exist.
UnicodeString IniReadValue(std::string_view FileText, const UnicodeString& Section,
                           const UnicodeString& Key);

// Sets Key in Section to Value. An existing key line is rewritten in place; a new key goes after
// the last key line of its section (or right after its header), a new section at the end of the
// text. Every other line is kept byte for byte. False, with FileText unchanged, when the names or
// the value cannot be stored so that they read back: an empty name, a line break or NUL in any of
// them, blanks around a name, "=" in a key or a key starting with ";" or "[".
bool IniWriteValue(std::string& FileText, const UnicodeString& Section, const UnicodeString& Key,
                   const UnicodeString& Value);
