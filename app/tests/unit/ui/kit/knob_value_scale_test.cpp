// Knob value scales: the four factories' mappings, range labels written like C's "%.*f" in any
// locale, and the strict reading of typed values. Expected numbers are worked out by hand.
#include "ui/kit/knob_value_scale.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "comma_locale.h"

namespace velmar::ui::kit {
namespace knob_value_scale_test {

TEST(KnobValueScale, FactoriesMapPositionsAndValues) {
    const KnobValueScale gain = KnobValueScale::linear(-24, 24, "dB", 1);
    EXPECT_DOUBLE_EQ(gain.decode(0.5), 0.0);
    EXPECT_DOUBLE_EQ(gain.encode(12), 0.75);
    const KnobValueScale q = KnobValueScale::logarithmic(0.3, 100, "Q", 2);
    EXPECT_NEAR(q.decode(0.5), std::sqrt(30.0), 1e-12);  // 0.3·(100/0.3)^0.5 = √30 ≈ 5.477
    EXPECT_NEAR(q.encode(1.0), 0.20725, 1e-5);           // ln(3.333)/ln(333.3) = 1.2040/5.8091
    const KnobValueScale percent = KnobValueScale::squaredPercent();
    EXPECT_DOUBLE_EQ(percent.decode(0.5), 25.0);
    EXPECT_NEAR(percent.encode(50), std::sqrt(0.5), 1e-12);
    const KnobValueScale reduction = KnobValueScale::reductionDB(6);
    EXPECT_DOUBLE_EQ(reduction.decode(0.25), -1.5);
    EXPECT_DOUBLE_EQ(reduction.decode(0.0), 0.0);  // no reduction at the start of the travel
    EXPECT_EQ(reduction.lower, -6.0);
    EXPECT_EQ(reduction.upper, 0.0);
}

TEST(KnobValueScale, RangeLabelsUseOneDecimalForFractionsAndAnEnDash) {
    struct Case {
        KnobValueScale scale;
        std::string label;
    };
    const std::vector<Case> cases{
        {KnobValueScale::linear(-24, 24, "dB", 1), "-24\u201324 dB"},
        {KnobValueScale::squaredPercent(), "0\u2013100 %"},
        {KnobValueScale::reductionDB(6), "-6\u20130 dB"},
        {KnobValueScale::logarithmic(0.3, 100, "Q", 2), "0.3\u2013100 Q"},
        // 1.25 is exact in binary: "%.1f" rounds the tie to even.
        {KnobValueScale::linear(1.25, 5, "Q", 2), "1.2\u20135 Q"},
        {KnobValueScale::linear(0.35, 2.75, "", 2), "0.3\u20132.8"},  // 0.35 is stored just below
        {KnobValueScale::linear(20, 5000, "Hz", 0), "20\u20135000 Hz"},
    };
    for (const Case& c : cases) EXPECT_EQ(c.scale.rangeLabel(), c.label);
}

TEST(KnobValueScale, TypedTextIsReadStrictly) {
    struct Case {
        std::string text;
        std::optional<double> value;  // the accepted value, or nothing for a rejected text
    };
    const KnobValueScale hz = KnobValueScale::linear(20, 5000, "Hz", 0);
    const std::vector<Case> hzCases{
        {"2.5 khz", 2500}, {"2.5kHz", 2500}, {"2500 hz", 2500}, {"  2500\n", 2500}, {"2500", 2500},
        {"20", 20},        {"5000", 5000},   {"2.5e3", 2500},   {"+2500", 2500},
        {"2.5 k", std::nullopt}, {"19.99", std::nullopt}, {"5000.01", std::nullopt}, {"1,5", std::nullopt},
        {"inf", std::nullopt},   {"nan", std::nullopt},   {"", std::nullopt},        {"   ", std::nullopt},
        {"abc", std::nullopt},   {"0x9c4", std::nullopt}, {"2500 2", std::nullopt},  {"--2500", std::nullopt},
        {"infinity", std::nullopt}, {"2.5 mhz", std::nullopt},
    };
    for (const Case& c : hzCases) {
        const std::optional<double> position = hz.normalized(c.text);
        if (c.value) {
            ASSERT_TRUE(position.has_value()) << c.text;
            EXPECT_NEAR(*position, (*c.value - 20.0) / 4980.0, 1e-12) << c.text;
        } else {
            EXPECT_FALSE(position.has_value()) << c.text;
        }
    }

    const KnobValueScale reduction = KnobValueScale::reductionDB(6);
    for (const std::string text : {"\u22123", "-3", "\u22123 dB", "-3db", "-3 DB", " \u22123dB "}) {
        ASSERT_TRUE(reduction.normalized(text).has_value()) << text;
        EXPECT_DOUBLE_EQ(*reduction.normalized(text), 0.5) << text;
    }
    EXPECT_FALSE(reduction.normalized("3").has_value());  // outside −6…0, not limited
    EXPECT_FALSE(reduction.normalized("-6.5").has_value());

    const KnobValueScale q = KnobValueScale::logarithmic(0.3, 100, "Q", 2);
    const double expected = std::log(0.7 / 0.3) / std::log(100 / 0.3);
    for (const std::string text : {"q 0.7", "0.7q", "Q0.7", "0.7 Q"}) {
        ASSERT_TRUE(q.normalized(text).has_value()) << text;
        EXPECT_NEAR(*q.normalized(text), expected, 1e-12) << text;
    }

    const KnobValueScale percent = KnobValueScale::squaredPercent();
    EXPECT_EQ(percent.normalized("50%"), percent.normalized("50"));
    EXPECT_NEAR(*percent.normalized("50 %"), std::sqrt(0.5), 1e-12);

    // The label rounds 1.25 to 1.2, yet 1.2 lies below the range.
    const KnobValueScale narrow = KnobValueScale::linear(1.25, 5, "Q", 2);
    EXPECT_FALSE(narrow.normalized("1.2").has_value());
    EXPECT_TRUE(narrow.normalized("1.25").has_value());
}

TEST(KnobValueScale, BrokenRangesRejectEverything) {
    EXPECT_FALSE(KnobValueScale::logarithmic(0, 100, "Q", 2).normalized("10").has_value());
    EXPECT_FALSE(KnobValueScale::logarithmic(-1, 100, "Q", 2).normalized("10").has_value());
    EXPECT_FALSE(KnobValueScale::linear(5, 5, "", 1).normalized("5").has_value());
    EXPECT_FALSE(KnobValueScale::linear(5, 1, "", 1).normalized("3").has_value());
}

TEST(KnobValueScale, CommaLocaleChangesNeitherLabelsNorReading) {
    test::CommaLocale locale;
    if (!locale.active()) GTEST_SKIP() << "no comma-decimal locale available";
    const KnobValueScale q = KnobValueScale::logarithmic(0.3, 100, "Q", 2);
    EXPECT_EQ(q.rangeLabel(), "0.3\u2013100 Q");
    EXPECT_TRUE(q.normalized("0.7").has_value());
    EXPECT_FALSE(q.normalized("0,7").has_value());
}

}  // namespace knob_value_scale_test
}  // namespace velmar::ui::kit
