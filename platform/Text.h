// Text services of the platform.
#pragma once

#include "platform/Types.h"

// Every code unit upper-cased by the system's case mapping (Windows CharUpperBuffW).
UnicodeString SystemUpperCase(const UnicodeString& Text);

// Portable upper-casing of single UTF-16 code units: ASCII, Latin-1 and the other common
// European letters. Used where the system offers no mapping of its own.
UnicodeString PortableUpperCase(const UnicodeString& Text);

// Conversions at the platform edge.
std::string ToUtf8(const UnicodeString& Text);
UnicodeString FromUtf8(const std::string& Text);
