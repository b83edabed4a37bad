#pragma once
// The repair dispatcher: the one way the `repair` command reaches the restoration tools. It runs
// the asked-for tools in one fixed order over a working segment made of the region and a context
// margin on both sides, then writes back the region alone, joined to the untouched audio by short
// linear crossfades; everything outside the region stays exactly as it was. In delta mode it
// gives instead the difference one named tool made inside the region, with silence elsewhere.
// Holds no state between calls.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "core/audio_buffer.h"
#include "restore/noise_profile.h"

namespace velmar::restore {

// Every tool's amount (0 = off) and settings; the defaults are the dispatcher's own.
struct RepairParameters {
    double de_click_amt = 0.0;
    double de_crackle_amt = 0.0;
    double de_hum_amt = 0.0;
    double de_clip_amt = 0.0;
    double de_noise_amt = 0.0;
    double de_ess_amt = 0.0;
    double de_reverb_amt = 0.0;
    double de_plosive_amt = 0.0;
    double de_warble_amt = 0.0;
    double transient_reconstruct_amt = 0.0;
    double uncompress_amt = 0.0;
    double spectral_amt = 0.0;
    double dropout_amt = 0.0;
    double mouth_click_amt = 0.0;

    std::optional<double> uncompress_thr;  // dB; measured over the whole input when absent
    double de_clip_threshold_db = -0.13;
    double de_hum_base_hz = 0.0;  // 0 = adaptive 50/60 Hz
    int de_hum_harmonics = 8;
    double de_click_bias = 0.5;
    double de_crackle_bias = 0.5;
    double de_warble_max_cents = 35.0;
    double de_warble_preserve = 0.72;
    double transient_max_lift_db = 3.0;
    double transient_focus_hz = 120.0;
    std::optional<NoiseFloors> noise_floor;
    std::optional<std::string> delta_tool;  // the name as given; trimmed and lower-cased to select
    double stem_ess_hz = 5200.0;
    std::optional<double> stem_ess_max_db;
    bool stem_reverb_linked = true;
    double stem_reverb_max_db = 6.0;
    double stem_reverb_preserve = 0.9;
    std::optional<double> click_sensitivity;
    double click_strength = 1.0;
    bool noise_adaptive = false;
    double noise_max_db = 18.0;
    double noise_sensitivity = 0.5;
    double noise_preserve = 0.75;
    bool noise_multires = false;
    bool clip_iterative = false;
    double spectral_low = 100.0;
    double spectral_high = 10000.0;
    bool spectral_replace = false;
    bool hum_dynamic = false;
    // Main-source repair: the enhanced De-hum, De-clip, De-click and De-crackle, float headroom
    // for transient reconstruction, the finished-mix room tail for De-reverb and the advanced
    // noise reduction.
    bool main_repair = false;
    // Stem repair: De-reverb with the stem settings.
    bool stem_repair = false;
};

// The fourteen tool keys in their fixed processing order.
inline constexpr std::string_view REPAIR_TOOL_ORDER[] = {
    "de-hum",     "de-clip",  "de-click",   "de-crackle",            "de-noise",    "de-warble", "de-reverb",
    "de-plosive", "de-ess",   "transient-reconstruct", "mouth-click", "dropout", "spectral",  "uncompress"};

// A delta tool name as it selects: surrounding white space removed, ASCII letters lower-cased.
std::string normalized_tool_name(std::string_view name);

// Context margin in frames for a region repaired with `parameters` at `rate`: 0.05 s, 0.15 s with
// Spectral or Dropouts, at least 0.15 s for a main-source De-reverb, 0.45 s for De-hum and 1.25 s
// for De-warble (also when they are the delta tool).
std::size_t repair_margin_frames(const RepairParameters& parameters, double rate);

// Crossfade length: floor(min(0.005 rate, region / 2)) frames.
std::size_t repair_crossfade_frames(double rate, std::size_t region_frames);

// Runs one tool (a key of REPAIR_TOOL_ORDER) on `segment` with its amount from `parameters`;
// `region_start` and `region_end` are the region's frames inside the segment (Spectral repair
// uses them). A tool whose amount is not above 0, or an unknown key, returns the segment.
AudioBuffer run_repair_tool(std::string_view tool, const AudioBuffer& segment, double rate,
                            const RepairParameters& parameters, std::size_t region_start, std::size_t region_end);

// repair_region of frames [start, end) of `audio` (clamped to the buffer). The result has the
// input's shape. An empty region returns the input unchanged, or silence in delta mode (nothing
// was removed). Outside the region the result is the input exactly (silence in delta mode).
AudioBuffer repair_region(const AudioBuffer& audio, double rate, std::size_t start, std::size_t end,
                          const RepairParameters& parameters);

// What a repair changed inside its region: the samples of every channel over the region and the
// sum of the squares of input - output over them (of the output itself in delta mode, which is
// the residual). No samples for an empty region.
struct RegionChange {
    std::size_t samples = 0;
    double sum_of_squares = 0.0;
};

// The same, writing the result into `audio` in place of a copy (a region whose context covers
// the whole buffer is then repaired without copying it first), and reporting what changed.
RegionChange repair_region_in_place(AudioBuffer& audio, double rate, std::size_t start, std::size_t end,
                                    const RepairParameters& parameters);

}  // namespace velmar::restore
