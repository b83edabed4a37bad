#pragma once
// De-click: finds isolated outliers of a block-wise linear-prediction error, predicted forwards
// and backwards in time, and rebuilds them, by linear interpolation or (enhanced variant) by
// two-sided gap prediction. Its mouth-click
// form serves the "mouth-click" tool. Offline, never modifies its input; any thread.
#include <cstddef>
#include <optional>

#include "core/audio_buffer.h"

namespace velmar::restore {

inline constexpr std::size_t DECLICK_AR_ORDER = 24;
inline constexpr std::size_t DECLICK_BLOCK = 4096;
inline constexpr std::size_t DECLICK_SUBBLOCK = 512;
inline constexpr std::size_t DECLICK_CLOSE = 48;
inline constexpr double DECLICK_MAX_RUN_S = 0.012;
inline constexpr double DECLICK_MOUTH_MAX_RUN_S = 0.004;
inline constexpr double DECLICK_THR_HI = 22.0;
inline constexpr double DECLICK_THR_LO = 9.0;

struct DeClickSettings {
    double freq_bias = 0.5;             // 0 protects the lows (detector high-pass at 800 Hz) .. 1 full band
    bool enhanced = false;              // gap prediction of isolated runs; strength applies
    std::optional<double> sensitivity;  // 0..1; absent: the amount sets the threshold
    double strength = 1.0;              // enhanced only: share of the repair applied, 0..1
    bool mouth = false;                 // mouth clicks: runs of at most 4 ms instead of 12 ms
};

// Channels are detected and repaired independently. amount is clamped to 0..1; amount 0 or
// fewer than 8 frames returns the input unchanged.
AudioBuffer de_click(const AudioBuffer& audio, double rate, double amount, const DeClickSettings& settings = {});

// The mouth-click tool: De-click with bias 0, the enhanced variant, runs of at most 4 ms and
// strength click_strength x amount.
AudioBuffer de_mouth_click(const AudioBuffer& audio, double rate, double amount,
                           std::optional<double> sensitivity = std::nullopt, double click_strength = 1.0);

}  // namespace velmar::restore
