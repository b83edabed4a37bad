// The master core's own rules: the stereo song with the EQ of its separated targets.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <limits>
#include <string>

#include "cli/command_line.h"

#include "core/engine_error.h"
#include "commands/master_command.h"
#include "processors/tonal_eq.h"
#include "render/render_cache.h"
#include "unit/render/render_test_support.h"

namespace velmar::master {
namespace master_command_test {

using text::Json;

constexpr int RATE = 44100;

std::vector<Stem> targets(std::size_t frames) {
    std::vector<Stem> stems(4);
    for (std::size_t i = 0; i < stems.size(); ++i) {
        stems[i].audio = test::stereo_noise(0.2, static_cast<double>(frames) / RATE, RATE, 20 + static_cast<unsigned>(i));
    }
    return stems;
}

Json specs_named(std::vector<const char*> names) {
    Json specs = Json::array();
    for (const char* name : names) specs.push_back(Json{{"path", std::string(name) + ".wav"}, {"name", name}});
    return specs;
}

std::string failure_of(const AudioBuffer& song, const std::vector<Stem>& stems, const Json& specs) {
    try {
        apply_stereo_stem_eq(song, RATE, stems, specs);
    } catch (const EngineError& e) {
        return e.kind() + ": " + e.what();
    }
    return "no failure";
}

TEST(StereoStemEq, FlatTargetsGiveTheSongSampleForSample) {
    const AudioBuffer song = test::stereo_noise(0.5, 0.5, RATE, 1);
    const std::vector<Stem> stems = targets(song.frames());
    const AudioBuffer result =
        apply_stereo_stem_eq(song, RATE, stems, specs_named({"Vocals", "Drums", "Bass", "Other"}));
    EXPECT_TRUE(test::same_samples(result, song));
}

TEST(StereoStemEq, AddsTheEqDeltaOfEachTarget) {
    const AudioBuffer song = test::stereo_noise(0.5, 0.5, RATE, 2);
    const std::vector<Stem> stems = targets(song.frames());
    Json specs = specs_named({"Vocals", "Drums", "Bass", "Other"});
    const Json band = {{"kind", "peak"}, {"freq", 2500.0}, {"gain", 4.0}, {"q", 1.0}};
    specs[2]["eq"] = Json::array({band});
    const AudioBuffer result = apply_stereo_stem_eq(song, RATE, stems, specs);
    const dsp::EqBand eq{.kind = "peak", .freq = 2500.0, .gain = 4.0, .q = 1.0};
    const AudioBuffer bass = dsp::apply_eq(stems[2].audio, RATE, std::vector<dsp::EqBand>{eq});
    for (std::size_t c = 0; c < 2; ++c) {
        for (std::size_t i = 0; i < song.frames(); i += 61) {
            EXPECT_EQ(result[c][i], song[c][i] + (bass[c][i] - stems[2].audio[c][i]));
        }
    }
}

TEST(StereoStemEq, RefusesWrongTargets) {
    const AudioBuffer song = test::stereo_noise(0.5, 0.3, RATE, 3);
    const std::vector<Stem> stems = targets(song.frames());
    const std::string naming = "ValueError: Stem EQ requires four correctly named targets";
    EXPECT_EQ(failure_of(song, stems, specs_named({"Drums", "Vocals", "Bass", "Other"})), naming);
    EXPECT_EQ(failure_of(song, stems, specs_named({"Vocals", "Drums", "Bass"})), naming);
    EXPECT_EQ(failure_of(song, std::vector<Stem>(stems.begin(), stems.begin() + 3),
                         specs_named({"Vocals", "Drums", "Bass", "Other"})),
              naming);

    const std::vector<Stem> short_targets = targets(song.frames() - 1);
    EXPECT_EQ(failure_of(song, short_targets, specs_named({"Vocals", "Drums", "Bass", "Other"})),
              "ValueError: Stem EQ targets must match the original stereo song");

    Json too_many = specs_named({"Vocals", "Drums", "Bass", "Other"});
    too_many[0]["eq"] = Json::array();
    for (int i = 0; i < 8; ++i) too_many[0]["eq"].push_back(Json{{"kind", "peak"}, {"freq", 1000.0 + i}, {"gain", 1.0}});
    EXPECT_EQ(failure_of(song, stems, too_many), "ValueError: Stem EQ supports seven bands per target");
}

struct OutputFolder {
    std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("velmar-master-core-" + std::to_string(::getpid()));
    OutputFolder() { std::filesystem::create_directories(dir); }
    ~OutputFolder() { std::filesystem::remove_all(dir); }
};

std::string master_failure(const Json& record, const AudioBuffer& song) {
    const DecodedInput decoded{&song, RATE};
    try {
        master_core(record, nullptr, &decoded);
    } catch (const EngineError& e) {
        return e.kind() + ": " + e.what();
    }
    return "no failure";
}

// The worker's road (audio already decoded, options as JSON gave them): a render that could
// only write silence is refused before anything is rendered, in the words `analyze` uses for
// the same selection, and nothing is written. A JSON number beyond the doubles (1e400) reads as
// an infinite input gain.
TEST(MasterCore, RefusesARenderThatCouldOnlyWriteSilence) {
    const OutputFolder folder;
    const std::string output = (folder.dir / "out.wav").string();
    Json defaults = cli::option_defaults("master");
    defaults["input"] = "song.wav";
    defaults["output"] = output;
    const AudioBuffer song = test::stereo_noise(0.25, 1.0, RATE, 11);
    AudioBuffer silent(2, RATE);
    AudioBuffer not_a_number(2, RATE);
    AudioBuffer at_the_floor(2, RATE);
    // Half a second of noise, then a second of silence.
    AudioBuffer loud_then_silent(2, RATE * 3 / 2);
    for (std::size_t c = 0; c < 2; ++c) {
        std::copy_n(song[c].begin(), RATE / 2, loud_then_silent[c].begin());
        std::fill(not_a_number[c].begin(), not_a_number[c].end(), std::numeric_limits<double>::quiet_NaN());
        std::fill(at_the_floor[c].begin(), at_the_floor[c].end(), -1e-9);
    }
    const std::string no_signal =
        "ValueError: The selected audio contains no audible signal. Check that the source file was exported "
        "with audio, then try again.";
    const double infinity = std::numeric_limits<double>::infinity();
    struct Case {
        const char* what;
        const AudioBuffer* audio;
        Json changes;
        std::string failure;
    };
    const Case cases[] = {
        {"silent", &silent, Json::object(), no_signal},
        {"all NaN", &not_a_number, Json::object(), no_signal},
        {"no sample above 1e-9", &at_the_floor, Json::object(), no_signal},
        {"silent once trimmed", &loud_then_silent, Json{{"trim_start", 0.6}}, no_signal},
        // 1 s at 44.1 kHz less 0.7 s and 0.6 s leaves no frame.
        {"crossing trims", &song, Json{{"trim_start", 0.7}, {"trim_end", 0.6}},
         "ValueError: The selected audio is 0.000 s long; at least 0.4 s is needed to measure its loudness. "
         "Check the trims and the source file."},
        {"input gain -infinity", &song, Json{{"input_gain_db", -infinity}},
         "ValueError: The input gain of -inf dB lowers the song's peak to -inf dBFS, where no audible signal is "
         "left. Raise the input gain, then try again."},
        {"input gain +infinity", &song, Json{{"input_gain_db", infinity}},
         "ValueError: The input gain of +inf dB raises the song's peak to +inf dBFS, more than the +240.0 dBFS "
         "the chain can bring back under its ceiling. Lower the input gain, then try again."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Json record = defaults;
        for (auto it = c.changes.begin(); it != c.changes.end(); ++it) record[it.key()] = it.value();
        EXPECT_EQ(master_failure(record, *c.audio), c.failure);
        EXPECT_TRUE(std::filesystem::is_empty(folder.dir));
    }
}

// The meter's -70 LUFS gate decides, not the samples: a quiet but real song (noise peaking
// at -54 dBFS, about -55 LUFS) masters; taken 20 dB further down by the input gain, its peak
// still far above the 1e-9 sample floor, its blocks all fall under the gate and the render
// is refused before anything is written.
TEST(MasterCore, AQuietSongMastersAndOneUnderTheLoudnessGateIsRefused) {
    const OutputFolder folder;
    const std::string output = (folder.dir / "out.wav").string();
    Json record = cli::option_defaults("master");
    record["input"] = "song.wav";
    record["output"] = output;
    const AudioBuffer quiet = test::stereo_noise(0.002, 1.0, RATE, 12);
    const DecodedInput decoded{&quiet, RATE};
    const Json report = master_core(record, nullptr, &decoded);
    const double before = report.at("before").at("lufs").get<double>();
    EXPECT_GT(before, -60.0);
    EXPECT_LT(before, -50.0);
    EXPECT_GT(report.at("after").at("lufs").get<double>(), before + 10.0);
    EXPECT_TRUE(std::filesystem::exists(output));
    std::filesystem::remove(output);

    record["input_gain_db"] = -20.0;
    EXPECT_EQ(master_failure(record, quiet).rfind("ValueError: The input gain of -20.0 dB lowers the song's peak to ", 0),
              0u);
    EXPECT_TRUE(std::filesystem::is_empty(folder.dir));
}

// A file that cannot be written fails the render with the system's words once the metrics
// are done, whether the write fails before its samples are converted or not; nothing is left.
TEST(MasterCore, AnOutputThatCannotBeWrittenFailsTheRender) {
    const OutputFolder folder;
    Json record = cli::option_defaults("master");
    record["input"] = "song.wav";
    record["output"] = (folder.dir / "missing" / "out.wav").string();
    const AudioBuffer song = test::stereo_noise(0.2, 1.0, RATE, 31);
    EXPECT_EQ(master_failure(record, song).rfind("FileNotFoundError: ", 0), 0u);
    EXPECT_TRUE(std::filesystem::is_empty(folder.dir));
}

// The worker's audibility check reads a source it has checked once from the readings kept with
// the checkpoints, and only that source: planted readings of silence refuse a repeat of the
// same request, while another trim is measured afresh and renders; a loudness read at one
// input gain decides for that gain only.
TEST(MasterCore, TheWorkerTakesKeptAudibilityReadingsForTheSameSourceOnly) {
    const OutputFolder folder;
    Json record = cli::option_defaults("master");
    record["input"] = "song.wav";
    record["output"] = (folder.dir / "out.wav").string();
    const AudioBuffer song = test::stereo_noise(0.25, 1.0, RATE, 13);
    const DecodedInput decoded{&song, RATE};
    RenderCache cache(std::int64_t{1} << 30);
    const auto failure = [&](const Json& request) -> std::string {
        try {
            master_core(request, &cache, &decoded);
        } catch (const EngineError& e) {
            return e.kind() + ": " + e.what();
        }
        return "no failure";
    };
    ASSERT_EQ(failure(record), "no failure");

    SourceReadings silent;
    silent.lufs = -80.0;
    cache.keep_source_readings(silent);
    EXPECT_EQ(failure(record),
              "ValueError: The selected audio contains no audible signal. Check that the source file was exported "
              "with audio, then try again.");
    Json trimmed = record;
    trimmed["trim_start"] = 0.25;
    EXPECT_EQ(failure(trimmed), "no failure");

    SourceReadings gate;
    gate.lufs = -20.0;
    gate.at_gain = SourceReadings::AtGain{-6.0, -80.0};
    cache.keep_source_readings(gate);
    trimmed["input_gain_db"] = -6.0;
    EXPECT_EQ(failure(trimmed).rfind("ValueError: The input gain of -6.0 dB lowers the song's peak to ", 0), 0u);
    trimmed["input_gain_db"] = -6.5;
    EXPECT_EQ(failure(trimmed), "no failure");
}

}  // namespace
}  // namespace velmar::master
