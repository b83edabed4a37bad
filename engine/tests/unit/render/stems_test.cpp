#include "render/stems.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "core/engine_error.h"
#include "io/audio_file.h"
#include "unit/io/io_test_support.h"

namespace velmar::master {
namespace stems_test {

using io::test::ScratchDir;

constexpr int RATE = 48000;

// Uniform noise in [-amplitude, amplitude), the same on both channels, from a fixed seed.
std::vector<double> noise(std::size_t frames, std::uint32_t seed, double amplitude = 0.3) {
    std::mt19937 generator(seed);
    std::vector<double> x(frames);
    for (double& v : x) v = amplitude * (2.0 * (generator() / 4294967296.0) - 1.0);
    return x;
}

AudioBuffer stereo(const std::vector<double>& mono) {
    AudioBuffer audio(2, mono.size());
    audio[0] = mono;
    audio[1] = mono;
    return audio;
}

AudioBuffer constant(std::size_t frames, double value) {
    AudioBuffer audio(2, frames);
    for (auto& channel : audio.channels) channel.assign(frames, value);
    return audio;
}

// `x` moved `delay` samples later (zeros in front; negative: earlier, zeros at the end).
std::vector<double> shifted(const std::vector<double>& x, long delay) {
    std::vector<double> y(x.size(), 0.0);
    for (std::size_t i = 0; i < x.size(); ++i) {
        const long source = static_cast<long>(i) - delay;
        if (source >= 0 && source < static_cast<long>(x.size())) y[i] = x[static_cast<std::size_t>(source)];
    }
    return y;
}

std::string write_stem(const ScratchDir& dir, const std::string& file, const AudioBuffer& audio, int rate = RATE) {
    const std::string path = dir.file(file);
    io::save_audio(path, audio, rate, io::SampleFormat::FLOAT);
    return path;
}

text::Json spec(const std::string& path, const std::string& name = "", double gain_db = 0.0) {
    text::Json entry = {{"path", path}};
    if (!name.empty()) entry["name"] = name;
    if (gain_db != 0.0) entry["gain_db"] = gain_db;
    return entry;
}

EngineError load_failure(const text::Json& specs) {
    try {
        load_stems(specs);
    } catch (const EngineError& error) {
        return error;
    }
    return EngineError("", "no failure");
}

TEST(LoadStems, RefusesFewerThanTwoOrMoreThanTwelveStems) {
    for (const std::size_t count : {0u, 1u, 13u}) {
        text::Json specs = text::Json::array();
        for (std::size_t i = 0; i < count; ++i) specs.push_back(spec("/nonexistent/stem.wav"));
        const EngineError error = load_failure(specs);
        EXPECT_EQ(error.kind(), "ValueError");
        EXPECT_EQ(error.message(), std::string("stem mastering takes 2 to 12 stems, got ").append(std::to_string(count)));
    }
}

TEST(LoadStems, RefusesMixedSampleRatesNamingEveryStem) {
    const ScratchDir dir;
    const text::Json specs = {spec(write_stem(dir, "Drums.wav", constant(4800, 0.1), 44100)),
                              spec(write_stem(dir, "b.wav", constant(4800, 0.1), 48000), "Bass"),
                              spec(write_stem(dir, "c.wav", constant(4800, 0.1), 48000), "Keys")};
    const EngineError error = load_failure(specs);
    EXPECT_EQ(error.kind(), "ValueError");
    EXPECT_EQ(error.message(), "stems must share one sample rate; got Drums 44100 Hz, Bass 48000 Hz, Keys 48000 Hz");
}

TEST(LoadStems, RefusesBadSpecsBeforeReadingFiles) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        text::Json second;
        std::string kind;
        std::string message;
    };
    const std::vector<Case> cases = {
        {{{"name", "Bass"}}, "KeyError", "'path'"},
        {{{"path", 3}}, "TypeError", "stem 2: 'path' must be a string"},
        {"b.wav", "TypeError", "stem 2 must be a JSON object with a 'path'"},
        {{{"path", "b.wav"}, {"gain_db", "3"}}, "TypeError", "stem 'b': 'gain_db' must be a number"},
        {{{"path", "b.wav"}, {"gain_db", nan}}, "ValueError",
         "stem 'b' has a gain_db of nan; a stem gain must be a finite number of dB"},
        {{{"path", "b.wav"}, {"gain_db", -inf}}, "ValueError",
         "stem 'b' has a gain_db of -inf; a stem gain must be a finite number of dB"},
        // Finite, but 10^(gain / 20) overflows: the same NaN mix would follow.
        {{{"path", "b.wav"}, {"gain_db", 7000.0}}, "ValueError",
         "stem 'b' has a gain_db of 7000.0; a stem gain must be a finite number of dB"},
    };
    for (const Case& c : cases) {
        const EngineError error = load_failure(text::Json{spec("/nonexistent/a.wav"), c.second});
        EXPECT_EQ(error.kind(), c.kind) << c.second.dump();
        EXPECT_EQ(error.message(), c.message) << c.second.dump();
    }
    EXPECT_EQ(load_failure(text::Json::object()).message(), "the stems must be a JSON list of stem objects");
    // A valid list of specs whose files are missing fails in the loader.
    EXPECT_EQ(load_failure(text::Json{spec("/nonexistent/a.wav"), spec("/nonexistent/b.wav")}).kind(),
              "LibsndfileError");
}

