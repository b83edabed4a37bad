#pragma once
// Test signals and libebur128 figures shared by the measurement reference tests.
#include <ebur128.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <stdexcept>
#include <utility>
#include <vector>

#include "core/audio_buffer.h"

namespace velmar::reference {

// Stereo sine of `freq_hz` (both channels alike), built from segments of (duration in
// seconds, peak level in dBFS) with continuous phase: the EBU Tech 3341 loudness signals.
inline AudioBuffer stepped_sine(double freq_hz, double fs_hz, const std::vector<std::pair<double, double>>& segments) {
    AudioBuffer out(2, 0);
    std::size_t n = 0;
    for (const auto& [duration_sec, level_dbfs] : segments) {
        const auto frames = static_cast<std::size_t>(std::llround(duration_sec * fs_hz));
        const double amplitude = std::pow(10.0, level_dbfs / 20.0);
        for (std::size_t i = 0; i < frames; ++i, ++n) {
            const double v = amplitude * std::sin(2.0 * M_PI * freq_hz * static_cast<double>(n) / fs_hz);
            out[0].push_back(v);
            out[1].push_back(v);
        }
    }
    return out;
}

// Deterministic stereo pink noise (-3 dB per octave, Kellet's filter on uniform white
// noise from std::mt19937, whose output sequence the C++ standard fixes).
inline AudioBuffer pink_noise(double duration_sec, double fs_hz, double rms_target, std::uint32_t seed) {
    const auto frames = static_cast<std::size_t>(std::llround(duration_sec * fs_hz));
    AudioBuffer out(2, frames);
    std::mt19937 gen(seed);
    for (auto& ch : out.channels) {
        double b0 = 0, b1 = 0, b2 = 0, b3 = 0, b4 = 0, b5 = 0, b6 = 0;
        double sum_sq = 0.0;
        for (double& v : ch) {
            const double white = static_cast<double>(gen()) / 4294967295.0 * 2.0 - 1.0;
            b0 = 0.99886 * b0 + white * 0.0555179;
            b1 = 0.99332 * b1 + white * 0.0750759;
            b2 = 0.96900 * b2 + white * 0.1538520;
            b3 = 0.86650 * b3 + white * 0.3104856;
            b4 = 0.55000 * b4 + white * 0.5329522;
            b5 = -0.7616 * b5 - white * 0.0168980;
            v = b0 + b1 + b2 + b3 + b4 + b5 + b6 + white * 0.5362;
            b6 = white * 0.115926;
            sum_sq += v * v;
        }
        const double gain = rms_target / std::sqrt(sum_sq / static_cast<double>(frames));
        for (double& v : ch) {
            v *= gain;
        }
    }
    return out;
}

struct Ebur128Figures {
    double lufs;
    double true_peak_dbtp;  // largest over the channels
};

// Integrated loudness and true peak by libebur128 (EBUR128_MODE_I | EBUR128_MODE_TRUE_PEAK).
inline Ebur128Figures ebur128_measure(const AudioBuffer& x, unsigned long fs_hz) {
    const auto channels = static_cast<unsigned int>(x.channel_count());
    ebur128_state* st = ebur128_init(channels, fs_hz, EBUR128_MODE_I | EBUR128_MODE_TRUE_PEAK);
    if (st == nullptr) {
        throw std::runtime_error("ebur128_init failed");
    }
    std::vector<double> interleaved(x.frames() * channels);
    for (std::size_t i = 0; i < x.frames(); ++i) {
        for (unsigned int c = 0; c < channels; ++c) {
            interleaved[i * channels + c] = x[c][i];
        }
    }
    ebur128_add_frames_double(st, interleaved.data(), x.frames());
    Ebur128Figures figures{};
    ebur128_loudness_global(st, &figures.lufs);
    double peak = 0.0;
    for (unsigned int c = 0; c < channels; ++c) {
        double p = 0.0;
        ebur128_true_peak(st, c, &p);
        peak = std::max(peak, p);
    }
    figures.true_peak_dbtp = 20.0 * std::log10(std::max(peak, 1e-12));
    ebur128_destroy(&st);
    return figures;
}

}  // namespace velmar::reference
