#pragma once
// Time-resolved band dynamics of a song: the short-term crest of each perceptual band, the
// onset density and the half-second movement of the low end relative to the whole mix.
// Reads at most the first 90 s of the audio.
#include <cstddef>
#include <memory>

#include "core/audio_buffer.h"
#include "dsp/spectral_balance.h"

namespace velmar::dsp {

struct TemporalDynamics {
    // Per band (SPECTRAL_BANDS order): 20*log10 of the band's 95th-percentile frame level over
    // its typical (median) level, two decimals; 0.0 for a band without bins or too quiet.
    BandLevels band_dynamics{};
    double onset_rate = 0.0;            // spectral-flux onsets per second, two decimals
    double low_end_variation_db = 0.0;  // spread of the 20-180 Hz level and share, two decimals
};

// Mono = mean of the channels, first floor(90 * fs) samples; shorter than 2048 samples gives
// all zeros. STFT: periodic Hann 2048, hop 512, centred framing. Any thread.
TemporalDynamics temporal_dynamics(const AudioBuffer& x, double fs_hz);

// temporal_dynamics of a signal of `frames` frames that arrives in consecutive runs (each run
// with the same channels): bit for bit the whole-signal figures wherever the runs are cut, holding one
// STFT window and the per-frame figures of the first 90 s instead of their mono mix.
class TemporalDynamicsStream {
public:
    TemporalDynamicsStream(std::size_t frames, double fs_hz);
    ~TemporalDynamicsStream();
    TemporalDynamicsStream(const TemporalDynamicsStream&) = delete;
    TemporalDynamicsStream& operator=(const TemporalDynamicsStream&) = delete;
    // Frames [begin, end) of `window` as the next frames (frames past the first 90 s are ignored).
    void feed(const AudioBuffer& window, std::size_t begin, std::size_t end);
    // Once every frame was fed; call once.
    TemporalDynamics result();

private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace velmar::dsp
