/*
 * Checks how the program chooses between Swedish and English, and the text helpers such a choice
 * rests on. IsSwedishFor gets the arguments and a locale id: the first argument that is a language
 * switch decides, and without one the locale does. One table passes ready-made arguments, while
 * another starts from a raw command line that SplitCommandLine takes apart, with the program's
 * path removed. The last tests cover comparing and upper-casing, including the Swedish letters
 * outside ASCII.
 */
#include <gtest/gtest.h>

#include "platform/CommandLine.h"
#include "toolbox/Toolz.h"

namespace {

// In hexadecimal 0x41D. The table's 2077 is 0x81D, with the same low part 0x1D, yet it must give
// English, so the whole id has to match and not just its language part.
constexpr std::uint32_t Swedish = 1053;
constexpr std::uint32_t English = 1033;

struct LanguageCase {
    const char* Name;
    std::vector<UnicodeString> Arguments;
    std::uint32_t LocaleId;
    bool ExpectSwedish;
};

class IsSwedishForTest : public testing::TestWithParam<LanguageCase> {};

TEST_P(IsSwedishForTest, ChoosesTheLanguage) {
    const LanguageCase& C = GetParam();
    EXPECT_EQ(IsSwedishFor(C.Arguments, C.LocaleId), C.ExpectSwedish);
}

// In the rows with a valid switch the locale points the other way, so ignoring the switch gives
// the wrong answer. With both switches present, a rule that let the last one win would fail too.
// The near misses must leave the decision to the locale.
const LanguageCase LanguageCases[] = {
    // The locale alone.
    {"NoArgumentsSwedishLocale", {}, Swedish, true},
    {"NoArgumentsEnglishLocale", {}, English, false},
    {"SwedishFinlandIsEnglish", {}, 2077, false},
    {"GermanIsEnglish", {}, 1031, false},
    {"ZeroIsEnglish", {}, 0, false},
    {"SwedishLanguageIdWithoutSublanguageIsEnglish", {}, 0x1D, false},
    // The switches override the locale, in any case.
    {"EnglishSwitchOnSwedishSystem", {u"/ENGLISH"}, Swedish, false},
    {"SwedishSwitchOnEnglishSystem", {u"/SWEDISH"}, English, true},
    {"LowerCaseSwedish", {u"/swedish"}, English, true},
    {"MixedCaseSwedish", {u"/SwEdIsH"}, English, true},
    {"LowerCaseEnglish", {u"/english"}, Swedish, false},
    {"MixedCaseEnglish", {u"/eNGLISh"}, Swedish, false},
    // The first matching argument decides.
    {"EnglishThenSwedish", {u"/english", u"/swedish"}, Swedish, false},
    {"SwedishThenEnglish", {u"/swedish", u"/english"}, English, true},
    {"OtherArgumentsBeforeTheSwitch", {u"foo", u"/x", u"/SWEDISH"}, English, true},
    {"OtherArgumentsAfterTheSwitch", {u"/ENGLISH", u"bar"}, Swedish, false},
    // Only whole arguments match.
    {"SwitchWithSuffixIsNoSwitch", {u"/SWEDISHX"}, English, false},
    {"SwitchWithPrefixIsNoSwitch", {u"x/SWEDISH"}, English, false},
    {"DashIsNoSwitch", {u"-swedish"}, English, false},
    {"WithoutSlashIsNoSwitch", {u"SWEDISH"}, English, false},
    {"TrailingBlankIsNoSwitch", {u"/SWEDISH "}, English, false},
    {"NonSwitchLeavesSwedishLocale", {u"-english", u"/ENGLISHX"}, Swedish, true},
    {"EmptyArgumentIsNoSwitch", {u""}, Swedish, true},
};

INSTANTIATE_TEST_SUITE_P(Cases, IsSwedishForTest, testing::ValuesIn(LanguageCases),
                         [](const auto& Info) { return std::string(Info.param.Name); });

// The arguments after the program path, as the Windows build hands them to IsSwedishFor.
std::vector<UnicodeString> ArgumentsOf(const UnicodeString& Line) {
    std::vector<UnicodeString> All = SplitCommandLine(Line);
    // The first part is the program's path, which must not be taken for a switch. The check is
    // needed because erasing from an empty vector is undefined.
    if (!All.empty()) All.erase(All.begin());
    return All;
}

TEST(IsSwedishForCommandLine, SwitchesComeFromTheSplitCommandLine) {
    struct Case {
        UnicodeString Line;
        std::uint32_t LocaleId;
        bool ExpectSwedish;
    };
    // Quotes are removed wherever they stand, so /swe"dish" becomes /swedish and an empty pair in
    // front adds nothing. A blank inside quotes stays part of the argument and spoils the match.
    const Case Cases[] = {
        {u"\"C:\\Program Files\\Mirvado.exe\" \"/SWEDISH\"", English, true},
        {u"mirvado.exe \"/english\"", Swedish, false},
        {u"mirvado.exe /swe\"dish\"", English, true},
        {u"mirvado.exe \"\"/SWEDISH", English, true},
        {u"mirvado.exe \"/SWEDISH \"", English, false},
        {u"mirvado.exe other /ENGLISH /SWEDISH", Swedish, false},
        // The program's own path is never compared.
        {u"/SWEDISH", English, false},
        {u"/ENGLISH", Swedish, true},
    };
    for (const Case& C : Cases)
        EXPECT_EQ(IsSwedishFor(ArgumentsOf(C.Line), C.LocaleId), C.ExpectSwedish)
            << std::string(C.Line.begin(), C.Line.end());
}

// Texts of different length are never equal, even when one begins with the other: a trailing blank
// or a missing last letter is enough. Ignoring case must also work for åäö, so folding only A to Z
// would fail.
TEST(SameTextOpt, ComparesWholeTextsWithOrWithoutCase) {
    struct Case {
        UnicodeString A, B;
        bool CaseSensitive;
        bool Expected;
    };
    const Case Cases[] = {
        {u"/swedish", u"/SWEDISH", false, true},
        {u"/Swedish", u"/SWEDISH", false, true},
        {u"/swedish", u"/SWEDISH", true, false},
        {u"/SWEDISH", u"/SWEDISH", true, true},
        {u"/swedish ", u"/SWEDISH", false, false},
        {u"/SWEDISH", u"/SWEDIS", false, false},
        {u"", u"", false, true},
        {u"", u"", true, true},
        {u"a", u"", false, false},
        {u"\x00E5\x00E4\x00F6", u"\x00C5\x00C4\x00D6", false, true},  // åäö, ÅÄÖ
        {u"\x00E5\x00E4\x00F6", u"\x00C5\x00C4\x00D6", true, false},
    };
    for (const Case& C : Cases)
        EXPECT_EQ(SameTextOpt(C.A, C.B, C.CaseSensitive), C.Expected)
            << std::string(C.A.begin(), C.A.end()) << " vs " << std::string(C.B.begin(), C.B.end())
            << " case-sensitive " << C.CaseSensitive;
}

TEST(UpperStr, UpperCasesEveryCodeUnit) {
    EXPECT_EQ(UpperStr(u"/swedish"), u"/SWEDISH");
    // Digits, blanks and the dot stay as they are, while å, 0x00E5, becomes Å, 0x00C5.
    EXPECT_EQ(UpperStr(u"Mirvado 1.20 \x00E5\x00E4\x00F6"), u"MIRVADO 1.20 \x00C5\x00C4\x00D6");
    EXPECT_EQ(UpperStr(u""), u"");
    EXPECT_EQ(UpperStr(u"ABC 123 !"), u"ABC 123 !");
}

}  // namespace
