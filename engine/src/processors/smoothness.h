#pragma once
// Smoothness (`soothe`): the mastering chain's adaptive resonance control. A bank of 24
// band-pass copies of the signal (120 Hz to 18 kHz), a peak envelope per band, a reference
// per band from the envelopes of its neighbours, and an output equal to the input minus each
// band copy times a weight that grows with the band's level above its reference (soft knee,
// threshold and timing tilted with frequency), scaled down on broadband onsets. Nothing is
// delayed; all weights 0 give the input back exactly. Offline, whole-song; the bands run on
// `band_pool()`; never modifies the caller's buffer.
#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "core/audio_buffer.h"

namespace velmar::dsp {

inline constexpr double SOOTHE_THRESHOLD_TILT = 0.35;
inline constexpr double SOOTHE_KNEE_DB = 4.0;
inline constexpr double SOOTHE_ONSET_DETECT_SECONDS = 0.008;
inline constexpr double SOOTHE_ONSET_SECONDS = 0.04;
inline constexpr double SOOTHE_ATTACK_BASE = 1.7;
inline constexpr double SOOTHE_ATTACK_SPAN = 1.25;
inline constexpr double SOOTHE_RELEASE_BASE = 1.55;
inline constexpr double SOOTHE_RELEASE_SPAN = 0.95;
inline constexpr std::size_t SOOTHE_BAND_COUNT = 24;
inline constexpr double SOOTHE_LOW_CENTRE_HZ = 120.0;
inline constexpr double SOOTHE_HIGH_CENTRE_HZ = 18000.0;

// Band centres c_k = 120 x 150^(k / 23), k = 0 .. 23 (the last exactly 18000 Hz).
std::array<double, SOOTHE_BAND_COUNT> soothe_band_centres();

struct SootheSettings {
    double threshold_db = 6.0;
    std::optional<double> max_reduction_db;  // absent: 9 dB; given: clamped to 0..12
    std::optional<double> low_hz;            // focus range, absent: 200 Hz
    std::optional<double> high_hz;           // absent: 12000 Hz; at least 1.5 x low
    double selectivity = 0.5;                // 0 broad (band Q 1.35) .. 1 narrow (Q 8.0)
    bool mid_only = false;
    // "linked", "mid" or "side" (any case, surrounding blanks ignored; anything else is
    // "linked"); absent or blank: "mid" when mid_only, else "linked".
    std::optional<std::string> stereo;
    double attack_s = 0.004;
    double release_s = 0.09;
};

// amount 0..1 is the depth (at 0 or below, or NaN, the input comes back unchanged; likewise
// for a reduction ceiling of 0 dB). "mid" and "side" process only that half of a
// two-channel buffer (L = mid + side, R = mid - side afterwards; further channels unchanged);
// otherwise every channel is processed with the same weights. Processed in chunks of
// BAND_BANK_CHUNK_FRAMES with every state carried, so the result is that of a single pass.
AudioBuffer soothe(AudioBuffer x, double fs, double amount, const SootheSettings& settings = {});

// The same with any chunk size (frames; 0 counts as 1): identical output for every size.
AudioBuffer soothe_in_chunks(AudioBuffer x, double fs, double amount, const SootheSettings& settings,
                             std::size_t chunk_frames);

// What the render chain passes for a Smoothness mode and response.
// mode "gentle": threshold 9.0 dB, ceiling 4.5 dB, attack 0.006 s, release 0.075 s;
// "balanced" (also any unrecognised mode): 6.0, 7.0, 0.004, 0.09;
// "deep": 3.5, 9.0, 0.003, 0.12.
// response "smooth" multiplies attack and release by 1.55; "fast" multiplies attack by 0.58
// and release by max(0.55, 1.15 x 0.58); anything else leaves them.
struct SootheModeSettings {
    double threshold_db;
    double ceiling_db;
    double attack_s;
    double release_s;
};
SootheModeSettings soothe_mode_settings(std::string_view mode, std::string_view response);

}  // namespace velmar::dsp
