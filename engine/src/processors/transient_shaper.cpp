#include "processors/transient_shaper.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "core/worker_pool.h"
#include "dsp/db.h"

namespace velmar::dsp {
namespace {

// Frames the detector and gain are worked out in at a time, so a long push holds no gain as
// long as the song.
constexpr std::size_t CHUNK = 1 << 16;
// Frames per task of the per-frame conversions.
constexpr std::size_t TRANSIENT_SHAPER_PIECE = 1 << 14;

}  // namespace

std::size_t transient_smoothing_frames(double fs) {
    return std::max<std::size_t>(3, static_cast<std::size_t>(std::floor(0.003 * fs)));
}

TransientShaperStream::TransientShaperStream(std::size_t frames, double fs, const TransientShapeSettings& settings)
    : frames_(frames),
      attack_(std::clamp(settings.attack_amt, -1.0, 1.0)),
      sustain_(std::clamp(settings.sustain_amt, -1.0, 1.0)),
      max_gain_db_(settings.max_gain_db),
      fast_(fs, settings.fast_attack_ms, settings.fast_release_ms),
      slow_(fs, settings.slow_attack_ms, settings.slow_release_ms),
      smoothing_(transient_smoothing_frames(fs), frames) {}

bool TransientShaperStream::active() const { return attack_ != 0.0 || sustain_ != 0.0; }

std::size_t TransientShaperStream::latency() const { return active() ? smoothing_.reach_after() : 0; }

void TransientShaperStream::push(AudioBuffer& window, std::size_t window_begin, std::size_t count) {
    if (count > frames_ - read_) throw std::length_error("transient shaper pushed past its length");
    if (!active()) {
        read_ += count;
        finished_ = read_;
        return;
    }
    for (std::size_t from = 0; from < count; from += CHUNK) {
        const std::size_t len = std::min(CHUNK, count - from);
        const std::size_t at = read_ - window_begin;
        // Detector: the louder channel; both envelopes follow it value by value (serial), their
        // conversion to a gain is independent per frame and runs in pieces on the piece pool.
        fast_env_.assign(len, 0.0);
        slow_env_.resize(len);
        for (std::size_t c = 0; c < window.channel_count(); ++c) {
            const double* x = window[c].data() + at;
            for (std::size_t i = 0; i < len; ++i) fast_env_[i] = std::max(fast_env_[i], std::abs(x[i]));
        }
        for (std::size_t i = 0; i < len; ++i) {
            const double det = fast_env_[i];
            fast_env_[i] = fast_.push(det);
            slow_env_[i] = slow_.push(det);
        }
        gain_db_.resize(len);
        run_pieces(piece_pool(), len, TRANSIENT_SHAPER_PIECE, [this](std::size_t begin, std::size_t end) {
            for (std::size_t i = begin; i < end; ++i) {
                const double diff = lin_to_db(fast_env_[i]) - lin_to_db(slow_env_[i]);
                const double pos = std::max(diff, 0.0), neg = std::max(-diff, 0.0);
                gain_db_[i] = attack_ * max_gain_db_ * std::min(pos / 12.0, 1.0) +
                              sustain_ * max_gain_db_ * std::min(neg / 12.0, 1.0);
            }
        });
        read_ += len;
        smoothing_.push(gain_db_);
        const std::size_t first = smoothing_.pull(smoothed_);
        run_pieces(piece_pool(), smoothed_.size(), TRANSIENT_SHAPER_PIECE, [&](std::size_t begin, std::size_t end) {
            for (std::size_t i = begin; i < end; ++i) {
                // 10^0 is exactly 1: a frame without gain change needs no power and no product.
                const double exponent = smoothed_[i] / 20.0;
                if (exponent == 0.0) continue;
                const double g = std::pow(10.0, exponent);
                for (std::size_t c = 0; c < window.channel_count(); ++c) window[c][first + i - window_begin] *= g;
            }
        });
        finished_ = first + smoothed_.size();
    }
}

AudioBuffer transient_shape(AudioBuffer x, double fs, const TransientShapeSettings& settings) {
    TransientShaperStream stream(x.frames(), fs, settings);
    if (!stream.active() || x.empty()) return x;
    stream.push(x, 0, x.frames());
    return x;
}

}  // namespace velmar::dsp
