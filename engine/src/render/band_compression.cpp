// Step 16 of the render chain: two compression stages and impact shaping on three bands.
#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <optional>
#include <string>

#include "dsp/band_split.h"
#include "processors/compressor.h"
#include "processors/transient_shaper.h"
#include "render/plan_values.h"
#include "render/render_pool.h"
#include "render/render_segments.h"

namespace velmar::master {
namespace {

constexpr std::size_t BAND_COUNT = 3;
constexpr double STAGE_MIN_AMOUNT = 0.01;
constexpr double STAGE_MIN_MIX = 0.001;
constexpr double IMPACT_MIN_AMOUNT = 0.001;
constexpr double REFERENCE_FLOOR_DB = -60.0;
constexpr double REFERENCE_CEILING_DB = 0.0;

constexpr std::array<const char*, 6> IMPACT_KEYS = {"impact_low_attack",  "impact_low_sustain",
                                                    "impact_mid_attack",  "impact_mid_sustain",
                                                    "impact_high_attack", "impact_high_sustain"};

struct BandTiming {
    double attack_ms;
    double release_ms;
};

// The compressor of one band for a mode ("punchy", or "glue" for any other word) and amount.
struct StageSettings {
    double ratio;
    std::array<dsp::CompressorSettings, BAND_COUNT> bands;
};

StageSettings stage_settings(const std::string& mode, double amount, int revision) {
    const bool punchy = mode == "punchy";
    const std::array<BandTiming, BAND_COUNT> timing =
        punchy ? std::array<BandTiming, BAND_COUNT>{{{12.0, 115.0}, {9.0, 105.0}, {6.0, 90.0}}}
               : std::array<BandTiming, BAND_COUNT>{{{34.0, 420.0}, {30.0, 380.0}, {24.0, 320.0}}};
    StageSettings stage;
    stage.ratio = punchy ? 1.0 + 1.05 * amount : 1.0 + 0.75 * amount;
    for (std::size_t b = 0; b < BAND_COUNT; ++b) {
        dsp::CompressorSettings& s = stage.bands[b];
        s.attack_ms = timing[b].attack_ms;
        s.release_ms = timing[b].release_ms;
        s.knee_db = punchy ? 3.0 : 9.0;
        s.makeup_db = 0.0;
        s.detector = punchy ? dsp::CompressorDetector::peak : dsp::CompressorDetector::rms;
        s.lookahead_ms = punchy ? 0.0 : 3.0;
        s.sidechain_hpf_hz = punchy ? 0.0 : 80.0;
        s.processing_revision = revision;
    }
    return stage;
}

// One compression stage over the three bands, concurrently on the render pool. With a mix each
// band becomes dry + (compressed - dry) x mix; without one the compressed band. The gain is
// applied in the band's own memory a run at a time as it is computed, so a stage holds no
// copy of a band and no gain envelope as long as the song.
void compress_stage(std::array<AudioBuffer, BAND_COUNT>& bands, double fs, const std::vector<double>& reference_db,
                    double amount, const std::string& mode, const std::optional<double>& mix, int revision) {
    const StageSettings stage = stage_settings(mode, amount, revision);
    std::vector<std::function<void()>> tasks;
    for (std::size_t b = 0; b < BAND_COUNT; ++b) {
        tasks.emplace_back([&, b] {
            AudioBuffer& band = bands[b];
            dsp::compressor_gain_runs(
                band, fs, [&](std::size_t i) { return compression_threshold_db(reference_db[i], b, amount); },
                stage.ratio, stage.bands[b], [&](std::size_t begin, std::span<const double> gain) {
                    for (std::size_t c = 0; c < band.channel_count(); ++c) {
                        double* samples = band[c].data() + begin;
                        if (mix) {
                            const double m = *mix;
                            for (std::size_t i = 0; i < gain.size(); ++i) {
                                const double dry = samples[i];
                                samples[i] = dry + (dry * gain[i] - dry) * m;
                            }
                        } else {
                            for (std::size_t i = 0; i < gain.size(); ++i) samples[i] = samples[i] * gain[i];
                        }
                    }
                });
        });
    }
    render_pool().run_all(tasks);
}

}  // namespace

double compression_threshold_db(double reference_db, std::size_t band, double amount) {
    const double reference = std::clamp(reference_db, REFERENCE_FLOOR_DB, REFERENCE_CEILING_DB);
    return reference + COMP_BAND_OFFSET_DB[band] + COMP_THRESHOLD_START_DB - COMP_THRESHOLD_SPAN_DB * amount;
}

AudioBuffer compress_and_shape(AudioBuffer x, int rate, const text::Json& plan) {
    const double fs = rate;
    const double amount = plan_number(plan, "comp_amount", 0.0);
    const std::string mode = plan_text(plan, "comp_mode", "glue");
    const double mix = std::clamp(plan_number(plan, "comp_mix", 1.0), 0.0, 1.0);
    const double amount_2 = plan_number(plan, "comp_amount_2", 0.0);
    const std::string mode_2 = plan_text(plan, "comp_mode_2", "punchy");
    std::array<double, IMPACT_KEYS.size()> impact{};
    for (std::size_t i = 0; i < IMPACT_KEYS.size(); ++i) impact[i] = plan_number(plan, IMPACT_KEYS[i], 0.0);

    const bool stage_1 = amount > STAGE_MIN_AMOUNT && mix > STAGE_MIN_MIX;
    const bool stage_2 = amount_2 > STAGE_MIN_AMOUNT;
    const bool shaping =
        std::any_of(impact.begin(), impact.end(), [](double v) { return std::abs(v) > IMPACT_MIN_AMOUNT; });
    if (!stage_1 && !stage_2 && !shaping) return x;

    const int revision = plan_revision(plan);
    const double initial_reference_db = plan_number(plan, "source_rms_db", -20.0) + plan_number(plan, "input_gain_db", 0.0);
    // The first stage's reference level is taken from the input before the split writes the
    // low band into the input's own storage.
    std::vector<double> reference;
    if (stage_1) reference = dsp::compressor_reference_db(x, fs, initial_reference_db);
    dsp::ThreeBands split = dsp::split_bands(std::move(x), fs, COMP_SPLIT_LOW_HZ, COMP_SPLIT_HIGH_HZ);
    std::array<AudioBuffer, BAND_COUNT> bands = {std::move(split.low), std::move(split.mid), std::move(split.high)};

    if (stage_1) {
        compress_stage(bands, fs, reference, amount, mode, mix, revision);
        reference = {};
    }
    if (stage_2) {
        // The second stage follows the level of the band sum, read from the bands themselves.
        const std::array<const AudioBuffer*, BAND_COUNT> parts = {&bands[0], &bands[1], &bands[2]};
        reference = dsp::compressor_reference_db(parts, fs, initial_reference_db);
        compress_stage(bands, fs, reference, amount_2, mode_2, std::nullopt, revision);
    }
    if (shaping) {
        std::vector<std::function<void()>> tasks;
        for (std::size_t b = 0; b < BAND_COUNT; ++b) {
            dsp::TransientShapeSettings settings;
            settings.attack_amt = impact[2 * b];
            settings.sustain_amt = impact[2 * b + 1];
            tasks.emplace_back([&bands, b, fs, settings] {
                bands[b] = dsp::transient_shape(std::move(bands[b]), fs, settings);
            });
        }
        render_pool().run_all(tasks);
    }
    // The sum is built in the low band's memory.
    AudioBuffer out = std::move(bands[0]);
    for (std::size_t c = 0; c < out.channel_count(); ++c) {
        std::vector<double>& dst = out[c];
        const std::vector<double>& mid = bands[1][c];
        const std::vector<double>& high = bands[2][c];
        for (std::size_t i = 0; i < dst.size(); ++i) dst[i] = dst[i] + mid[i] + high[i];
    }
    return out;
}

}  // namespace velmar::master
