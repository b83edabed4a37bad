#pragma once
// Ties a knob position (0…1) to the real value of a setting and back, with the unit and the
// number of decimals the value is typed and shown in. Pure: no Qt, no locale. Text is UTF-8.
#include <functional>
#include <optional>
#include <string>

namespace velmar::ui::kit {

struct KnobValueScale {
    double lower;
    double upper;
    std::string unit;  // "dB", "Hz", "Q", "%", or empty
    int decimals;      // digits after the point when a value is shown for editing
    std::function<double(double)> decode;  // position → value
    std::function<double(double)> encode;  // value → position

    // lower + n·(upper − lower).
    static KnobValueScale linear(double lower, double upper, std::string unit, int decimals);
    // lower·(upper/lower)^n; needs 0 < lower < upper (otherwise every typed text is rejected).
    static KnobValueScale logarithmic(double lower, double upper, std::string unit, int decimals);
    // 0…100 % with 100·n²: half travel is 25 %.
    static KnobValueScale squaredPercent();
    // −maxReduction…0 dB, position 0 at 0 dB (no reduction) and 1 at −maxReduction.
    static KnobValueScale reductionDB(double maxReductionDb);

    // The accepted range, e.g. "-24–24 dB" (en dash between the ends).
    std::string rangeLabel() const;
    // The position of a typed value, or nothing when the text is not a number within the range.
    // Accepts surrounding blanks, any letter case, U+2212 for the minus sign, the unit after the
    // number ("kHz" for thousands of a "Hz" scale), and a leading "q" on a "Q" scale. A comma as
    // decimal separator, "inf", "nan" and out-of-range values are rejected, not limited.
    std::optional<double> normalized(const std::string& text) const;

    // A range end as text: "%.0f" for a whole number, else "%.1f", whatever `decimals` says.
    static std::string format(double value);
};

}  // namespace velmar::ui::kit
