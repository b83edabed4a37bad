#pragma once
// The per-stem resonance suppressor: a fixed bank of 9 band-pass copies from 200 Hz to 8 kHz,
// a peak envelope per band, a reference per band from its neighbours, and an output equal to
// the input minus each band copy times a weight that grows with the band's level above its
// reference (hard knee). Nothing is delayed; all weights 0 give the input back exactly.
// Offline, whole-song; the bands run on `band_pool()`; never modifies the caller's buffer.
#include <array>
#include <cstddef>
#include <optional>

#include "core/audio_buffer.h"

namespace velmar::dsp {

inline constexpr std::size_t RESONANCE_BAND_COUNT = 9;
inline constexpr double RESONANCE_LOW_HZ = 200.0;
inline constexpr double RESONANCE_HIGH_HZ = 8000.0;
inline constexpr double RESONANCE_Q = 2.0;
inline constexpr double RESONANCE_MIN_RATIO = 2.0;
inline constexpr double RESONANCE_ATTACK_S = 0.005;
inline constexpr double RESONANCE_RELEASE_S = 0.08;
inline constexpr double RESONANCE_MAX_REDUCTION_DB = 9.0;
inline constexpr double RESONANCE_WILLINGNESS = 0.45;
inline constexpr double RESONANCE_LOCAL_WEIGHT = 0.72;
inline constexpr double RESONANCE_BROAD_WEIGHT = 0.28;

// Threshold in dB by detection depth (the Smoothness modes use the same values).
struct ResonanceThresholds {
    double gentle = 9.0;
    double balanced = 6.0;
    double deep = 3.5;
};
inline constexpr ResonanceThresholds RESONANCE_THRESHOLDS{};

// Nine centres lo x r^k, k = 0 .. 8, with lo = max(20, min(low_hz, high_hz / 2)),
// hi = min(20000, max(high_hz, 2 lo)) and r = (hi / lo)^(1/8).
std::array<double, RESONANCE_BAND_COUNT> resonance_band_centres(double low_hz = RESONANCE_LOW_HZ,
                                                                double high_hz = RESONANCE_HIGH_HZ);

struct ResonanceSettings {
    double threshold_db = 6.0;
    std::optional<double> max_reduction_db;  // absent: 9 x amount; given: clamped to 0..9
    double q = RESONANCE_Q;                  // clamped to 1..6
    double attack_s = RESONANCE_ATTACK_S;
    double release_s = RESONANCE_RELEASE_S;
    // Only bands whose centre lies in low_hz .. high_hz are reduced; the bank itself is always
    // the default one, and every band of it feeds the references.
    double low_hz = RESONANCE_LOW_HZ;
    double high_hz = RESONANCE_HIGH_HZ;
};

// amount 0..1 (at 0 or below, or NaN, the input comes back unchanged). Bands whose centre is
// not below 0.95 x fs / 2 are left out of the bank; with none left the input comes back
// unchanged. A band without any neighbour in the bank has no reference and is never reduced.
AudioBuffer resonance_suppress(AudioBuffer x, double fs, double amount, const ResonanceSettings& settings = {});

}  // namespace velmar::dsp
