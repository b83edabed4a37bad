// stem-sum end to end: the summed file, the report in key order, and the failures that leave
// nothing behind.
#include <sndfile.h>

#include <cstdint>
#include <filesystem>
#include <random>

#include "cli/restore_cli_support.h"

namespace velmar::test {
namespace stem_sum_cli_test {

constexpr int RATE = 48000;

AudioBuffer noise_stereo(std::size_t frames, std::uint32_t seed, double amplitude = 0.3) {
    std::mt19937 generator(seed);
    AudioBuffer audio(2, frames);
    for (std::size_t i = 0; i < frames; ++i) {
        audio[0][i] = amplitude * (2.0 * (generator() / 4294967296.0) - 1.0);
        audio[1][i] = amplitude * (2.0 * (generator() / 4294967296.0) - 1.0);
    }
    return audio;
}

// `audio` `delay` frames later, times `gain`, same length.
AudioBuffer delayed(const AudioBuffer& audio, std::size_t delay, double gain) {
    AudioBuffer out(2, audio.frames());
    for (std::size_t c = 0; c < 2; ++c) {
        for (std::size_t i = delay; i < audio.frames(); ++i) out[c][i] = gain * audio[c][i - delay];
    }
    return out;
}

std::string stems_json(const std::vector<std::pair<std::string, std::string>>& name_path) {
    text::Json list = text::Json::array();
    for (const auto& [name, path] : name_path) {
        text::Json entry = {{"path", path}};
        if (!name.empty()) entry["name"] = name;
        list.push_back(entry);
    }
    return list.dump();
}

TEST(StemSumCommand, WritesTheFloatSumAndReportsDelayAndDuplicate) {
    const TempDir dir;
    const AudioBuffer drums = noise_stereo(2 * RATE, 5);
    const AudioBuffer late = delayed(drums, 240, 0.5);  // 5 ms late
    const std::string drums_path = write_wav(dir, "Drums.wav", drums, RATE);
    const std::string late_path = write_wav(dir, "late.wav", late, RATE);
    const std::string copy_path = write_wav(dir, "copy.wav", drums, RATE);
    const std::string output = dir.file("sum.wav");

    const text::Json doc = run_document(
        {"stem-sum", output, "--stems", stems_json({{"", drums_path}, {"Room", late_path}, {"Copy", copy_path}})});
    EXPECT_EQ(keys_of(doc), (std::vector<std::string>{"count", "sample_rate", "duration_sec", "names", "padded",
                                                      "alignment", "duplicates", "stems", "band_contributions",
                                                      "summed_peak_db", "headroom_trim_db", "output"}));
    EXPECT_EQ(doc["count"], 3);
    EXPECT_EQ(doc["sample_rate"], RATE);
    EXPECT_TRUE(doc["sample_rate"].is_number_integer());
    EXPECT_EQ(doc["duration_sec"], 2.0);
    EXPECT_EQ(doc["names"], (text::Json{"Drums", "Room", "Copy"}));
    EXPECT_EQ(doc["padded"], text::Json::array());
    ASSERT_EQ(doc["alignment"].size(), 1u) << doc["alignment"].dump();
    EXPECT_EQ(doc["alignment"][0]["name"], "Room");
    EXPECT_EQ(doc["alignment"][0]["offset_samples"], 240.0);
    EXPECT_EQ(doc["alignment"][0]["offset_ms"], 5.0);
    EXPECT_GT(doc["alignment"][0]["confidence"].get<double>(), 0.9);
    EXPECT_EQ(doc["duplicates"], (text::Json{{{"a", "Drums"}, {"b", "Copy"}, {"correlation", 1.0}}}));
    ASSERT_EQ(doc["stems"].size(), 3u);
    EXPECT_EQ(keys_of(doc["stems"][1]), (std::vector<std::string>{"name", "gain_db", "peak_db", "rms_db", "band_power_db"}));
    EXPECT_EQ(doc["stems"][1]["gain_db"], 0.0);
    EXPECT_EQ(doc["band_contributions"].size(), 7u);
    EXPECT_EQ(doc["headroom_trim_db"], 0.0);  // at most 0.3 + 0.15 + 0.3 = 0.75
    EXPECT_EQ(doc["output"], output);

    // The file: 32-bit float WAV, two channels at the stems' rate, holding the plain sum.
    SF_INFO info{};
    SNDFILE* file = sf_open(output.c_str(), SFM_READ, &info);
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(info.format, SF_FORMAT_WAV | SF_FORMAT_FLOAT);
    EXPECT_EQ(info.channels, 2);
    EXPECT_EQ(info.samplerate, RATE);
    ASSERT_EQ(info.frames, 2 * RATE);
    std::vector<float> samples(static_cast<std::size_t>(info.frames) * 2);
    ASSERT_EQ(sf_readf_float(file, samples.data(), info.frames), info.frames);
    sf_close(file);
    double largest = 0.0;
    for (std::size_t i = 0; i < drums.frames(); ++i) {
        for (std::size_t c = 0; c < 2; ++c) {
            // The stems went to disk as float too: sum their float values.
            const double expected = 2.0 * static_cast<float>(drums[c][i]) + static_cast<float>(late[c][i]);
            ASSERT_NEAR(samples[2 * i + c], expected, 1e-6) << i;
            largest = std::max(largest, std::abs(expected));
        }
    }
    EXPECT_NEAR(doc["summed_peak_db"].get<double>(), 20.0 * std::log10(largest), 0.006);
}

TEST(StemSumCommand, TrimsALoudSumAndPadsAShortStem) {
    const TempDir dir;
    AudioBuffer loud(2, 3 * RATE), shorter(2, RATE);
    for (auto& channel : loud.channels) channel.assign(loud.frames(), 0.75);
    for (auto& channel : shorter.channels) channel.assign(shorter.frames(), 0.75);
    // 0.75 + 0.75 = 1.5: 20 log10(1.5) = 3.52 dBFS, trim -4.52; each stem -2.50 -> -7.02.
    const std::string output = dir.file("sum.wav");
    const text::Json doc = run_document({"stem-sum", output, "--stems",
                                         stems_json({{"A", write_wav(dir, "a.wav", loud, RATE)},
                                                     {"B", write_wav(dir, "b.wav", shorter, RATE)}})});
    EXPECT_EQ(doc["padded"], (text::Json{{{"name", "B"}, {"added_sec", 2.0}}}));
    EXPECT_EQ(doc["duration_sec"], 3.0);
    EXPECT_EQ(doc["summed_peak_db"], 3.52);
    EXPECT_EQ(doc["headroom_trim_db"], -4.52);
    EXPECT_EQ(doc["stems"][0]["peak_db"], -7.02);
    EXPECT_EQ(doc["stems"][1]["rms_db"], -11.79);  // 1 s of 0.75 in 3 s: -2.50 - 4.77 - 4.52
    const io::LoadedAudio written = io::load_audio(output);
    EXPECT_NEAR(written.audio[0][0], std::pow(10.0, -1.0 / 20.0), 1e-6);
    EXPECT_NEAR(written.audio[1][2 * RATE], 0.5 * std::pow(10.0, -1.0 / 20.0), 1e-6);
}

TEST(StemSumCommand, FailuresWriteNothing) {
    const TempDir dir;
    const AudioBuffer a = noise_stereo(RATE, 1);
    AudioBuffer inverted = a;
    for (auto& channel : inverted.channels)
        for (double& v : channel) v = -v;
    const std::string a_path = write_wav(dir, "a.wav", a, RATE);
    const std::string inverted_path = write_wav(dir, "inv.wav", inverted, RATE);
    const std::string at_44k = write_wav(dir, "b44.wav", a, 44100);
    const std::string silent1 = write_wav(dir, "s1.wav", AudioBuffer(2, RATE), RATE);
    const std::string silent2 = write_wav(dir, "s2.wav", AudioBuffer(2, RATE), RATE);
    const std::string advice = ". Check that the stem files were exported with audio, then load them again.";
    struct Case {
        std::string stems;
        std::string last_line;
    };
    const std::vector<Case> cases = {
        {stems_json({{"", a_path}}), "ValueError: stem mastering takes 2 to 12 stems, got 1"},
        {stems_json({{"", a_path}, {"", at_44k}}), "ValueError: stems must share one sample rate; got a 48000 Hz, b44 44100 Hz"},
        {stems_json({{"", silent1}, {"", silent2}}), "ValueError: Every selected stem is silent" + advice},
        {stems_json({{"", a_path}, {"", inverted_path}}), "ValueError: The selected stems sum to silence" + advice},
        {R"([{"path": ")" + a_path + R"(", "gain_db": NaN}, {"path": ")" + a_path + R"("}])",
         "ValueError: stem 'a' has a gain_db of nan; a stem gain must be a finite number of dB"},
        {R"([{"name": "x"}, {"path": ")" + a_path + R"("}])", "KeyError: 'path'"},
        {R"({"path": "a.wav"})", "ValueError: the stems must be a JSON list of stem objects"},
    };
    const std::string output = dir.file("sum.wav");
    for (const Case& c : cases) {
        expect_failure(run_engine({"stem-sum", output, "--stems", c.stems}), c.last_line);
        EXPECT_FALSE(std::filesystem::exists(output)) << c.stems;
    }
    const RunResult not_json = run_engine({"stem-sum", output, "--stems", "[{"});
    EXPECT_EQ(not_json.exit_status, 1);
    EXPECT_EQ(not_json.last_err_line().rfind("JSONDecodeError: ", 0), 0u) << not_json.last_err_line();
    const RunResult missing_option = run_engine({"stem-sum", output});
    EXPECT_EQ(missing_option.exit_status, 2);
    EXPECT_EQ(missing_option.out, "");
    EXPECT_FALSE(std::filesystem::exists(output));
}

}  // namespace
}  // namespace velmar::test
