// repair-analyze-alignment end to end: noise whose right channel is the left inverted and
// seven samples late, a mono file, and the shared input failures.
#include <random>

#include "cli/restore_cli_support.h"

namespace velmar::test {
namespace repair_analyze_alignment_cli_test {

TEST(RepairAnalyzeAlignmentCommand, InvertedAndDelayedRightChannel) {
    const TempDir dir;
    std::mt19937 gen(21);
    std::uniform_real_distribution<double> uniform(-0.3, 0.3);
    AudioBuffer x(2, 3 * 44100);
    for (double& v : x[0]) v = uniform(gen);
    for (std::size_t t = 7; t < x.frames(); ++t) x[1][t] = -x[0][t - 7];
    const text::Json doc = run_document({"repair-analyze-alignment", write_wav(dir, "skewed.wav", x, 44100)});
    EXPECT_EQ(keys_of(doc), (std::vector<std::string>{"stereo", "correlation", "polarity_inverted", "delay_samples",
                                                      "delay_ms", "correlation_if_fixed", "correlation_gain",
                                                      "peak_confidence"}));
    EXPECT_EQ(doc["stereo"], true);
    EXPECT_EQ(doc["polarity_inverted"], true);
    EXPECT_NEAR(doc["delay_samples"].get<double>(), 7.0, 0.05);
    EXPECT_TRUE(doc["delay_samples"].is_number_float());
    EXPECT_GT(doc["correlation_if_fixed"].get<double>(), 0.99);
    EXPECT_EQ(doc["peak_confidence"], 0.0);
}

TEST(RepairAnalyzeAlignmentCommand, MonoFileLoadsAsTwoEqualChannels) {
    const TempDir dir;
    std::mt19937 gen(22);
    std::uniform_real_distribution<double> uniform(-0.3, 0.3);
    AudioBuffer mono(1, 44100);
    for (double& v : mono[0]) v = uniform(gen);
    const text::Json doc = run_document({"repair-analyze-alignment", write_wav(dir, "mono.wav", mono, 44100)});
    EXPECT_EQ(doc["stereo"], true);
    EXPECT_EQ(doc["polarity_inverted"], false);
    EXPECT_NEAR(doc["delay_samples"].get<double>(), 0.0, 1e-9);
    EXPECT_NEAR(doc["correlation"].get<double>(), 1.0, 1e-12);
}

TEST(RepairAnalyzeAlignmentCommand, InputFailures) { expect_input_failures("repair-analyze-alignment"); }

}  // namespace
}  // namespace velmar::test
