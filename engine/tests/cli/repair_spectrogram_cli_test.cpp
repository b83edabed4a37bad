// repair-spectrogram end to end: the default grid's Base64 length, silence, size options
// (raised, refused before decoding) and the region options.
#include "cli/restore_cli_support.h"

namespace velmar::test {
namespace repair_spectrogram_cli_test {

TEST(RepairSpectrogramCommand, SilenceWithDefaults) {
    const TempDir dir;
    const std::string path = write_wav(dir, "silence.wav", AudioBuffer(2, 44100), 44100);
    const text::Json doc = run_document({"repair-spectrogram", path});
    EXPECT_EQ(keys_of(doc), (std::vector<std::string>{"n_freq", "n_time", "f_min", "f_max", "min_db", "max_db",
                                                      "sample_rate", "start_sec", "end_sec", "data"}));
    EXPECT_EQ(doc["n_freq"], 140);
    EXPECT_EQ(doc["n_time"], 320);
    EXPECT_EQ(doc["f_min"], 30.0);
    EXPECT_EQ(doc["f_max"], 22050.0);
    EXPECT_EQ(doc["max_db"], -140.0);
    EXPECT_EQ(doc["min_db"], -218.0);
    EXPECT_EQ(doc["sample_rate"], 44100);
    EXPECT_EQ(doc["start_sec"], 0.0);
    EXPECT_EQ(doc["end_sec"], 1.0);
    const std::string data = doc["data"].get<std::string>();
    ASSERT_EQ(data.size(), 59736u);
    // 44800 bytes of 255: 14933 triples read "////", the last single byte "/w==".
    EXPECT_EQ(data, std::string(59732, '/') + "/w==");
}

TEST(RepairSpectrogramCommand, RegionAndSizeOptions) {
    const TempDir dir;
    AudioBuffer tone(2, 88200);
    for (std::size_t i = 0; i < tone.frames(); ++i) tone[0][i] = tone[1][i] = 0.3 * std::sin(0.1 * static_cast<double>(i));
    const std::string path = write_wav(dir, "tone.wav", tone, 44100);
    const text::Json doc = run_document({"repair-spectrogram", path, "--start", "0.5", "--end=1.5", "--n-freq", "8",
                                         "--n-time", "40"});
    EXPECT_EQ(doc["n_freq"], 16);
    EXPECT_EQ(doc["n_time"], 40);
    EXPECT_EQ(doc["start_sec"], 0.5);
    EXPECT_EQ(doc["end_sec"], 1.5);
    EXPECT_EQ(doc["data"].get<std::string>().size(), (16u * 40u + 2) / 3 * 4);
    // A start past the end gives the whole file.
    const text::Json whole = run_document({"repair-spectrogram", path, "--start", "9"});
    EXPECT_EQ(whole["start_sec"], 0.0);
    EXPECT_EQ(whole["end_sec"], 2.0);
}

TEST(RepairSpectrogramCommand, GridSizesOutOfRangeAreRefusedBeforeDecoding) {
    const TempDir dir;
    const std::string missing = dir.file("missing.wav");  // never read: the size fails first
    expect_failure(run_engine({"repair-spectrogram", missing, "--n-freq", "0"}),
                   "ValueError: The spectrogram takes 1 to 2048 frequency rows (--n-freq); 0 is out of range.");
    expect_failure(run_engine({"repair-spectrogram", missing, "--n-time", "8193"}),
                   "ValueError: The spectrogram takes 1 to 8192 time columns (--n-time); 8193 is out of range.");
    expect_failure(run_engine({"repair-spectrogram", missing, "--n-freq", "9223372036854775807"}),
                   "ValueError: The spectrogram takes 1 to 2048 frequency rows (--n-freq); 9223372036854775807 is "
                   "out of range.");
    const RunResult not_int = run_engine({"repair-spectrogram", missing, "--n-freq", "1.5"});
    EXPECT_EQ(not_int.exit_status, 2);
}

TEST(RepairSpectrogramCommand, InputFailures) { expect_input_failures("repair-spectrogram"); }

}  // namespace
}  // namespace velmar::test
