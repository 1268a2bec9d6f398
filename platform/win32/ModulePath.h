// The executable's path however long it is: GetModuleFileNameW cuts a path that does not fit its
// buffer and then reports the buffer's size, so ask again with more room until it fits.
#pragma once

#include <cstdint>
#include <string>

#include "platform/Types.h"

// Ask(Buffer, Size) answers as GetModuleFileNameW does: the number of characters copied, Size
// when the path was cut (with or without a terminating NUL), 0 on failure. Empty when the path
// cannot be had, never a cut one.
template <class Query>
UnicodeString WholeModulePath(Query&& Ask) {
    // Room for MAX_PATH characters first, then doubled up to the longest path Windows knows.
    constexpr std::uint32_t FirstSize = 261;
    constexpr std::uint32_t LongestPath = 32767;
    for (std::uint32_t Size = FirstSize;; Size *= 2) {
        std::u16string Buffer(Size, u'\0');
        const std::uint32_t Length = Ask(Buffer.data(), Size);
        if (Length == 0) return {};
        if (Length < Size) return Buffer.substr(0, Length);
        if (Size > LongestPath) return {};
    }
}
