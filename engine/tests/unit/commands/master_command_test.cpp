// The master core's own rules: the stereo song with the EQ of its separated targets.
#include <gtest/gtest.h>

#include "core/engine_error.h"
#include "commands/master_command.h"
#include "processors/tonal_eq.h"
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

}  // namespace
}  // namespace velmar::master
