#include "text/float_text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace velmar::text {
namespace float_text_test {

TEST(ParseFloatText, AcceptsDecimalTextWithSurroundingBlanks) {
    struct Case {
        std::string text;
        double value;
    };
    const double tiny = std::numeric_limits<double>::denorm_min();
    const std::vector<Case> accepted = {
        {"1.5", 1.5},      {" 1.5 ", 1.5},      {"\t-2\n", -2.0},     {"\v\f3\r", 3.0},  {"+.5", 0.5},
        {"5.", 5.0},       {"1e3", 1000.0},     {"1E-3", 1e-3},       {"-0", -0.0},      {"007", 7.0},
        {"0.1", 0.1},      {"1e-400", 0.0},     {"4.9e-324", tiny},   {"+1E+2", 100.0},
        // Correctly rounded: the decimal lies exactly halfway between two doubles, ties to even.
        {"9007199254740993", 9007199254740992.0},
    };
    for (const Case& c : accepted) {
        const auto value = parse_float_text(c.text);
        ASSERT_TRUE(value.has_value()) << c.text;
        EXPECT_EQ(*value, c.value) << c.text;
        EXPECT_EQ(std::signbit(*value), std::signbit(c.value)) << c.text;
    }
}

TEST(ParseFloatText, RefusesEmptyHexadecimalAndMalformedText) {
    for (const std::string text : {"", " ", "\t\n", "0x10", "0X1p3", " 0x1 ", "1e", "e3", ".", "abc", "1.5.2",
                                   "1_0", "1,5", "--1", "+-1", "1 2", "1.5x", "- 1"}) {
        EXPECT_FALSE(parse_float_text(text).has_value()) << "'" << text << "'";
    }
    // An embedded NUL ends no number early: the whole text must be the number.
    EXPECT_FALSE(parse_float_text(std::string("1\0" "5", 3)).has_value());
}

TEST(ParseFloatText, NonFiniteTextsConvert) {
    struct Case {
        std::string text;
        double value;
    };
    const double inf = std::numeric_limits<double>::infinity();
    for (const Case& c : std::vector<Case>{{"inf", inf}, {"-Infinity", -inf}, {" +INF ", inf}, {"1e999", inf},
                                           {"-1e999", -inf}}) {
        const auto value = parse_float_text(c.text);
        ASSERT_TRUE(value.has_value()) << c.text;
        EXPECT_EQ(*value, c.value) << c.text;
    }
    for (const std::string text : {"nan", "-NaN"}) {
        const auto value = parse_float_text(text);
        ASSERT_TRUE(value.has_value()) << text;
        EXPECT_TRUE(std::isnan(*value)) << text;
    }
}

}  // namespace
}  // namespace velmar::text
