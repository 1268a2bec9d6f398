/*
 * Checks how one command line string is split into arguments, by running a table of named lines
 * through SplitCommandLine and comparing the whole resulting list. The cases cover separators,
 * quotes, and the places where splitting stops early.
 */
#include <gtest/gtest.h>

#include "platform/CommandLine.h"

namespace {

// Name becomes part of the test's name, so it must be unique in the table and use only letters,
// digits and underscores.
struct SplitCase {
    const char* Name;
    UnicodeString Line;
    std::vector<UnicodeString> Expected;
};

class SplitCommandLineTest : public testing::TestWithParam<SplitCase> {};

TEST_P(SplitCommandLineTest, GivesTheArgumentsProgramPathFirst) {
    EXPECT_EQ(SplitCommandLine(GetParam().Line), GetParam().Expected);
}

// Some literals are split after a hex escape, since \x01b would read as one character. The line
// with a NUL passes its length, 6, to keep what follows the NUL. In the line ending in three
// quotes and a blank, the first two quotes are skipped as a pair and the third opens a stretch
// that keeps the blank.
const SplitCase SplitCases[] = {
    {"EmptyLine", u"", {}},
    {"BlanksOnly", u"  \t ", {}},
    {"ProgramOnly", u"mirvado.exe", {u"mirvado.exe"}},
    {"PlainArguments", u"mirvado.exe /SWEDISH other", {u"mirvado.exe", u"/SWEDISH", u"other"}},
    {"RunsOfBlanksAndControlCharacters",
     u"  prog \t\r\n a\x01"
     u"b\x1F\x20 c ",
     {u"prog", u"a", u"b", u"c"}},
    {"NulSeparates", UnicodeString(u"prog\0a", 6), {u"prog", u"a"}},
    {"CharactersAboveBlankDoNotSeparate",
     u"prog a\x21"
     u"b \x7F\x00A0x",
     {u"prog", u"a!b", u"\x7F\x00A0x"}},
    {"QuotedProgramPathKeepsBlanks",
     u"\"C:\\Program Files\\Mirvado.exe\" /english",
     {u"C:\\Program Files\\Mirvado.exe", u"/english"}},
    {"QuotedSwitch", u"prog \"/SWEDISH\"", {u"prog", u"/SWEDISH"}},
    {"QuotesInsideAnArgumentAreDropped", u"prog a\"b c\"d e", {u"prog", u"ab cd", u"e"}},
    {"UnclosedQuoteRunsToTheEnd", u"prog \"a b  c", {u"prog", u"a b  c"}},
    {"LeadingQuotePairIsSkipped", u"prog \"\"x y", {u"prog", u"x", u"y"}},
    {"LeadingQuotePairsThenBlanksAreSkipped", u"prog \"\" \"\"\"\"  x", {u"prog", u"x"}},
    {"QuotePairInsideAnArgumentIsEmptyStretch", u"prog a\"\"b", {u"prog", u"ab"}},
    {"NoEscapeCharacter", u"prog \\\"a b\\\" c", {u"prog", u"\\a b\\", u"c"}},
    {"BackslashesStayAsTheyAre", u"prog C:\\dir\\ \\\\x", {u"prog", u"C:\\dir\\", u"\\\\x"}},
    {"StopsAtTrailingQuotePair", u"prog a \"\"", {u"prog", u"a"}},
    {"StopsAtPairThenLoneQuote", u"prog a \"\"\"", {u"prog", u"a"}},
    {"LoneQuoteKeepsTheBlankAfterIt", u"prog a \"\"\" ", {u"prog", u"a", u" "}},
    {"PairThenQuoteWithTextIsAnArgument", u"prog \"\"\" b", {u"prog", u" b"}},
    {"LineOfOnlyAQuotePair", u"\"\"", {}},
};

INSTANTIATE_TEST_SUITE_P(Cases, SplitCommandLineTest, testing::ValuesIn(SplitCases),
                         [](const auto& Info) { return std::string(Info.param.Name); });

}  // namespace
