#include "analysis/source_analysis.h"

#include <cmath>
#include <limits>
#include <numbers>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/engine_error.h"
#include "demo_song.h"
#include "text/decimal_rounding.h"
#include "analysis/section_focus.h"

namespace velmar::master {
namespace source_analysis_test {

using text::Json;

AudioBuffer stereo_sine(double duration_sec, int rate, double freq_hz, double amplitude) {
    AudioBuffer audio(2, static_cast<std::size_t>(duration_sec * rate));
    for (std::size_t n = 0; n < audio.frames(); ++n) {
        audio[0][n] = audio[1][n] = amplitude * std::sin(2.0 * std::numbers::pi * freq_hz * n / rate);
    }
    return audio;
}

std::vector<std::string> keys_of(const Json& record) {
    std::vector<std::string> keys;
    for (const auto& [key, value] : record.items()) keys.push_back(key);
    return keys;
}

const std::vector<std::string> WHOLE_SONG_KEYS = {
    "sample_rate", "duration_sec", "channels", "lufs", "sample_peak_db", "true_peak_db", "crest_factor_db",
    "rms_db", "correlation", "spectral_balance", "loudness_range", "decision_focus", "decision_sections"};
const std::vector<std::string> FOCUS_KEYS = {
    "sample_rate", "duration_sec", "channels", "lufs", "sample_peak_db", "true_peak_db", "crest_factor_db",
    "rms_db", "correlation", "spectral_balance", "band_correlations", "band_dynamics", "onset_rate",
    "low_end_variation_db", "loudness_range"};
const std::vector<std::string> SECTION_KEYS = {
    "start_sec", "duration_sec", "score_db", "lufs", "crest_factor_db", "correlation", "spectral_balance",
    "band_correlations", "band_dynamics", "onset_rate", "low_end_variation_db"};

TEST(Analyze, StereoSineAtMinus20dBFS) {
    const int rate = 48000;
    const Json record = analyze(stereo_sine(6.0, rate, 1000.0, 0.1), rate);
    EXPECT_EQ(keys_of(record), WHOLE_SONG_KEYS);
    EXPECT_EQ(record["sample_rate"], 48000);
    EXPECT_TRUE(record["sample_rate"].is_number_integer());
    EXPECT_EQ(record["channels"], 2);
    EXPECT_EQ(record["duration_sec"], 6.0);
    EXPECT_NEAR(record["lufs"].get<double>(), -20.0, 0.1);
    EXPECT_EQ(record["crest_factor_db"], 3.01);
    EXPECT_EQ(record["rms_db"], -23.01);
    EXPECT_EQ(record["sample_peak_db"], -20.0);
    EXPECT_NEAR(record["true_peak_db"].get<double>(), -20.0, 0.02);
    EXPECT_EQ(record["correlation"], 1.0);
    EXPECT_EQ(record["loudness_range"], 0.0);
    // The tone sits in the high_mid band (1000-3000 Hz).
    const Json& balance = record["spectral_balance"];
    EXPECT_EQ(keys_of(balance),
              (std::vector<std::string>{"sub", "low", "low_mid", "mid", "high_mid", "presence", "air"}));
    for (const auto& [band, level] : balance.items()) {
        if (band != "high_mid") {
            EXPECT_LT(level.get<double>(), balance["high_mid"].get<double>()) << band;
        }
    }

    // Under 16 s the song is its own focus: one section whose fields are the focus record's.
    const Json& focus = record["decision_focus"];
    EXPECT_EQ(keys_of(focus), FOCUS_KEYS);
    EXPECT_EQ(focus["duration_sec"], 6.0);
    EXPECT_EQ(focus["sample_peak_db"], record["sample_peak_db"]);
    EXPECT_EQ(focus["true_peak_db"], record["true_peak_db"]);
    EXPECT_EQ(focus["loudness_range"], record["loudness_range"]);
    EXPECT_EQ(focus["lufs"], record["lufs"]);
    EXPECT_EQ(focus["band_correlations"]["high_mid"], 1.0);
    ASSERT_EQ(record["decision_sections"].size(), 1u);
    const Json& section = record["decision_sections"][0];
    EXPECT_EQ(keys_of(section), SECTION_KEYS);
    EXPECT_EQ(section["start_sec"], 0.0);
    EXPECT_EQ(section["duration_sec"], 6.0);
    EXPECT_EQ(section["score_db"], 0.0);
    for (const char* key : {"lufs", "crest_factor_db", "correlation", "spectral_balance", "band_correlations",
                            "band_dynamics", "onset_rate", "low_end_variation_db"}) {
        EXPECT_EQ(section[key], focus[key]) << key;
    }
}

TEST(Analyze, VeryShortSongFallsBackWithoutFailing) {
    // 0.3 s is shorter than one 400 ms loudness block.
    const int rate = 44100;
    const Json record = analyze(stereo_sine(0.3, rate, 440.0, 0.5), rate);
    EXPECT_EQ(record["lufs"], -70.0);
    EXPECT_EQ(record["loudness_range"], 0.0);
    EXPECT_EQ(record["duration_sec"], 0.3);
    EXPECT_EQ(record["decision_focus"]["lufs"], -70.0);
    EXPECT_EQ(text::dump_json(record["decision_sections"][0]["start_sec"], text::NonFinitePolicy::Refuse), "0.0");
    EXPECT_EQ(record["decision_sections"][0]["duration_sec"], 0.3);
    EXPECT_EQ(record["decision_sections"][0]["score_db"], 0.0);
    // Every number is finite: the document can be written under the refusing policy.
    EXPECT_NO_THROW(text::dump_json(record, text::NonFinitePolicy::Refuse));
}

TEST(Analyze, SilentAudioStaysFinite) {
    const int rate = 44100;
    const Json record = analyze(AudioBuffer(2, 2 * rate), rate);
    EXPECT_EQ(record["lufs"], -70.0);
    EXPECT_EQ(record["rms_db"], -120.0);
    EXPECT_NO_THROW(text::dump_json(record, text::NonFinitePolicy::Refuse));
}

TEST(Analyze, SectionsAreMeasuredOnTheirOwnCut) {
    // 40 s of a 1 kHz tone on both channels swelling by 0.2 dB per second from amplitude 0.05.
    // A two-channel 1 kHz sine of amplitude A reads 20 log10(A) LUFS (the K-weighting gain at
    // 1 kHz cancels the -0.691 offset), and the whole swell spans 8 dB, so no block is gated:
    // a stretch [s, s + d] reads 10 log10 of its mean power, A0^2 x the mean of 10^(k t / 10)
    // = A0^2 (10^(k (s + d) / 10) - 10^(k s / 10)) / (d k ln(10) / 10), with k = 0.2 dB/s.
    const int rate = 16000;
    const double a0 = 0.05, k = 0.2;
    AudioBuffer song(2, static_cast<std::size_t>(40 * rate));
    for (std::size_t n = 0; n < song.frames(); ++n) {
        const double t = static_cast<double>(n) / rate;
        song[0][n] = song[1][n] = a0 * std::pow(10.0, k * t / 20.0) * std::sin(2.0 * std::numbers::pi * 1000.0 * t);
    }
    const auto power_integral = [&](double s, double d) {  // of A(t)^2 over [s, s + d]
        return a0 * a0 * (std::pow(10.0, k * (s + d) / 10.0) - std::pow(10.0, k * s / 10.0)) /
               (k * std::log(10.0) / 10.0);
    };
    const Json record = analyze(song, rate);
    const Json& sections = record["decision_sections"];
    ASSERT_EQ(sections.size(), 2u);
    double total_duration = 0.0, total_power = 0.0;
    for (const Json& section : sections) {
        EXPECT_EQ(keys_of(section), SECTION_KEYS);
        const double start = section["start_sec"].get<double>(), duration = section["duration_sec"].get<double>();
        EXPECT_NEAR(section["lufs"].get<double>(), 10.0 * std::log10(power_integral(start, duration) / duration), 0.05)
            << start;
        total_duration += duration;
        total_power += power_integral(start, duration);
    }
    // The sections are apart and different in level, and the focus joins them.
    EXPECT_GT(std::abs(sections[1]["lufs"].get<double>() - sections[0]["lufs"].get<double>()), 0.5);
    EXPECT_EQ(record["decision_focus"]["duration_sec"], total_duration);
    EXPECT_NEAR(record["decision_focus"]["lufs"].get<double>(), 10.0 * std::log10(total_power / total_duration), 0.05);
    // The whole song reads the mean over all 40 s.
    EXPECT_NEAR(record["lufs"].get<double>(), 10.0 * std::log10(power_integral(0.0, 40.0) / 40.0), 0.05);
    EXPECT_NO_THROW(text::dump_json(record, text::NonFinitePolicy::Refuse));
}

TEST(AnalysisMetrics, OptionalPartsAndSafety) {
    const int rate = 44100;
    const AudioBuffer audio = stereo_sine(1.0, rate, 1000.0, 0.5);
    Json metrics = analysis_metrics(audio, rate, false);
    EXPECT_EQ(keys_of(metrics),
              (std::vector<std::string>{"sample_rate", "duration_sec", "channels", "lufs", "sample_peak_db",
                                        "true_peak_db", "crest_factor_db", "rms_db", "correlation",
                                        "spectral_balance"}));
    EXPECT_EQ(metrics["sample_peak_db"], 0.0);
    EXPECT_EQ(metrics["true_peak_db"], 0.0);
    metrics = analysis_metrics(audio, rate, true, 4, false, false, -0.4567);
    EXPECT_EQ(metrics["true_peak_db"], -0.46);
    EXPECT_EQ(metrics["sample_peak_db"], -6.02);
    metrics = analysis_metrics(audio, rate, true, 4, true, false);
    EXPECT_EQ(keys_of(metrics).back(), "band_correlations");
    EXPECT_EQ(keys_of(metrics["band_correlations"]),
              (std::vector<std::string>{"low", "low_mid", "high_mid", "high"}));
    // One channel: correlation 1.0 by definition.
    AudioBuffer mono(1, audio.frames());
    mono[0] = audio[0];
    metrics = analysis_metrics(mono, rate);
    EXPECT_EQ(metrics["channels"], 1);
    EXPECT_EQ(metrics["correlation"], 1.0);
}

// The after metrics read the sample peak, crest factor and RMS of a song in one pass: each
// field is what its own measurement reads, a NaN sample and an empty song included.
TEST(AnalysisMetrics, LevelFieldsAreTheirOwnMeasurements) {
    const int rate = 44100;
    AudioBuffer audio = stereo_sine(8.0, rate, 440.0, 0.25);
    audio[1][300001] = -0.8;
    Json metrics = analysis_metrics(audio, rate, true, 4, false, false, -1.0, -14.0);
    EXPECT_EQ(metrics["sample_peak_db"], text::round_decimals(20.0 * std::log10(0.8), 2));
    // The sine's mean square with one sample changed, over both channels.
    double squares = 0.0;
    for (const auto& channel : audio.channels) {
        for (const double v : channel) squares += v * v;
    }
    const double rms = 10.0 * std::log10(squares / (2.0 * static_cast<double>(audio.frames())));
    EXPECT_NEAR(metrics["rms_db"].get<double>(), rms, 0.006);
    EXPECT_NEAR(metrics["crest_factor_db"].get<double>(), 20.0 * std::log10(0.8) - rms, 0.006);
    EXPECT_EQ(metrics["true_peak_db"], -1.0);
    EXPECT_EQ(metrics, analysis_metrics(audio, rate, true, 4, false, false, -1.0, -14.0));

    // A NaN sample reads as NaN in every level field, the sample peak included.
    audio[0][5] = std::numeric_limits<double>::quiet_NaN();
    metrics = analysis_metrics(audio, rate, true, 4, false, false, -1.0, -14.0);
    EXPECT_TRUE(std::isnan(metrics["sample_peak_db"].get<double>()));
    EXPECT_TRUE(std::isnan(metrics["rms_db"].get<double>()));
    EXPECT_TRUE(std::isnan(metrics["crest_factor_db"].get<double>()));

    // An empty song fails with the first measurement's words.
    const auto message_of = [&](bool safety) {
        try {
            analysis_metrics(AudioBuffer(2, 0), rate, safety, 4, false, false, -1.0, -14.0);
        } catch (const EngineError& error) {
            return error.message();
        }
        return std::string("no failure");
    };
    EXPECT_EQ(message_of(true), "Cannot measure the sample peak of empty audio.");
    EXPECT_EQ(message_of(false), "Cannot measure the level of empty audio.");
}

TEST(LoudnessRange, StepsBetweenTwoLevels) {
    const int rate = 8000;
    // 60 s alternating 10 s at -20 dBFS and 10 s at -30 dBFS: the range is the 10 dB step.
    AudioBuffer audio = stereo_sine(60.0, rate, 1000.0, 0.1);
    for (std::size_t n = 0; n < audio.frames(); ++n) {
        if ((n / (10 * rate)) % 2 == 1) audio[0][n] = audio[1][n] = audio[0][n] * std::pow(10.0, -0.5);
    }
    EXPECT_NEAR(loudness_range(audio, rate), 10.0, 0.1);
    // A steady tone has no range; shorter than one 3 s window reads 0.0.
    EXPECT_EQ(loudness_range(stereo_sine(10.0, rate, 1000.0, 0.1), rate), 0.0);
    EXPECT_EQ(loudness_range(stereo_sine(2.99, rate, 1000.0, 0.1), rate), 0.0);
    // Windows at or below -70 LUFS do not count: a tone followed by silence has no range.
    AudioBuffer half = stereo_sine(20.0, rate, 1000.0, 0.1);
    for (std::size_t n = 10 * rate; n < half.frames(); ++n) half[0][n] = half[1][n] = 0.0;
    EXPECT_NEAR(loudness_range(half, rate), 0.0, 0.6);
}

TEST(SectionDecisionFields, PicksTheEightFieldsInOrder) {
    const Json metrics = Json{{"sample_rate", 44100}, {"low_end_variation_db", 1.5}, {"lufs", -9.0},
                              {"correlation", 0.5},   {"true_peak_db", -1.0},       {"onset_rate", nullptr}};
    EXPECT_EQ(text::dump_json(section_decision_fields(metrics), text::NonFinitePolicy::Refuse),
              R"({"lufs": -9.0, "correlation": 0.5, "low_end_variation_db": 1.5})");
}

TEST(AttachSectionMetrics, ListRules) {
    const int rate = 8000;
    const AudioBuffer audio = stereo_sine(3.0, rate, 500.0, 0.3);
    // An empty list comes back unchanged.
    EXPECT_EQ(attach_section_metrics(audio, rate, Json::array()), Json::array());
    // A single section with a focus record given takes the focus fields.
    const Json focus = Json{{"lufs", -11.0}, {"crest_factor_db", 9.0}, {"rms_db", -20.0}};
    Json one = Json::array({Json{{"start_sec", 0.0}, {"duration_sec", 3.0}, {"score_db", -12.0}}});
    EXPECT_EQ(text::dump_json(attach_section_metrics(audio, rate, one, &focus), text::NonFinitePolicy::Refuse),
              R"([{"start_sec": 0.0, "duration_sec": 3.0, "score_db": -12.0, "lufs": -11.0, "crest_factor_db": 9.0}])");
    // Without a focus each section is measured; a cut of one frame keeps only its timing.
    const Json two = Json::array({Json{{"start_sec", 0.0}, {"duration_sec", 1.0}, {"score_db", -12.0}},
                                  Json{{"start_sec", 2.0}, {"duration_sec", 0.0001}, {"score_db", -13.0}}});
    const Json measured = attach_section_metrics(audio, rate, two);
    EXPECT_EQ(keys_of(measured[0]), SECTION_KEYS);
    EXPECT_EQ(keys_of(measured[1]), (std::vector<std::string>{"start_sec", "duration_sec", "score_db"}));
    EXPECT_EQ(two.size(), 2u);  // the input list is not changed
    EXPECT_EQ(keys_of(two[0]).size(), 3u);
}

}  // namespace
}  // namespace velmar::master