TEST(ParseStemSpecs, AcceptsOnlyAJsonList) {
    EXPECT_EQ(parse_stem_specs(R"([{"path": "a.wav"}, {"path": "b.wav"}])").size(), 2u);
    try {
        parse_stem_specs(R"({"path": "a.wav"})");
        FAIL() << "expected a failure";
    } catch (const EngineError& error) {
        EXPECT_EQ(error.kind(), "ValueError");
    }
    try {
        parse_stem_specs("[{");
        FAIL() << "expected a failure";
    } catch (const EngineError& error) {
        EXPECT_EQ(error.kind(), "JSONDecodeError");
    }
}

TEST(LoadStems, NamesPadsAndReportsInOrder) {
    const ScratchDir dir;
    const text::Json specs = {
        spec(write_stem(dir, "Drums.wav", stereo(noise(5 * RATE, 1)))),               // no name: "Drums"
        {{"path", write_stem(dir, "bass.take2.wav", stereo(noise(3 * RATE, 2)))}, {"name", ""}, {"gain_db", -3}},
        spec(write_stem(dir, "k.wav", stereo(noise(5 * RATE - 48, 3))), "Keys", 1.5),
    };
    const LoadedStems loaded = load_stems(specs);
    ASSERT_EQ(loaded.stems.size(), 3u);
    EXPECT_EQ(loaded.sample_rate, RATE);
    EXPECT_EQ(loaded.stems[1].name, "bass.take2");
    EXPECT_EQ(loaded.stems[1].gain_db, -3.0);
    EXPECT_EQ(loaded.stems[2].index, 2u);
    for (const Stem& stem : loaded.stems) {
        EXPECT_EQ(stem.audio.channel_count(), 2u);
        EXPECT_EQ(stem.audio.frames(), 5u * RATE);
    }
    // The padding is silence after the stem's own audio.
    EXPECT_NE(loaded.stems[1].audio[0][3 * RATE - 1], 0.0);
    EXPECT_EQ(loaded.stems[1].audio[0][3 * RATE], 0.0);
    EXPECT_EQ(loaded.stems[1].audio[1][5 * RATE - 1], 0.0);

    const text::Json& report = loaded.report;
    std::vector<std::string> keys;
    for (const auto& [key, value] : report.items()) keys.push_back(key);
    EXPECT_EQ(keys, (std::vector<std::string>{"count", "sample_rate", "duration_sec", "names", "padded", "alignment",
                                              "duplicates"}));
    EXPECT_TRUE(report["count"].is_number_integer());
    EXPECT_EQ(report["count"], 3);
    EXPECT_TRUE(report["sample_rate"].is_number_integer());
    EXPECT_EQ(report["duration_sec"], 5.0);
    EXPECT_EQ(report["names"], (text::Json{"Drums", "bass.take2", "Keys"}));
    // 48 frames at 48 kHz are 1 ms.
    EXPECT_EQ(report["padded"], (text::Json{{{"name", "bass.take2"}, {"added_sec", 2.0}},
                                            {{"name", "Keys"}, {"added_sec", 0.001}}}));
    EXPECT_EQ(report["alignment"], text::Json::array());  // three unrelated noises
    EXPECT_EQ(report["duplicates"], text::Json::array());
}

