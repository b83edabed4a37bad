// repair-source-check end to end: the report of a mono file and the shared input failures.
#include "cli/restore_cli_support.h"

namespace velmar::test {
namespace repair_source_check_cli_test {

TEST(RepairSourceCheckCommand, SilentFileReport) {
    const TempDir dir;
    const text::Json doc = run_document({"repair-source-check", write_wav(dir, "silence.wav", AudioBuffer(2, 48000), 48000)});
    EXPECT_EQ(keys_of(doc), (std::vector<std::string>{"spectral_cutoff_hz", "spectral_cliff_db", "lossy_source_likely",
                                                      "clipped_samples", "clipped_percent", "true_peak_db",
                                                      "dc_offset", "sample_rate"}));
    EXPECT_EQ(doc["spectral_cutoff_hz"], 24000.0);
    EXPECT_EQ(doc["spectral_cliff_db"], 0.0);
    EXPECT_EQ(doc["lossy_source_likely"], false);
    EXPECT_EQ(doc["clipped_samples"], 0);
    EXPECT_TRUE(doc["clipped_samples"].is_number_integer());
    EXPECT_EQ(doc["true_peak_db"], -180.0);
    EXPECT_EQ(doc["sample_rate"], 48000);
}

TEST(RepairSourceCheckCommand, MonoFileHasTwoEqualDcOffsets) {
    const TempDir dir;
    AudioBuffer mono(1, 4800);
    for (std::size_t i = 0; i < mono.frames(); ++i) mono[0][i] = i % 2 ? 0.25 : 0.75;  // mean 0.5
    mono[0][100] = 1.0;
    const text::Json doc = run_document({"repair-source-check", write_wav(dir, "mono.wav", mono, 48000)});
    ASSERT_EQ(doc["dc_offset"].size(), 2u);
    EXPECT_EQ(doc["dc_offset"][0], doc["dc_offset"][1]);
    EXPECT_NEAR(doc["dc_offset"][0].get<double>(), 0.5 + 0.25 / 4800.0, 1e-9);
    EXPECT_EQ(doc["clipped_samples"], 1);
}

TEST(RepairSourceCheckCommand, InputFailures) { expect_input_failures("repair-source-check"); }

}  // namespace
}  // namespace velmar::test
