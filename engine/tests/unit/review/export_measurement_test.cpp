// Export measurement: header checks, the document's layout and types, each hotspot kind and
// its limits, the true-peak windows, and loudness in agreement with the engine's meter.
#include "review/export_measurement.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "core/engine_error.h"
#include "dsp/loudness_meter.h"
#include "dsp/true_peak.h"
#include "io/audio_file.h"
#include "unit/io/io_test_support.h"

namespace velmar::master {
namespace export_measurement_test {

using io::test::ScratchDir;
using namespace std::string_view_literals;

constexpr int RATE = 48000;  // hop 4800 frames; one second is ten hops

std::vector<double> interleave(const AudioBuffer& x) {
    std::vector<double> out(x.frames() * x.channel_count());
    for (std::size_t i = 0; i < x.frames(); ++i)
        for (std::size_t c = 0; c < x.channel_count(); ++c) out[i * x.channel_count() + c] = x[c][i];
    return out;
}

// Feeds `x` to a meter hop by hop, as the file reader does, and returns the document.
text::Json meter_document(const AudioBuffer& x, std::optional<double> ceiling = std::nullopt,
                        std::optional<std::int64_t> stated_frames = std::nullopt, int rate = RATE) {
    const auto channels = static_cast<int>(x.channel_count());
    ExportMeter meter(rate, channels, stated_frames.value_or(static_cast<std::int64_t>(x.frames())), ceiling);
    const std::vector<double> samples = interleave(x);
    const std::size_t hop = meter.hop_frames();
    for (std::size_t first = 0; first < x.frames(); first += hop) {
        const std::size_t frames = std::min(hop, x.frames() - first);
        meter.add_block(std::span<const double>(samples.data() + first * x.channel_count(), frames * x.channel_count()),
                        frames);
    }
    return meter.finish(std::nullopt);
}

AudioBuffer tone(double seconds, double amplitude, double hz, std::size_t channels = 2, double phase = 0.0) {
    AudioBuffer out(channels, static_cast<std::size_t>(seconds * RATE));
    for (std::size_t i = 0; i < out.frames(); ++i) {
        const double v = amplitude * std::sin(2.0 * std::numbers::pi * hz * static_cast<double>(i) / RATE + phase);
        for (std::size_t c = 0; c < channels; ++c) out[c][i] = v;
    }
    return out;
}

std::vector<text::Json> hotspots_of(const text::Json& doc, const std::string& kind) {
    std::vector<text::Json> found;
    for (const text::Json& spot : doc["hotspots"])
        if (spot["kind"] == kind) found.push_back(spot);
    return found;
}

TEST(ExportHeader, ExtensionAndLeadingBytesMustAgree) {
    struct Case {
        const char* extension;
        std::vector<unsigned char> head;
        bool matches;
    };
    auto bytes = [](std::string_view text) { return std::vector<unsigned char>(text.begin(), text.end()); };
    const std::vector<Case> cases = {
        {".wav", bytes("RIFF\x24\0\0\0WAVEfmt"sv), true},
        {".wav", bytes("RF64\xff\xff\xff\xffWAVE"sv), true},
        {".wav", bytes("RIFX\x24\0\0\0WAVE"sv), false},
        {".wav", bytes("RIFF\x24\0\0\0AVI "sv), false},
        {".wav", bytes("RIFF"sv), false},
        {".flac", bytes("fLaC\0\0\0\x22"sv), true},
        {".flac", bytes("RIFF\x24\0\0\0WAVE"sv), false},
        {".mp3", bytes("ID3\x04"sv), true},
        {".mp3", {0xFF, 0xFB, 0x90}, true},
        {".mp3", {0xFF, 0xE0}, true},
        {".mp3", {0xFF, 0xD0, 0x00}, false},
        {".mp3", {0xFF}, false},
        {".m4a", bytes("\0\0\0\x20" "ftypM4A "sv), true},
        {".m4a", bytes("ftyp"sv), false},
        {".aiff", bytes("FORM\0\0\0\0AIFF"sv), false},
        {".ogg", bytes("OggS\0\x02"sv), false},
        {"", bytes("RIFF\x24\0\0\0WAVE"sv), false},
    };
    for (const Case& c : cases) EXPECT_EQ(export_header_matches(c.extension, c.head), c.matches) << c.extension;
}

TEST(ExportMeter, SilenceReadsFloorsAndNoLoudness) {
    const text::Json doc = meter_document(AudioBuffer(2, 3 * RATE));
    EXPECT_TRUE(doc["lufs"].is_null());
    EXPECT_EQ(doc["sample_peak_db"].get<double>(), -240.0);
    EXPECT_EQ(doc["true_peak_db"].get<double>(), -120.0);
    EXPECT_TRUE(doc["hotspots"].empty());
}

TEST(ExportMeter, DocumentKeysAndTypes) {
    const text::Json doc = meter_document(tone(1.0, 0.25, 997.0));
    std::vector<std::string> keys;
    for (const auto& item : doc.items()) keys.push_back(item.key());
    EXPECT_EQ(keys, (std::vector<std::string>{"sample_rate", "channels", "frames", "duration_sec", "subtype", "lufs",
                                              "sample_peak_db", "true_peak_db", "hotspots"}));
    EXPECT_TRUE(doc["sample_rate"].is_number_integer());
    EXPECT_TRUE(doc["channels"].is_number_integer());
    EXPECT_TRUE(doc["frames"].is_number_integer());
    EXPECT_EQ(doc["frames"], RATE);
    EXPECT_TRUE(doc["duration_sec"].is_number_float());
    EXPECT_EQ(doc["duration_sec"].get<double>(), 1.0);
    EXPECT_TRUE(doc["lufs"].is_number_float());
    EXPECT_NEAR(doc["sample_peak_db"].get<double>(), 20.0 * std::log10(0.25), 1e-3);
}

TEST(ExportMeter, LoudnessAgreesWithTheEngineMeter) {
    // Three channels of different content, an odd length and a quiet stretch for the gates.
    AudioBuffer x(3, static_cast<std::size_t>(7.37 * RATE));
    for (std::size_t i = 0; i < x.frames(); ++i) {
        const double t = static_cast<double>(i) / RATE;
        const double level = t < 2.0 ? 0.3 : t < 4.0 ? 0.003 : 0.1;
        x[0][i] = level * std::sin(2.0 * std::numbers::pi * 997.0 * t);
        x[1][i] = level * std::sin(2.0 * std::numbers::pi * 63.0 * t);
        x[2][i] = 0.5 * level * std::sin(2.0 * std::numbers::pi * 5000.0 * t);
    }
    const text::Json doc = meter_document(x);
    EXPECT_NEAR(doc["lufs"].get<double>(), dsp::integrated_loudness(x, RATE), 1e-6);
}

TEST(ExportMeter, UnderFourWholeHopsThereIsNoLoudnessAndNoEdgeCheck) {
    // 0.35 s of a loud constant: three whole hops, and no more than half a second.
    AudioBuffer x(2, static_cast<std::size_t>(0.35 * RATE));
    for (auto& channel : x.channels) std::fill(channel.begin(), channel.end(), 0.5);
    const text::Json doc = meter_document(x);
    EXPECT_TRUE(doc["lufs"].is_null());
    EXPECT_TRUE(doc["hotspots"].empty());
}

TEST(ExportMeter, AbruptStartAndEnd) {
    AudioBuffer x(1, RATE);
    std::fill(x[0].begin(), x[0].end(), 0.5);
    const text::Json doc = meter_document(x);
    ASSERT_EQ(doc["hotspots"].size(), 2u);
    EXPECT_EQ(doc["hotspots"][0]["kind"], "start");
    EXPECT_EQ(doc["hotspots"][0]["time_sec"].get<double>(), 0.0);
    EXPECT_EQ(doc["hotspots"][0]["detail"], "Audio begins away from zero; check for an abrupt start.");
    EXPECT_FALSE(doc["hotspots"][0].contains("value_db"));
    EXPECT_EQ(doc["hotspots"][1]["kind"], "end");
    EXPECT_EQ(doc["hotspots"][1]["time_sec"].get<double>(), 1.0);
    EXPECT_EQ(doc["hotspots"][1]["detail"], "Audio ends away from zero; check the tail.");

    // A gentle start and end stay quiet.
    EXPECT_TRUE(meter_document(tone(1.0, 0.5, 100.0)).at("hotspots").empty());
}

TEST(ExportMeter, IsolatedClicksAreSpacedAndCapped) {
    AudioBuffer x = tone(12.0, 0.01, 440.0, 1);
    // Two clicks 0.6 s apart, then one every 1.5 s: one of the pair and four more, the sixth ignored.
    const std::vector<double> at = {0.2512, 0.8512, 2.3512, 3.8512, 5.3512, 6.8512, 8.3512};
    for (const double t : at) x[0][static_cast<std::size_t>(t * RATE)] = 0.7;
    const text::Json doc = meter_document(x);
    const auto clicks = hotspots_of(doc, "click");
    ASSERT_EQ(clicks.size(), 5u);
    EXPECT_EQ(clicks[0]["time_sec"].get<double>(), 0.25);  // the step before the click, rounded to 0.01
    EXPECT_EQ(clicks[1]["time_sec"].get<double>(), 2.35);
    EXPECT_EQ(clicks[4]["time_sec"].get<double>(), 6.85);
    EXPECT_EQ(clicks[0]["detail"], "Possible isolated click; audition before repairing.");

    // A big step in loud surroundings is not an isolated click.
    AudioBuffer loud = tone(2.0, 0.2, 440.0, 1);
    loud[0][RATE / 2 + 100] = 0.95;
    EXPECT_TRUE(hotspots_of(meter_document(loud), "click").empty());
}

TEST(ExportMeter, FourFramesNearFullScaleAreClipping) {
    AudioBuffer x = tone(3.0, 0.1, 440.0);
    for (std::size_t i = 0; i < 4; ++i) x[1][RATE + 1000 + i] = i % 2 == 0 ? 0.9995 : -0.9996;
    for (std::size_t i = 0; i < 3; ++i) x[0][2 * RATE + 1000 + i] = 1.0;  // three frames only
    const auto clipping = hotspots_of(meter_document(x), "clipping");
    ASSERT_EQ(clipping.size(), 1u);
    EXPECT_EQ(clipping[0]["time_sec"].get<double>(), 1.02);
    EXPECT_EQ(clipping[0]["detail"], "Consecutive samples near full scale; inspect the peak.");
}

TEST(ExportMeter, StereoThatCancelsInMonoIsFlaggedPerSecond) {
    AudioBuffer x = tone(4.0, 0.3, 220.0);
    for (double& v : x[1]) v *= -0.9;
    const auto mono = hotspots_of(meter_document(x), "mono");
    ASSERT_EQ(mono.size(), 4u);
    // Loss = 10 log10(0.05^2 / ((1 + 0.81) / 2)), at the middle of each second.
    const double loss = std::nearbyint(10.0 * 10.0 * std::log10(0.0025 / 0.905)) / 10.0;
    for (std::size_t k = 0; k < mono.size(); ++k) {
        EXPECT_EQ(mono[k]["time_sec"].get<double>(), 0.5 + static_cast<double>(k));
        EXPECT_EQ(mono[k]["value_db"].get<double>(), loss);
        EXPECT_EQ(mono[k]["detail"], "This passage loses substantial level in mono.");
    }
    // One channel never loses level in mono.
    AudioBuffer single = tone(4.0, 0.3, 220.0, 1);
    EXPECT_TRUE(hotspots_of(meter_document(single), "mono").empty());
}

TEST(ExportMeter, TruePeakOversNeedACeilingAndAreCapped) {
    // A sine at a quarter of the rate sampled at 45 degrees: samples at -3.01 dBFS, true peak
    // about 0 dBTP (+0.015 dB by the dense 8x estimate); its abrupt start, after silence,
    // reads about 0.1 dB higher.
    const AudioBuffer x = tone(8.0, 1.0, RATE / 4.0, 2, std::numbers::pi / 4.0);
    const text::Json without = meter_document(x);
    EXPECT_TRUE(hotspots_of(without, "true_peak").empty());
    // verify-export reads what the ceiling is held to (the larger of export precision and the reconstruction).
    EXPECT_EQ(without["true_peak_db"].get<double>(), dsp::ceiling_true_peak_db(x, RATE));
    EXPECT_NEAR(without["true_peak_db"].get<double>(), 0.0, 0.15);
    EXPECT_NEAR(without["sample_peak_db"].get<double>(), -3.0103, 1e-3);

    const auto overs = hotspots_of(meter_document(x, -1.0), "true_peak");
    ASSERT_EQ(overs.size(), 5u);
    std::vector<std::string> keys;
    for (const auto& item : overs[0].items()) keys.push_back(item.key());
    EXPECT_EQ(keys, (std::vector<std::string>{"kind", "time_sec", "detail", "value_db"}));
    for (std::size_t k = 0; k < overs.size(); ++k) {
        EXPECT_EQ(overs[k]["time_sec"].get<double>(), 0.5 + static_cast<double>(k));
        EXPECT_EQ(overs[k]["value_db"].get<double>(), k == 0 ? 0.1 : 0.0);
        EXPECT_EQ(overs[k]["detail"], "True peak exceeds the selected delivery ceiling.");
    }
    // Within 0.2 dB of the ceiling is not an over.
    EXPECT_TRUE(hotspots_of(meter_document(x, without["true_peak_db"].get<double>() - 0.19), "true_peak").empty());
}

TEST(ExportMeter, WindowCutsNeitherRaiseTheTruePeakNorMakeOvers) {
    // A loud low tone: the five-second windows cut it mid-wave. Interpolating a cut window as if
    // silence followed would read up to about 0.8 dB high at each cut.
    const AudioBuffer x = tone(12.3, 0.98, 220.0);
    const double whole_db = dsp::ceiling_true_peak_db(x, RATE);
    const text::Json doc = meter_document(x, whole_db - 0.15);
    EXPECT_EQ(doc["true_peak_db"].get<double>(), whole_db);
    EXPECT_TRUE(hotspots_of(doc, "true_peak").empty());
    // A ceiling that the tone does exceed gives overs all along, at most five.
    EXPECT_EQ(hotspots_of(meter_document(x, whole_db - 0.3), "true_peak").size(), 5u);

    // The same holds at another rate and with a one-channel file of odd length.
    AudioBuffer mono(1, static_cast<std::size_t>(11.7 * 44100));
    for (std::size_t i = 0; i < mono.frames(); ++i)
        mono[0][i] = 0.9 * std::sin(2.0 * std::numbers::pi * 3001.0 * static_cast<double>(i) / 44100 + 0.3);
    EXPECT_EQ(meter_document(mono, std::nullopt, std::nullopt, 44100)["true_peak_db"].get<double>(),
              dsp::ceiling_true_peak_db(mono, 44100));
}

TEST(ExportMeter, EachOneSecondPieceReachesBack256Frames) {
    // A quiet tone with one loud burst 150 frames before the end of the first second of the
    // first window and one 150 frames before the end of the first second of the second window
    // (which starts 256 frames before 5 s). The piece of the next second reaches back 256
    // frames, so it holds the burst as well and reports it too, one second later.
    AudioBuffer x = tone(9.0, 0.05, 440.0);
    const auto burst = [&](std::size_t at) {
        for (std::size_t i = 0; i < 40; ++i)
            for (auto& channel : x.channels)
                channel[at + i] = 0.95 * std::sin(2.0 * std::numbers::pi * 0.23 * static_cast<double>(i));
    };
    burst(RATE - 150);
    burst(6 * RATE - 256 - 150);
    const text::Json doc = meter_document(x, -6.0);
    const auto overs = hotspots_of(doc, "true_peak");
    // The second window starts with the first one's last 256 frames: 5 s - 256 frames.
    const double second_window = 5.0 - 256.0 / RATE;
    const std::vector<double> times = {0.5, 1.5, std::nearbyint(100.0 * (second_window + 0.5)) / 100.0,
                                       std::nearbyint(100.0 * (second_window + 1.5)) / 100.0};
    ASSERT_EQ(overs.size(), times.size()) << doc.dump();
    for (std::size_t k = 0; k < times.size(); ++k) {
        EXPECT_EQ(overs[k]["time_sec"].get<double>(), times[k]);
        EXPECT_EQ(overs[k]["value_db"].get<double>(), overs[k - k % 2]["value_db"].get<double>());
        EXPECT_GT(overs[k]["value_db"].get<double>(), -1.0);
    }
    EXPECT_EQ(doc["true_peak_db"].get<double>(), dsp::ceiling_true_peak_db(x, RATE));
}

TEST(ExportMeter, AFileShorterThanItsHeaderStillCountsForTheTruePeak) {
    const AudioBuffer x = tone(2.0, 0.5, 1000.0);
    const text::Json doc = meter_document(x, -20.0, 10 * RATE);
    EXPECT_NEAR(doc["true_peak_db"].get<double>(), 20.0 * std::log10(0.5), 0.05);
    EXPECT_TRUE(hotspots_of(doc, "true_peak").empty());
    EXPECT_EQ(doc["frames"], 2 * RATE);
}

TEST(ExportMeter, BlocksStillWaitingWhenAShortFileEndsAreMeasured) {
    // The header promises 10 s; 2.5 s arrive, so no true-peak window closes before the end.
    AudioBuffer clicked = tone(2.5, 0.01, 440.0);
    clicked[0][static_cast<std::size_t>(0.8512 * RATE)] = 0.7;
    AudioBuffer clipped = tone(2.5, 0.1, 440.0);
    for (std::size_t i = 0; i < 4; ++i) clipped[1][RATE + 1000 + i] = 1.0;
    AudioBuffer cancelling = tone(2.5, 0.3, 220.0);
    for (double& v : cancelling[1]) v *= -0.9;
    struct Case {
        const AudioBuffer* audio;
        const char* kind;
        std::vector<double> times;
    };
    for (const Case& c : {Case{&clicked, "click", {0.85}}, Case{&clipped, "clipping", {1.02}},
                          Case{&cancelling, "mono", {0.5, 1.5}}}) {
        const text::Json doc = meter_document(*c.audio, std::nullopt, 10 * RATE);
        const auto found = hotspots_of(doc, c.kind);
        ASSERT_EQ(found.size(), c.times.size()) << c.kind;
        for (std::size_t k = 0; k < found.size(); ++k) EXPECT_EQ(found[k]["time_sec"].get<double>(), c.times[k]) << c.kind;
        EXPECT_NEAR(doc["lufs"].get<double>(), dsp::integrated_loudness(*c.audio, RATE), 1e-6) << c.kind;
        const double peak = std::max(*std::max_element(c.audio->channels[0].begin(), c.audio->channels[0].end()),
                                     *std::max_element(c.audio->channels[1].begin(), c.audio->channels[1].end()));
        EXPECT_EQ(doc["sample_peak_db"].get<double>(), 20.0 * std::log10(peak)) << c.kind;
    }
}

TEST(ExportMeter, NonFiniteSamplesAreRefused) {
    AudioBuffer x = tone(1.0, 0.5, 1000.0);
    x[1][30000] = std::numeric_limits<double>::infinity();
    try {
        meter_document(x);
        FAIL() << "no failure";
    } catch (const EngineError& error) {
        EXPECT_EQ(error.kind(), "ValueError");
        EXPECT_EQ(error.message(), "Export contains invalid audio samples.");
    }
}

class ExportFiles : public ::testing::Test {
protected:
    std::string failure(const std::string& path) {
        try {
            measure_export_file(path, std::nullopt);
        } catch (const EngineError& error) {
            return error.kind() + ": " + error.message();
        }
        return "no failure";
    }
    ScratchDir dir_;
};

TEST_F(ExportFiles, SubtypeIsTheStoredSampleFormat) {
    const AudioBuffer x = tone(1.0, 0.5, 1000.0);
    struct Case {
        const char* name;
        io::SampleFormat format;
        const char* subtype;
    };
    for (const Case c : {Case{"a.wav", io::SampleFormat::PCM_16, "PCM_16"}, Case{"b.WAV", io::SampleFormat::PCM_24, "PCM_24"},
                         Case{"c.wav", io::SampleFormat::FLOAT, "FLOAT"}, Case{"d.flac", io::SampleFormat::PCM_24, "PCM_24"}}) {
        io::save_audio(dir_.file(c.name), x, RATE, c.format);
        const text::Json doc = measure_export_file(dir_.file(c.name), std::nullopt);
        EXPECT_EQ(doc["subtype"], c.subtype) << c.name;
        EXPECT_EQ(doc["frames"], RATE);
        EXPECT_EQ(doc["channels"], 2);
    }
}

TEST_F(ExportFiles, ALongFileReadsAsTheSameBlocksFedDirectly) {
    // Several seconds: more blocks than the file reader keeps ahead of the meter, with
    // hotspots early and late, so a lost, repeated or overwritten block changes the document.
    AudioBuffer x = tone(7.3, 0.01, 440.0);
    x[1][static_cast<std::size_t>(0.4512 * RATE)] = 0.7;
    x[0][static_cast<std::size_t>(6.2512 * RATE)] = -0.7;
    for (std::size_t i = 0; i < 4; ++i) x[0][static_cast<std::size_t>(4.5 * RATE) + i] = 1.0;
    for (auto& channel : x.channels)
        for (double& v : channel) v = static_cast<double>(static_cast<float>(v));  // stored exactly as FLOAT
    io::save_audio(dir_.file("long.wav"), x, RATE, io::SampleFormat::FLOAT);
    text::Json from_file = measure_export_file(dir_.file("long.wav"), -3.0);
    EXPECT_EQ(from_file["subtype"], "FLOAT");
    from_file["subtype"] = nullptr;
    const text::Json fed = meter_document(x, -3.0);
    EXPECT_EQ(from_file.dump(), fed.dump());
    EXPECT_EQ(hotspots_of(fed, "click").size(), 2u);
    EXPECT_EQ(hotspots_of(fed, "clipping").size(), 1u);
}

TEST_F(ExportFiles, RefusesFilesThatAreNotWhatTheyClaim) {
    const AudioBuffer x = tone(1.0, 0.5, 1000.0);
    io::save_audio(dir_.file("real.flac"), x, RATE, io::SampleFormat::PCM_24);
    std::filesystem::copy_file(dir_.file("real.flac"), dir_.file("fake.wav"));
    io::save_audio(dir_.file("real.wav"), x, RATE, io::SampleFormat::PCM_16);
    std::filesystem::copy_file(dir_.file("real.wav"), dir_.file("fake.mp3"));
    std::filesystem::copy_file(dir_.file("real.wav"), dir_.file("real.aiff"));
    io::test::write_text(dir_.file("empty.flac"), "");
    const std::string mismatch = "ValueError: Export file header does not match its audio format.";
    for (const char* name : {"fake.wav", "fake.mp3", "real.aiff", "empty.flac"})
        EXPECT_EQ(failure(dir_.file(name)), mismatch) << name;

    EXPECT_EQ(failure(dir_.file("missing.wav")).rfind("FileNotFoundError: ", 0), 0u);
    std::filesystem::create_directory(dir_.file("folder.wav"));
    EXPECT_EQ(failure(dir_.file("folder.wav")).rfind("IsADirectoryError: ", 0), 0u);
}

TEST_F(ExportFiles, FilesWithoutMeasurableFramesAreRefused) {
    const std::string no_frames = "ValueError: Export contains no decodable audio frames.";
    io::test::write_sndfile(dir_.file("empty.wav"), {}, 2, RATE, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
    EXPECT_EQ(failure(dir_.file("empty.wav")), no_frames);
    io::test::write_sndfile(dir_.file("nine.wav"), std::vector<double>(9 * 100, 0.1), 9, RATE,
                            SF_FORMAT_WAV | SF_FORMAT_PCM_16);
    EXPECT_EQ(failure(dir_.file("nine.wav")), no_frames);
    // Eight channels are fine.
    io::test::write_sndfile(dir_.file("eight.wav"), std::vector<double>(8 * 100, 0.1), 8, RATE,
                            SF_FORMAT_WAV | SF_FORMAT_PCM_16);
    EXPECT_EQ(measure_export_file(dir_.file("eight.wav"), std::nullopt)["channels"], 8);
}

}  // namespace
}  // namespace velmar::master
