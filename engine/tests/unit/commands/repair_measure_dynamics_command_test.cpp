// The dynamics report on generated songs of three kinds: the demo song levelled flat
// (brick-walled), the same with 10 s sections 3 dB apart (moderately compressed) and with
// sections 12 dB apart (dynamic); and the report's layout for short and silent files.
#include "commands/repair_measure_dynamics_command.h"

#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "demo_song.h"

namespace velmar::master {
namespace repair_measure_dynamics_command_test {

constexpr int RATE = 44100;

std::vector<std::string> keys_of(const text::Json& record) {
    std::vector<std::string> keys;
    for (const auto& [key, value] : record.items()) keys.push_back(key);
    return keys;
}

// The demo song with a gain that holds its 1 s RMS at 0.1: short-term loudness barely moves.
AudioBuffer brick_walled(double seconds) {
    AudioBuffer x = demo::make_demo_song({seconds, RATE, 1});
    const std::size_t n = x.frames();
    const std::size_t half = RATE / 2;
    std::vector<double> cumulative(n + 1, 0.0);
    for (std::size_t i = 0; i < n; ++i) {
        const double mono = 0.5 * (x[0][i] + x[1][i]);
        cumulative[i + 1] = cumulative[i] + mono * mono;
    }
    for (std::size_t i = 0; i < n; ++i) {
        const std::size_t a = i > half ? i - half : 0;
        const std::size_t b = std::min(n, i + half);
        const double gain = 0.1 / (std::sqrt((cumulative[b] - cumulative[a]) / static_cast<double>(b - a)) + 1e-9);
        x[0][i] *= gain;
        x[1][i] *= gain;
    }
    return x;
}

// Every second 10 s section lowered by `drop_db`.
AudioBuffer with_sections(AudioBuffer x, double drop_db) {
    const double gain = std::pow(10.0, -drop_db / 20.0);
    for (std::size_t i = 0; i < x.frames(); ++i) {
        if ((i / (10 * RATE)) % 2 == 1) x[0][i] *= gain, x[1][i] *= gain;
    }
    return x;
}

TEST(DynamicsReport, VerdictsOfThreeGeneratedSongs) {
    const AudioBuffer flat = brick_walled(60.0);
    const text::Json heavy = dynamics_report(flat, RATE);
    EXPECT_LT(heavy["loudness_range"].get<double>(), 3.0);
    EXPECT_EQ(heavy["verdict"], "Heavily compressed");
    EXPECT_GT(heavy["suggested_amount"].get<double>(), 0.0);
    EXPECT_LE(heavy["suggested_amount"].get<double>(), 1.0);

    const text::Json fair = dynamics_report(with_sections(flat, 3.0), RATE);
    EXPECT_GE(fair["loudness_range"].get<double>(), 3.0);
    EXPECT_LT(fair["loudness_range"].get<double>(), 5.0);
    EXPECT_EQ(fair["verdict"], "Fairly compressed");
    EXPECT_GT(fair["suggested_amount"].get<double>(), 0.0);
    EXPECT_LE(fair["suggested_amount"].get<double>(), 1.0);

    const text::Json healthy = dynamics_report(with_sections(flat, 12.0), RATE);
    EXPECT_GE(healthy["loudness_range"].get<double>(), 5.0);
    EXPECT_EQ(healthy["verdict"], "Healthy dynamics");
    EXPECT_EQ(healthy["suggested_amount"], 0.0);
    // The loud sections set the threshold: quiet sections lie about 12 dB under it.
    EXPECT_GT(healthy["threshold_db"].get<double>(), heavy["threshold_db"].get<double>() - 1.0);

    EXPECT_EQ(keys_of(healthy),
              (std::vector<std::string>{"short_term_sd_db", "short_term_spread_db", "p10_db", "p95_db", "timeline",
                                        "timeline_hop_sec", "loudness_range", "threshold_db", "verdict",
                                        "suggested_amount"}));
    EXPECT_EQ(healthy["timeline"].size(), 57u);  // 60 s: windows start at 0 .. 56 s
    EXPECT_NEAR(healthy["short_term_spread_db"].get<double>(), 12.0, 1.5);
}

TEST(DynamicsReport, ShortAndSilentFiles) {
    const text::Json short_song = dynamics_report(demo::make_demo_song({5.0, RATE, 1}), RATE);
    EXPECT_EQ(keys_of(short_song), (std::vector<std::string>{"short_term_sd_db", "short_term_spread_db",
                                                             "loudness_range", "threshold_db", "verdict",
                                                             "suggested_amount"}));
    EXPECT_EQ(short_song["short_term_sd_db"], 0.0);
    EXPECT_EQ(short_song["short_term_spread_db"], 0.0);

    const text::Json silent = dynamics_report(AudioBuffer(2, 10 * RATE), RATE);
    EXPECT_EQ(silent["short_term_sd_db"], 0.0);
    EXPECT_EQ(silent["loudness_range"], 0.0);
    EXPECT_EQ(silent["verdict"], "Heavily compressed");
    EXPECT_EQ(silent["suggested_amount"], 1.0);
    EXPECT_TRUE(silent["suggested_amount"].is_number_float());
}

}  // namespace
}  // namespace velmar::master
