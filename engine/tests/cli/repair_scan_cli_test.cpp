// repair-scan end to end: a half-scale square reported as one clip event, the document's
// exact text, and the shared input failures.
#include "cli/restore_cli_support.h"

namespace velmar::test {
namespace repair_scan_cli_test {

TEST(RepairScanCommand, HalfScaleSquareIsOneClipEvent) {
    const TempDir dir;
    AudioBuffer square(2, 441000);  // 10 s, half period 50 frames, never zero
    for (std::size_t i = 0; i < square.frames(); ++i) square[0][i] = square[1][i] = (i / 50) % 2 ? -0.5 : 0.5;
    const RunResult result = run_engine({"repair-scan", write_wav(dir, "square.wav", square, 44100)});
    ASSERT_EQ(result.exit_status, 0) << result.err;
    EXPECT_EQ(result.out,
              "{\"events\": [{\"tool\": \"deClip\", \"start\": 0.0, \"end\": 10.0, \"confidence\": 0.95, "
              "\"detail\": \"Flat-topped peak; inspect the clipping threshold.\", \"amount\": 0.4}], "
              "\"duration\": 10.0, \"capped\": false}\n");
}

TEST(RepairScanCommand, SilenceHasNoEvents) {
    const TempDir dir;
    const text::Json doc = run_document({"repair-scan", write_wav(dir, "silence.wav", AudioBuffer(2, 22050), 44100)});
    EXPECT_EQ(keys_of(doc), (std::vector<std::string>{"events", "duration", "capped"}));
    EXPECT_TRUE(doc["events"].empty());
    EXPECT_EQ(doc["duration"], 0.5);
}

TEST(RepairScanCommand, InputFailures) { expect_input_failures("repair-scan"); }

}  // namespace
}  // namespace velmar::test
