#pragma once
// Analog depth: a bus processor that adds the residue of a waveshaper fed by a band-limited
// copy of the signal (about 35 Hz to 1.2 kHz, the upper edge moving with weight), sets the
// wet share and rounds fast transients from a stereo-linked peak envelope, couples the
// channels through a small cross-feed of low-passed opposite-channel difference and finishes
// with a causal, linked level match (the figures of the live analog depth). Every part is
// causal, so the song is processed in one pass, in place (pass an rvalue to avoid a copy).
// Offline; the channels' shaping and the transient measure of a block run as tasks of
// side_by_side_pool().
#include <span>
#include <string>
#include <vector>

#include "core/audio_buffer.h"

namespace velmar::dsp {

// Shares the processor never exceeds.
inline constexpr double ANALOG_DEPTH_MAX_WET = 0.18;
inline constexpr double ANALOG_DEPTH_MAX_COUPLING = 0.025;

struct AnalogDepthSettings {
    double amount = 0.0;      // 0..1: depth (1 drives as 1.55)
    double weight = 0.55;     // 0..1: low-end drive, upper band edge, clean band share
    double dimension = 0.35;  // 0..1: stereo coupling
    double motion = 0.45;     // 0..1: envelope-following wet share and transient rounding
    // "modern", "console", "tape" or "vintage" (any case); any other name is "console".
    std::string era = "console";
    // Extended range: drive increment and wet share x 1.65, transient rounding x 1.35.
    bool drive_2x = false;
};

// The numbers analog_depth derives from its settings (numeric controls clamped to 0..1).
struct AnalogDepthCoefficients {
    double effective_amount;  // amount up to 0.35, then amount (1 + 0.55 smoothstep): 1 -> 1.55
    double drive;             // 1 + e (0.55 + 1.15 weight) era_drive x2
    double bias;              // e bias_max
    double wet;               // min(0.18, e (0.03 + 0.06 weight) x2)
    double clean;             // e weight 0.018: clean band signal added
    double max_cut_db;        // transient rounding: e motion motion_scale (1.35 with drive_2x) 0.95
    double coupling;          // min(0.025, e dimension coupling_scale 0.018)
};
AnalogDepthCoefficients analog_depth_coefficients(const AnalogDepthSettings& settings);

// x: one or two channels (one channel has nothing to couple). Amount 0, no frames or digital
// silence: x unchanged.
AudioBuffer analog_depth(AudioBuffer x, double fs, const AnalogDepthSettings& settings);

// Per-frame transient measure 0..1 of work: the fast (1.2 ms / 28 ms) follower of the frame
// peak above about 120 Hz minus 1.18 x its 240 ms average, relative to full_envelope (one
// value per frame, floored at 1e-6). Throws ValueError when full_envelope has another length.
std::vector<double> analog_motion_transient(const AudioBuffer& work, double fs, std::span<const double> full_envelope);

// Causal linked level match of wet to dry (116 ms energies, a target clamped to 0.72..1.35 every
// 64 frames, 90 ms gain smoothing from exactly 1): one gain per frame; empty for no frames.
// Throws ValueError when the shapes differ.
std::vector<double> analog_depth_gain(const AudioBuffer& dry, const AudioBuffer& wet, double fs);

}  // namespace velmar::dsp
