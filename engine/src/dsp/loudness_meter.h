#pragma once
// ITU-R BS.1770-4 integrated loudness: K-weighting, 400 ms gating blocks with 75 % overlap,
// absolute gate -70 LUFS, relative gate -10 LU. The one loudness meter of the engine; the
// export measurement runs the same K-weighting stages block by block, so both agree.
#include <array>
#include <cstddef>
#include <span>
#include <vector>

#include "core/audio_buffer.h"

namespace velmar::dsp {

// One second-order section as a row b0, b1, b2, a0, a1, a2 (a0 = 1).
using SosSection = std::array<double, 6>;

inline constexpr double LOUDNESS_BLOCK_SEC = 0.4;
inline constexpr double LOUDNESS_ABSOLUTE_GATE_LUFS = -70.0;
inline constexpr double LOUDNESS_RELATIVE_GATE_LU = -10.0;

// The two K-weighting stages for sample rate `fs_hz` (> 0), in the order they run: row 0 the
// high-frequency shelving pre-filter (about +4 dB above 1.5 kHz), row 1 the RLB high-pass
// (about 38 Hz, numerator 1, -2, 1). Each stage is the bilinear transform, pre-warped at its
// corner, of the analogue prototype that reproduces the 48 kHz coefficients tabled in
// BS.1770-4 (to about 1e-8); any rate gets the same analogue response.
std::array<SosSection, 2> k_weighting_sos(double fs_hz);

// BS.1770 channel weight of channel `index` (0-based): 1.0 for channels 1-3 and 6-8, 1.41 for
// channels 4 and 5 (surrounds), 1.0 beyond; so mono and stereo weigh every channel 1.0.
double loudness_channel_weight(std::size_t index);

// Frames per 400 ms gating block at `fs_hz`, rounded to the nearest frame (ties to even).
// Block j covers frames [j*B/4, j*B/4 + B) with integer division, so blocks overlap by 75 %.
std::size_t loudness_block_frames(double fs_hz);

// Integrated loudness in LUFS of every channel of `x` at `fs_hz`, channels weighted as above.
// Only whole blocks are measured. Throws value_error when `x` is shorter than one block;
// returns -infinity when no block passes the gates (digital silence) and NaN when the audio
// holds NaN or infinite samples. Any thread; the whole
// signal is filtered once, with no copy of it.
double integrated_loudness(const AudioBuffer& x, double fs_hz);

// The same for one channel.
double integrated_loudness(std::span<const double> mono, double fs_hz);

// integrated_loudness of `x` scaled by `gain_db`, without a scaled copy: the gain multiplies
// every block's power before the gates (a gain of 0 dB gives integrated_loudness bit for bit).
// Scaling changes which blocks pass the absolute gate, so this is not the unscaled figure
// plus the gain.
double integrated_loudness_at_gain(const AudioBuffer& x, double fs_hz, double gain_db);

// integrated_loudness of the frames of `x` from `first_frame` on (none when it is past the end),
// read where they are.
double integrated_loudness(const AudioBuffer& x, double fs_hz, std::size_t first_frame);

// integrated_loudness with the number of blocks that passed both gates: more of them at a
// higher gain means quieter blocks joined the mean.
struct GatedLoudness {
    double lufs = 0.0;
    std::size_t gated_blocks = 0;
};
GatedLoudness gated_integrated_loudness(const AudioBuffer& x, double fs_hz, std::size_t first_frame = 0);

// integrated_loudness of a signal of `frames` frames that arrives in consecutive runs of
// frames: bit for bit the whole-signal figure, wherever the runs are cut, holding only the
// filter state and one energy per 100 ms quarter block. Feed every frame once, in order.
class LoudnessStream {
public:
    LoudnessStream(std::size_t channels, std::size_t frames, double fs_hz);
    // The next frames of every channel (chunk.channel_count() must equal `channels`).
    void feed(const AudioBuffer& chunk) { feed(chunk, 0, chunk.frames()); }
    // Frames [begin, end) of `window` as the next frames.
    void feed(const AudioBuffer& window, std::size_t begin, std::size_t end);
    // As integrated_loudness, with its value_error for a signal shorter than one block.
    double integrated() const;
    // integrated() with the number of blocks that passed both gates.
    GatedLoudness gated() const;

private:
    struct Lane {
        double s01 = 0.0, s02 = 0.0, s11 = 0.0, s12 = 0.0, sum = 0.0;
    };
    double fs_hz_;
    std::size_t block_frames_ = 0;
    std::size_t blocks_ = 0;
    std::size_t quarters_ = 0;
    std::size_t quarter_ = 0;   // quarter being summed
    std::size_t position_ = 0;  // frames fed so far
    std::array<SosSection, 2> sos_{};
    std::vector<Lane> lanes_;
    std::vector<std::vector<double>> energy_;  // per channel, per quarter
};

}  // namespace velmar::dsp