std::vector<Stem> stems_of(const std::vector<std::vector<double>>& monos) {
    std::vector<Stem> stems;
    for (std::size_t i = 0; i < monos.size(); ++i) {
        Stem stem;
        stem.name = std::string("s").append(std::to_string(i));
        stem.audio = stereo(monos[i]);
        stem.index = i;
        stems.push_back(std::move(stem));
    }
    return stems;
}

TEST(StemAlignment, ReportsConfidentOffsetsOfOneSampleOrMore) {
    const std::vector<double> first = noise(3 * RATE, 7);
    std::vector<double> half_sample(first.size(), 0.0);  // (x[n] + x[n-1]) / 2: delayed by 0.5 sample
    for (std::size_t i = 1; i < first.size(); ++i) half_sample[i] = 0.5 * (first[i] + first[i - 1]);
    std::vector<double> inverted = shifted(first, 100);
    for (double& v : inverted) v = -v;
    const std::vector<Stem> stems = stems_of({
        first,
        shifted(first, 240),  // 5 ms later
        noise(3 * RATE, 8),   // unrelated: peak height far below 0.25
        shifted(first, -48),  // 1 ms earlier
        half_sample,          // under one sample: not reported
        inverted,             // negative peak: not a confident match
        shifted(first, 2000), // beyond the 20 ms search range
    });
    const text::Json offsets = stem_alignment(stems, RATE);
    ASSERT_EQ(offsets.size(), 2u) << offsets.dump();
    EXPECT_EQ(offsets[0]["name"], "s1");
    EXPECT_EQ(offsets[0]["offset_samples"], 240.0);
    EXPECT_EQ(offsets[0]["offset_ms"], 5.0);
    EXPECT_GT(offsets[0]["confidence"].get<double>(), 0.9);
    EXPECT_EQ(offsets[1]["name"], "s3");
    EXPECT_EQ(offsets[1]["offset_samples"], -48.0);
    EXPECT_EQ(offsets[1]["offset_ms"], -1.0);
    std::vector<std::string> keys;
    for (const auto& [key, value] : offsets[0].items()) keys.push_back(key);
    EXPECT_EQ(keys, (std::vector<std::string>{"name", "offset_samples", "offset_ms", "confidence"}));
}

TEST(StemAlignment, SearchesTheLoudestTwentySecondsOfTheFirstStem) {
    // 50 s at 8 kHz: the first stem is silent except for 10 s of noise from 30 s on, and the
    // second is that stem 4 ms later. Only a window that reaches the noise can find the lag.
    constexpr int rate = 8000;
    std::vector<double> first(50 * rate, 0.0);
    const std::vector<double> burst = noise(10 * rate, 11);
    std::copy(burst.begin(), burst.end(), first.begin() + 30 * rate);
    const text::Json offsets = stem_alignment(stems_of({first, shifted(first, 32)}), rate);
    ASSERT_EQ(offsets.size(), 1u);
    EXPECT_EQ(offsets[0]["offset_samples"], 32.0);
    EXPECT_EQ(offsets[0]["offset_ms"], 4.0);
}

TEST(StemAlignment, SkipsSilentStems) {
    const std::vector<double> first = noise(RATE, 3);
    EXPECT_EQ(stem_alignment(stems_of({first, std::vector<double>(RATE, 0.0)}), RATE), text::Json::array());
    EXPECT_EQ(stem_alignment(stems_of({std::vector<double>(RATE, 0.0), first}), RATE), text::Json::array());
}

TEST(StemDuplicates, FlagsCopiesAndInvertedCopies) {
    const std::vector<double> a = noise(2 * RATE, 21);
    std::vector<double> inverted_half = a;
    for (double& v : inverted_half) v *= -0.5;
    std::vector<double> nearly = a;  // a plus 10 % of another noise of the same power
    const std::vector<double> other = noise(2 * RATE, 22);
    for (std::size_t i = 0; i < nearly.size(); ++i) nearly[i] += 0.1 * other[i];
    const text::Json pairs = stem_duplicates(stems_of({a, other, inverted_half, nearly, std::vector<double>(2 * RATE, 0.0)}));
    // a.nearly / (|a| |nearly|) = 1 / sqrt(1 + 0.01) = 0.995 for independent noises of equal
    // power: below 0.999, so only the exact and inverted copies count.
    ASSERT_EQ(pairs.size(), 1u) << pairs.dump();
    EXPECT_EQ(pairs[0], (text::Json{{"a", "s0"}, {"b", "s2"}, {"correlation", 1.0}}));
}

