#include "platform/Text.h"

#include <algorithm>
#include <cstdint>

namespace {

// Upper case of one code unit, following Unicode's simple (one-to-one) mappings for the
// letters Europe writes with. Letters whose upper case needs more than one code unit
// (German sharp s, the Dutch/Afrikaans apostrophe n, ...) stay as they are.
char16_t UpperUnit(char16_t C) {
    // ASCII and Latin-1.
    if (C < 0x80) return (C >= u'a' && C <= u'z') ? char16_t(C - 0x20) : C;
    if (C < 0x100) {
        if (C >= 0xE0 && C <= 0xFE && C != 0xF7) return char16_t(C - 0x20);  // à..þ, not ÷
        if (C == 0xFF) return 0x0178;                                        // ÿ -> Ÿ
        // Micro sign: Unicode (and Windows' own table) upper-cases it to Greek capital mu.
        if (C == 0xB5) return 0x039C;
        return C;  // ß and the rest have no single-unit upper case
    }
    // Latin Extended-A: mostly pairs, upper case first; three runs have the lower case on the
    // odd side and the upper case on the even side.
    if (C < 0x180) {
        if (C == 0x0131) return u'I';              // dotless i
        if (C == 0x017F) return u'S';              // long s
        if (C == 0x0138 || C == 0x0149) return C;  // kra, 'n: no upper case
        const bool OddIsLower = (C <= 0x0137) || (C >= 0x014A && C <= 0x0177);
        if (OddIsLower) return (C & 1) ? char16_t(C - 1) : C;
        if ((C >= 0x0139 && C <= 0x0148) || (C >= 0x0179 && C <= 0x017E))
            return (C & 1) ? C : char16_t(C - 1);
        return C;  // U+0178 Ÿ
    }
    // Greek.
    if (C >= 0x0370 && C < 0x0400) {
        if (C == 0x03C2) return 0x03A3;                             // final sigma
        if (C >= 0x03B1 && C <= 0x03CB) return char16_t(C - 0x20);  // α..ϋ
        if (C == 0x03AC) return 0x0386;                             // ά
        if (C >= 0x03AD && C <= 0x03AF) return char16_t(C - 0x25);  // έ ή ί
        if (C == 0x03CC) return 0x038C;                             // ό
        if (C == 0x03CD || C == 0x03CE) return char16_t(C - 0x3F);  // ύ ώ
        return C;
    }
    // Cyrillic: the basic alphabet and the letters of 0x450..0x45F.
    if (C >= 0x0430 && C <= 0x044F) return char16_t(C - 0x20);
    if (C >= 0x0450 && C <= 0x045F) return char16_t(C - 0x50);
    return C;
}

constexpr char32_t Replacement = 0xFFFD;

void AppendUtf8(std::string& Out, char32_t Cp) {
    if (Cp < 0x80) {
        Out += char(Cp);
    } else if (Cp < 0x800) {
        Out += char(0xC0 | (Cp >> 6));
        Out += char(0x80 | (Cp & 0x3F));
    } else if (Cp < 0x10000) {
        Out += char(0xE0 | (Cp >> 12));
        Out += char(0x80 | ((Cp >> 6) & 0x3F));
        Out += char(0x80 | (Cp & 0x3F));
    } else {
        Out += char(0xF0 | (Cp >> 18));
        Out += char(0x80 | ((Cp >> 12) & 0x3F));
        Out += char(0x80 | ((Cp >> 6) & 0x3F));
        Out += char(0x80 | (Cp & 0x3F));
    }
}

// False, with nothing added, when the code point does not fit below MaxLength.
bool AppendUtf16(UnicodeString& Out, char32_t Cp, std::size_t MaxLength) {
    const std::size_t Units = Cp < 0x10000 ? 1 : 2;
    if (Out.size() + Units > MaxLength) return false;
    if (Cp < 0x10000) {
        Out += char16_t(Cp);
    } else {
        Cp -= 0x10000;
        Out += char16_t(0xD800 + (Cp >> 10));
        Out += char16_t(0xDC00 + (Cp & 0x3FF));
    }
    return true;
}

bool IsContinuation(unsigned char B) { return (B & 0xC0) == 0x80; }

}  // namespace

UnicodeString PortableUpperCase(const UnicodeString& Text) {
    UnicodeString Result(Text);
    for (char16_t& C : Result) C = UpperUnit(C);
    return Result;
}

bool SameIniName(std::u16string_view A, std::u16string_view B) {
    return A.size() == B.size() &&
           std::equal(A.begin(), A.end(), B.begin(),
                      [](char16_t X, char16_t Y) { return UpperUnit(X) == UpperUnit(Y); });
}

std::string ToUtf8(const UnicodeString& Text) {
    std::string Out;
    Out.reserve(Text.size());
    for (std::size_t I = 0; I < Text.size(); ++I) {
        const char16_t C = Text[I];
        if (C >= 0xD800 && C <= 0xDBFF && I + 1 < Text.size() && Text[I + 1] >= 0xDC00 &&
            Text[I + 1] <= 0xDFFF) {
            AppendUtf8(Out, 0x10000 + ((char32_t(C) - 0xD800) << 10) + (Text[I + 1] - 0xDC00));
            ++I;
        } else if (C >= 0xD800 && C <= 0xDFFF) {
            AppendUtf8(Out, Replacement);  // a surrogate without its partner
        } else {
            AppendUtf8(Out, C);
        }
    }
    return Out;
}

UnicodeString FromUtf8(std::string_view Text, std::size_t MaxLength) {
    UnicodeString Out;
    Out.reserve(std::min(Text.size(), MaxLength));
    const std::size_t N = Text.size();
    std::size_t I = 0;
    while (I < N) {
        const unsigned char B0 = static_cast<unsigned char>(Text[I]);
        if (B0 < 0x80) {
            if (!AppendUtf16(Out, B0, MaxLength)) break;
            ++I;
            continue;
        }
        int Length;
        char32_t Cp;
        unsigned char Low = 0x80, High = 0xBF;  // allowed range of the second byte
        if (B0 >= 0xC2 && B0 <= 0xDF) {
            Length = 2, Cp = B0 & 0x1F;
        } else if (B0 >= 0xE0 && B0 <= 0xEF) {
            Length = 3, Cp = B0 & 0x0F;
            if (B0 == 0xE0) Low = 0xA0;   // overlong
            if (B0 == 0xED) High = 0x9F;  // surrogates
        } else if (B0 >= 0xF0 && B0 <= 0xF4) {
            Length = 4, Cp = B0 & 0x07;
            if (B0 == 0xF0) Low = 0x90;   // overlong
            if (B0 == 0xF4) High = 0x8F;  // beyond U+10FFFF
        } else {
            if (!AppendUtf16(Out, Replacement, MaxLength)) break;
            ++I;
            continue;
        }
        std::size_t J = I + 1;
        bool Valid = true;
        for (int K = 1; K < Length; ++K, ++J) {
            const unsigned char B = J < N ? static_cast<unsigned char>(Text[J]) : 0;
            const bool InRange = J < N && (K == 1 ? (B >= Low && B <= High) : IsContinuation(B));
            if (!InRange) {
                Valid = false;
                break;
            }
            Cp = (Cp << 6) | (B & 0x3F);
        }
        if (!AppendUtf16(Out, Valid ? Cp : Replacement, MaxLength)) break;
        I = J;
    }
    return Out;
}
