// Where the settings file lies and which integer texts a read accepts.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>

#include "settings/IniFormat.h"

namespace {

// ExePath goes in as the program's full path, and Expected is the whole resulting path, so a row
// also shows that the folder part comes through unchanged.
struct PathCase {
    UnicodeString ExePath;
    UnicodeString Expected;
};

class SettingsFileNameTest : public testing::TestWithParam<PathCase> {};

// The extension runs from the last dot of the last component, and that component starts after the
// last backslash, slash or colon.
TEST_P(SettingsFileNameTest, ReplacesTheExtensionOfTheLastComponent) {
    EXPECT_EQ(SettingsFileName(GetParam().ExePath), GetParam().Expected);
}

INSTANTIATE_TEST_SUITE_P(
    Paths, SettingsFileNameTest,
    testing::Values(PathCase{u"C:\\Tools\\clock.exe", u"C:\\Tools\\clock.INI"},
                    PathCase{u"C:\\Tools\\clock.old.exe", u"C:\\Tools\\clock.old.INI"},
                    PathCase{u"C:\\My.Tools\\clock", u"C:\\My.Tools\\clock.INI"},
                    PathCase{u"C:clock.exe", u"C:clock.INI"},
                    PathCase{u"C:.\\clock", u"C:.\\clock.INI"},
                    PathCase{u"D.x:clock", u"D.x:clock.INI"},
                    PathCase{u"C:\\Tools\\clock.", u"C:\\Tools\\clock.INI"},
                    PathCase{u"C:\\Tools\\.clock", u"C:\\Tools\\.INI"},
                    PathCase{u"clock.exe", u"clock.INI"}, PathCase{u"", u".INI"},
                    PathCase{u"/usr/local/bin/mirvado", u"/usr/local/bin/mirvado.INI"},
                    PathCase{u"/home/me/my.apps/mirvado", u"/home/me/my.apps/mirvado.INI"},
                    PathCase{u"/opt/mirvado/mirvado.bin", u"/opt/mirvado/mirvado.INI"},
                    PathCase{u"/opt/v1.2/clock.tar.gz", u"/opt/v1.2/clock.tar.INI"}));

struct IntegerCase {
    const char16_t* Text;
    // Kept apart from the number because every 32-bit value, 0 and -1 included, is a valid result.
    std::optional<std::int32_t> Expected;  // nullopt: not an accepted integer text
};

class ParseIniIntegerTest : public testing::TestWithParam<IntegerCase> {};

// Value starts at a marker number, and value_or puts the same marker in place of nullopt. The last
// expectation therefore checks the parsed number for an accepted text and, for a rejected one,
// that the output argument was left alone.
TEST_P(ParseIniIntegerTest, AcceptsExactlyTheIntegerForms) {
    constexpr std::int32_t Untouched = 123456789;
    std::int32_t Value = Untouched;
    const bool Accepted = ParseIniInteger(GetParam().Text, Value);
    ASSERT_EQ(Accepted, GetParam().Expected.has_value());
    EXPECT_EQ(Value, GetParam().Expected.value_or(Untouched));
}

// Leading zeros do not count towards the range. 2147483648 lies one above the maximum, and
// 4294967296 would wrap to 0 in 32 bits, so both must be refused and not truncated.
INSTANTIATE_TEST_SUITE_P(
    Decimal, ParseIniIntegerTest,
    testing::Values(IntegerCase{u"400", 400}, IntegerCase{u"0", 0}, IntegerCase{u"-5", -5},
                    IntegerCase{u"+7", 7}, IntegerCase{u"-0", 0}, IntegerCase{u"000400", 400},
                    IntegerCase{u"   12", 12}, IntegerCase{u" -120", -120},
                    IntegerCase{u"2147483647", 2147483647}, IntegerCase{u"-2147483648", INT32_MIN},
                    IntegerCase{u"0000000000000000000002147483647", 2147483647},
                    IntegerCase{u"2147483648", std::nullopt},
                    IntegerCase{u"-2147483649", std::nullopt},
                    IntegerCase{u"99999999999999999999999999", std::nullopt},
                    IntegerCase{u"4294967296", std::nullopt}));

// The digits fill a 32-bit pattern that is then taken as signed, so $FFFFFFFF is -1. A minus
// negates that result: -$FFFFFFFF gives 1, and -0x80000000 stays INT32_MIN. $100000000 needs a
// 33rd bit and is refused.
INSTANTIATE_TEST_SUITE_P(
    Hexadecimal, ParseIniIntegerTest,
    testing::Values(IntegerCase{u"0x190", 400}, IntegerCase{u"$190", 400},
                    IntegerCase{u"x190", 400}, IntegerCase{u"X190", 400},
                    IntegerCase{u"0X190", 400}, IntegerCase{u"$fF", 255},
                    IntegerCase{u"$FFFFFFFF", -1}, IntegerCase{u"$80000000", INT32_MIN},
                    IntegerCase{u"$7FFFFFFF", 2147483647}, IntegerCase{u"-$10", -16},
                    IntegerCase{u"-0x80000000", INT32_MIN}, IntegerCase{u"-$FFFFFFFF", 1},
                    IntegerCase{u"+$A", 10}, IntegerCase{u"  0x0000000000FF", 255},
                    IntegerCase{u"$100000000", std::nullopt},
                    IntegerCase{u"0x1FFFFFFFFFFFFFFFF", std::nullopt}));

// Blanks may stand only in front of the sign, then come at most one sign, one prefix and plain
// ASCII digits to the very end. Tabs, no-break spaces, and Arabic or full-width digits do not
// count.
INSTANTIATE_TEST_SUITE_P(
    Rejected, ParseIniIntegerTest,
    testing::Values(IntegerCase{u"", std::nullopt}, IntegerCase{u"abc", std::nullopt},
                    IntegerCase{u"400px", std::nullopt}, IntegerCase{u"0x", std::nullopt},
                    IntegerCase{u"$", std::nullopt}, IntegerCase{u"x", std::nullopt},
                    IntegerCase{u"-", std::nullopt}, IntegerCase{u"+", std::nullopt},
                    IntegerCase{u"-0x", std::nullopt}, IntegerCase{u"   ", std::nullopt},
                    IntegerCase{u"400 ", std::nullopt}, IntegerCase{u"- 5", std::nullopt},
                    IntegerCase{u"--5", std::nullopt}, IntegerCase{u"+-5", std::nullopt},
                    IntegerCase{u"\t5", std::nullopt}, IntegerCase{u"5\t", std::nullopt},
                    IntegerCase{u"0x-5", std::nullopt}, IntegerCase{u"$$5", std::nullopt},
                    IntegerCase{u"0xx5", std::nullopt}, IntegerCase{u"0x0x5", std::nullopt},
                    IntegerCase{u"0b101", std::nullopt}, IntegerCase{u"1e3", std::nullopt},
                    IntegerCase{u"12.0", std::nullopt}, IntegerCase{u"1,000", std::nullopt},
                    IntegerCase{u"$G", std::nullopt}, IntegerCase{u"12AB", std::nullopt},
                    IntegerCase{u"yes", std::nullopt}, IntegerCase{u"\u0661\u0662", std::nullopt},
                    IntegerCase{u"\uFF11", std::nullopt}, IntegerCase{u"\u00A05", std::nullopt}));

TEST(ParseIniIntegerNulTest, RejectsAnEmbeddedNul) {
    std::int32_t Value = 7;
    // The length is given because a pointer alone would stop at the NUL and pass the acceptable
    // text 40. The literal is split since \00 would be read as one octal escape, losing the last
    // digit.
    EXPECT_FALSE(ParseIniInteger(UnicodeString(u"40\0"
                                               u"0",
                                               4),
                                 Value));
    EXPECT_EQ(Value, 7);
}

}  // namespace
