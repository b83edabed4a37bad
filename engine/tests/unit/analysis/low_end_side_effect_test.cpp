// Low-end side effect of a low-band shaping change: a sustained bass boost against the same
// render, indifference to constant gain and to changes confined to the attacks, the short,
// silent and invalid cases.
#include "analysis/low_end_side_effect.h"

#include <cmath>
#include <functional>
#include <limits>
#include <numbers>
#include <utility>

#include <gtest/gtest.h>

#include "core/engine_error.h"

namespace velmar::master {
namespace low_end_side_effect_test {

constexpr int RATE = 48000;

// A stereo signal of `seconds` whose sample i is f(i) on both channels.
AudioBuffer stereo(double seconds, const std::function<double(std::size_t)>& f) {
    AudioBuffer out(2, static_cast<std::size_t>(seconds * RATE));
    for (std::size_t i = 0; i < out.frames(); ++i) out[0][i] = out[1][i] = f(i);
    return out;
}

double sine(double hz, std::size_t i) { return std::sin(2.0 * std::numbers::pi * hz * static_cast<double>(i) / RATE); }

TEST(LowEndSideEffect, SustainedBassBoostRisesByTheBalanceItMoved) {
    // Reference: 50 Hz and 1 kHz at 0.3 each. Shaped: the 50 Hz part doubled. After matching the
    // full-band RMS (0.09 against 0.225 mean square) the shaped bass is 0.6 * sqrt(0.4) = 0.3795,
    // 20 log10(0.3795 / 0.3) = 2.0412 dB above the reference's; the 1 kHz part lies far below
    // both low-pass cut-offs.
    const AudioBuffer reference = stereo(3.0, [](std::size_t i) { return 0.3 * sine(50, i) + 0.3 * sine(1000, i); });
    const AudioBuffer shaped = stereo(3.0, [](std::size_t i) { return 0.6 * sine(50, i) + 0.3 * sine(1000, i); });
    const double expected = 20.0 * std::log10(0.6 * std::sqrt(0.4) / 0.3);
    const LowEndSideEffect result = smart_low_end_side_effect(reference, shaped, RATE);
    EXPECT_NEAR(result.sub_body_rise_db, expected, 0.02);
    EXPECT_NEAR(result.low_body_rise_db, expected, 0.02);
    EXPECT_NEAR(result.low_movement_db, 0.0, 0.02);
}

TEST(LowEndSideEffect, BassCutNeverCountsAsRise) {
    const AudioBuffer reference = stereo(2.0, [](std::size_t i) { return 0.5 * sine(60, i) + 0.2 * sine(2000, i); });
    const AudioBuffer shaped = stereo(2.0, [](std::size_t i) { return 0.25 * sine(60, i) + 0.2 * sine(2000, i); });
    const LowEndSideEffect result = smart_low_end_side_effect(reference, shaped, RATE);
    EXPECT_EQ(result.sub_body_rise_db, 0.0);
    EXPECT_EQ(result.low_body_rise_db, 0.0);
}

TEST(LowEndSideEffect, SlowTremoloShowsAsMovement) {
    // A 2 Hz +-10 % tremolo on the bass: the body gain runs over 20 log10(1 + 0.1 sin), whose
    // 90th and 10th percentiles are at sin = +-sin(0.4 pi) = +-0.951: 0.7885 + 0.8689 = 1.657 dB
    // (a little less after 20 ms frame averaging).
    const AudioBuffer reference = stereo(4.0, [](std::size_t i) { return 0.4 * sine(70, i); });
    const AudioBuffer shaped = stereo(4.0, [](std::size_t i) {
        const double t = static_cast<double>(i) / RATE;
        return 0.4 * (1.0 + 0.1 * std::sin(2.0 * std::numbers::pi * 2.0 * t)) * sine(70, i);
    });
    const double spread = 20.0 * std::log10((1.0 + 0.1 * std::sin(0.4 * std::numbers::pi)) /
                                            (1.0 - 0.1 * std::sin(0.4 * std::numbers::pi)));
    EXPECT_NEAR(smart_low_end_side_effect(reference, shaped, RATE).low_movement_db, spread, 0.1);
}

TEST(LowEndSideEffect, ConstantGainChangesNothing) {
    const AudioBuffer reference = stereo(2.5, [](std::size_t i) {
        const double gate = (i / (RATE / 4)) % 2 == 0 ? 1.0 : 0.2;  // 250 ms bass notes
        return gate * 0.4 * sine(55, i) + 0.1 * sine(3000, i);
    });
    AudioBuffer louder = reference;
    for (auto& channel : louder.channels)
        for (double& v : channel) v *= 2.7;
    const LowEndSideEffect result = smart_low_end_side_effect(reference, louder, RATE);
    EXPECT_NEAR(result.sub_body_rise_db, 0.0, 1e-9);
    EXPECT_NEAR(result.low_body_rise_db, 0.0, 1e-9);
    EXPECT_NEAR(result.low_movement_db, 0.0, 1e-9);
}

// Bass notes every 500 ms from silence over a steady 5 kHz tone. The shaped render boosts the
// bass by `boost` over the first `boosted_sec` of each note and lowers the 5 kHz tone so that the
// full-band RMS stays the reference's: the bass body is judged without any level matching shift.
std::pair<AudioBuffer, AudioBuffer> notes_with_boost(double boost, double boosted_sec) {
    const auto note = [](std::size_t i) { return (i % (RATE / 2)) < RATE / 4 ? 0.5 * sine(90, i) : 0.0; };
    const AudioBuffer reference = stereo(3.0, [&](std::size_t i) { return note(i) + 0.5 * sine(5000, i); });
    const auto boosted = [&](std::size_t i) {
        return note(i) * ((i % (RATE / 2)) < static_cast<std::size_t>(boosted_sec * RATE) ? boost : 1.0);
    };
    double reference_power = 0.0;
    double bass_power = 0.0;
    for (std::size_t i = 0; i < reference.frames(); ++i) {
        reference_power += reference[0][i] * reference[0][i];
        bass_power += boosted(i) * boosted(i);
    }
    // The tone's power is what is left; its cross term with the bass averages out over whole notes.
    const double tone = std::sqrt(2.0 * (reference_power - bass_power) / static_cast<double>(reference.frames()));
    const AudioBuffer shaped = stereo(3.0, [&](std::size_t i) { return boosted(i) + tone * sine(5000, i); });
    return {reference, shaped};
}

TEST(LowEndSideEffect, ChangeConfinedToTheAttacksIsNotABodyRise) {
    const auto [reference, attacks_boosted] = notes_with_boost(1.6, 0.04);
    EXPECT_LT(smart_low_end_side_effect(reference, attacks_boosted, RATE).low_body_rise_db, 0.1);
    // The same boost over the whole note is a body rise of 20 log10(1.6) = 4.08 dB.
    const auto [same_reference, notes_boosted] = notes_with_boost(1.6, 0.25);
    EXPECT_NEAR(smart_low_end_side_effect(same_reference, notes_boosted, RATE).low_body_rise_db,
                20.0 * std::log10(1.6), 0.1);
}

TEST(LowEndSideEffect, ShortSilentOrLowRatePassagesGiveZeros) {
    const auto bass = [](std::size_t i) { return 0.5 * sine(60, i); };
    const auto doubled = [](std::size_t i) { return 1.0 * sine(60, i) + 0.01 * sine(5000, i); };
    struct Case {
        const char* name;
        AudioBuffer reference;
        AudioBuffer shaped;
        int rate;
    };
    const Case cases[] = {
        {"0.9 s", stereo(0.9, bass), stereo(0.9, doubled), RATE},
        {"digital silence", stereo(2.0, [](std::size_t) { return 0.0; }), stereo(2.0, doubled), RATE},
        {"rate below 1000 Hz", stereo(2.0, bass), stereo(2.0, doubled), 999},
    };
    for (const Case& c : cases) {
        const LowEndSideEffect result = smart_low_end_side_effect(c.reference, c.shaped, c.rate);
        EXPECT_EQ(result.sub_body_rise_db, 0.0) << c.name;
        EXPECT_EQ(result.low_body_rise_db, 0.0) << c.name;
        EXPECT_EQ(result.low_movement_db, 0.0) << c.name;
    }
}

TEST(LowEndSideEffect, MismatchedChannelsOrNonFiniteSamplesAreRefused) {
    const AudioBuffer two = stereo(2.0, [](std::size_t i) { return 0.5 * sine(60, i); });
    AudioBuffer one(1, two.frames());
    one[0] = two[0];
    AudioBuffer with_nan = two;
    with_nan[1][1000] = std::numeric_limits<double>::quiet_NaN();
    AudioBuffer nan_beyond_the_shorter = stereo(3.0, [](std::size_t i) { return 0.5 * sine(60, i); });
    nan_beyond_the_shorter[0].back() = std::numeric_limits<double>::infinity();

    using Pair = std::pair<const AudioBuffer*, const AudioBuffer*>;
    for (const auto& [reference, shaped] : {Pair{&one, &two}, Pair{&two, &with_nan}}) {
        try {
            smart_low_end_side_effect(*reference, *shaped, RATE);
            ADD_FAILURE() << "expected a refusal";
        } catch (const EngineError& error) {
            EXPECT_EQ(error.kind(), "ValueError");
            EXPECT_EQ(error.message(), "Invalid low-end validation audio");
        }
    }
    // Only the common length is judged.
    EXPECT_NO_THROW(smart_low_end_side_effect(two, nan_beyond_the_shorter, RATE));
}

}  // namespace
}  // namespace velmar::master
