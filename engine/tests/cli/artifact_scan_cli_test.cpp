// artifact-scan end to end: the exact zero-score document of silence, a clipped song's
// recommendation, and the shared input failures.
#include <algorithm>
#include <cmath>
#include <numbers>

#include "cli/restore_cli_support.h"

namespace velmar::test {
namespace artifact_scan_cli_test {

TEST(ArtifactScanCommand, SilenceGivesTheZeroScoreRecommendation) {
    const TempDir dir;
    const RunResult result = run_engine({"artifact-scan", write_wav(dir, "silence.wav", AudioBuffer(2, 88200), 44100)});
    ASSERT_EQ(result.exit_status, 0) << result.err;
    EXPECT_EQ(result.out,
              "{\"duration_sec\": 2.0, \"overall_score\": 0.0, \"summaries\": [], \"findings\": [], "
              "\"recommendation\": {\"air\": 0.0, \"air_selectivity\": 0.46, \"air_max_reduction_db\": 2.5, "
              "\"smoothness\": 0.0, \"smoothness_max_reduction_db\": 2.5, \"smoothness_low_hz\": 180.0, "
              "\"smoothness_high_hz\": 16000.0, \"smoothness_selectivity\": 0.48, \"high_mid_width_delta\": -0.0, "
              "\"high_width_delta\": -0.0, \"suggest_de_noise\": false, \"suggest_de_clip\": false, "
              "\"suggest_de_warble\": false, \"de_warble_amount\": 0.18, \"suggest_transient_reconstruct\": false, "
              "\"transient_reconstruct_amount\": 0.14}}\n");
}

TEST(ArtifactScanCommand, ClippedSongHasSixSummariesAndAClippingFinding) {
    const TempDir dir;
    AudioBuffer x(2, 6 * 44100);
    for (std::size_t i = 0; i < x.frames(); ++i) {
        const double v = 3.0 * std::sin(2.0 * std::numbers::pi * 150.0 * static_cast<double>(i) / 44100.0);
        x[0][i] = x[1][i] = std::clamp(v, -1.0, 1.0);
    }
    const text::Json doc = run_document({"artifact-scan", write_wav(dir, "clipped.wav", x, 44100)});
    EXPECT_EQ(keys_of(doc), (std::vector<std::string>{"duration_sec", "overall_score", "summaries", "findings",
                                                      "recommendation"}));
    ASSERT_EQ(doc["summaries"].size(), 6u);
    EXPECT_EQ(doc["summaries"][4]["kind"], "clipping");
    EXPECT_EQ(doc["summaries"][4]["score"], 1.0);
    bool clipping = false;
    for (const text::Json& finding : doc["findings"]) {
        if (finding["kind"] != "clipping") continue;
        clipping = true;
        EXPECT_EQ(keys_of(finding), (std::vector<std::string>{"kind", "label", "start_sec", "end_sec", "score",
                                                              "confidence", "low_hz", "high_hz", "detail"}));
        EXPECT_EQ(finding["detail"], "Repeated flat-topped samples indicate lost peak shape.");
        EXPECT_EQ(finding["low_hz"], 20.0);
        EXPECT_EQ(finding["high_hz"], 20000.0);
    }
    EXPECT_TRUE(clipping);
    EXPECT_EQ(doc["recommendation"]["suggest_de_clip"], true);
}

TEST(ArtifactScanCommand, InputFailures) { expect_input_failures("artifact-scan"); }

}  // namespace
}  // namespace velmar::test