TEST(StemDuplicates, ThresholdIsInclusive) {
    const std::vector<double> a = noise(RATE, 31);
    const std::vector<double> other = noise(RATE, 32);
    std::vector<double> nearly = a;
    for (std::size_t i = 0; i < nearly.size(); ++i) nearly[i] += 0.1 * other[i];
    const text::Json loose = stem_duplicates(stems_of({a, nearly}), 0.99);
    ASSERT_EQ(loose.size(), 1u);
    EXPECT_NEAR(loose[0]["correlation"].get<double>(), 1.0 / std::sqrt(1.01), 2e-3);
    // A threshold equal to the measured correlation still reports the pair.
    EXPECT_EQ(stem_duplicates(stems_of({a, nearly}), loose[0]["correlation"].get<double>() - 5e-6).size(), 1u);
}

std::vector<Stem> constant_stems(std::size_t count, double value, double gain_db) {
    std::vector<Stem> stems;
    for (std::size_t i = 0; i < count; ++i) {
        Stem stem;
        stem.name = std::string("c").append(std::to_string(i));
        stem.gain_db = gain_db;
        stem.audio = constant(RATE, value);
        stem.index = i;
        stems.push_back(std::move(stem));
    }
    return stems;
}

TEST(SumStems, TrimsABusPeakingAboveTheHeadroom) {
    // Two constant stems of 0.5 (-6.0206 dBFS) at +2.5 dB each sum to 10^(2.5/20): +2.5 dBFS.
    // The trim is -1 - 2.5 = -3.5 dB; each stem reads -6.0206 + 2.5 = -3.52, then -7.02.
    std::vector<Stem> stems = constant_stems(2, 0.5, 2.5);
    const SummedStems summed = sum_stems(stems, RATE);
    const text::Json& report = summed.report;
    EXPECT_EQ(report["summed_peak_db"], 2.5);
    EXPECT_EQ(report["headroom_trim_db"], -3.5);
    for (const text::Json& entry : report["stems"]) {
        EXPECT_EQ(entry["gain_db"], 2.5);
        EXPECT_EQ(entry["peak_db"], -7.02);
        EXPECT_EQ(entry["rms_db"], -7.02);
    }
    // The sum now peaks at the headroom, -1 dBFS = 0.891251; each stem at half of it.
    const double headroom = std::pow(10.0, -1.0 / 20.0);
    EXPECT_NEAR(summed.audio[0][0], headroom, 1e-12);
    EXPECT_NEAR(summed.audio[1][RATE - 1], headroom, 1e-12);
    EXPECT_NEAR(summed.summed_peak, std::pow(10.0, 2.5 / 20.0), 1e-12);
    for (const Stem& stem : stems) {
        EXPECT_TRUE(stem.audio.empty());  // the loaded buffer became the scaled one
        ASSERT_EQ(stem.scaled.frames(), static_cast<std::size_t>(RATE));
        EXPECT_NEAR(stem.scaled[0][100], headroom / 2.0, 1e-12);
        EXPECT_EQ(stem.loaded_peak, 0.5);
    }
    std::vector<std::string> keys;
    for (const auto& [key, value] : report.items()) keys.push_back(key);
    EXPECT_EQ(keys, (std::vector<std::string>{"stems", "band_contributions", "summed_peak_db", "headroom_trim_db"}));
    keys.clear();
    for (const auto& [key, value] : report["stems"][0].items()) keys.push_back(key);
    EXPECT_EQ(keys, (std::vector<std::string>{"name", "gain_db", "peak_db", "rms_db", "band_power_db"}));
}

