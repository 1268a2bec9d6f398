#include "settings/IniFormat.h"

UnicodeString SettingsFileName(const UnicodeString& ExePath) {
    // The stem ends at the last dot of the final path component. GetModuleFileNameW never reports
    // a "/", so counting it as a separator only matters for Linux paths.
    const std::size_t LastSeparator = ExePath.find_last_of(u"\\:/");
    const std::size_t LastDot = ExePath.find_last_of(u'.');
    const bool HasExtension = LastDot != UnicodeString::npos &&
                              (LastSeparator == UnicodeString::npos || LastDot > LastSeparator);
    return (HasExtension ? ExePath.substr(0, LastDot) : ExePath) + u".INI";
}

namespace {

int HexDigitValue(char16_t Ch) {
    if (Ch >= u'0' && Ch <= u'9') return Ch - u'0';
    if (Ch >= u'A' && Ch <= u'F') return Ch - u'A' + 10;
    if (Ch >= u'a' && Ch <= u'f') return Ch - u'a' + 10;
    return -1;
}

}  // namespace

bool ParseIniInteger(const UnicodeString& Text, std::int32_t& Out) {
    std::size_t Pos = 0;
    const std::size_t Length = Text.size();
    while (Pos < Length && Text[Pos] == u' ') ++Pos;

    bool Negative = false;
    if (Pos < Length && (Text[Pos] == u'-' || Text[Pos] == u'+')) {
        Negative = Text[Pos] == u'-';
        ++Pos;
    }

    bool Hex = false;
    if (Pos < Length && (Text[Pos] == u'$' || Text[Pos] == u'x' || Text[Pos] == u'X')) {
        Hex = true;
        Pos += 1;
    } else if (Pos + 1 < Length && Text[Pos] == u'0' &&
               (Text[Pos + 1] == u'x' || Text[Pos + 1] == u'X')) {
        Hex = true;
        Pos += 2;
    }

    if (Pos == Length) return false;  // a sign or prefix without digits, or nothing at all

    // 64 bits hold every accepted magnitude; stop as soon as it leaves the range so that long
    // digit runs cannot overflow.
    const std::uint64_t Limit = Hex ? 0xFFFFFFFFull : (Negative ? 2147483648ull : 2147483647ull);
    const std::uint64_t Base = Hex ? 16 : 10;
    std::uint64_t Magnitude = 0;
    for (; Pos < Length; ++Pos) {
        const int Digit = HexDigitValue(Text[Pos]);
        if (Digit < 0 || static_cast<std::uint64_t>(Digit) >= Base) return false;
        Magnitude = Magnitude * Base + static_cast<std::uint64_t>(Digit);
        if (Magnitude > Limit) return false;
    }

    // Hexadecimal digits are the 32 bits of a two's-complement number; a minus negates it.
    std::uint32_t Bits = static_cast<std::uint32_t>(Magnitude);
    if (Negative) Bits = 0u - Bits;
    Out = static_cast<std::int32_t>(Bits);
    return true;
}
