#include "restore/repair_region.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <vector>

#include "restore/advanced_denoise.h"
#include "restore/de_click.h"
#include "restore/de_clip.h"
#include "restore/de_crackle.h"
#include "restore/de_ess_source.h"
#include "restore/de_hum.h"
#include "restore/de_noise.h"
#include "restore/de_plosive.h"
#include "restore/de_reverb.h"
#include "restore/de_warble.h"
#include "restore/linear_prediction.h"
#include "restore/mix_dereverb.h"
#include "restore/short_dropouts.h"
#include "restore/spectral_repair.h"
#include "restore/transient_reconstruction.h"
#include "restore/uncompress.h"

namespace velmar::restore {
namespace {

constexpr double BASE_MARGIN_SEC = 0.05;
constexpr double WIDE_MARGIN_SEC = 0.15;
constexpr double HUM_MARGIN_SEC = 0.45;
constexpr double WARBLE_MARGIN_SEC = 1.25;
constexpr double CROSSFADE_SEC = 0.005;

double amount_of(std::string_view tool, const RepairParameters& p) {
    if (tool == "de-hum") return p.de_hum_amt;
    if (tool == "de-clip") return p.de_clip_amt;
    if (tool == "de-click") return p.de_click_amt;
    if (tool == "de-crackle") return p.de_crackle_amt;
    if (tool == "de-noise") return p.de_noise_amt;
    if (tool == "de-warble") return p.de_warble_amt;
    if (tool == "de-reverb") return p.de_reverb_amt;
    if (tool == "de-plosive") return p.de_plosive_amt;
    if (tool == "de-ess") return p.de_ess_amt;
    if (tool == "transient-reconstruct") return p.transient_reconstruct_amt;
    if (tool == "mouth-click") return p.mouth_click_amt;
    if (tool == "dropout") return p.dropout_amt;
    if (tool == "spectral") return p.spectral_amt;
    if (tool == "uncompress") return p.uncompress_amt;
    return 0.0;
}

bool is_tool_key(std::string_view name) {
    return std::find(std::begin(REPAIR_TOOL_ORDER), std::end(REPAIR_TOOL_ORDER), name) != std::end(REPAIR_TOOL_ORDER);
}

AudioBuffer reduce_noise(const AudioBuffer& segment, double rate, const RepairParameters& p) {
    if (p.main_repair || p.noise_adaptive || p.noise_multires) {
        DenoiseSettings settings;
        settings.adaptive = p.noise_adaptive;
        settings.sensitivity = p.noise_sensitivity;
        settings.max_reduction_db = p.noise_max_db;
        settings.preserve = p.noise_preserve;
        settings.multires = p.noise_multires;
        return denoise(segment, rate, p.de_noise_amt, p.noise_floor, settings);
    }
    return de_noise(segment, rate, p.de_noise_amt, DE_NOISE_N_FFT, p.noise_floor);
}

AudioBuffer reduce_reverb(const AudioBuffer& segment, double rate, const RepairParameters& p) {
    if (p.stem_repair) {
        MixDereverbSettings settings;
        settings.max_db = p.stem_reverb_max_db;
        settings.preserve = p.stem_reverb_preserve;
        settings.linked = p.stem_reverb_linked;
        return mix_dereverb(segment, rate, p.de_reverb_amt, settings);
    }
    if (p.main_repair) return mix_dereverb(segment, rate, p.de_reverb_amt);
    return de_reverb(segment, rate, p.de_reverb_amt);
}

// The linear ramp from 0 to 1 over `count` points, both ends included.
double ramp_at(std::size_t i, std::size_t count) {
    return count > 1 ? static_cast<double>(i) / static_cast<double>(count - 1) : 0.0;
}

}  // namespace

std::string normalized_tool_name(std::string_view name) {
    const auto blank = [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; };
    while (!name.empty() && blank(name.front())) name.remove_prefix(1);
    while (!name.empty() && blank(name.back())) name.remove_suffix(1);
    std::string out(name);
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

std::size_t repair_margin_frames(const RepairParameters& p, double rate) {
    const std::string delta = p.delta_tool ? normalized_tool_name(*p.delta_tool) : std::string();
    double sec = p.spectral_amt > 0.0 || p.dropout_amt > 0.0 ? WIDE_MARGIN_SEC : BASE_MARGIN_SEC;
    if (p.main_repair && p.de_reverb_amt > 0.0) sec = std::max(sec, WIDE_MARGIN_SEC);
    if (p.de_hum_amt > 0.0 || delta == "de-hum") sec = std::max(sec, HUM_MARGIN_SEC);
    if (p.de_warble_amt > 0.0 || delta == "de-warble") sec = std::max(sec, WARBLE_MARGIN_SEC);
    return static_cast<std::size_t>(std::floor(rate * sec));
}

std::size_t repair_crossfade_frames(double rate, std::size_t region_frames) {
    return static_cast<std::size_t>(std::floor(std::min(CROSSFADE_SEC * rate, static_cast<double>(region_frames) / 2.0)));
}

AudioBuffer run_repair_tool(std::string_view tool, const AudioBuffer& segment, double rate, const RepairParameters& p,
                            std::size_t region_start, std::size_t region_end) {
    const double amount = amount_of(tool, p);
    if (!(amount > 0.0)) return segment;
    if (tool == "de-hum") {
        DeHumSettings settings;
        settings.base_hz = p.de_hum_base_hz;
        settings.harmonics = p.de_hum_harmonics;
        settings.enhanced = p.main_repair;
        settings.dynamic = p.hum_dynamic;
        return de_hum(segment, rate, amount, settings);
    }
    if (tool == "de-clip") {
        DeClipSettings settings;
        settings.threshold_db = p.de_clip_threshold_db;
        settings.enhanced = p.main_repair;
        settings.iterative = p.clip_iterative;
        return de_clip(segment, rate, amount, settings);
    }
    if (tool == "de-click") {
        DeClickSettings settings;
        settings.freq_bias = p.de_click_bias;
        settings.enhanced = p.main_repair;
        settings.sensitivity = p.click_sensitivity;
        settings.strength = p.click_sensitivity ? p.click_strength * amount : p.click_strength;
        return de_click(segment, rate, amount, settings);
    }
    if (tool == "de-crackle") {
        DeCrackleSettings settings;
        settings.freq_bias = p.de_crackle_bias;
        settings.enhanced = p.main_repair;
        return de_crackle(segment, rate, amount, settings);
    }
    if (tool == "de-noise") return reduce_noise(segment, rate, p);
    if (tool == "de-warble") return de_warble(segment, rate, amount, p.de_warble_max_cents, p.de_warble_preserve);
    if (tool == "de-reverb") return reduce_reverb(segment, rate, p);
    if (tool == "de-plosive") return de_plosive(segment, rate, amount);
    if (tool == "de-ess") return de_ess_source(segment, rate, amount, p.stem_ess_hz, p.stem_ess_max_db);
    if (tool == "transient-reconstruct") {
        return transient_reconstruct(segment, rate, amount, p.transient_max_lift_db, p.transient_focus_hz, p.main_repair);
    }
    if (tool == "mouth-click") return de_mouth_click(segment, rate, amount, p.click_sensitivity, p.click_strength);
    if (tool == "dropout") return short_dropouts(segment, rate, amount, &repair_predict_gap);
    if (tool == "spectral") {
        return spectral_repair(segment, rate, region_start, region_end, p.spectral_low, p.spectral_high, amount,
                               p.spectral_replace);
    }
    if (tool == "uncompress") return uncompress(segment, static_cast<int>(rate), amount, p.uncompress_thr);
    return segment;
}

RegionChange repair_region_in_place(AudioBuffer& audio, double rate, std::size_t start, std::size_t end,
                                    const RepairParameters& parameters) {
    const std::size_t n = audio.frames();
    start = std::min(start, n);
    end = std::clamp(end, start, n);
    const bool delta_mode = parameters.delta_tool.has_value();
    const std::string delta = delta_mode ? normalized_tool_name(*parameters.delta_tool) : std::string();
    if (end <= start) {
        // Nothing was repaired, so nothing was removed either.
        if (delta_mode) {
            for (auto& channel : audio.channels) std::fill(channel.begin(), channel.end(), 0.0);
        }
        return {};
    }

    const std::size_t margin = repair_margin_frames(parameters, rate);
    const std::size_t length = end - start;
    const std::size_t xf = repair_crossfade_frames(rate, length);
    const bool fade = xf > 0 && length > 2 * xf;
    const std::size_t a = start > margin ? start - margin : 0;
    const std::size_t b = std::min(n, end + margin);
    const std::size_t rs = start - a;
    const std::size_t re = end - a;
    const std::size_t channels = audio.channel_count();
    RegionChange change;
    change.samples = length * channels;

    RepairParameters p = parameters;
    if (!p.uncompress_thr && (p.uncompress_amt > 0.0 || delta == "uncompress")) {
        p.uncompress_thr = uncompress_threshold_db(audio, static_cast<int>(rate));
    }

    // The untouched working segment. When it covers the whole buffer it is the buffer itself: the
    // tools never modify their input, and every frame below is read before it is written.
    AudioBuffer copy;
    if (a > 0 || b < n) {
        copy = AudioBuffer(channels, 0);
        for (std::size_t c = 0; c < channels; ++c) {
            copy[c].assign(audio[c].begin() + static_cast<std::ptrdiff_t>(a), audio[c].begin() + static_cast<std::ptrdiff_t>(b));
        }
    }
    const AudioBuffer& segment = a > 0 || b < n ? copy : audio;

    if (delta_mode) {
        // The difference one tool made inside the region (what it added, for transient
        // reconstruction; what it removed, for every other tool), silence elsewhere.
        AudioBuffer residual = is_tool_key(delta) ? run_repair_tool(delta, segment, rate, p, rs, re) : segment;
        const bool added = delta == "transient-reconstruct";
        for (std::size_t c = 0; c < channels; ++c) {
            std::vector<double>& r = residual[c];
            for (std::size_t i = 0; i < length; ++i) {
                const double untouched = segment[c][rs + i];
                const double repaired = r[rs + i];
                double v = added ? repaired - untouched : untouched - repaired;
                if (fade) {
                    if (i < xf) v *= ramp_at(i, xf);
                    else if (i >= length - xf) v *= ramp_at(length - 1 - i, xf);
                }
                r[rs + i] = v;
                change.sum_of_squares += v * v;
            }
        }
        for (std::size_t c = 0; c < channels; ++c) {
            std::vector<double>& out = audio[c];
            std::fill(out.begin(), out.end(), 0.0);
            std::copy_n(residual[c].begin() + static_cast<std::ptrdiff_t>(rs), length, out.begin() + static_cast<std::ptrdiff_t>(start));
        }
        return change;
    }

    AudioBuffer work;
    bool ran = false;
    for (const std::string_view tool : REPAIR_TOOL_ORDER) {
        if (!(amount_of(tool, p) > 0.0)) continue;
        work = run_repair_tool(tool, ran ? work : segment, rate, p, rs, re);
        ran = true;
    }
    if (!ran) return change;

    // Splice the region back; the crossfades start and end on the untouched audio.
    for (std::size_t c = 0; c < channels; ++c) {
        std::vector<double>& out = audio[c];
        for (std::size_t i = 0; i < length; ++i) {
            const double untouched = segment[c][rs + i];
            const double repaired = work[c][rs + i];
            double v = repaired;
            if (fade) {
                if (i < xf) {
                    const double r = ramp_at(i, xf);
                    v = untouched * (1.0 - r) + repaired * r;
                } else if (i >= length - xf) {
                    const double r = ramp_at(i - (length - xf), xf);
                    v = untouched * r + repaired * (1.0 - r);
                }
            }
            change.sum_of_squares += (untouched - v) * (untouched - v);
            out[start + i] = v;
        }
    }
    return change;
}

AudioBuffer repair_region(const AudioBuffer& audio, double rate, std::size_t start, std::size_t end,
                          const RepairParameters& parameters) {
    AudioBuffer out = audio;
    repair_region_in_place(out, rate, start, end, parameters);
    return out;
}

}  // namespace velmar::restore