TEST(SumStems, LeavesASumAtOrBelowTheHeadroomAlone) {
    struct Case {
        double value;
        double gain_db;
        double summed_peak_db;
        double stem_peak_db;
    };
    // 2 x 0.5 x 10^(-1/20) is exactly 10^(-1/20): a peak of exactly -1 dBFS is not trimmed.
    // 2 x 0.25 = 0.5: -6.02 dBFS, each stem -12.04.
    for (const Case& c : {Case{0.5, -1.0, -1.0, -7.02}, Case{0.25, 0.0, -6.02, -12.04}}) {
        std::vector<Stem> stems = constant_stems(2, c.value, c.gain_db);
        const SummedStems summed = sum_stems(stems, RATE);
        EXPECT_EQ(summed.report["summed_peak_db"], c.summed_peak_db);
        EXPECT_EQ(summed.report["headroom_trim_db"], 0.0);
        EXPECT_EQ(summed.report["stems"][0]["peak_db"], c.stem_peak_db);
        EXPECT_EQ(summed.report["stems"][1]["rms_db"], c.stem_peak_db);
        EXPECT_EQ(summed.audio[0][7], 2.0 * c.value * std::pow(10.0, c.gain_db / 20.0));
    }
}

TEST(SumStems, SilentStemsReadMinus120AndKeepItUnderATrim) {
    // 0.9 + 0.9 + 0 = 1.8: 20 log10(1.8) = 5.1055 dBFS, trim -1 - 5.1055 = -6.1055. A stem of
    // 0.9 reads -0.915 -> -0.92, trimmed -0.92 - 6.1055 = -7.0255 -> -7.03; the silent one
    // stays at -120.
    std::vector<Stem> stems = constant_stems(3, 0.9, 0.0);
    stems[2].audio = constant(RATE, 0.0);
    const SummedStems summed = sum_stems(stems, RATE);
    EXPECT_EQ(summed.report["summed_peak_db"], 5.11);
    EXPECT_EQ(summed.report["headroom_trim_db"], -6.11);
    EXPECT_EQ(summed.report["stems"][0]["peak_db"], -7.03);
    EXPECT_EQ(summed.report["stems"][1]["rms_db"], -7.03);
    EXPECT_EQ(summed.report["stems"][2]["peak_db"], -120.0);
    EXPECT_EQ(summed.report["stems"][2]["rms_db"], -120.0);
    EXPECT_EQ(stems[2].loaded_peak, 0.0);
    EXPECT_EQ(stems[0].loaded_peak, 0.9);
}

TEST(SumStems, BandContributionsShareEachBandBetweenTheStems) {
    // Two equal noises: each holds about half of every band's power.
    std::vector<Stem> stems = stems_of({noise(RATE, 41), noise(RATE, 42)});
    const SummedStems summed = sum_stems(stems, RATE);
    const text::Json& bands = summed.report["band_contributions"];
    ASSERT_EQ(bands.size(), 7u);
    EXPECT_EQ(bands[0]["band"], "sub");
    EXPECT_EQ(bands[6]["band"], "air");
    for (const text::Json& band : bands) {
        ASSERT_EQ(band["stems"].size(), 2u);
        const double first = band["stems"][0]["share"].get<double>();
        EXPECT_GE(first, band["stems"][1]["share"].get<double>());
        EXPECT_NEAR(first + band["stems"][1]["share"].get<double>(), 100.0, 0.11);
        EXPECT_NEAR(first, 50.0, 15.0);
    }
    EXPECT_EQ(summed.report["stems"][0]["band_power_db"].size(), 7u);
}

TEST(SumStems, TheSumIsTheSampleBySampleTotalOfTheScaledStems) {
    const std::vector<double> a = noise(RATE / 2 + 77, 51), b = noise(RATE / 2 + 77, 52);
    std::vector<Stem> stems = stems_of({a, b});
    stems[1].gain_db = -6.0;
    const double g = std::pow(10.0, -6.0 / 20.0);
    const SummedStems summed = sum_stems(stems, RATE);
    ASSERT_EQ(summed.audio.frames(), a.size());
    for (std::size_t i = 0; i < a.size(); i += 997) {
        EXPECT_EQ(summed.audio[0][i], a[i] + b[i] * g);
        EXPECT_EQ(stems[1].scaled[1][i], b[i] * g);
    }
    EXPECT_EQ(summed.audio[1].back(), a.back() + b.back() * g);
}

TEST(SafeMtime, ZeroForAMissingFile) {
    EXPECT_EQ(safe_mtime("/nonexistent/stem.wav"), 0.0);
    const ScratchDir dir;
    const std::string path = write_stem(dir, "a.wav", constant(10, 0.1));
    EXPECT_GT(safe_mtime(path), 1e9);
}

}  // namespace
}  // namespace velmar::master
