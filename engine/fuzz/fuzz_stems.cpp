// The stems option on arbitrary text: the list is read, every string `path` is pointed at one of
// three small fixture files (so no input names a file of the machine), and the stems are
// loaded, summed (to finite audio) and rendered with their own settings, or the input is refused
// with the engine's own failure.
#include <cmath>

#include "fuzz_support.h"
#include "io/audio_file.h"
#include "render/stem_path.h"
#include "render/stems.h"

namespace {

using namespace velmar;

constexpr int FIXTURE_RATE = 44100;

// Three stems of different lengths and channel counts, made once per process.
const std::vector<std::string>& fixture_paths() {
    static const std::vector<std::string> paths = [] {
        std::vector<std::string> made;
        const std::size_t lengths[] = {2048, 1500, 1024};
        const std::size_t channels[] = {2, 2, 1};
        for (std::size_t k = 0; k < 3; ++k) {
            AudioBuffer audio(channels[k], lengths[k]);
            for (std::size_t c = 0; c < channels[k]; ++c)
                for (std::size_t i = 0; i < lengths[k]; ++i)
                    audio[c][i] = 0.3 * std::sin(0.05 * static_cast<double>((k + 1) * (c + 1) * i));
            const std::string path = fuzz::scratch_folder() + "/stem" + std::to_string(k) + ".wav";
            io::save_audio(path, audio, FIXTURE_RATE, io::SampleFormat::PCM_16);
            made.push_back(path);
        }
        return made;
    }();
    return paths;
}

void require_finite(const AudioBuffer& audio) {
    for (const auto& channel : audio.channels)
        for (double v : channel) fuzz::require(std::isfinite(v), "finite stem audio");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::vector<std::string>& fixtures = fixture_paths();
    fuzz::refusal_allowed([&] {
        text::Json specs = master::parse_stem_specs(fuzz::as_text(data, size));
        for (std::size_t i = 0; i < specs.size(); ++i) {
            text::Json& spec = specs[i];
            if (!spec.is_object()) continue;
            const auto path = spec.find("path");
            if (path != spec.end() && path->is_string()) {
                *path = fixtures[path->get<std::string>().size() % fixtures.size()];
            }
        }
        master::LoadedStems loaded = master::load_stems(specs);
        master::SummedStems summed = master::sum_stems(loaded.stems, loaded.sample_rate);
        require_finite(summed.audio);
        std::vector<master::RenderStem> stems;
        for (master::Stem& stem : loaded.stems) {
            master::RenderStem render_stem;
            render_stem.name = stem.name;
            render_stem.scaled = std::move(stem.scaled);
            stems.push_back(std::move(render_stem));
        }
        master::carry_stem_settings(stems, specs, summed.report);
        text::Json plan = text::Json::object();
        plan["notes"] = text::Json::array();
        // Extreme per-stem settings may drive the audio out of range; the master road refuses
        // a non-finite render afterwards, so only a crash counts here.
        master::render_stem_path(stems, loaded.sample_rate, plan);
    });
    return 0;
}
