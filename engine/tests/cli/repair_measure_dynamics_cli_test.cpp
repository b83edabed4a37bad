// repair-measure-dynamics end to end: a five-minute file's timeline and the report's layout.
#include <cmath>
#include <numbers>

#include "cli/restore_cli_support.h"

namespace velmar::test {
namespace repair_measure_dynamics_cli_test {

TEST(RepairMeasureDynamicsCommand, FiveMinuteFileHasAThinnedTimeline) {
    const TempDir dir;
    const int rate = 8000;
    AudioBuffer x(2, 300 * rate);
    for (std::size_t i = 0; i < x.frames(); ++i) {
        // A 200 Hz tone whose level alternates every 20 s between two steps 6 dB apart.
        const double level = (i / (20 * rate)) % 2 ? 0.1 : 0.2;
        x[0][i] = x[1][i] = level * std::sin(2.0 * std::numbers::pi * 200.0 * static_cast<double>(i) / rate);
    }
    const text::Json doc = run_document({"repair-measure-dynamics", write_wav(dir, "long.wav", x, rate)});
    EXPECT_EQ(keys_of(doc), (std::vector<std::string>{"short_term_sd_db", "short_term_spread_db", "p10_db", "p95_db",
                                                      "timeline", "timeline_hop_sec", "loudness_range",
                                                      "threshold_db", "verdict", "suggested_amount"}));
    EXPECT_EQ(doc["timeline"].size(), 149u);
    EXPECT_EQ(doc["timeline_hop_sec"], 2.0);
    EXPECT_TRUE(doc["timeline_hop_sec"].is_number_float());
    EXPECT_NEAR(doc["short_term_spread_db"].get<double>(), 6.0, 0.05);
    EXPECT_EQ(doc["verdict"], "Healthy dynamics");
    EXPECT_EQ(doc["suggested_amount"], 0.0);
}

TEST(RepairMeasureDynamicsCommand, InputFailures) { expect_input_failures("repair-measure-dynamics"); }

}  // namespace
}  // namespace velmar::test
