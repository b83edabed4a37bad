#pragma once
// Style presets: twelve named mastering styles, each with a tonal target curve and the
// control amounts the style leans towards. The table is constant, fixed at build time, and
// may be read from any thread without locking.
#include <array>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "text/json_text.h"

namespace velmar::master {

// The seven perceptual bands a style curve covers, in curve order.
inline constexpr std::array<std::string_view, 7> STYLE_CURVE_BANDS = {
    "sub", "low", "low_mid", "mid", "high_mid", "presence", "air"};

// Target levels in dB relative to the mean of the seven bands (the scale of the measured
// spectral balance), indexed in STYLE_CURVE_BANDS order.
using StyleCurve = std::array<double, STYLE_CURVE_BANDS.size()>;

// Index of a band name in STYLE_CURVE_BANDS, or STYLE_CURVE_BANDS.size() when it names none.
std::size_t style_curve_band_index(std::string_view band) noexcept;

// The curve as a JSON object: the seven bands in curve order, every value a float.
text::Json style_curve_to_json(const StyleCurve& curve);

struct Preset {
    std::string_view id;
    std::string_view label;        // name shown to the user
    std::string_view description;  // one-line description shown to the user
    StyleCurve curve;              // tonal target of the style
    double comp_mult;              // multiplier of the crest-derived compression depth
    double intensity;              // processing strength proposed by the style, 0..1
    std::string_view target;       // loudness target id proposed by the style
    int bass_mono;                 // mono-bass crossover, Hz (0 = off)
    double drive;                  // colour (saturation) drive, 0..1
    double soothe;                 // resonance smoothing amount, 0..1
    double de_mud;                 // low-mid clean-up amount, 0..1
    double de_ess;                 // de-essing amount, 0..1
    int width_pct;                 // stereo width, %
    double compression;            // compression amount, 0..1
    std::string_view comp_mode;    // "glue" or "punchy"
    double impact_attack;          // transient attack emphasis (negative softens)
    double impact_sustain;         // transient sustain emphasis (negative tightens)
    std::string_view drive_character;  // "transformer", "tape" or "tube"
};

// The twelve presets in table order; the same order holds for the `presets` output, the
// `--preset` choices and the recommendation's scores.
inline constexpr std::array<Preset, 12> PRESETS = {{
    {"universal", "Universal", "Balanced, transparent finish that flatters almost anything.",
     {-1.0, 1.5, 0.0, -1.0, 0.5, 1.5, 2.0}, 1.0, 0.5, "streaming",
     0, 0.0, 0.12, 0.1, 0.08, 103, 0.35, "glue", 0.0, 0.0, "transformer"},
    {"warm", "Warm", "Rich low-mids with smooth, tamed highs. Great for vocals & soul.",
     {-0.5, 2.5, 1.5, 0.0, -0.5, 0.0, 0.5}, 1.0, 0.45, "streaming",
     0, 0.24, 0.18, 0.12, 0.05, 100, 0.35, "glue", -0.05, 0.05, "tape"},
    {"open", "Open / Airy", "Scooped mids and lifted air for a spacious, hi-fi sheen.",
     {-0.5, 1.0, -1.5, -1.0, 1.0, 2.0, 3.0}, 0.9, 0.5, "streaming",
     90, 0.05, 0.22, 0.14, 0.12, 112, 0.0, "glue", 0.05, 0.0, "transformer"},
    {"punchy", "Punchy", "Tight low end and forward mids with firm transient control.",
     {-0.5, 1.5, 0.0, 0.5, 1.0, 1.0, 1.0}, 1.35, 0.6, "streaming",
     100, 0.14, 0.18, 0.12, 0.08, 104, 0.55, "punchy", 0.25, -0.05, "tube"},
    {"bass_boost", "Bass Boost", "Deep, weighty sub & lows with a present top. Hip-hop / trap / R&B.",
     {2.0, 3.0, 0.0, -0.5, 0.5, 1.5, 1.0}, 1.15, 0.55, "cd",
     120, 0.12, 0.14, 0.18, 0.06, 102, 0.45, "punchy", 0.15, 0.1, "tube"},
    {"bright_pop", "Bright Pop", "Crisp presence and sparkle with a controlled low end. Modern pop.",
     {-0.5, 1.0, -0.5, -0.5, 1.5, 2.5, 2.5}, 1.2, 0.6, "streaming",
     90, 0.09, 0.3, 0.1, 0.18, 108, 0.4, "glue", 0.15, 0.0, "tube"},
    {"edm_club", "EDM / Club", "Huge sub, wide stereo and loud, energetic top. Dance & electronic.",
     {2.5, 2.0, -1.0, -1.0, 0.5, 1.5, 2.0}, 1.25, 0.65, "club",
     130, 0.18, 0.26, 0.12, 0.14, 116, 0.55, "punchy", 0.2, 0.0, "tube"},
    {"vintage", "Vintage / Tape", "Warm saturated mids with gently rolled-off air. Retro character.",
     {0.5, 2.0, 1.5, 0.5, -1.0, -1.5, -2.0}, 1.1, 0.5, "streaming",
     0, 0.32, 0.08, 0.08, 0.03, 96, 0.35, "glue", -0.1, 0.1, "tape"},
    {"acoustic", "Acoustic / Natural",
     "Minimal, transparent processing that preserves dynamics. Folk, jazz, classical.",
     {-0.5, 0.5, 0.0, 0.0, 0.5, 1.0, 1.5}, 0.6, 0.35, "streaming",
     0, 0.0, 0.08, 0.06, 0.06, 102, 0.0, "glue", 0.0, 0.0, "transformer"},
    {"lofi", "Lo-Fi", "Midrange-focused with rolled-off extremes for a cozy, nostalgic feel.",
     {-2.0, 1.0, 1.5, 1.0, -1.0, -2.0, -3.0}, 1.0, 0.45, "streaming",
     0, 0.3, 0.0, 0.08, 0.0, 92, 0.5, "glue", -0.15, 0.05, "tape"},
    {"podcast", "Podcast / Voice", "Clear, consistent midrange with mono-safe imaging. Speech & dialogue.",
     {-2.5, -1.0, -0.5, 1.0, 1.5, 2.0, 0.5}, 1.5, 0.6, "youtube",
     0, 0.05, 0.24, 0.16, 0.2, 88, 0.4, "glue", 0.0, 0.0, "transformer"},
    {"loud_master", "Loud & Proud", "Balanced tone pushed for maximum competitive loudness.",
     {-0.5, 1.5, 0.0, -0.5, 0.5, 1.5, 1.5}, 1.3, 0.75, "cd",
     100, 0.14, 0.2, 0.14, 0.14, 104, 0.6, "punchy", 0.2, -0.1, "tube"},
}};

// The preset with this id, or nullptr when the id is not in the table.
const Preset* find_preset(std::string_view id) noexcept;

// The preset with this id, `universal` for an id outside the table (how every reader of the
// table treats an unknown id; worker requests are not validated against the choices).
const Preset& preset_or_universal(std::string_view id) noexcept;

// The preset ids in table order (the `--preset` choices).
std::vector<std::string> preset_ids();

// The document the `presets` sub-command prints: an array with one object per preset in
// table order, keys id, label, description, intensity, target, bass_mono, drive, soothe,
// de_mud, de_ess, width_pct, compression, comp_mode, impact_attack, impact_sustain,
// drive_character. bass_mono and width_pct are integers, the other numbers floats;
// curve and comp_mult are not part of it.
text::Json presets_document();

}  // namespace velmar::master
