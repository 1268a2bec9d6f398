// The integer text of a settings value against a second, plainly written reading of the same rules.
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>

#include "settings/IniFormat.h"

namespace {

// Reads an integer text step by step: leading spaces, one sign, an optional hex prefix, then
// digits to the very end. The fuzz entry below builds a text, gives it to both ParseIniInteger and
// this function, and aborts when they differ on acceptance or value.
std::optional<std::int32_t> Reference(const UnicodeString& Text) {
    std::size_t Pos = Text.find_first_not_of(u' ');
    // Only spaces are skipped, so a leading tab is refused, as is a blank or empty text.
    if (Pos == UnicodeString::npos) return std::nullopt;
    bool Negative = false;
    if (Text[Pos] == u'+' || Text[Pos] == u'-') Negative = Text[Pos++] == u'-';
    UnicodeString Rest = Text.substr(Pos);
    bool Hex = false;
    for (const UnicodeString Prefix : {u"0x", u"0X", u"$", u"x", u"X"}) {
        // A prefix counts only with something after it, and only one is taken: "$x1" leaves "x1",
        // which fails the digit check.
        if (Rest.starts_with(Prefix) && Rest.size() > Prefix.size()) {
            Hex = true;
            Rest = Rest.substr(Prefix.size());
            break;
        }
    }
    if (!Hex && (Rest == u"0x" || Rest == u"0X" || Rest == u"$" || Rest == u"x" || Rest == u"X"))
        return std::nullopt;
    const UnicodeString Digits = Hex ? u"0123456789abcdefABCDEF" : u"0123456789";
    if (Rest.empty() || Rest.find_first_not_of(Digits) != UnicodeString::npos) return std::nullopt;
    const std::size_t Significant = Rest.find_first_not_of(u'0');
    Rest = Significant == UnicodeString::npos ? u"0" : Rest.substr(Significant);
    // Leading zeros are gone by now, so they never count towards the limit, and what remains
    // always fits the long long that stoll returns.
    if (Rest.size() > (Hex ? 8u : 10u)) return std::nullopt;
    const std::string Narrow(Rest.begin(), Rest.end());
    const long long Magnitude = std::stoll(Narrow, nullptr, Hex ? 16 : 10);
    if (Hex) {
        const std::uint32_t Bits = static_cast<std::uint32_t>(Magnitude);
        // Hex digits are a 32-bit pattern, negated with wraparound: "0xFFFFFFFF" gives -1 and
        // "-0xFFFFFFFF" gives 1.
        return static_cast<std::int32_t>(Negative ? 0u - Bits : Bits);
    }
    const long long Signed = Negative ? -Magnitude : Magnitude;
    // The range is checked after the sign is applied, so "-2147483648" passes while "2147483648"
    // is refused.
    if (Signed < INT32_MIN || Signed > INT32_MAX) return std::nullopt;
    return static_cast<std::int32_t>(Signed);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Bytes, std::size_t Size) {
    // Most bytes stand for characters that integer texts are made of; the rest for any code unit.
    static const char16_t Alphabet[] = u" +-$xX0123456789aAfFgG\t";
    UnicodeString Text;
    for (std::size_t I = 0; I < Size; ++I) {
        if (Bytes[I] < 0xF0 || I + 2 >= Size) {
            Text += Alphabet[Bytes[I] % (sizeof Alphabet / sizeof Alphabet[0] - 1)];
        } else {
            Text += static_cast<char16_t>(Bytes[I + 1] << 8 | Bytes[I + 2]);
            I += 2;
        }
    }
    // A marker that shows whether a refused text left the output untouched.
    std::int32_t Value = 0x5A5A5A5A;
    const bool Accepted = ParseIniInteger(Text, Value);
    const std::optional<std::int32_t> Expected = Reference(Text);
    if (Accepted != Expected.has_value()) std::abort();
    if (Accepted && Value != *Expected) std::abort();
    if (!Accepted && Value != 0x5A5A5A5A) std::abort();
    if (Accepted) {
        // The written form reads back as the same value.
        const std::string Decimal = std::to_string(Value);
        std::int32_t Again = 0;
        if (!ParseIniInteger(UnicodeString(Decimal.begin(), Decimal.end()), Again) ||
            Again != Value)
            std::abort();
    }
    return 0;
}
