#pragma once
// Full-band level statistics: RMS level and crest factor, plain (unweighted) and over every
// sample of every channel. The application computes the same statistics when it loads a song.
#include <span>
#include <vector>

#include "core/audio_buffer.h"

namespace velmar::dsp {

// 20*log10(max(sqrt(mean of the squares of every sample of every channel + 1e-12), 1e-12))
// in dBFS; digital silence reads -120 dB. Throws value_error when there is no sample.
double rms_db(const AudioBuffer& x);
double rms_db(std::span<const double> mono);

// 20*log10(max(largest absolute sample over all channels, 1e-12)) - rms_db(x), in dB.
// Throws value_error when there is no sample.
double crest_factor_db(const AudioBuffer& x);
double crest_factor_db(std::span<const double> mono);

// rms_db and crest_factor_db of x, and the largest absolute sample as 20*log10(max(peak, 1e-12))
// dBFS, from one read of its samples on every processor: bit for bit the figures of rms_db and
// crest_factor_db. A NaN sample is passed over by the peak (as crest_factor_db passes it over)
// and makes the RMS and the crest NaN. Throws value_error when there is no sample.
struct LevelReadings {
    double peak_db = 0.0;
    double rms_db = 0.0;
    double crest_factor_db = 0.0;
};
LevelReadings level_readings(const AudioBuffer& x);

// rms_db and crest_factor_db of a signal that arrives in consecutive runs of frames: bit for
// bit the whole-signal figures, wherever the runs are cut. Feed every frame once, in order.
class LevelStream {
public:
    explicit LevelStream(std::size_t channels);
    void feed(const AudioBuffer& chunk) { feed(chunk, 0, chunk.frames()); }  // the next frames
    // Frames [begin, end) of `window` as the next frames.
    void feed(const AudioBuffer& window, std::size_t begin, std::size_t end);
    // As rms_db and crest_factor_db, with their value_error when nothing was fed.
    double rms_db() const;
    double crest_factor_db() const;

private:
    struct Channel {
        double total = 0.0;    // sum of the finished blocks
        double partial = 0.0;  // sum of the block being filled
        std::size_t in_block = 0;
    };
    std::vector<Channel> channels_;
    std::size_t frames_ = 0;
    double peak_ = 0.0;
};

}  // namespace velmar::dsp
