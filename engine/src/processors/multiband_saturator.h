#pragma once
// The three-band saturator: low, mid and high coloured separately, each with its own drive,
// mix, character, output trim, bypass and extended-drive flag, split by a minimum-phase
// (Linkwitz-Riley) or linear-phase (windowed-sinc FIR) crossover.
//
// Processing revision 3 runs the live topology: every band through the causal half-band
// circuit (precision table, oversampling only the nonlinear residue, dry bands merely
// delayed), a causal loudness compensation on the sum, then the whole frames of delay
// dropped. Revisions 1 and 2 shape each band with the saturation resampler and match the
// sum's level over the whole song.
//
// Offline forms: saturate_multiband takes the song by value (pass an rvalue to let the result
// reuse its memory); the others never modify their input. Results do not depend on chunking.
// Every revision works the song in place a block at a time (a block and the oversampler's
// margins per band); the linear-phase split streams its two convolutions (a transform block
// and the samples still being summed per channel), reading the song ahead of the writes.
// Stereo channels run as two tasks on channel_pool(); everything else on the calling thread.
#include <array>
#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "core/audio_buffer.h"
#include "dsp/band_split.h"

namespace velmar::dsp {

inline constexpr std::size_t SATURATOR_BAND_COUNT = 3;  // low, mid, high
inline constexpr double SATURATOR_XOVER1_DEFAULT = 200.0;
inline constexpr double SATURATOR_XOVER2_DEFAULT = 3000.0;
inline constexpr std::array<double, 2> SATURATOR_XOVER1_RANGE = {60.0, 800.0};
inline constexpr std::array<double, 2> SATURATOR_XOVER2_RANGE = {800.0, 12000.0};
// The upper crossover is at least this multiple of the lower one.
inline constexpr double SATURATOR_XOVER_MIN_RATIO = 1.5;
// Trims are clamped to +-12 dB.
inline constexpr double SATURATOR_TRIM_LIMIT_DB = 12.0;
// Linear-phase crossover length before revision 2.
inline constexpr std::size_t SATURATOR_FIR_TAPS = 513;

// One band of the saturator. A band is idle when bypassed or when its drive or mix is 0.
struct SaturatorBand {
    double drive = 0.0;  // 0..1, tapered as for colour
    double mix = 1.0;    // 0..1
    std::string character = "tape";
    double trim_db = 0.0;  // clamped to +-12 dB
    bool bypass = false;   // passes dry (delay-matched in revision 3)
    std::optional<bool> drive_2x = std::nullopt;  // absent: the call's drive_2x
};

struct MultibandSaturatorSettings {
    double xover1_hz = SATURATOR_XOVER1_DEFAULT;
    double xover2_hz = SATURATOR_XOVER2_DEFAULT;
    bool linear_phase = false;
    int oversample = 2;
    bool auto_gain = true;
    bool drive_2x = false;
    int processing_revision = 1;
};

// Three-band saturation. bands: low, mid, high; entries beyond the third are ignored and
// missing ones are idle. No band list, or no active band and every counted trim 0 (all
// three trims before revision 3, those of non-bypassed bands from revision 3): x unchanged,
// never split. Revision 3 lags by half a frame at 4x and is aligned at 2x and 1x.
AudioBuffer saturate_multiband(AudioBuffer x, double fs, std::span<const SaturatorBand> bands,
                               const MultibandSaturatorSettings& settings = {});

// The saturator's crossover. xover1 is clamped to 60..800 Hz, xover2 to 800..12000 Hz and
// then raised to at least 1.5 x xover1. Linear phase: low = x * k1, below = x * k2 (centred
// FFT convolution with windowed-sinc low-passes at the two crossovers: 513 taps in revision
// 1, precision_saturator_lowpass from revision 2), mid = below - low, high = x - below, so the
// bands sum to x. Minimum phase: Linkwitz-Riley pairs, the low band also passed through the
// upper crossover's all-pass, so the bands sum to an all-pass of x.
ThreeBands split_saturator_bands(const AudioBuffer& x, double fs, double xover1_hz, double xover2_hz,
                                 bool linear_phase = false, int processing_revision = 1);

struct SaturateBandSettings {
    double drive = 0.0;
    double mix = 1.0;
    std::string character = "tape";
    double trim_db = 0.0;
    int oversample = 1;
    bool drive_2x = false;
    int processing_revision = 1;
};

// One band shaped on its own. Before revision 3: drive <= 0, mix <= 0 or an all-zero band
// returns a copy (the trim is not applied); otherwise the saturation resampler at max(1,
// oversample), the residue after the DC blocker added, the "transformer" shelf, then the trim.
// From revision 3: the causal band circuit (4x when oversample is 4, 2x when it is 2 or more,
// else none), latency compensated; the trim applies to an idle band too, and an idle band
// with no trim comes back as a copy.
AudioBuffer saturate_band(const AudioBuffer& band, double fs, const SaturateBandSettings& settings);

// One fourth-order Linkwitz-Riley crossover: second-order Butterworth low- and high-pass at
// w = clamp(freq / (fs / 2), 0.0001, 0.999) (bilinear design), each applied twice, causal.
std::pair<AudioBuffer, AudioBuffer> lr4_pair(const AudioBuffer& x, double fs, double freq_hz);

// Windowed-sinc low-pass of `taps` taps: centre c = taps / 2, fc = clamp(freq / fs, 1e-5,
// 0.4999), tap n = 2 fc sinc(2 fc (n - c)) times a Blackman window, divided by its sum
// (unless the sum is 0).
std::vector<double> saturator_fir_lowpass(double fs, double freq_hz, std::size_t taps = SATURATOR_FIR_TAPS);

// precision_saturator_taps(fs) taps holding, in their middle, a windowed-sinc low-pass of
// min(taps, bounded_fir_power(6 fs / max(60, freq), 32768) + 1) taps (2049 at 200 Hz and 513
// at 3 kHz inside 8193 at 44.1 kHz).
std::vector<double> precision_saturator_lowpass(double fs, double freq_hz);

// The dry companion of the causal band circuit: source delayed by 94 frames at oversample 4
// and then passed through the Thiran all-pass, by 63 frames at 2, unchanged otherwise (same
// length, zeros shifted in at the start).
AudioBuffer color_causal_dry(const AudioBuffer& source, int oversample);

}  // namespace velmar::dsp
