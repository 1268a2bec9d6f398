// The INI text engine that stands in for the profile functions on Linux: reading, writing in
// place, and text that is not what a settings file should be.
#include <gtest/gtest.h>

#include <string>

#include "platform/Text.h"
#include "platform/gtk/IniEngine.h"

namespace {

// Runs IniReadValue and IniWriteValue on INI texts held in strings, so no file is opened. Read
// cases compare one value; write cases compare the complete text after the change and then read
// the value back, which holds both functions to the same parsing rules. Refused cases demand a
// false result and an untouched text. The remaining tests stretch value length, line length and
// the number of sections, and check the decoding of UTF-8.
struct ReadCase {
    // Becomes the end of the test's name, so googletest needs it unique within the suite and made
    // of letters, digits or underscores.
    const char* Name;
    // A std::string, since some texts hold NUL bytes. Such rows pass their length by hand (13 and
    // 18), which must be counted again when the text changes.
    std::string FileText;
    UnicodeString Section;
    UnicodeString Key;
    // Empty for a missing section, a missing key and an empty value alike; the result does not
    // tell them apart.
    UnicodeString Expected;
};

class IniReadValueTest : public testing::TestWithParam<ReadCase> {};

TEST_P(IniReadValueTest, FindsTheValueAsTheProfileFunctionsDo) {
    EXPECT_EQ(IniReadValue(GetParam().FileText, GetParam().Section, GetParam().Key),
              GetParam().Expected);
}

// Only the first section of a name and the first key in it count, and letter case is ignored
// beyond ASCII too. Blanks and a Ctrl+Z (0x1A) at the end of a key or value are dropped, but a
// Ctrl+Z inside a value stays. One matching pair of quotes comes off: ""40"" reads as "40" with
// its inner pair. In InvalidUtf8, FF and the lone C3 give one replacement each, then ED A0 80 and
// C0 AF give five, one per byte. Literals are split after some hex escapes because a following 0
// or b would be read as another hex digit.
INSTANTIATE_TEST_SUITE_P(
    Conventions, IniReadValueTest,
    testing::Values(
        ReadCase{"Plain", "[Main]\nSize=400\n", u"Main", u"Size", u"400"},
        ReadCase{"CrLf", "[Main]\r\nSize=400\r\nX=3\r\n", u"Main", u"X", u"3"},
        ReadCase{"CrOnly", "[Main]\rSize=400\rX=3", u"Main", u"X", u"3"},
        ReadCase{"NoFinalBreak", "[Main]\nSize=400", u"Main", u"Size", u"400"},
        ReadCase{"EmptyText", "", u"Main", u"Size", u""},
        ReadCase{"MissingSection", "[Other]\nSize=400\n", u"Main", u"Size", u""},
        ReadCase{"MissingKey", "[Main]\nX=1\n", u"Main", u"Size", u""},
        ReadCase{"KeyOfTheNextSection", "[Main]\n[Other]\nSize=4\n", u"Main", u"Size", u""},
        ReadCase{"KeyBeforeAnySection", "Size=4\n[Main]\n", u"Main", u"Size", u""},
        ReadCase{"SectionCase", "[mAIN]\nSize=400\n", u"Main", u"Size", u"400"},
        ReadCase{"KeyCase", "[Main]\nsIZE=400\n", u"Main", u"Size", u"400"},
        ReadCase{"Latin1Case", "[M\xC3\xA4in]\nK\xC3\xB6=1\n", u"M\u00C4IN", u"K\u00D6", u"1"},
        ReadCase{"LatinExtendedCase", "[Łódź]\nŻółw=1\n", u"ŁÓDŹ", u"ŻÓŁW", u"1"},
        ReadCase{"GreekCase", "[Ώρα]\nΔείκτης=1\n", u"ΏΡΑ", u"ΔΕΊΚΤΗΣ", u"1"},
        ReadCase{"CyrillicCase", "[Главная]\nРазмер=1\n", u"ГЛАВНАЯ", u"РАЗМЕР", u"1"},
        ReadCase{"CtrlZEndsTheFile", "[Main]\r\nSize=400\x1A", u"Main", u"Size", u"400"},
        ReadCase{"CtrlZAfterTheValue", "[Main]\nSize=400\x1A\nX=3\n", u"Main", u"Size", u"400"},
        ReadCase{"CtrlZAfterTheKey", "[Main]\nSize\x1A=400\n", u"Main", u"Size", u"400"},
        ReadCase{"CtrlZInsideTheValue",
                 "[Main]\nK=4\x1A"
                 "00\n",
                 u"Main", u"K",
                 u"4\x1A"
                 u"00"},
        ReadCase{"BlanksEverywhere", "  [  Main  ]  \n\t Size \t=\t 400 \t\n", u"Main", u"Size",
                 u"400"},
        ReadCase{"HeaderToLastBracket", "[Ma]in]\nK=1\n", u"Ma]in", u"K", u"1"},
        ReadCase{"TextAfterHeader", "[Main] ; note\nK=1\n", u"Main", u"K", u"1"},
        ReadCase{"UnclosedHeaderIsNoSection", "[Main]\n[Other\nK=1\n", u"Main", u"K", u"1"},
        ReadCase{"ValueKeepsLaterEquals", "[Main]\nK=a=b\n", u"Main", u"K", u"a=b"},
        ReadCase{"EmptyValue", "[Main]\nSize=\n", u"Main", u"Size", u""},
        ReadCase{"DoubleQuotes", "[Main]\nK=\" 40 \"\n", u"Main", u"K", u" 40 "},
        ReadCase{"SingleQuotes", "[Main]\nK='40'\n", u"Main", u"K", u"40"},
        ReadCase{"OnePairOnly", "[Main]\nK=\"\"40\"\"\n", u"Main", u"K", u"\"40\""},
        ReadCase{"UnmatchedQuotes", "[Main]\nK=\"40'\n", u"Main", u"K", u"\"40'"},
        ReadCase{"LoneQuote", "[Main]\nK=\"\n", u"Main", u"K", u"\""},
        ReadCase{"CommentIsNoKey", "[Main]\n;Size=1\nSize=2\n", u"Main", u"Size", u"2"},
        ReadCase{"FirstSectionWins", "[Main]\nA=1\n[main]\nA=2\nB=3\n", u"Main", u"A", u"1"},
        ReadCase{"SecondSectionUnseen", "[Main]\nA=1\n[main]\nB=3\n", u"Main", u"B", u""},
        ReadCase{"FirstKeyWins", "[Main]\nSize=1\nSIZE=2\n", u"Main", u"Size", u"1"},
        ReadCase{"ByteOrderMark", "\xEF\xBB\xBF[Main]\nSize=400\n", u"Main", u"Size", u"400"},
        ReadCase{"Utf8Value", "[Main]\nK=\xC3\xA5\xE2\x82\xAC\xF0\x9F\x95\x90\n", u"Main", u"K",
                 u"\u00E5\u20AC\U0001F550"},
        ReadCase{"InvalidUtf8",
                 "[Main]\nK=a\xFF\xC3(\xED\xA0\x80\xC0\xAF"
                 "b\n",
                 u"Main", u"K", u"a\uFFFD\uFFFD(\uFFFD\uFFFD\uFFFD\uFFFD\uFFFDb"},
        ReadCase{"TruncatedSequenceAtEnd", "[Main]\nK=a\xE2\x82", u"Main", u"K", u"a\uFFFD"},
        ReadCase{"NulInsideValue",
                 std::string("[Main]\nK=4\0"
                             "0\n",
                             13),
                 u"Main", u"K", u"4"},
        ReadCase{"NulInsideOtherLine", std::string("[Ma\0n]\n[Main]\nK=1\n", 18), u"Main", u"K",
                 u"1"},
        ReadCase{"BinaryJunkAround", "\x01\x02\x7F\x80\xFE=\n[Main]\n\x1B[0m\nSize=0x190\n\xFF\xFF",
                 u"Main", u"Size", u"0x190"}),
    [](const testing::TestParamInfo<ReadCase>& Info) { return std::string(Info.param.Name); });

TEST(IniReadValueLimitsTest, CutsLongValuesAtTheBufferSize) {
    // Must stay longer than IniMaxValueLength, or nothing would be cut.
    const std::string Long(5000, '7');
    const UnicodeString Value = IniReadValue("[Main]\nK=" + Long + "\n", u"Main", u"K");
    EXPECT_EQ(Value, UnicodeString(IniMaxValueLength, u'7'));
}

TEST(IniReadValueLimitsTest, CutsBeforeASurrogatePairThatWouldOverflow) {
    // 2046 units, then a character of two units: only the first 2046 fit.
    const std::string Text = "[Main]\nK=" + std::string(2046, 'a') + "\xF0\x9F\x95\x90z\n";
    // Half a surrogate pair would be malformed UTF-16, so the whole character goes, and the z
    // behind it must not move up into the free unit.
    EXPECT_EQ(IniReadValue(Text, u"Main", u"K"), UnicodeString(2046, u'a'));
}

TEST(IniReadValueLimitsTest, FindsAKeyAfterAMegabyteLine) {
    // A 4 MiB value, then a 3 MiB line of opening brackets. That line has no closing bracket, so
    // it is no header and Size still belongs to Main.
    const std::string Text = "[Main]\nJunk=" + std::string(4 << 20, 'q') + "\n" +
                             std::string(3 << 20, '[') + "\nSize=400\n";
    EXPECT_EQ(IniReadValue(Text, u"Main", u"Size"), u"400");
}

TEST(IniReadValueLimitsTest, FindsASectionAfterThousandsOfOthers) {
    std::string Text;
    // Each section has the same key with its own number, so a search that ran past a section's end
    // or matched part of a name would return a wrong number, not an empty string.
    for (int I = 0; I < 20000; ++I)
        Text += "[S" + std::to_string(I) + "]\nSize=" + std::to_string(I) + "\n";
    Text += "[Main]\nSize=400\n";
    EXPECT_EQ(IniReadValue(Text, u"Main", u"Size"), u"400");
    EXPECT_EQ(IniReadValue(Text, u"s19999", u"Size"), u"19999");
}

struct WriteCase {
    const char* Name;
    std::string Before;
    UnicodeString Section;
    UnicodeString Key;
    UnicodeString Value;
    // The complete text expected, byte for byte, so a stray change to breaks, comments or junk
    // also fails.
    std::string After;
};

class IniWriteValueTest : public testing::TestWithParam<WriteCase> {};

TEST_P(IniWriteValueTest, ChangesOnlyTheOneKey) {
    // A copy, because IniWriteValue edits the string it is given and the parameter is const.
    std::string Text = GetParam().Before;
    ASSERT_TRUE(IniWriteValue(Text, GetParam().Section, GetParam().Key, GetParam().Value));
    EXPECT_EQ(Text, GetParam().After);
    // Holds for these values because none has outer blanks or quotes for the reader to strip.
    EXPECT_EQ(IniReadValue(Text, GetParam().Section, GetParam().Key), GetParam().Value);
}

// A new key follows the section's last key, ahead of trailing blank lines and comments, or the
// header if there is no key. It copies the line break in use and adds none at the end where the
// text had none. A new section is set off by one blank line, adding just the missing breaks: two
// after "; hello", one after "A=1\n", none after "A=1\n\n". Replacing keeps the name's spelling
// but drops blanks: "  size = 0x190 " becomes "size=400". A key found only in a second [Main] is
// added to the first, the one that is read.
INSTANTIATE_TEST_SUITE_P(
    Placement, IniWriteValueTest,
    testing::Values(
        WriteCase{"NewFile", "", u"Main", u"Size", u"200", "[Main]\nSize=200\n"},
        WriteCase{"NewKeyAfterLastKey", "[Main]\nSize=200\n\n; next\n[Other]\nA=1\n", u"Main", u"X",
                  u"640", "[Main]\nSize=200\nX=640\n\n; next\n[Other]\nA=1\n"},
        WriteCase{"NewKeyRightAfterHeader", "[Main]\n; only a comment\n", u"Main", u"X", u"1",
                  "[Main]\nX=1\n; only a comment\n"},
        WriteCase{"NewKeyAtEndWithoutBreak", "[Main]\nSize=200", u"Main", u"X", u"1",
                  "[Main]\nSize=200\nX=1"},
        WriteCase{"NewKeyKeepsCrLf", "[Main]\r\nSize=200\r\n", u"Main", u"X", u"1",
                  "[Main]\r\nSize=200\r\nX=1\r\n"},
        WriteCase{"NewSectionAtEnd", "[Other]\nA=1\n", u"Main", u"Size", u"200",
                  "[Other]\nA=1\n\n[Main]\nSize=200\n"},
        WriteCase{"NewSectionAfterBlank", "[Other]\nA=1\n\n", u"Main", u"Size", u"200",
                  "[Other]\nA=1\n\n[Main]\nSize=200\n"},
        WriteCase{"NewSectionAfterTextWithoutBreak", "; hello", u"Main", u"Size", u"200",
                  "; hello\n\n[Main]\nSize=200\n"},
        WriteCase{"ReplaceKeepsNameAndBreak", "; c\r\n[MAIN]\r\n  size = 0x190 \r\nX=1\r\n",
                  u"Main", u"Size", u"400", "; c\r\n[MAIN]\r\nsize=400\r\nX=1\r\n"},
        WriteCase{"ReplaceFirstOfDuplicates", "[Main]\nSize=1\nSize=2\n", u"Main", u"Size", u"3",
                  "[Main]\nSize=3\nSize=2\n"},
        WriteCase{"ReplaceInFirstSection", "[Main]\nA=1\n[Main]\nSize=2\n", u"Main", u"Size", u"3",
                  "[Main]\nA=1\nSize=3\n[Main]\nSize=2\n"},
        WriteCase{"KeepsJunkAndBom", "\xEF\xBB\xBF\xFF\xFE junk\n[Main]\n\x01\x02\nSize=1\n",
                  u"Main", u"Size", u"-5",
                  "\xEF\xBB\xBF\xFF\xFE junk\n[Main]\n\x01\x02\nSize=-5\n"},
        WriteCase{"Utf8Names", "", u"\u00C5r", u"\u20AC", u"\U0001F550",
                  "[\xC3\x85r]\n\xE2\x82\xAC=\xF0\x9F\x95\x90\n"}),
    [](const testing::TestParamInfo<WriteCase>& Info) { return std::string(Info.param.Name); });

struct RefusedCase {
    const char* Name;
    UnicodeString Section;
    UnicodeString Key;
    UnicodeString Value;
};

class IniWriteRefusedTest : public testing::TestWithParam<RefusedCase> {};

// A refusal must come before the first edit: the caller gets false and the text it passed in, not
// a half-made change.
TEST_P(IniWriteRefusedTest, LeavesTheTextAlone) {
    const std::string Before = "[Main]\nSize=200\n";
    std::string Text = Before;
    EXPECT_FALSE(IniWriteValue(Text, GetParam().Section, GetParam().Key, GetParam().Value));
    EXPECT_EQ(Text, Before);
}

// Each row would read back as something else. A line break would start a new line, here even a new
// section; "A=B" would read as key A with value "B=1"; ";Size" would be a comment; outer blanks
// are trimmed on reading, so " Size" would not be found again. The NUL row gives its length of 2,
// as the string would otherwise end at the NUL.
INSTANTIATE_TEST_SUITE_P(
    NamesAndValuesThatWouldNotReadBack, IniWriteRefusedTest,
    testing::Values(RefusedCase{"EmptySection", u"", u"Size", u"1"},
                    RefusedCase{"EmptyKey", u"Main", u"", u"1"},
                    RefusedCase{"LineBreakInValue", u"Main", u"Size", u"1\n[Evil]\nA=1"},
                    RefusedCase{"CrInValue", u"Main", u"Size", u"1\r"},
                    RefusedCase{"NulInValue", u"Main", u"Size", UnicodeString(u"1\0", 2)},
                    RefusedCase{"LineBreakInKey", u"Main", u"A\nB", u"1"},
                    RefusedCase{"LineBreakInSection", u"Ma\nin", u"Size", u"1"},
                    RefusedCase{"EqualsInKey", u"Main", u"A=B", u"1"},
                    RefusedCase{"CommentKey", u"Main", u";Size", u"1"},
                    RefusedCase{"BracketKey", u"Main", u"[Size", u"1"},
                    RefusedCase{"BlankAroundKey", u"Main", u" Size", u"1"},
                    RefusedCase{"BlankAroundSection", u"Main\t", u"Size", u"1"}),
    [](const testing::TestParamInfo<RefusedCase>& Info) { return std::string(Info.param.Name); });

TEST(IniWriteValueLimitsTest, WritesPastThousandsOfSectionsAndAMegabyteLine) {
    std::string Text = "[Big]\nJunk=" + std::string(2 << 20, 'q') + "\n";
    for (int I = 0; I < 5000; ++I) Text += "[S" + std::to_string(I) + "]\nK=1\n";
    const std::string Before = Text;
    // S4999 is the last section, so its new key lands at the very end and the expected text is
    // simply the old one plus one line.
    ASSERT_TRUE(IniWriteValue(Text, u"S4999", u"New", u"7"));
    EXPECT_EQ(Text, Before + "New=7\n");
    // A section in the middle still reads correctly after the edit.
    EXPECT_EQ(IniReadValue(Text, u"S2500", u"K"), u"1");
}

// Values are read with the program's one UTF-8 rule (its cases are in TextTest): a cut-off
// sequence is one replacement, and the text after it survives.
TEST(IniUtf8Test, ValuesAreDecodedWithTheProgramsOneRule) {
    // E2 82 is the start of a three-byte sequence, and y cannot continue it: the two bytes become
    // one U+FFFD and y is kept.
    const std::string Text = "[Main]\nA=x\xE2\x82y\nB=\xC3\xA5\xF0\x9F\x95\x90\n";
    EXPECT_EQ(IniReadValue(Text, u"Main", u"A"), u"x\uFFFDy");
    EXPECT_EQ(IniReadValue(Text, u"Main", u"B"), u"\u00E5\U0001F550");
    // Compares with FromUtf8 itself, so the engine's decoding cannot drift from it unnoticed for
    // this input.
    EXPECT_EQ(IniReadValue(Text, u"Main", u"A"), FromUtf8("x\xE2\x82y"));
}

}  // namespace
