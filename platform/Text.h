// Text services of the platform.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "platform/Types.h"

// Every code unit upper-cased by the system's case mapping (Windows CharUpperBuffW).
UnicodeString SystemUpperCase(const UnicodeString& Text);

// Portable upper-casing of single UTF-16 code units: ASCII, Latin-1 and the other common
// European letters. Used where the system offers no mapping of its own.
UnicodeString PortableUpperCase(const UnicodeString& Text);

// Whether two section or key names of a settings file name the same thing: equal once every code
// unit is upper-cased as PortableUpperCase does. The one rule for matching such names, in the
// Linux INI engine and for the values still waiting to be written; the Windows profile functions
// ignore case in the same way.
bool SameIniName(std::u16string_view A, std::u16string_view B);

// The one UTF-8 codec of the program, at the platform edge and in the settings file. Encoding: an
// unpaired surrogate becomes U+FFFD. Decoding never fails: an invalid byte, an overlong form, an
// encoded surrogate, a value beyond U+10FFFF and a cut-off sequence each become one U+FFFD for
// the longest prefix that could have begun a valid sequence, so a bad byte never swallows good
// text after it. Decoding stops before MaxLength code units would be passed (a pair is never cut).
std::string ToUtf8(const UnicodeString& Text);
UnicodeString FromUtf8(std::string_view Text, std::size_t MaxLength = UnicodeString::npos);
