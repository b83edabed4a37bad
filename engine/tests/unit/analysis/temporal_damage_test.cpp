// Temporal damage of a processed passage: lost attack contrast, introduced level movement,
// indifference to constant gain, and the short and silent cases.
#include "analysis/temporal_damage.h"

#include <cmath>
#include <limits>
#include <numbers>
#include <vector>

#include <gtest/gtest.h>

#include "core/engine_error.h"

namespace velmar::master {
namespace temporal_damage_test {

constexpr int RATE = 48000;
constexpr std::size_t FRAME = 480;  // 10 ms; a 1 kHz sine has ten whole cycles per frame

// A stereo 1 kHz sine whose amplitude is constant over each 10 ms frame: amplitudes[k] for
// frame k, so every frame's mean square is amplitude^2 / 2.
AudioBuffer framed_sine(const std::vector<double>& amplitudes) {
    AudioBuffer out(2, amplitudes.size() * FRAME);
    for (std::size_t i = 0; i < out.frames(); ++i) {
        const double v = amplitudes[i / FRAME] * std::sin(2.0 * std::numbers::pi * 1000.0 * static_cast<double>(i) / RATE);
        out[0][i] = v;
        out[1][i] = v;
    }
    return out;
}

// Repeating 300 ms bars: a 20 ms attack at `attack`, a 80 ms body at 0.25, then 200 ms at 0.05.
std::vector<double> bars(double attack, std::size_t count) {
    std::vector<double> amplitudes;
    for (std::size_t b = 0; b < count; ++b)
        for (std::size_t k = 0; k < 30; ++k) amplitudes.push_back(k < 2 ? attack : k < 10 ? 0.25 : 0.05);
    return amplitudes;
}

TEST(TemporalDamage, LostAttackContrastIsTheDropInAttackOverBody) {
    const TemporalDamage damage = smart_temporal_damage(framed_sine(bars(1.0, 10)), framed_sine(bars(0.5, 10)), RATE);
    // Contrast 20 log10(1 / 0.25) before, 20 log10(0.5 / 0.25) after.
    EXPECT_NEAR(damage.attack_loss_db, 20.0 * std::log10(2.0), 1e-6);
    // The quiet stretches kept their gain: no movement.
    EXPECT_NEAR(damage.pumping_db, 0.0, 1e-9);
}

TEST(TemporalDamage, GainMovementOnASteadySourceIsPumping) {
    const std::vector<double> steady(200, 0.5);
    std::vector<double> moving(200);
    for (std::size_t k = 0; k < moving.size(); ++k) moving[k] = (k / 10) % 2 == 0 ? 0.5 : 0.5 * std::pow(10.0, -4.0 / 20.0);
    const TemporalDamage damage = smart_temporal_damage(framed_sine(steady), framed_sine(moving), RATE);
    EXPECT_NEAR(damage.pumping_db, 4.0, 1e-6);
    EXPECT_EQ(damage.attack_loss_db, 0.0);  // a steady source has no onsets
}

TEST(TemporalDamage, ConstantGainIsNoDamage) {
    std::vector<double> amplitudes = bars(0.9, 8);
    for (std::size_t k = 0; k < 100; ++k) amplitudes.push_back(0.3);  // a steady stretch for pumping windows
    const AudioBuffer source = framed_sine(amplitudes);
    AudioBuffer rendered = source;
    for (auto& channel : rendered.channels)
        for (double& v : channel) v *= 0.37;
    const TemporalDamage damage = smart_temporal_damage(source, rendered, RATE);
    EXPECT_NEAR(damage.attack_loss_db, 0.0, 1e-9);
    EXPECT_NEAR(damage.pumping_db, 0.0, 1e-9);
}

TEST(TemporalDamage, ShortOrSilentPassagesGiveZero) {
    // 29 whole frames (under 0.3 s) with heavy damage, and the shorter of two lengths counts.
    const TemporalDamage short_damage =
        smart_temporal_damage(framed_sine(bars(1.0, 1)), framed_sine(std::vector<double>(29, 0.01)), RATE);
    EXPECT_EQ(short_damage.attack_loss_db, 0.0);
    EXPECT_EQ(short_damage.pumping_db, 0.0);
    const AudioBuffer silence(2, RATE);
    const TemporalDamage silent = smart_temporal_damage(silence, framed_sine(std::vector<double>(100, 0.5)), RATE);
    EXPECT_EQ(silent.attack_loss_db, 0.0);
    EXPECT_EQ(silent.pumping_db, 0.0);
}

TEST(TemporalDamage, NonFiniteEnvelopeIsRefused) {
    AudioBuffer source = framed_sine(std::vector<double>(50, 0.5));
    AudioBuffer rendered = source;
    rendered[1][1000] = std::numeric_limits<double>::quiet_NaN();
    try {
        smart_temporal_damage(source, rendered, RATE);
        FAIL() << "no failure";
    } catch (const EngineError& error) {
        EXPECT_EQ(error.kind(), "ValueError");
        EXPECT_EQ(error.message(), "Non-finite temporal measurement");
    }
}

TEST(TemporalDamage, EnvelopeFrameIsTenMillisecondsRoundedToEven) {
    struct Case {
        int rate;
        std::size_t frames;
    };
    for (const Case c : {Case{44100, 441}, Case{48000, 480}, Case{22050, 220}, Case{8000, 80}, Case{150, 2},
                         Case{50, 1}})
        EXPECT_EQ(envelope_frame_length(c.rate), c.frames) << c.rate;
}

TEST(TemporalDamage, PowerEnvelopeAveragesChannelsAndFloorsSilence) {
    AudioBuffer x(2, 4);
    x[0] = {1.0, 1.0, 0.0, 0.0};
    x[1] = {-1.0, -1.0, 0.0, 0.0};  // anti-phase content keeps its power
    const std::vector<double> envelope = power_envelope_db(x, 0, 2, 2);
    EXPECT_NEAR(envelope[0], 0.0, 1e-12);
    EXPECT_NEAR(envelope[1], -160.0, 1e-9);
}

}  // namespace
}  // namespace velmar::master
