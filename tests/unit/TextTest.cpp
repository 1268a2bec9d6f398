/*
 * Checks the text helpers of platform/Text.h: upper-casing by the portable rules and by the
 * system's, the caseless comparison of ini names, and the conversion between UTF-16 and UTF-8.
 * Strings are mostly compared through Hex, so a failure prints code units instead of glyphs. The
 * conversion tests first go there and back, then pin exact bytes, since a mistake made alike in
 * both directions would survive a round trip. The last ones feed malformed input and a length
 * limit. The tests share no state and can run in any order.
 */
#include <gtest/gtest.h>

#include "platform/Text.h"

namespace {

// Spells each code unit as four hex digits and a blank, so "a" followed by U+FFFD gives "0061 FFFD
// ". NULs, lone surrogates and look-alike letters stay visible, and two strings give the same
// result only if they hold the same units in the same order.
std::string Hex(const UnicodeString& S) {
    std::string Out;
    // Four digits, a blank and the terminator take 6 bytes; a char16_t cannot need a fifth digit.
    char Buffer[8];
    for (char16_t C : S) {
        std::snprintf(Buffer, sizeof Buffer, "%04X ", unsigned(C));
        Out += Buffer;
    }
    return Out;
}

TEST(PortableUpperCase, MapsAsciiLettersOnly) {
    UnicodeString All, Expected;
    // Starts at NUL, so both strings begin with one and the mapping must go by length, not by a
    // terminator.
    for (char16_t C = 0; C < 0x80; ++C) {
        All += C;
        // Small and capital ASCII letters lie 32 apart: 'a' 0x61 becomes 'A' 0x41. The subtraction
        // yields an int, hence the cast back to one code unit.
        Expected += (C >= u'a' && C <= u'z') ? char16_t(C - 32) : C;
    }
    EXPECT_EQ(Hex(PortableUpperCase(All)), Hex(Expected));
}

TEST(PortableUpperCase, MapsSingleCodeUnits) {
    struct Case {
        char16_t In, Out;
    };
    // No single offset or parity rule fits the table: 0x0101 is a small letter with its capital
    // one below, but so is the even 0x013A, and from 0x014B on the small ones are odd again until
    // 0x017A. Some capitals also lie in another block, as for 0x00FF, 0x00B5, 0x0131 and 0x017F.
    const Case Cases[] = {
        {0x00E5, 0x00C5}, {0x00E4, 0x00C4}, {0x00F6, 0x00D6},  // å ä ö
        {0x00E0, 0x00C0}, {0x00E9, 0x00C9}, {0x00FE, 0x00DE},  // à é þ
        {0x00F7, 0x00F7},                                      // ÷ is no letter
        {0x00DF, 0x00DF},                                      // ß has no one-unit capital
        {0x00FF, 0x0178},                                      // ÿ
        {0x00B5, 0x039C},                                      // micro sign -> Greek capital mu
        {0x00C5, 0x00C5}, {0x00D7, 0x00D7}, {0x00AA, 0x00AA},  // capitals, ×, ª stay
        {0x0101, 0x0100}, {0x0100, 0x0100}, {0x0107, 0x0106},  // ā Ā ć
        {0x0131, 0x0049}, {0x0130, 0x0130}, {0x0138, 0x0138},  // ı İ ĸ
        {0x013A, 0x0139}, {0x0142, 0x0141}, {0x0148, 0x0147},  // ĺ ł ň
        {0x0149, 0x0149}, {0x014B, 0x014A}, {0x0153, 0x0152},  // ŉ ŋ œ
        {0x0161, 0x0160}, {0x0177, 0x0176}, {0x0178, 0x0178},  // š ŷ Ÿ
        {0x017A, 0x0179}, {0x017E, 0x017D}, {0x017F, 0x0053},  // ź ž ſ
        {0x03B1, 0x0391}, {0x03C9, 0x03A9}, {0x03C2, 0x03A3},  // α ω ς
        {0x03AC, 0x0386}, {0x03AF, 0x038A}, {0x03CE, 0x038F},  // ά ί ώ
        {0x0390, 0x0390}, {0x0391, 0x0391},                    // ΐ has no one-unit capital
        {0x0430, 0x0410}, {0x044F, 0x042F}, {0x0451, 0x0401},  // а я ё
        {0x045F, 0x040F}, {0x0410, 0x0410},                    // џ А
        {0x4E2D, 0x4E2D}, {0xD83D, 0xD83D}, {0xFFFF, 0xFFFF},  // no case
    };
    for (const Case& C : Cases)
        EXPECT_EQ(Hex(PortableUpperCase(UnicodeString(1, C.In))), Hex(UnicodeString(1, C.Out)))
            << "for " << Hex(UnicodeString(1, C.In));
}

TEST(PortableUpperCase, KeepsLengthAndOrder) {
    EXPECT_EQ(PortableUpperCase(u""), u"");
    // The literals are split after the sharp s because a hex escape takes in every hex digit that
    // follows: with the "e" joined on, it would read as the single unit 0x0DFE.
    EXPECT_EQ(PortableUpperCase(u"stra\x00DF"
                                u"e \x00E5r"),
              u"STRA\x00DF"
              u"E \x00C5R");
    // The length is given because construction from the pointer alone would stop at the NUL and
    // test only "a".
    const UnicodeString WithNul(u"a\0b", 3);
    EXPECT_EQ(PortableUpperCase(WithNul), UnicodeString(u"A\0B", 3));
}

TEST(SystemUpperCase, MapsTheLatinLettersToTheirCapitals) {
    // Written out, not computed: on Linux the system mapping is the portable one, on Windows it is
    // the system's own, and either must give these capitals.
    struct Case {
        // Read up to the terminator when converted, so a case here cannot contain a NUL.
        const char16_t* In;
        const char16_t* Out;
    };
    const Case Cases[] = {
        {u" !\"#$%&'()*+,-./"
         u"0123456789:;<=>?@ABCDEFGHIJKLMNOPQRSTUVWXYZ[\\]^_`abcdefghijklmnopqrstuvwxyz{|}~",
         u" !\"#$%&'()*+,-./"
         u"0123456789:;<=>?@ABCDEFGHIJKLMNOPQRSTUVWXYZ[\\]^_`ABCDEFGHIJKLMNOPQRSTUVWXYZ{|}~"},
        // U+00C0 to U+00FE: the small letters become capitals; the capitals, the multiplication
        // and division signs and the sharp s (no one-unit capital) stay.
        {u"\x00C0\x00C1\x00C2\x00C3\x00C4\x00C5\x00C6\x00C7\x00C8\x00C9\x00CA\x00CB"
         u"\x00CC\x00CD\x00CE\x00CF\x00D0\x00D1\x00D2\x00D3\x00D4\x00D5\x00D6\x00D7"
         u"\x00D8\x00D9\x00DA\x00DB\x00DC\x00DD\x00DE\x00DF\x00E0\x00E1\x00E2\x00E3"
         u"\x00E4\x00E5\x00E6\x00E7\x00E8\x00E9\x00EA\x00EB\x00EC\x00ED\x00EE\x00EF"
         u"\x00F0\x00F1\x00F2\x00F3\x00F4\x00F5\x00F6\x00F7\x00F8\x00F9\x00FA\x00FB"
         u"\x00FC\x00FD\x00FE",
         u"\x00C0\x00C1\x00C2\x00C3\x00C4\x00C5\x00C6\x00C7\x00C8\x00C9\x00CA\x00CB"
         u"\x00CC\x00CD\x00CE\x00CF\x00D0\x00D1\x00D2\x00D3\x00D4\x00D5\x00D6\x00D7"
         u"\x00D8\x00D9\x00DA\x00DB\x00DC\x00DD\x00DE\x00DF\x00C0\x00C1\x00C2\x00C3"
         u"\x00C4\x00C5\x00C6\x00C7\x00C8\x00C9\x00CA\x00CB\x00CC\x00CD\x00CE\x00CF"
         u"\x00D0\x00D1\x00D2\x00D3\x00D4\x00D5\x00D6\x00F7\x00D8\x00D9\x00DA\x00DB"
         u"\x00DC\x00DD\x00DE"},
        {u"\x0101\x0107\x0142\x0161\x017E\x03B1\x03C9\x0430\x044F",
         u"\x0100\x0106\x0141\x0160\x017D\x0391\x03A9\x0410\x042F"},
    };
    for (const Case& C : Cases) EXPECT_EQ(Hex(SystemUpperCase(C.In)), Hex(C.Out)) << Hex(C.In);
}

TEST(SameIniName, IgnoresCaseAsThePortableUpperCaseDoesAndNothingElse) {
    const struct {
        const char16_t* A;
        const char16_t* B;
        bool Same;
    } Cases[] = {
        {u"Main", u"MAIN", true},
        {u"Main", u"main ", false},  // blanks count
        {u"Main", u"Mai", false},
        {u"", u"", true},
        {u"K\x00F6", u"K\x00D6", true},  // ö Ö
        {u"\x0142\x00F3"
         u"d\x017A",
         u"\x0141\x00D3"
         u"D\x0179",
         true},                                                // łódź ŁÓDŹ
        {u"\x03CE\x03C1\x03B1", u"\x038F\x03A1\x0391", true},  // ώρα ΏΡΑ
        {u"\x0440\x0430\x0437", u"\x0420\x0410\x0417", true},  // раз РАЗ
        {u"\x03C2\x03C3", u"\x03A3\x03A3", true},              // final and other sigma
    };
    // Each pair is compared both ways round: a comparison that folded only one side, or ran only
    // to the end of one name, could pass in one order and fail in the other, as with "Main" and
    // "Mai".
    for (const auto& C : Cases) {
        EXPECT_EQ(SameIniName(C.A, C.B), C.Same) << Hex(C.A) << " " << Hex(C.B);
        EXPECT_EQ(SameIniName(C.B, C.A), C.Same) << Hex(C.B) << " " << Hex(C.A);
    }
}

TEST(Utf8, RoundTripsValidText) {
    // Covers encodings of one to four bytes and the last code point. Only valid text belongs here,
    // since a lone surrogate comes back as U+FFFD. The text with a NUL states its length, 3 + 1 +
    // 6 = 10 units, to keep what follows it.
    const UnicodeString Texts[] = {
        u"",
        u"Mirvado 1.20",
        u"Om... \x00E5\x00E4\x00F6 \x00C5\x00C4\x00D6",
        u"\x20AC \x4E2D \xFFFD \xFFFF",
        u"\xD83D\xDD52 clock",  // U+1F552, a surrogate pair
        u"\xDBFF\xDFFF",        // U+10FFFF
        UnicodeString(u"nul\0inside", 10),
    };
    for (const UnicodeString& T : Texts) EXPECT_EQ(Hex(FromUtf8(ToUtf8(T))), Hex(T));
}

TEST(Utf8, EncodesToTheExpectedBytes) {
    // The pair D83D DD52 stands for 0x10000 + (0x3D << 10) + 0x152 = 0x1F552, which takes the four
    // bytes F0 9F 95 92; encoding each half by itself would give six.
    EXPECT_EQ(ToUtf8(u"A\x00E5\x20AC\xD83D\xDD52"), "A\xC3\xA5\xE2\x82\xAC\xF0\x9F\x95\x92");
    // Both sides of each length change: 7F is the last code point in one byte, 80 the first in
    // two, 7FF the last in two and 800 the first in three.
    EXPECT_EQ(ToUtf8(u"\x007F\x0080\x07FF\x0800"), "\x7F\xC2\x80\xDF\xBF\xE0\xA0\x80");
}

TEST(Utf8, LoneSurrogatesBecomeReplacementCharacters) {
    const std::string R = "\xEF\xBF\xBD";
    EXPECT_EQ(ToUtf8(u"a\xD800"
                     u"b"),
              "a" + R + "b");
    EXPECT_EQ(ToUtf8(u"a\xDC00"), "a" + R);
    EXPECT_EQ(ToUtf8(u"\xD800"), R);
    EXPECT_EQ(ToUtf8(u"\xDC00\xD800"), R + R);  // the wrong order is no pair
    // The first high half is replaced alone. The second must not be swallowed with it, as it forms
    // U+10000 with the low half that follows.
    EXPECT_EQ(ToUtf8(u"\xD800\xD800\xDC00"), R + "\xF0\x90\x80\x80");
}

// The limit counts UTF-16 units, not bytes: this text has 7 bytes but 5 units, the pair taking
// two. A limit of 3 therefore yields only 2 units, as half a pair would be a lone surrogate.
TEST(Utf8, DecodingStopsAtTheLengthLimitWithoutCuttingAPair) {
    const std::string Text =
        "ab\xF0\x9F\x95\x90"
        "c";  // a, b, one pair, c
    EXPECT_EQ(Hex(FromUtf8(Text, 2)), Hex(u"ab"));
    EXPECT_EQ(Hex(FromUtf8(Text, 3)), Hex(u"ab"));  // the pair does not fit
    EXPECT_EQ(Hex(FromUtf8(Text, 4)), Hex(u"ab\xD83D\xDD50"));
    // A replacement character counts towards the limit like any other unit, so only the first of
    // the two bad bytes shows.
    EXPECT_EQ(Hex(FromUtf8("\x80\x80", 1)), Hex(u"\xFFFD"));
    EXPECT_EQ(Hex(FromUtf8(Text, 0)), Hex(u""));
}

TEST(Utf8, InvalidBytesBecomeReplacementCharacters) {
    struct Case {
        const char* Name;
        std::string In;
        UnicodeString Expected;
    };
    // A sequence cut short after a correct beginning gives one U+FFFD for all of that beginning,
    // and decoding resumes at the byte that broke it: E2 82 41 gives U+FFFD and "A". Where the
    // second byte is already impossible after the lead, as 80 after E0, A0 after ED or 90 after
    // F4, the lead is replaced alone and each stray continuation byte after it too, so E0 80 AF
    // gives three.
    const Case Cases[] = {
        {"LoneContinuation",
         "a\x80"
         "b",
         u"a\xFFFD"
         u"b"},
        {"InvalidLeadBytes", "\xC0\xC1\xF5\xFF", u"\xFFFD\xFFFD\xFFFD\xFFFD"},
        {"OverlongTwoByte", "\xC0\xAF", u"\xFFFD\xFFFD"},
        {"OverlongThreeByte", "\xE0\x80\xAF", u"\xFFFD\xFFFD\xFFFD"},
        {"OverlongFourByte", "\xF0\x8F\xBF\xBF", u"\xFFFD\xFFFD\xFFFD\xFFFD"},
        {"EncodedSurrogate", "\xED\xA0\x80", u"\xFFFD\xFFFD\xFFFD"},
        {"BeyondLastCodePoint", "\xF4\x90\x80\x80", u"\xFFFD\xFFFD\xFFFD\xFFFD"},
        {"CutAtEnd", "ok\xC3", u"ok\xFFFD"},
        {"CutThreeByteBeforeAscii",
         "\xE2\x82"
         "A",
         u"\xFFFD"
         u"A"},
        {"CutFourByteBeforeValid", "\xF0\x9F\x95\xC3\xA5", u"\xFFFD\x00E5"},
        {"LastValidCodePoints", "\xEF\xBF\xBF\xF4\x8F\xBF\xBF", u"\xFFFF\xDBFF\xDFFF"},
    };
    for (const Case& C : Cases) EXPECT_EQ(Hex(FromUtf8(C.In)), Hex(C.Expected)) << C.Name;
}

}  // namespace
