// Knob value scales: the four factories' mappings, range labels written like C's "%.*f" in any
// locale, and the strict reading of typed values. Expected numbers are worked out by hand.
#include "ui/kit/knob_value_scale.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstdio>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "comma_locale.h"
#include "ui/kit/number_text.h"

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

// The readouts' formatter writes what C printf writes: exact ties to even on the double's exact value,
// by hand-worked cases and against the C library's own printf over many values.
TEST(NumberText, WritesAsCPrintfDoesWithExactTiesToEven) {
    struct Case {
        QString text;
        const char* expected;
    };
    const Case cases[] = {
        {printfText("%.1f", 4.25), "4.2"},  // 4.25 is exact: a tie, to the even 4.2
        {printfText("%.1f", 4.35), "4.3"},  // 4.35 is 4.3499999…: below the tie
        {printfText("%.1f", -4.25), "-4.2"},
        {printfText("%+.0f", 12.5), "+12"},  // 0.125 × 100
        {printfText("%+.0f", 13.5), "+14"},
        {printfText("%.1f", -0.04), "-0.0"},
        {printfText("%+.1f", 0.0), "+0.0"},
        {printfText("%.*f|%*d|%-*d|", 0, 2.0, 3, 7, 3, 7), "2|  7|7  |"},
        {printfText("%+.0f%%", 12.5), "+12%"},
        {printfText("%.1f \u2192 %.1f LU", -4.25, 0.05), "-4.2 \u2192 0.1 LU"},
        {printfText("%+0.1f", 2.25), "+2.2"},
        {printfText("%05.1f|%-6.2f|%6.1f", 4.25, 1.005, -0.25), "004.2|1.00  |  -0.2"},
        {printfText("%d:%02d of %lld, %ld %u %s %%", 3, 7, 123456789012LL, -5L, 9u, "x"),
         "3:07 of 123456789012, -5 9 x %"},
        {printfText("%.1f", std::numeric_limits<double>::infinity()), "inf"},
        {printfText("%g kHz|%g|%.3e", 44.1, 48.0, 1234.5), "44.1 kHz|48|1.234e+03"},
    };
    for (const Case& c : cases) EXPECT_EQ(c.text, QString::fromUtf8(c.expected)) << c.expected;

    // Against the C library in the "C" locale: eighths (exact ties at every precision up to 3),
    // values a hair either side of them, and twentieths (no tie is exact).
    const std::string before = std::setlocale(LC_ALL, nullptr);
    std::setlocale(LC_ALL, "C");
    for (int i = -400; i <= 400; ++i) {
        for (const double value : {i / 8.0, std::nextafter(i / 8.0, 1e9), std::nextafter(i / 8.0, -1e9), i * 0.05}) {
            for (int decimals = 0; decimals <= 3; ++decimals) {
                char expected[64];
                std::snprintf(expected, sizeof expected, "%.*f", decimals, value);
                ASSERT_EQ(printfText("%.*f", decimals, value), QString::fromLatin1(expected)) << value << " " << decimals;
                std::snprintf(expected, sizeof expected, "%+.*f", decimals, value);
                ASSERT_EQ(printfText("%+.*f", decimals, value), QString::fromLatin1(expected)) << value << " " << decimals;
                std::snprintf(expected, sizeof expected, "%.*e|%.*g", decimals, value, decimals + 1, value);
                ASSERT_EQ(printfText("%.*e|%.*g", decimals, value, decimals + 1, value), QString::fromLatin1(expected))
                    << value << " " << decimals;
            }
        }
    }
    std::setlocale(LC_ALL, before.c_str());
}

TEST(NumberText, NoLocaleTurnsThePointIntoAComma) {
    const test::CommaLocale comma;
    if (!comma.active()) GTEST_SKIP() << "no comma-decimal locale installed";
    EXPECT_EQ(printfText("%.1f", 1234.25), QStringLiteral("1234.2"));
    EXPECT_EQ(printfText("%.1f dB", -3.75), QStringLiteral("-3.8 dB"));
}

}  // namespace knob_value_scale_test
}  // namespace velmar::ui::kit
