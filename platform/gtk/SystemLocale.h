// How the Linux build turns the locale environment into a locale identifier.
#pragma once

#include <cstdint>

// The identifier for the locale environment: the first non-empty of LcAll, LcMessages and Lang
// (any may be null) decides; "sv_SE" with any encoding or modifier is 1053 (Swedish, Sweden),
// everything else 1033 (English, United States), other Swedish locales included.
std::uint32_t LocaleIdFromEnvironment(const char* LcAll, const char* LcMessages, const char* Lang);
