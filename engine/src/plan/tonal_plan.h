#pragma once
// The Smart tonal EQ: a corrective plan that moves a song's measured spectral balance towards
// the style curve of a preset (not towards a flat line), expressed as the eight bands of the
// application's tonal EQ (high-pass, low shelf, four bells, high shelf, low-pass), plus its
// conversion into the engine's own EQ band list. Pure computations on records, any thread.
#include <array>
#include <optional>
#include <string_view>

#include "text/json_text.h"

namespace velmar::master {

// One band template of the application's tonal EQ.
struct TonalBandTemplate {
    std::string_view id;
    std::string_view type;  // application letter case: highpass, lowShelf, bell, highShelf, lowpass
    double freq_hz;
    double gain_db;
    double q;
    bool enabled;
};

// The eight band templates in plan order.
inline constexpr std::array<TonalBandTemplate, 8> TONAL_UI_DEFAULTS = {{
    {"hp", "highpass", 30.0, 0.0, 0.707, false},
    {"ls", "lowShelf", 100.0, 0.0, 0.707, true},
    {"lm", "bell", 300.0, 0.0, 1.0, true},
    {"m", "bell", 1500.0, 0.0, 1.0, true},
    {"pr", "bell", 3000.0, 0.0, 1.0, true},
    {"hm", "bell", 5000.0, 0.0, 1.0, true},
    {"hs", "highShelf", 10000.0, 0.0, 0.707, true},
    {"lp", "lowpass", 20000.0, 0.0, 0.707, false},
}};

// Cut-filter frequencies a style proposes; a style that is not listed proposes none.
struct TonalStyleFilter {
    std::string_view style;
    std::optional<double> highpass_hz;
    std::optional<double> lowpass_hz;
};

inline constexpr std::array<TonalStyleFilter, 9> TONAL_STYLE_FILTERS = {{
    {"open", 25.0, std::nullopt},
    {"punchy", 32.0, std::nullopt},
    {"bass_boost", 24.0, std::nullopt},
    {"edm_club", 28.0, std::nullopt},
    {"vintage", std::nullopt, 16500.0},
    {"acoustic", 35.0, std::nullopt},
    {"lofi", 35.0, 12500.0},
    {"podcast", 75.0, 18000.0},
    {"loud_master", 28.0, std::nullopt},
}};

inline constexpr double TONAL_STRENGTH = 0.52;          // base correction strength
inline constexpr double TONAL_ERROR_SOFT_KNEE = 2.2;    // dB; larger errors are compressed
inline constexpr double TONAL_ERROR_SOFT_RATIO = 0.55;  // slope of the error above the knee
inline constexpr double SMART_MAX_RESONANCE_Q = 6.0;    // narrowest bell for a resonant cut
inline constexpr double TONAL_GAIN_LIMIT_DB = 3.6;       // largest boost or cut of a shaping band
inline constexpr double TONAL_MIN_GAIN_DB = 0.3;         // smaller moves are dropped to 0 dB

// The tonal plan of `record` (an analysis record, whose `decision_focus` is read when it has
// one, or a focus record) towards the curve of `preset_id` (`universal` for an id outside the
// table) or towards `style_curve` when that is a non-empty object (a band it lacks reads 0).
// `intensity` is clamped to 0..1; `intent` is normalised (anything unknown is balanced).
// Missing measurements read as neutral values, so this never fails on a sparse record.
// Result keys: schema, preset, style_curve, bands (eight band records in template order, each
// id, type, freq, gain, q, enabled, scope, placement, linear_phase, scope_routing), notes.
text::Json plan_tonal(const text::Json& record, std::string_view preset_id, double intensity = 0.5,
                    std::string_view intent = "balanced", const text::Json* style_curve = nullptr);

// The engine EQ band list of a tonal plan: the enabled bands of a known type, shelves and
// bells under 0.25 dB dropped, each as {kind, freq, gain (2 decimals), q, scope, placement,
// linear_phase}. A band value that does not read as a number fails (TypeError or ValueError).
text::Json tonal_plan_to_engine_eq(const text::Json& tonal_plan);

}  // namespace velmar::master
