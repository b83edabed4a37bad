#include "processors/limiter.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <mutex>
#include <optional>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "core/engine_error.h"
#include "core/worker_pool.h"
#include "dsp/envelope.h"
#include "dsp/reconstruction_peak.h"
#include "dsp/sos_lanes.h"
#include "dsp/true_peak.h"
#include "laws/limiter_recovery_law.h"

namespace velmar::dsp {
namespace {

constexpr double ACTIVE_GAIN = 0.999;

// std::clamp(v, 0.0, 1.0), which is std::min(std::max(v, 0.0), 1.0), NaN and signed zeros
// included, without a branch, for the recursions that clamp on every frame. maxsd(a, b) is
// a > b ? a : b and minsd(a, b) a < b ? a : b, each b when unordered: std::max(v, 0.0) is
// maxsd(0, v), std::min(m, 1.0) minsd(1, m).
inline double unit_clamp(double v) {
#if defined(__SSE2__)
    return _mm_cvtsd_f64(_mm_min_sd(_mm_set_sd(1.0), _mm_max_sd(_mm_set_sd(0.0), _mm_set_sd(v))));
#else
    return std::clamp(v, 0.0, 1.0);
#endif
}

// -20 log10(gain), the reduction term of a limited frame, taken once for a run of frames that
// hold the same gain: the envelope holds its gain for many frames on end (a quarter or more of
// the limited frames), and the same gain always gives the same term.
class ReductionTerm {
public:
    double operator()(double gain) {
        if (!(gain == gain_)) {
            gain_ = gain;
            term_ = -20.0 * std::log10(gain);
        }
        return term_;
    }

private:
    double gain_ = std::numeric_limits<double>::quiet_NaN();
    double term_ = 0.0;
};

// The gain a frame asks for when its channels' largest detector peak is `peak`.
double peak_demand(double ceiling, double peak) { return std::min(1.0, ceiling / (peak + 1e-12)); }

// The largest detector peak that asks for no gain change under `ceiling` (0 when there is none
// to find): the demand never rises as the peak does (the sum and the quotient are rounded
// monotonically), so every peak up to it asks for exactly 1, and the detector need not find
// peaks below it.
double unlimited_peak(double ceiling) {
    if (!(ceiling > 0.0) || !std::isfinite(ceiling)) return 0.0;
    double peak = ceiling - 1e-12;
    for (int step = 0; step < 64 && peak > 0.0 && peak_demand(ceiling, peak) < 1.0; ++step) {
        peak = std::nextafter(peak, 0.0);
    }
    if (!(peak > 0.0) || peak_demand(ceiling, peak) < 1.0) return 0.0;
    for (int step = 0; step < 64; ++step) {
        const double up = std::nextafter(peak, ceiling);
        if (peak_demand(ceiling, up) < 1.0) break;
        peak = up;
    }
    return peak;
}

// Whole frames of a time, halves to even; 0 for negative or non-finite times.
std::size_t frames_of(double ms, double fs) {
    const double frames = std::nearbyint(ms * 0.001 * fs);
    return frames > 0.0 && std::isfinite(frames) ? static_cast<std::size_t>(frames) : 0;
}

// Trailing-minimum windows of LookaheadEnvelope's hold and long hold.
std::size_t hold_frames(double fs, std::size_t lookahead_frames) {
    return lookahead_frames + 1 + frames_of(laws::LIMITER_HOLD_MS, fs);
}
std::size_t long_hold_frames(double fs, std::size_t lookahead_frames) {
    return lookahead_frames + 1 + frames_of(laws::LIMITER_LONG_HOLD_MS, fs);
}

// Minimum over the trailing window of `window` values of a stream, with 1.0 standing in
// for values before its start (monotonic deque in a ring: linear time, no allocation per
// value, exact).
class TrailingMin {
public:
    explicit TrailingMin(std::size_t window)
        : window_(window), mask_(std::bit_ceil(window + 2) - 1), index_(mask_ + 1), value_(mask_ + 1) {}

    double push(double v) {
        while (tail_ > head_ && value_[(tail_ - 1) & mask_] >= v) --tail_;
        index_[tail_ & mask_] = count_;
        value_[tail_ & mask_] = v;
        ++tail_;
        if (index_[head_ & mask_] + window_ <= count_) ++head_;
        const double m = value_[head_ & mask_];
        return ++count_ < window_ ? std::min(m, 1.0) : m;
    }

private:
    std::size_t window_, mask_;
    std::vector<std::size_t> index_;
    std::vector<double> value_;
    std::size_t head_ = 0, tail_ = 0, count_ = 0;
};

// Mean of the last `window` values of a stream of gains in 0..1 (values before the start
// count as 0; callers read it only once the window is full). The running sum is kept in
// fixed point, truncated to 2^-k with k chosen so that it cannot overflow: it never
// drifts, does not depend on where a window starts, and a window of exact ones averages
// to exactly 1.
class WindowMean {
public:
    explicit WindowMean(std::size_t window)
        : window_(window),
          scale_(std::ldexp(1.0, 62 - static_cast<int>(std::bit_width(window)))),
          unscale_(1.0 / scale_),
          ring_(window, 0) {}

    void push(double v) {
        const std::int64_t q = term(v);
        sum_ += q - ring_[pos_];
        ring_[pos_] = q;
        pos_ = pos_ + 1 == window_ ? 0 : pos_ + 1;
    }
    double mean() const { return mean_of(sum_); }
    // The running sum in fixed point; mean_of turns a sum this window held into its mean, so a
    // caller may keep the sums of a run and take their means later, elsewhere.
    std::int64_t sum() const { return sum_; }
    double mean_of(std::int64_t sum) const {
        return static_cast<double>(sum) * unscale_ / static_cast<double>(window_);
    }
    // mean_of's two factors, for callers that take it of many sums at once.
    double unscale() const { return unscale_; }
    std::size_t window() const { return window_; }
    // What push adds to the sum for v: v clamped to 0 .. 1 (NaN as 0) in fixed point, truncated.
    // Since integer sums are exact, the sum of the last `window` terms is the running sum
    // wherever and however it is added up.
    std::int64_t term(double v) const {
#if defined(__SSE2__)
        // v > 0 ? std::min(v, 1.0) : 0.0 without a branch: maxsd(v, 0) is v > 0 ? v : 0 (NaN and
        // -0 give 0), then minsd(m, 1) is m < 1 ? m : 1.
        const double unit = _mm_cvtsd_f64(_mm_min_sd(_mm_max_sd(_mm_set_sd(v), _mm_set_sd(0.0)), _mm_set_sd(1.0)));
#else
        const double unit = v > 0.0 ? std::min(v, 1.0) : 0.0;
#endif
        return static_cast<std::int64_t>(unit * scale_);
    }

private:
    std::size_t window_;
    double scale_, unscale_;  // powers of two: exact
    std::vector<std::int64_t> ring_;
    std::size_t pos_ = 0;
    std::int64_t sum_ = 0;
};

// limiter_gain, one frame at a time.
struct Release {
    DecayingHold hold;
    Release(double fs, double release_ms) : hold(std::exp(-1.0 / (std::max(release_ms, 0.01) * 0.001 * fs))) {}
    double operator()(double demand) { return 1.0 - hold.push(unit_clamp(1.0 - demand)); }
};

// program_limiter_gain, one frame at a time.
struct LimiterProgramRelease {
    double c;
    double average = 0.0;
    Release fast, slow;
    LimiterProgramRelease(double fs, double release_ms)
        : c(laws::one_pole_coefficient(laws::LIMITER_RELEASE_AVERAGE_SEC, fs)),
          fast(fs, 0.5 * release_ms),
          slow(fs, 3.0 * release_ms) {}
    double operator()(double target) {
        const double demand = unit_clamp(target);
        average = (1.0 - c) * (1.0 - demand) + c * average;
        return std::min(fast(demand), slow(1.0 - average));
    }
};

// Sub-bass dominance detector of limiter_recovery_mix, one frame at a time (all filter
// states carried, so the result equals one pass over the whole signal).
class RecoveryDetector {
public:
    RecoveryDetector(std::size_t channels, double fs)
        : p_(laws::recovery_lowpass_coefficient(fs)),
          c_(laws::one_pole_coefficient(laws::RECOVERY_POWER_SEC, fs)),
          s_(laws::one_pole_coefficient(laws::RECOVERY_BLEND_SEC, fs)),
          count_(static_cast<double>(channels)),
          reciprocal_(1.0 / count_),
          exact_reciprocal_(std::has_single_bit(channels)),
          stage1_(channels, 0.0),
          stage2_(channels, 0.0) {}

    double push(const AudioBuffer& x, std::size_t i) {
        return push_frame([&](std::size_t ch) { return x[ch][i]; });
    }

    // The same for one frame whose sample of channel ch is sample(ch).
    template <typename Sample>
    double push_frame(Sample sample) {
        step_powers(state_, sample);
        const double fraction = state_.full_power > 1e-8 ? state_.low_power / state_.full_power : 0.0;
        return blend(state_, laws::recovery_target(fraction));
    }

    // push_frame for frames 0 .. count - 1 in order, frame i's sample of channel ch being
    // sample(i, ch), each control handed to out(i, control). Two steps are recursive, the
    // filters with the power averages and the control's smoothing, each a short chain of
    // dependent operations from frame to frame; between them, the low share and its smoothstep
    // take two divisions a frame. Taken in that order frame by frame, every frame waits for
    // those divisions; here the shares of a run of frames are taken at a time (two frames in
    // the lanes of one vector, with push_frame's operations per lane), and the filters of one
    // run step beside the smoothing of the run before, two independent chains that overlap.
    // The controls are push_frame's bit for bit. The recursions' state lives in a plain local
    // meanwhile, which stays in registers: in a member, every store through out's plain
    // pointers could alias it, and it would be stored and reloaded on every frame, inside the
    // recursions.
    template <typename Sample, typename Out>
    void run(std::size_t count, Sample sample, Out out) {
        Recursion r = state_;
        constexpr std::size_t RUN = 128;
        alignas(16) double low[RUN], full[RUN], target[2][RUN];
        const auto powers = [&](std::size_t first, std::size_t k) {
            step_powers(r, [&](std::size_t ch) { return sample(first + k, ch); });
            low[k] = r.low_power;
            full[k] = r.full_power;
        };
        const auto targets = [&](std::size_t m, double* t) {
            std::size_t k = 0;
            for (; k + 2 <= m; k += 2) {
                DoublePair l, f;
                std::memcpy(&l, low + k, sizeof l);
                std::memcpy(&f, full + k, sizeof f);
                const DoublePair v = share_targets(l, f);
                std::memcpy(t + k, &v, sizeof v);
            }
            for (; k < m; ++k) t[k] = laws::recovery_target(full[k] > 1e-8 ? low[k] / full[k] : 0.0);
        };
        // Run r's frames start at r * RUN; its targets sit in target[r % 2].
        std::size_t before = 0;  // frames of the run before (0: none)
        for (std::size_t first = 0; first < count; first += RUN) {
            const std::size_t m = std::min(RUN, count - first);
            const double* const smoothed = target[(first / RUN + 1) % 2];
            const std::size_t both = std::min(m, before);
            std::size_t k = 0;
            for (; k < both; ++k) {
                powers(first, k);
                out(first - RUN + k, blend(r, smoothed[k]));
            }
            for (; k < m; ++k) powers(first, k);
            for (; k < before; ++k) out(first - RUN + k, blend(r, smoothed[k]));
            targets(m, target[(first / RUN) % 2]);
            before = m;
        }
        if (before > 0) {
            const std::size_t first = (count - 1) / RUN * RUN;
            const double* const last = target[(first / RUN) % 2];
            for (std::size_t k = 0; k < before; ++k) out(first + k, blend(r, last[k]));
        }
        state_ = r;
    }

private:
    // What the detector carries from frame to frame (a two-channel buffer's filters in
    // the lanes of the pairs, any other count's in stage1_ and stage2_).
    struct Recursion {
        DoublePair pair1{0.0, 0.0}, pair2{0.0, 0.0};  // stage 1 and 2 of a two-channel buffer
        double low_power = 0.0, full_power = 0.0, control = 0.0;
    };

    // The filters and the power averages, one frame on.
    template <typename Sample>
    void step_powers(Recursion& r, Sample sample) {
        double low_sum = 0.0, full_sum = 0.0;
        if (stage1_.size() == 2) {
            // Both channels' smoothers in the two lanes of one vector, the same operations
            // per lane; the sums are added in channel order as below.
            const DoublePair v{sample(0), sample(1)};
            const DoublePair keep{p_, p_}, take{1.0 - p_, 1.0 - p_};
            r.pair1 = take * v + keep * r.pair1;
            r.pair2 = take * r.pair1 + keep * r.pair2;
            low_sum = (low_sum + r.pair2[0] * r.pair2[0]) + r.pair2[1] * r.pair2[1];
            full_sum = (full_sum + v[0] * v[0]) + v[1] * v[1];
        } else {
            for (std::size_t ch = 0; ch < stage1_.size(); ++ch) {
                const double v = sample(ch);
                stage1_[ch] = (1.0 - p_) * v + p_ * stage1_[ch];
                stage2_[ch] = (1.0 - p_) * stage1_[ch] + p_ * stage2_[ch];
                low_sum += stage2_[ch] * stage2_[ch];
                full_sum += v * v;
            }
        }
        // Both means in the lanes of one division; for a count that is a power of two, a
        // product with its reciprocal, which is exact and rounds the same (a division waits
        // far longer, on the detector's every frame).
        const DoublePair sums{low_sum, full_sum};
        const DoublePair mean = exact_reciprocal_ ? sums * DoublePair{reciprocal_, reciprocal_}
                                                  : sums / DoublePair{count_, count_};
        r.low_power = (1.0 - c_) * mean[0] + c_ * r.low_power;
        r.full_power = (1.0 - c_) * mean[1] + c_ * r.full_power;
    }

    // The control's smoothing of a blend target, one frame on.
    double blend(Recursion& r, double target) const {
        r.control = (1.0 - s_) * target + s_ * r.control;
        return unit_clamp(r.control);
    }

    // laws::recovery_target of the low share of two frames, one per lane, with the scalar
    // form's operations in its order: the share (0 where the full power is at most 1e-8,
    // NaN included), its position in the smoothstep's span clamped to 0 .. 1 as std::clamp does
    // (std::max with 0, then std::min with 1), and the smoothstep.
    static DoublePair share_targets(DoublePair low, DoublePair full) {
        const DoublePair zero{0.0, 0.0}, one{1.0, 1.0};
        const auto audible = full > DoublePair{1e-8, 1e-8};
        const DoublePair fraction = audible ? low / (audible ? full : one) : zero;
        DoublePair position = (fraction - DoublePair{laws::RECOVERY_SHARE_START, laws::RECOVERY_SHARE_START}) /
                              DoublePair{laws::RECOVERY_SHARE_SPAN, laws::RECOVERY_SHARE_SPAN};
        position = position < zero ? zero : position;
        position = one < position ? one : position;
        return position * position * (DoublePair{3.0, 3.0} - DoublePair{2.0, 2.0} * position);
    }

    double p_, c_, s_, count_;
    double reciprocal_;      // 1 / count_
    bool exact_reciprocal_;  // count_ a power of two: x * reciprocal_ == x / count_ for every x
    std::vector<double> stage1_, stage2_;
    Recursion state_;
};

// lookahead_limiter_gain one frame at a time: hold, optional long-hold blend, dual release,
// then the ramp over lookahead + 1 frames. push takes the demand of frame i (and its recovery
// control) and returns the envelope of frame i - lookahead once i >= lookahead.
class LookaheadEnvelope {
public:
    LookaheadEnvelope(double fs, double release_ms, std::size_t lookahead_frames, bool recovery)
        : recovery_(recovery),
          hold_(hold_frames(fs, lookahead_frames)),
          long_hold_(recovery ? long_hold_frames(fs, lookahead_frames) : 1),
          release_(fs, release_ms),
          ramp_(lookahead_frames + 1),
          ramp_scale_(lookahead_frames + 1) {}

    bool recovery() const { return recovery_; }

    double push(double demand, double control) { return smooth(hold(demand, control)); }

    // The two halves of push, each with its own state: the held demand (with the long-hold
    // blend), then release and ramp. A caller may run hold ahead of smooth, each in order.
    double hold(double demand, double control) {
        const double held = hold_.push(demand);
        return blend_held(held, recovery_ ? long_hold_.push(demand) : 0.0, control);
    }
    double smooth(double held) {
        ramp_.push(release_(held));
        return std::clamp(ramp_.mean(), 0.0, 1.0);
    }

    // push for a frame whose trailing minima over the hold and the long hold (hold_frames()
    // and long_hold_frames() values, with 1.0 before the start) were taken elsewhere.
    double push_held(double held, double long_held, double control) {
        return smooth(blend_held(held, long_held, control));
    }

    // smooth(held_at(i)) for i = 0 .. count - 1 in order, each result handed to out(i, gain).
    // The release and ramp state live in locals meanwhile: stepped in place, every store
    // through out's plain pointers could alias that state, which would then be stored and
    // reloaded on every frame, inside the release's recursion.
    template <typename HeldAt, typename Out>
    void smooth_run(std::size_t count, HeldAt held_at, Out out) {
        LimiterProgramRelease release = release_;
        WindowMean ramp = std::move(ramp_);
        for (std::size_t i = 0; i < count; ++i) {
            ramp.push(release(held_at(i)));
            out(i, std::clamp(ramp.mean(), 0.0, 1.0));
        }
        release_ = release;
        ramp_ = std::move(ramp);
    }
    // push_held over frames 0 .. count - 1, the same way.
    template <typename HeldAt, typename Out>
    void push_held_run(std::size_t count, HeldAt held_at, Out out) {
        smooth_run(
            count,
            [&](std::size_t i) {
                double held, long_held, control;
                held_at(i, held, long_held, control);
                return blend_held(held, long_held, control);
            },
            out);
    }
    // push_held_run that hands out(i, term) the ramp's term of every frame (WindowMean::term)
    // instead of its envelope: the serial steps are only the release, and the ramp's sums of the
    // terms and their means, the envelope, are taken where the envelope is used (ramp_scale()).
    // The ramp of push_held_run is not stepped: one envelope is smoothed by one of the two.
    template <typename HeldAt, typename Out>
    void push_held_term_run(std::size_t count, HeldAt held_at, Out out) {
        LimiterProgramRelease release = release_;
        const WindowMean& ramp = ramp_scale_;
        for (std::size_t i = 0; i < count; ++i) {
            double held, long_held, control;
            held_at(i, held, long_held, control);
            out(i, ramp.term(release(blend_held(held, long_held, control))));
        }
        release_ = release;
    }
    // A ramp of the envelope's length and scale, fixed from construction, whose mean_of turns a
    // frame's ramp sum into its envelope (clamped to 0 .. 1): any thread, beside the serial steps.
    const WindowMean& ramp_scale() const { return ramp_scale_; }

private:
    double blend_held(double held, double long_held, double control) const {
        if (recovery_) {
            const double blend = std::clamp(control, 0.0, 1.0);
            held = held + blend * (long_held - held);
        }
        return held;
    }

    bool recovery_;
    TrailingMin hold_, long_hold_;
    LimiterProgramRelease release_;
    WindowMean ramp_;
    // A ramp of the same length that never runs: ramp_scale() reads its scale while ramp_ is stepped
    // (and moved) by the serial steps.
    const WindowMean ramp_scale_;
};

// lookahead_limiter_gain with the demand replaced by the envelope in place: frame i - L of
// the envelope is written only after demand frame i has been read. control_at(i) gives the
// recovery control of frame i; it is called for i = 0, 1, ..., n - 1 in order and then
// again for n - 1, and only when `recovery` is set.
template <typename ControlAt>
void lookahead_gain_in_place(std::span<double> gain, double fs, double release_ms, std::size_t lookahead_frames,
                             bool recovery, ControlAt control_at) {
    const std::size_t n = gain.size();
    if (n == 0) return;
    const std::size_t L = lookahead_frames;
    // One pass over the demand extended by L frames of unity (the future beyond the end is
    // unity, which also lets the tail recover), read L frames later.
    LookaheadEnvelope envelope(fs, release_ms, L, recovery);
    for (std::size_t i = 0; i < n + L; ++i) {
        const double demand = i < n ? gain[i] : 1.0;
        const double control = recovery ? control_at(std::min(i, n - 1)) : 0.0;
        const double g = envelope.push(demand, control);
        if (i >= L) gain[i - L] = g;
    }
}

// Trim factor that brings `peak` to the ceiling, lowered by ulps where rounding of
// peak * factor would still land above it (so no sample can exceed the ceiling).
double ceiling_trim(double peak, double ceiling) {
    double s = ceiling / peak;
    while (peak * s > ceiling) s = std::nextafter(s, 0.0);
    return s;
}

// Minimum of the trailing `window` values of d at every index j >= skip (fewer at the start,
// where nothing precedes d[0]), written to out[j - skip]. Van Herk / Gil-Werman: d is cut
// into blocks of `window` values, and every window is the end of one block and the start of
// the next, so its minimum is that of a suffix minimum and a prefix minimum. Linear time with
// no data-dependent branch; a minimum is exact, so this equals TrailingMin over the same
// values (which are at most 1, as every demand is).
void trailing_min(std::span<const double> d, std::size_t window, std::size_t skip, double* out,
                  std::vector<double>& scratch) {
    const std::size_t m = d.size();
    scratch.resize(2 * m);
    double* prefix = scratch.data();
    double* suffix = scratch.data() + m;
    for (std::size_t b = 0; b < m; b += window) {
        // The prefix (forward) and suffix (backward) runs of a block side by side: each is
        // a chain of dependent minima, and two independent chains overlap.
        const std::size_t e = std::min(m, b + window);
        double forward = d[b], backward = d[e - 1];
        prefix[b] = forward;
        suffix[e - 1] = backward;
        for (std::size_t k = 1; k < e - b; ++k) {
            prefix[b + k] = forward = std::min(forward, d[b + k]);
            suffix[e - 1 - k] = backward = std::min(backward, d[e - 1 - k]);
        }
    }
    const std::size_t whole = std::max(skip, std::min(m, window));  // first index with a full window
    for (std::size_t j = skip; j < whole; ++j) out[j - skip] = prefix[j];
    for (std::size_t j = whole; j < m; ++j) out[j - skip] = std::min(suffix[j + 1 - window], prefix[j]);
}

// Frames per detection task within a block, and per apply task. A detection task detects the
// hold window before its piece again (some 1,200 frames at 44.1 kHz with the long hold), so its
// piece is long enough to keep that repeated work small beside its own.
constexpr std::size_t DETECT_PIECE = 1 << 14;
constexpr std::size_t APPLY_PIECE = 1 << 13;
// Frames per task of the sample-peak trim's whole-song loops.
constexpr std::size_t TRIM_PIECE = 1 << 16;

// What limit_pass gives: the largest gained sample and the reduction terms of the envelope
// before the sample-peak trim, added in frame order as average_gain_reduction_db adds them.
struct LimitPass {
    double peak = 0.0;
    double reduction_sum = 0.0;
    std::size_t reduction_count = 0;

    double average_reduction_db() const {
        return reduction_count ? reduction_sum / static_cast<double>(reduction_count) : 0.0;
    }
};

// The output limit_pass measures as it writes it (LimiterOutputReadings): its true-peak readings
// and the loudness of its frames from `loudness_start`.
struct OutputMeasure {
    TruePeakRuns peaks;
    std::size_t loudness_start;
    std::optional<LoudnessStream> loudness;  // empty when the rate cannot be measured at

    OutputMeasure(std::size_t channels, std::size_t frames, double fs, const LimiterOutputReadings& r)
        : peaks(r.oversample), loudness_start(r.loudness_start) {
        try {
            loudness.emplace(channels, frames > loudness_start ? frames - loudness_start : 0, fs);
        } catch (const EngineError&) {
            loudness.reset();
        }
    }
};

// Frames per task of the output's true-peak reading.
constexpr std::size_t MEASURE_PIECE = 1 << 14;

// The whole-song loops of the limiter's pieces (the restore, the apply and its largest sample,
// the envelope from the ramp's sums) in the lanes of a vector: each lane takes the scalar
// form's operations in its order, so every value is the scalar loop's bit for bit, and the
// largest sample is the same maximum (a NaN never wins a comparison, in either form). At the
// widest lanes the processor has: at the base width a division or a conversion from 64-bit
// integers waits for every sample in turn, and these loops read every frame of every run.
typedef double LaneD2 __attribute__((vector_size(16)));
typedef float LaneF2 __attribute__((vector_size(8)));
typedef std::int64_t LaneI2 __attribute__((vector_size(16)));
#if defined(__x86_64__)
typedef double LaneD4 __attribute__((vector_size(32)));
typedef float LaneF4 __attribute__((vector_size(16)));
typedef std::int64_t LaneI4 __attribute__((vector_size(32)));
typedef double LaneD8 __attribute__((vector_size(64)));
typedef float LaneF8 __attribute__((vector_size(32)));
typedef std::int64_t LaneI8 __attribute__((vector_size(64)));
#endif

// Frame i's sample times `scale`, divided by gain[i] rounded to single precision; 0 where that
// gain is not above 0 (undo_limit_in_place's step).
inline double restored_sample(double v, double gain, double scale) {
    const double g = static_cast<float>(gain);
    return g > 0.0 ? v * scale / g : 0.0;
}

template <typename D, typename F>
inline __attribute__((always_inline)) void restore_lanes(double* v, const double* gain, double scale,
                                                         std::size_t count) {
    constexpr std::size_t N = sizeof(D) / sizeof(double);
    const D zero = D{} + 0.0, one = D{} + 1.0;
    std::size_t i = 0;
    for (; i + N <= count; i += N) {
        D g, x;
        std::memcpy(&g, gain + i, sizeof g);
        std::memcpy(&x, v + i, sizeof x);
        const D narrow = __builtin_convertvector(__builtin_convertvector(g, F), D);
        const auto positive = narrow > zero;
        // The division of every lane, by 1 where the lane's result is 0: nothing is divided by
        // a gain that is not above 0.
        const D quotient = x * scale / (positive ? narrow : one);
        const D out = positive ? quotient : zero;
        std::memcpy(v + i, &out, sizeof out);
    }
    for (; i < count; ++i) v[i] = restored_sample(v[i], gain[i], scale);
}

// out[i] = v[i] * g[i] (nothing written without `out`; it may be v) and the largest |v[i] * g[i]|,
// from `peak`.
template <typename D, typename I>
inline __attribute__((always_inline)) double apply_lanes(const double* v, const double* g, std::size_t count,
                                                         double* out, double peak) {
    constexpr std::size_t N = sizeof(D) / sizeof(double);
    const I magnitude = I{} + std::numeric_limits<std::int64_t>::max();
    D largest = D{} + peak;
    std::size_t i = 0;
    for (; i + N <= count; i += N) {
        D x, gain;
        std::memcpy(&x, v + i, sizeof x);
        std::memcpy(&gain, g + i, sizeof gain);
        x *= gain;
        if (out != nullptr) std::memcpy(out + i, &x, sizeof x);
        const D a = reinterpret_cast<D>(reinterpret_cast<I>(x) & magnitude);
        largest = largest < a ? a : largest;
    }
    for (std::size_t l = 0; l < N; ++l) peak = std::max(peak, largest[l]);
    for (; i < count; ++i) {
        const double x = v[i] * g[i];
        if (out != nullptr) out[i] = x;
        peak = std::max(peak, std::abs(x));
    }
    return peak;
}

// gain[i] = clamp(sums[i] * unscale / window, 0, 1): the envelope of a ramp sum (WindowMean::mean_of).
inline double gain_of_sum(std::int64_t sum, double unscale, double window) {
    return std::clamp(static_cast<double>(sum) * unscale / window, 0.0, 1.0);
}

template <typename D, typename I>
inline __attribute__((always_inline)) void gains_lanes(const std::int64_t* sums, double* gain, double unscale,
                                                       double window, std::size_t count) {
    constexpr std::size_t N = sizeof(D) / sizeof(double);
    const D zero = D{} + 0.0, one = D{} + 1.0;
    std::size_t i = 0;
    for (; i + N <= count; i += N) {
        I q;
        std::memcpy(&q, sums + i, sizeof q);
        D v = __builtin_convertvector(q, D) * unscale / window;
        // std::clamp(v, 0, 1): v < 0 ? 0 : (1 < v ? 1 : v).
        v = v < zero ? zero : (one < v ? one : v);
        std::memcpy(gain + i, &v, sizeof v);
    }
    for (; i < count; ++i) gain[i] = gain_of_sum(sums[i], unscale, window);
}

// demand[k] = std::max(demand[k], peak[k]) (a NaN peak is passed over).
template <typename D>
inline __attribute__((always_inline)) void max_lanes(double* demand, const double* peak, std::size_t count) {
    constexpr std::size_t N = sizeof(D) / sizeof(double);
    std::size_t k = 0;
    for (; k + N <= count; k += N) {
        D d, p;
        std::memcpy(&d, demand + k, sizeof d);
        std::memcpy(&p, peak + k, sizeof p);
        d = d < p ? p : d;
        std::memcpy(demand + k, &d, sizeof d);
    }
    for (; k < count; ++k) demand[k] = std::max(demand[k], peak[k]);
}

// demand[k] = peak_demand(ceiling, demand[k]): std::min(1.0, ceiling / (peak + 1e-12)).
template <typename D>
inline __attribute__((always_inline)) void demand_lanes(double* demand, double ceiling, std::size_t count) {
    constexpr std::size_t N = sizeof(D) / sizeof(double);
    const D one = D{} + 1.0;
    std::size_t k = 0;
    for (; k + N <= count; k += N) {
        D d;
        std::memcpy(&d, demand + k, sizeof d);
        const D q = ceiling / (d + 1e-12);
        d = q < one ? q : one;
        std::memcpy(demand + k, &d, sizeof d);
    }
    for (; k < count; ++k) demand[k] = peak_demand(ceiling, demand[k]);
}

void restore_base(double* v, const double* gain, double scale, std::size_t count) {
    restore_lanes<LaneD2, LaneF2>(v, gain, scale, count);
}
double apply_base(const double* v, const double* g, std::size_t count, double* out, double peak) {
    return apply_lanes<LaneD2, LaneI2>(v, g, count, out, peak);
}
void gains_base(const std::int64_t* sums, double* gain, double unscale, double window, std::size_t count) {
    // No conversion of 64-bit integers in the base lanes: one sum at a time.
    for (std::size_t i = 0; i < count; ++i) gain[i] = gain_of_sum(sums[i], unscale, window);
}
void max_base(double* demand, const double* peak, std::size_t count) { max_lanes<LaneD2>(demand, peak, count); }
void demand_base(double* demand, double ceiling, std::size_t count) { demand_lanes<LaneD2>(demand, ceiling, count); }
#if defined(__x86_64__)
__attribute__((target("avx512f"))) void restore_wide(double* v, const double* gain, double scale,
                                                     std::size_t count) {
    restore_lanes<LaneD8, LaneF8>(v, gain, scale, count);
}
__attribute__((target("avx512f"))) double apply_wide(const double* v, const double* g, std::size_t count,
                                                     double* out, double peak) {
    return apply_lanes<LaneD8, LaneI8>(v, g, count, out, peak);
}
__attribute__((target("avx512f"))) void max_wide(double* demand, const double* peak, std::size_t count) {
    max_lanes<LaneD8>(demand, peak, count);
}
__attribute__((target("avx512f"))) void demand_wide(double* demand, double ceiling, std::size_t count) {
    demand_lanes<LaneD8>(demand, ceiling, count);
}
__attribute__((target("avx512f,avx512dq"))) void gains_wide(const std::int64_t* sums, double* gain, double unscale,
                                                            double window, std::size_t count) {
    gains_lanes<LaneD8, LaneI8>(sums, gain, unscale, window, count);
}

// The middle width, for processors with AVX2 but not AVX-512 (their divisions and conversions
// to single precision take four lanes at a time). Without 64-bit integer conversions in these
// lanes, the gains convert each sum on its own and divide four at a time.
__attribute__((target("avx2"))) void restore_middle(double* v, const double* gain, double scale,
                                                    std::size_t count) {
    restore_lanes<LaneD4, LaneF4>(v, gain, scale, count);
}
__attribute__((target("avx2"))) double apply_middle(const double* v, const double* g, std::size_t count,
                                                    double* out, double peak) {
    return apply_lanes<LaneD4, LaneI4>(v, g, count, out, peak);
}
__attribute__((target("avx2"))) void max_middle(double* demand, const double* peak, std::size_t count) {
    max_lanes<LaneD4>(demand, peak, count);
}
__attribute__((target("avx2"))) void demand_middle(double* demand, double ceiling, std::size_t count) {
    demand_lanes<LaneD4>(demand, ceiling, count);
}
__attribute__((target("avx2"))) void gains_middle(const std::int64_t* sums, double* gain, double unscale,
                                                  double window, std::size_t count) {
    gains_lanes<LaneD4, LaneI4>(sums, gain, unscale, window, count);
}
#endif

bool middle_lanes() {
#if defined(__x86_64__)
    static const bool supported = lanes_have_avx2();
    return supported;
#else
    return false;
#endif
}

bool wide_lanes() {
#if defined(__x86_64__)
    static const bool supported = __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512dq");
    return supported;
#else
    return false;
#endif
}

void restore_frames(double* v, const double* gain, double scale, std::size_t count) {
#if defined(__x86_64__)
    if (wide_lanes()) return restore_wide(v, gain, scale, count);
    if (middle_lanes()) return restore_middle(v, gain, scale, count);
#endif
    restore_base(v, gain, scale, count);
}
double apply_frames(const double* v, const double* g, std::size_t count, double* out, double peak) {
#if defined(__x86_64__)
    if (wide_lanes()) return apply_wide(v, g, count, out, peak);
    if (middle_lanes()) return apply_middle(v, g, count, out, peak);
#endif
    return apply_base(v, g, count, out, peak);
}
void max_frames(double* demand, const double* peak, std::size_t count) {
#if defined(__x86_64__)
    if (wide_lanes()) return max_wide(demand, peak, count);
    if (middle_lanes()) return max_middle(demand, peak, count);
#endif
    max_base(demand, peak, count);
}
void demand_frames(double* demand, double ceiling, std::size_t count) {
#if defined(__x86_64__)
    if (wide_lanes()) return demand_wide(demand, ceiling, count);
    if (middle_lanes()) return demand_middle(demand, ceiling, count);
#endif
    demand_base(demand, ceiling, count);
}
void gains_of_frames(const std::int64_t* sums, double* gain, double unscale, double window, std::size_t count) {
#if defined(__x86_64__)
    if (wide_lanes()) return gains_wide(sums, gain, unscale, window, count);
    if (middle_lanes()) return gains_middle(sums, gain, unscale, window, count);
#endif
    gains_base(sums, gain, unscale, window, count);
}

// The output of an earlier run turned back into its input times a gain, as undo_limit_in_place
// does it: each sample times `scale` (the gain over the run's trim) divided by its frame's kept
// gain rounded to single precision.
struct Restore {
    const double* gain;
    double scale;

    void frames(AudioBuffer& x, std::size_t begin, std::size_t end) const {
        for (auto& ch : x.channels) restore_frames(ch.data() + begin, gain + begin, scale, end - begin);
    }
};

// The envelope before the sample-peak trim, exactly as lookahead_gain_in_place over the whole
// demand with the recovery control of every frame (revision 2 and above), and its gain applied,
// pipelined over blocks of `block` frames on the piece pool. StreamedLimiterEnvelope does the
// envelope's steps. For every block k:
// - its pieces take the trailing minima of their demand over the hold and the long hold
//   (hold_piece), and the recovery control of block k is computed beside them. A piece detects
//   the demand of the window's frames before it again, so it needs no other task's frames;
// - the envelope's serial steps (smooth_hold_terms) run through it, into a buffer of its own;
// - its envelope is taken from those sums and applied in pieces: to `apply` in place when
//   given (the gained samples' largest value otherwise), each piece taking its largest sample
//   and its reduction terms (only their count without `take_terms`); the envelope is made in
//   `record` when given;
// - its pieces are added up in frame order.
// The steps are tasks that start as soon as what they read is there, not in rounds: a round
// ends only when its slowest piece does, and a processor taken by other work for a moment then
// holds up every processor. The apply of block k waits for the detection of blocks up to
// k + D - 1 (D is the number of blocks a detection reaches back over), so no frame it writes is
// one a detection still reads. The envelope and the recovery detector carry their state from
// block to block, every serial step runs in block order, and the pieces' values are combined
// in frame order or as maxima, so the result is that of one pass whatever the block size, the
// number of processors or the order the tasks happen to run in; only a few blocks' worth of
// buffers are held. With `restore` (and `apply`), the song in `apply` is first turned back into
// the limiter's input in pieces ahead of the detection, each frame before anything reads it.
LimitPass limit_pass(const AudioBuffer& x, AudioBuffer* apply, double fs, const LimiterSettings& s, std::size_t block,
                     double* record, bool take_terms = true, OutputMeasure* measure = nullptr,
                     const Restore* restore = nullptr) {
    LimitPass pass;
    const std::size_t n = x.frames();
    const std::size_t C = x.channel_count();
    if (n == 0) return pass;
    StreamedLimiterEnvelope envelope(C, n, fs, s);
    const std::vector<std::span<const double>> view(x.channels.begin(), x.channels.end());
    const std::size_t L = envelope.lookahead_frames();
    const bool recovery = envelope.recovery();
    const std::size_t halo = envelope.hold_halo_frames();
    block = std::clamp<std::size_t>(block, 1, n);
    const std::size_t blocks = (n + block - 1) / block;
    // Block k's detection reads frames from begin(k) - halo - PEAK_HALO_FRAMES on; the apply
    // of block k writes frames before end(k) - L.
    const std::size_t D = 1 + std::max<std::size_t>(1, (halo + PEAK_HALO_FRAMES + block - 1) / block);
    const auto begin_of = [block](std::size_t k) { return k * block; };
    const auto end_of = [block, n](std::size_t k) { return std::min(n, (k + 1) * block); };
    // Buffers per block in rings: the holds and control of HOLD_SLOTS blocks (detected ahead of
    // the envelope), the envelopes of GAIN_SLOTS (made ahead of their apply) and the terms of
    // TERM_SLOTS (applied ahead of their adding up). One slot more than the steps strictly need
    // lets a step run ahead while the one it waits for is held up.
    constexpr std::size_t HOLD_SLOTS = 3, TERM_SLOTS = 3;
    const std::size_t GAIN_SLOTS = D + 1;

    // A block's holds (with, on the last block, those of the L unity frames beyond the end) and
    // its envelope both take at most block + L values. The buffers are sized without zeroing:
    // every value is written by its step before the next one reads it, and zeroing some 30 MB
    // would hold up the start of every run on this thread.
    const std::size_t span = block + L;
    using Scratch = std::vector<double, DefaultInitAllocator<double>>;
    std::array<Scratch, HOLD_SLOTS> hold, long_hold, control;
    for (std::size_t p = 0; p < HOLD_SLOTS; ++p) {
        hold[p].resize(span);
        if (recovery) {
            long_hold[p].resize(span);
            control[p].resize(block);
        }
    }
    // The envelope of block k sits in slot k % GAIN_SLOTS from its smoothing until its apply:
    // the smoothing leaves the ramp's terms in `ramp_terms` (after the reach of terms before the
    // block's first frame), and each apply piece turns its frames' terms into their envelope (the
    // ramp's sums and their division by its length, off the serial steps): in `record` when
    // given, else in `gain`.
    std::vector<Scratch> gain(record != nullptr ? 0 : GAIN_SLOTS);
    for (Scratch& slot : gain) slot.resize(span);
    const std::size_t reach = envelope.ramp_reach();
    std::vector<std::vector<std::int64_t, DefaultInitAllocator<std::int64_t>>> ramp_terms(GAIN_SLOTS);
    for (auto& slot : ramp_terms) slot.resize(span + reach);
    // Per block: the first frame and the number of frames its envelope covers (known once it is
    // smoothed).
    std::vector<std::size_t> written_first(blocks), written_count(blocks);
    // Per block slot, from its apply to its adding up: the reduction terms, the largest sample
    // and term count of each piece.
    const std::size_t pieces = (span + APPLY_PIECE - 1) / APPLY_PIECE;
    std::array<Scratch, TERM_SLOTS> term, piece_peak;
    std::array<std::vector<std::size_t>, TERM_SLOTS> piece_terms;
    for (std::size_t p = 0; p < TERM_SLOTS; ++p) {
        term[p].resize(span);
        piece_peak[p].resize(pieces);
        piece_terms[p].resize(pieces);
    }

    const auto detect_piece = [&](std::size_t k, std::size_t first, std::size_t last) {
        // On the last piece, the holds of the L unity frames beyond the end follow.
        const std::size_t at = first - begin_of(k);
        const std::size_t len = last - first + (last == n ? L : 0);
        envelope.hold_piece(
            view, 0, first, last, std::span<double>(hold[k % HOLD_SLOTS]).subspan(at, len),
            recovery ? std::span<double>(long_hold[k % HOLD_SLOTS]).subspan(at, len) : std::span<double>());
    };
    const auto recover = [&](std::size_t k) {
        envelope.recovery_control(view, 0, begin_of(k), end_of(k), control[k % HOLD_SLOTS]);
    };
    const auto smooth = [&](std::size_t k) {
        const std::size_t h = k % HOLD_SLOTS;
        const StreamedLimiterEnvelope::Written w =
            envelope.smooth_hold_terms(begin_of(k), end_of(k), hold[h], long_hold[h], control[h],
                                       ramp_terms[k % GAIN_SLOTS]);
        written_first[k] = w.first;
        written_count[k] = w.count;
    };
    const auto apply_piece = [&](std::size_t k, std::size_t piece) {
        const std::size_t first = written_first[k];
        const std::size_t from = piece * APPLY_PIECE, to = std::min(written_count[k], from + APPLY_PIECE);
        // The envelope is made where it is kept: in the record when there is one (its frames are
        // the restore's no longer: they were restored before their detection), else in the slot.
        double* const g = record != nullptr ? record + first : gain[k % GAIN_SLOTS].data();
        const std::span<const std::int64_t> ramp(ramp_terms[k % GAIN_SLOTS]);
        envelope.gains_of_terms(ramp.subspan(from, to - from + reach), std::span<double>(g + from, to - from));
        double peak = 0.0;
        for (std::size_t c = 0; c < C; ++c) {
            if (apply != nullptr) {
                double* v = (*apply)[c].data() + first + from;
                peak = apply_frames(v, g + from, to - from, v, peak);
            } else {
                peak = apply_frames(x[c].data() + first + from, g + from, to - from, nullptr, peak);
            }
        }
        const std::size_t slot = k % TERM_SLOTS;
        piece_peak[slot][piece] = peak;
        double* t = term[slot].data();
        std::size_t terms = from;
        if (take_terms) {
            ReductionTerm reduction;
            for (std::size_t i = from; i < to; ++i) {
                if (g[i] < ACTIVE_GAIN) t[terms++] = reduction(g[i]);
            }
        } else {
            for (std::size_t i = from; i < to; ++i) terms += g[i] < ACTIVE_GAIN ? 1 : 0;
        }
        piece_terms[slot][piece] = terms - from;
    };
    const auto add_up = [&](std::size_t k) {
        // The pieces' terms in frame order, as one pass over the whole envelope adds them.
        const std::size_t slot = k % TERM_SLOTS;
        const double* t = term[slot].data();
        for (std::size_t piece = 0; piece * APPLY_PIECE < written_count[k]; ++piece) {
            pass.peak = std::max(pass.peak, piece_peak[slot][piece]);
            const std::size_t from = piece * APPLY_PIECE;
            if (take_terms) {
                for (std::size_t i = from; i < from + piece_terms[slot][piece]; ++i) pass.reduction_sum += t[i];
            }
            pass.reduction_count += piece_terms[slot][piece];
        }
    };

    // With `measure` (and `apply`): block k's output, once written, is fed to the loudness
    // stream, blocks in order, and read for its true peaks in pieces as soon as every frame its
    // interpolation reaches is written too (every block before it written, and the written run
    // of frames from the start past the block's end by the reach).
    const bool measuring = measure != nullptr && apply != nullptr;
    const bool feeding = measuring && measure->loudness.has_value();
    const auto feed_loudness = [&](std::size_t k) {
        const std::size_t first = std::max(written_first[k], measure->loudness_start);
        const std::size_t end = written_first[k] + written_count[k];
        if (first < end) measure->loudness->feed(*apply, first, end);
    };
    const auto read_peaks = [&](std::size_t c, std::size_t first, std::size_t last) {
        measure->peaks.measure((*apply)[c], first, last);
    };

    const auto detect_pieces = [&](std::size_t k) { return (end_of(k) - begin_of(k) + DETECT_PIECE - 1) / DETECT_PIECE; };
    const auto apply_pieces = [&](std::size_t k) { return (written_count[k] + APPLY_PIECE - 1) / APPLY_PIECE; };

    // The schedule's state, under `mutex`: how far each serial step has come, the next piece of
    // each kind to hand out, and the pieces finished per block.
    struct Cursor {
        std::size_t block = 0, piece = 0;
    };
    std::mutex mutex;
    std::condition_variable changed;
    std::size_t smoothed = 0, recovered = 0, added = 0, fed = 0;
    bool smoothing = false, recovering = false, adding = false, feeding_now = false;
    Cursor detect_next, apply_next, read_next;
    std::size_t read_channel = 0;
    std::vector<std::size_t> detected_pieces(blocks, 0), applied_pieces(blocks, 0);
    std::size_t detected_blocks = 0, applied_blocks = 0;  // leading blocks with every piece done
    // With `restore`: the next piece to restore, and the frames restored from the start on.
    const bool restoring = restore != nullptr && apply != nullptr;
    const std::size_t restore_pieces = restoring ? (n + TRIM_PIECE - 1) / TRIM_PIECE : 0;
    std::size_t restore_next = 0, restored_pieces = 0;
    std::vector<char> restored(restore_pieces, 0);
    const auto restored_frontier = [&] {
        return restoring ? std::min(n, restored_pieces * TRIM_PIECE) : n;
    };
    std::size_t running = 0;
    std::exception_ptr failure;

    enum class Kind { smooth, recover, feed, add_up, apply, detect, restore, read };
    struct Task {
        Kind kind;
        std::size_t block = 0, piece = 0, channel = 0, first = 0, last = 0;
    };
    // The frames written from the start on (every block before applied_blocks).
    const auto written_frontier = [&] {
        if (applied_blocks == blocks) return n;
        return applied_blocks == 0 ? std::size_t{0}
                                   : written_first[applied_blocks - 1] + written_count[applied_blocks - 1];
    };
    // The next task whose inputs are all there, serial steps first (each holds up all that
    // follows it), then applies (which free buffers), detections, readings; lower blocks first.
    const auto next_task = [&]() -> std::optional<Task> {
        if (failure) return std::nullopt;
        if (!smoothing && smoothed < blocks && detected_blocks > smoothed && (!recovery || recovered > smoothed) &&
            applied_blocks + GAIN_SLOTS > smoothed) {
            smoothing = true;
            return Task{Kind::smooth, smoothed};
        }
        if (recovery && !recovering && recovered < blocks && smoothed + HOLD_SLOTS > recovered &&
            restored_frontier() >= end_of(recovered)) {
            recovering = true;
            return Task{Kind::recover, recovered};
        }
        if (feeding && !feeding_now && fed < applied_blocks) {
            feeding_now = true;
            return Task{Kind::feed, fed};
        }
        if (!adding && added < applied_blocks) {
            adding = true;
            return Task{Kind::add_up, added};
        }
        // A block with no frames to apply (blocks shorter than the lookahead) has no pieces.
        while (apply_next.block < smoothed && apply_next.piece >= apply_pieces(apply_next.block)) {
            apply_next = {apply_next.block + 1, 0};
        }
        if (apply_next.block < smoothed && detected_blocks >= std::min(blocks, apply_next.block + D) &&
            added + TERM_SLOTS > apply_next.block) {
            return Task{Kind::apply, apply_next.block, apply_next.piece++};
        }
        // A detection reads PEAK_HALO_FRAMES past its block; the restore runs where no detection
        // is ready yet, so it keeps just ahead of them.
        if (detect_next.block < blocks && smoothed + HOLD_SLOTS > detect_next.block &&
            restored_frontier() >= std::min(n, end_of(detect_next.block) + PEAK_HALO_FRAMES)) {
            const std::size_t k = detect_next.block;
            const std::size_t first = begin_of(k) + detect_next.piece * DETECT_PIECE;
            Task task{Kind::detect, k, detect_next.piece, 0, first, std::min(end_of(k), first + DETECT_PIECE)};
            if (++detect_next.piece == detect_pieces(k)) detect_next = {k + 1, 0};
            return task;
        }
        if (restore_next < restore_pieces) {
            const std::size_t first = restore_next * TRIM_PIECE;
            return Task{Kind::restore, 0, restore_next++, 0, first, std::min(n, first + TRIM_PIECE)};
        }
        while (measuring && read_next.block < applied_blocks) {
            const std::size_t k = read_next.block;
            const std::size_t first = written_first[k], end = first + written_count[k];
            const std::size_t from = first + read_next.piece * MEASURE_PIECE;
            if (from >= end) {
                read_next = {k + 1, 0};
                continue;
            }
            const std::size_t frontier = written_frontier();
            if (frontier != n && end + RECONSTRUCTION_REACH_FRAMES > frontier) break;
            Task task{Kind::read, k, read_next.piece, read_channel, from, std::min(end, from + MEASURE_PIECE)};
            if (++read_channel == C) {
                read_channel = 0;
                ++read_next.piece;
            }
            return task;
        }
        return std::nullopt;
    };
    const auto run_task = [&](const Task& task) {
        switch (task.kind) {
            case Kind::smooth: smooth(task.block); break;
            case Kind::recover: recover(task.block); break;
            case Kind::feed: feed_loudness(task.block); break;
            case Kind::add_up: add_up(task.block); break;
            case Kind::apply: apply_piece(task.block, task.piece); break;
            case Kind::detect: detect_piece(task.block, task.first, task.last); break;
            case Kind::restore: restore->frames(*apply, task.first, task.last); break;
            case Kind::read: read_peaks(task.channel, task.first, task.last); break;
        }
    };
    const auto finish_task = [&](const Task& task) {
        switch (task.kind) {
            case Kind::smooth:
                smoothing = false;
                ++smoothed;
                break;
            case Kind::recover:
                recovering = false;
                ++recovered;
                break;
            case Kind::feed:
                feeding_now = false;
                ++fed;
                break;
            case Kind::add_up:
                adding = false;
                ++added;
                break;
            case Kind::apply: ++applied_pieces[task.block]; break;
            case Kind::detect: ++detected_pieces[task.block]; break;
            case Kind::restore: restored[task.piece] = 1; break;
            case Kind::read: break;
        }
        while (restored_pieces < restore_pieces && restored[restored_pieces] != 0) ++restored_pieces;
        while (detected_blocks < blocks && detected_pieces[detected_blocks] == detect_pieces(detected_blocks)) {
            ++detected_blocks;
        }
        while (applied_blocks < smoothed && applied_pieces[applied_blocks] == apply_pieces(applied_blocks)) {
            ++applied_blocks;
        }
    };
    const auto all_done = [&] {
        return running == 0 && (failure || (added == blocks && (!feeding || fed == blocks) &&
                                            (!measuring || read_next.block == blocks)));
    };
    // Every worker of the piece pool takes the tasks that are ready until none are left; one
    // that finds none waits for a step another worker is running, never for a task still
    // queued on the pool. Run on fewer threads (the pool busy with other callers' tasks, or
    // inline, from a piece task), every task still runs: while steps remain, one is running or
    // ready.
    const auto work = [&] {
        std::unique_lock<std::mutex> lock(mutex);
        for (;;) {
            const std::optional<Task> task = next_task();
            if (!task) {
                if (all_done()) break;
                changed.wait(lock);
                continue;
            }
            ++running;
            lock.unlock();
            std::exception_ptr error;
            try {
                run_task(*task);
            } catch (...) {
                error = std::current_exception();
            }
            lock.lock();
            --running;
            if (error && !failure) failure = error;
            finish_task(*task);
            changed.notify_all();
        }
        changed.notify_all();
    };
    std::vector<std::function<void()>> workers(piece_pool().runs_inline_here() ? 1 : piece_pool().worker_count(), work);
    piece_pool().run_all(workers);
    if (failure) std::rethrow_exception(failure);
    return pass;
}

// Every sample of x times `trim`, in place.
void trim_audio(AudioBuffer& x, double trim) {
    run_pieces(piece_pool(), x.frames(), TRIM_PIECE, [&](std::size_t begin, std::size_t end) {
        for (auto& ch : x.channels) {
            for (std::size_t i = begin; i < end; ++i) ch[i] *= trim;
        }
    });
}

// Every gain times `trim`, in place.
void trim_gain(std::vector<double>& gain, double trim) {
    run_pieces(piece_pool(), gain.size(), TRIM_PIECE, [&](std::size_t begin, std::size_t end) {
        for (std::size_t i = begin; i < end; ++i) gain[i] *= trim;
    });
}

}  // namespace

struct StreamedLimiterEnvelope::State {
    std::size_t channels, frames, lookahead, hold_window, long_window;
    int factor;
    bool fast_precision;
    double ceiling;
    double unlimited;  // unlimited_peak(ceiling)
    LookaheadEnvelope envelope;
    RecoveryDetector detector;
    double control = 0.0;  // recovery control of the last frame read
    std::size_t next = 0;      // next frame to read
    std::size_t smoothed = 0;  // next frame whose held demand is smoothed
    std::vector<double> held;  // the held demand of the block follow works on
    std::vector<double> frame_peak;  // the channels' detector peaks and the control of the block push works on
    // smooth_hold_terms: the ramp terms of the `lookahead` frames last pushed (0 before the start).
    std::vector<std::int64_t> ramp_history;

    State(std::size_t channel_count, std::size_t n, double fs, const LimiterSettings& s)
        : channels(channel_count),
          frames(n),
          lookahead(frames_of(s.lookahead_ms, fs)),
          hold_window(hold_frames(fs, lookahead)),
          long_window(s.processing_revision >= 2 ? long_hold_frames(fs, lookahead) : 1),
          factor(std::max(1, s.oversample)),
          fast_precision(s.fast_precision),
          ceiling(std::pow(10.0, s.ceiling_db / 20.0)),
          unlimited(unlimited_peak(ceiling)),
          envelope(fs, s.release_ms, lookahead, s.processing_revision >= 2),
          detector(channel_count, fs),
          ramp_history(lookahead, 0) {}
};

StreamedLimiterEnvelope::StreamedLimiterEnvelope(std::size_t channel_count, std::size_t frames, double fs,
                                                 const LimiterSettings& s)
    : state_(std::make_unique<State>(channel_count, frames, fs, s)) {}
StreamedLimiterEnvelope::~StreamedLimiterEnvelope() = default;
StreamedLimiterEnvelope::StreamedLimiterEnvelope(StreamedLimiterEnvelope&&) noexcept = default;
StreamedLimiterEnvelope& StreamedLimiterEnvelope::operator=(StreamedLimiterEnvelope&&) noexcept = default;

std::size_t StreamedLimiterEnvelope::lookahead_frames() const { return state_->lookahead; }

void StreamedLimiterEnvelope::detect_channel(std::span<const double> channel, std::size_t view_first,
                                             std::size_t begin, std::size_t end, std::span<double> peak) const {
    const State& st = *state_;
    const std::size_t count = end - begin;
    if (st.factor == 1) {
        const double* ch = channel.data() + (begin - view_first);
        for (std::size_t i = 0; i < count; ++i) {
            peak[i] = std::abs(st.fast_precision ? static_cast<double>(static_cast<float>(ch[i])) : ch[i]);
        }
    } else {
        // Peaks up to the unlimited one all ask for no change: they read as it.
        interpolated_frame_peaks(channel, begin - view_first, end - view_first, st.factor, DENSE_PEAK_KAISER_BETA,
                                 st.fast_precision, st.unlimited, peak.first(count));
    }
}

bool StreamedLimiterEnvelope::recovery() const { return state_->envelope.recovery(); }

void StreamedLimiterEnvelope::recovery_control(std::span<const std::span<const double>> channel,
                                               std::size_t view_first, std::size_t begin, std::size_t end,
                                               std::span<double> control) {
    State& st = *state_;
    const std::size_t at = begin - view_first;
    double* out = control.data();
    st.detector.run(
        end - begin, [channel, at](std::size_t i, std::size_t c) { return channel[c][at + i]; },
        [out](std::size_t i, double v) { out[i] = v; });
}

void StreamedLimiterEnvelope::hold_block(std::size_t begin, std::size_t end,
                                         std::span<const std::span<const double>> peak,
                                         std::span<const double> control, std::span<double> held) {
    State& st = *state_;
    const bool recovery = st.envelope.recovery();
    const std::size_t tail = end == st.frames && st.frames > 0 ? st.lookahead : 0;
    if (begin != st.next || end < begin || end > st.frames || peak.size() != st.channels ||
        held.size() < end - begin + tail || (recovery && control.size() < end - begin)) {
        throw value_error("Streamed limiter blocks must follow each other and fit the signal");
    }
    const std::size_t count = end - begin;
    for (std::size_t k = 0; k < count; ++k) {
        // The frame's demand as hold_piece computes it: the channels' peaks in channel order.
        double frame_peak = 0.0;
        for (std::size_t c = 0; c < st.channels; ++c) frame_peak = std::max(frame_peak, peak[c][k]);
        const double demand = peak_demand(st.ceiling, frame_peak);
        if (recovery) st.control = control[k];
        held[k] = st.envelope.hold(demand, st.control);
    }
    // The future beyond the end is unity; the tail keeps the last frame's control.
    for (std::size_t k = count; k < count + tail; ++k) held[k] = st.envelope.hold(1.0, st.control);
    st.next = end;
}

StreamedLimiterEnvelope::Written StreamedLimiterEnvelope::smooth_block(std::size_t begin, std::size_t end,
                                                                       std::span<const double> held,
                                                                       std::span<double> gain) {
    State& st = *state_;
    const std::size_t tail = end == st.frames && st.frames > 0 ? st.lookahead : 0;
    if (begin != st.smoothed || end < begin || end > st.next || held.size() < end - begin + tail ||
        gain.size() < end - begin + st.lookahead) {
        throw value_error("Streamed limiter blocks must follow each other and fit the signal");
    }
    const std::size_t L = st.lookahead;
    Written written;
    written.first = begin > L ? begin - L : 0;
    // Frame begin + k's envelope is written once begin + k >= L.
    const std::size_t total = end + tail - begin;
    const std::size_t skip = begin >= L ? 0 : std::min(L - begin, total);
    const double* h = held.data();
    double* g = gain.data();
    st.envelope.smooth_run(
        total, [h](std::size_t k) { return h[k]; },
        [g, skip](std::size_t k, double v) {
            if (k >= skip) g[k - skip] = v;
        });
    written.count = total - skip;
    st.smoothed = end;
    return written;
}

std::size_t StreamedLimiterEnvelope::hold_halo_frames() const {
    return std::max(state_->hold_window, state_->long_window) - 1;
}

void StreamedLimiterEnvelope::hold_piece(std::span<const std::span<const double>> channel, std::size_t view_first,
                                         std::size_t first, std::size_t last, std::span<double> hold,
                                         std::span<double> long_hold) const {
    const State& st = *state_;
    const bool recovery = st.envelope.recovery();
    const std::size_t tail = last == st.frames ? st.lookahead : 0;
    if (first > last || last > st.frames || channel.size() != st.channels || hold.size() < last - first + tail ||
        (recovery && long_hold.size() < last - first + tail)) {
        throw value_error("Streamed limiter pieces must fit the signal");
    }
    // The demand from one hold window before the piece (a frame's demand does not depend on
    // where a range starts, and a minimum is exact), then the L unity frames beyond the end.
    const std::size_t halo = hold_halo_frames();
    const std::size_t from = first >= halo ? first - halo : 0;
    const std::size_t count = last - from;
    // Scratch kept by each thread from piece to piece: pieces run by the thousand, and fresh
    // buffers of this size would be mapped and faulted in anew each time.
    thread_local std::vector<double> demand, peak, scratch;
    demand.assign(count + tail, 1.0);
    peak.resize(count);
    for (std::size_t k = 0; k < count; ++k) demand[k] = 0.0;
    for (std::size_t c = 0; c < st.channels; ++c) {
        detect_channel(channel[c], view_first, from, last, peak);
        // The channels' peaks in channel order, as hold_block takes them.
        max_frames(demand.data(), peak.data(), count);
    }
    demand_frames(demand.data(), st.ceiling, count);
    trailing_min(demand, st.hold_window, first - from, hold.data(), scratch);
    if (recovery) trailing_min(demand, st.long_window, first - from, long_hold.data(), scratch);
}

namespace {

// The steps smooth_holds and smooth_hold_terms share: checks the block, then runs `run` (the
// envelope's push_held_run or push_held_term_run) over the block's holds. Without `history`, it
// writes each frame's value to out_values from the first frame whose envelope is written on.
// With it (terms), every frame's term goes to out_values after the `history->size()` terms of
// the frames before the first one written, which `history` holds and is left holding for the
// next block.
template <typename Value, typename Run>
StreamedLimiterEnvelope::Written smooth_block_holds(std::size_t begin, std::size_t end, std::size_t frames,
                                                    std::size_t L, std::size_t& smoothed, std::size_t& next,
                                                    bool recovery, double& last_control,
                                                    std::span<const double> hold, std::span<const double> long_hold,
                                                    std::span<const double> control, std::span<Value> out_values,
                                                    std::vector<Value>* history, Run run) {
    const std::size_t tail = end == frames && frames > 0 ? L : 0;
    const std::size_t count = end - begin, total = count + tail;
    const std::size_t reach = history != nullptr ? history->size() : 0;
    if (begin != smoothed || end < begin || end > frames || hold.size() < total ||
        (recovery && (long_hold.size() < total || control.size() < count)) ||
        out_values.size() < count + L + reach) {
        throw value_error("Streamed limiter blocks must follow each other and fit the signal");
    }
    StreamedLimiterEnvelope::Written written;
    written.first = begin > L ? begin - L : 0;
    // Frame begin + k's envelope is written once begin + k >= L.
    const std::size_t skip = begin >= L ? 0 : std::min(L - begin, total);
    Value* g = out_values.data();
    // With the terms, frame k's goes to g[reach - skip + k] (skip is at most L, the reach): the
    // terms of frames not written still count in the sums of those that are.
    if (history != nullptr) {
        std::copy(history->begin() + static_cast<std::ptrdiff_t>(skip), history->end(), g);
        g += reach - skip;
    }
    const auto out = [g, skip, terms = history != nullptr](std::size_t k, Value v) {
        if (terms) {
            g[k] = v;
        } else if (k >= skip) {
            g[k - skip] = v;
        }
    };
    const double* h = hold.data();
    if (recovery) {
        // The tail keeps the last frame's control.
        if (count > 0) last_control = control[count - 1];
        const double* lh = long_hold.data();
        const double* c = control.data();
        const double last = last_control;
        run(
            total,
            [h, lh, c, count, last](std::size_t k, double& held, double& long_held, double& mix) {
                held = h[k], long_held = lh[k], mix = k < count ? c[k] : last;
            },
            out);
    } else {
        run(
            total,
            [h](std::size_t k, double& held, double& long_held, double& mix) {
                held = h[k], long_held = 0.0, mix = 0.0;
            },
            out);
    }
    written.count = total - skip;
    if (history != nullptr) {
        // The last `reach` terms of the stream so far, for the next block.
        const Value* stream_end = out_values.data() + reach + written.count;
        std::copy(stream_end - reach, stream_end, history->begin());
    }
    next = end;
    smoothed = end;
    return written;
}

}  // namespace

StreamedLimiterEnvelope::Written StreamedLimiterEnvelope::smooth_holds(std::size_t begin, std::size_t end,
                                                                       std::span<const double> hold,
                                                                       std::span<const double> long_hold,
                                                                       std::span<const double> control,
                                                                       std::span<double> gain) {
    State& st = *state_;
    return smooth_block_holds<double>(begin, end, st.frames, st.lookahead, st.smoothed, st.next,
                                      st.envelope.recovery(), st.control, hold, long_hold, control, gain, nullptr,
                                      [&st](std::size_t total, auto held_at, auto out) {
                                          st.envelope.push_held_run(total, held_at, out);
                                      });
}

StreamedLimiterEnvelope::Written StreamedLimiterEnvelope::smooth_hold_terms(std::size_t begin, std::size_t end,
                                                                            std::span<const double> hold,
                                                                            std::span<const double> long_hold,
                                                                            std::span<const double> control,
                                                                            std::span<std::int64_t> terms) {
    State& st = *state_;
    return smooth_block_holds<std::int64_t>(begin, end, st.frames, st.lookahead, st.smoothed, st.next,
                                            st.envelope.recovery(), st.control, hold, long_hold, control, terms,
                                            &st.ramp_history, [&st](std::size_t total, auto held_at, auto out) {
                                                st.envelope.push_held_term_run(total, held_at, out);
                                            });
}

std::size_t StreamedLimiterEnvelope::ramp_reach() const { return state_->lookahead; }

void StreamedLimiterEnvelope::gains_of_terms(std::span<const std::int64_t> terms, std::span<double> gain) const {
    const std::size_t reach = state_->lookahead;
    if (terms.size() < gain.size() + reach) throw value_error("Limiter ramp terms must cover the envelope's frames");
    const WindowMean& ramp = state_->envelope.ramp_scale();
    // The ramp's sums, each that of the reach + 1 terms ending at its frame (an integer sum is
    // exact: the running sum of the serial form whatever the order), then their envelope.
    thread_local std::vector<std::int64_t> sums;
    sums.resize(gain.size());
    std::int64_t sum = 0;
    for (std::size_t t = 0; t < reach && t < terms.size(); ++t) sum += terms[t];
    for (std::size_t j = 0; j < gain.size(); ++j) {
        sum += terms[j + reach];
        sums[j] = sum;
        sum -= terms[j];
    }
    gains_of_frames(sums.data(), gain.data(), ramp.unscale(), static_cast<double>(ramp.window()), gain.size());
}

StreamedLimiterEnvelope::Written StreamedLimiterEnvelope::follow(std::size_t begin, std::size_t end,
                                                                 std::span<const std::span<const double>> peak,
                                                                 std::span<const double> control,
                                                                 std::span<double> gain) {
    State& st = *state_;
    st.held.resize(end - begin + st.lookahead);
    hold_block(begin, end, peak, control, st.held);
    return smooth_block(begin, end, st.held, gain);
}

StreamedLimiterEnvelope::Written StreamedLimiterEnvelope::push(std::span<const std::span<const double>> channel,
                                                               std::size_t view_first, std::size_t begin,
                                                               std::size_t end, std::span<double> gain) {
    State& st = *state_;
    if (begin != st.next || end < begin || end > st.frames || channel.size() != st.channels ||
        gain.size() < end - begin + st.lookahead) {
        throw value_error("Streamed limiter blocks must follow each other and fit the signal");
    }
    const std::size_t count = end - begin;
    st.frame_peak.resize((st.channels + 1) * count);
    std::vector<std::span<const double>> peaks;
    for (std::size_t c = 0; c < st.channels; ++c) {
        const std::span<double> peak(st.frame_peak.data() + c * count, count);
        detect_channel(channel[c], view_first, begin, end, peak);
        peaks.emplace_back(peak);
    }
    const std::span<double> control(st.frame_peak.data() + st.channels * count, count);
    if (recovery()) recovery_control(channel, view_first, begin, end, control);
    return follow(begin, end, peaks, control, gain);
}

double limiter_ceiling_trim(double peak, double ceiling) { return ceiling_trim(peak, ceiling); }

double average_gain_reduction_db(std::span<const double> gain) {
    // Rounds of pieces: the pieces compute their terms (frame order kept) on the piece pool,
    // and the terms are added one by one in frame order, exactly as one serial pass adds them.
    // A round's terms are added while the pieces of the next one are computed, the two rounds'
    // terms in buffers of their own.
    constexpr std::size_t PIECE = 1 << 16;
    constexpr std::size_t ROUND = 8 * PIECE;
    double sum = 0.0;
    std::size_t count = 0;
    const std::size_t n = gain.size();
    std::array<std::vector<double>, 2> terms;
    std::array<std::vector<std::size_t>, 2> term_count;
    for (std::size_t b = 0; b < 2; ++b) {
        terms[b].resize(std::min(ROUND, n));
        term_count[b].resize(ROUND / PIECE);
    }
    const std::size_t rounds = (n + ROUND - 1) / ROUND;
    const auto length = [&](std::size_t round) { return std::min(ROUND, n - round * ROUND); };
    const auto take_terms = [&](std::size_t round, std::size_t piece) {
        const std::size_t b = round % 2, begin = piece * PIECE, end = std::min(length(round), begin + PIECE);
        std::size_t k = begin;
        ReductionTerm reduction;
        for (std::size_t i = begin; i < end; ++i) {
            const double g = gain[round * ROUND + i];
            if (g < ACTIVE_GAIN) terms[b][k++] = reduction(g);
        }
        term_count[b][piece] = k - begin;
    };
    const auto add_terms = [&](std::size_t round) {
        const std::size_t b = round % 2;
        for (std::size_t begin = 0; begin < length(round); begin += PIECE) {
            const std::size_t k = term_count[b][begin / PIECE];
            for (std::size_t t = begin; t < begin + k; ++t) sum += terms[b][t];
            count += k;
        }
    };
    std::vector<std::function<void()>> tasks;
    for (std::size_t round = 0; round <= rounds; ++round) {
        tasks.clear();
        if (round > 0) tasks.emplace_back([&add_terms, round] { add_terms(round - 1); });
        if (round < rounds) {
            for (std::size_t piece = 0; piece * PIECE < length(round); ++piece) {
                tasks.emplace_back([&take_terms, round, piece] { take_terms(round, piece); });
            }
        }
        if (tasks.size() == 1) {
            tasks.front()();
        } else {
            piece_pool().run_all(tasks);
        }
    }
    return count ? sum / static_cast<double>(count) : 0.0;
}

std::vector<double> limit_envelope_gain(const AudioBuffer& x, double fs, const LimiterSettings& s) {
    if (x.empty()) return {};
    const double ceiling = std::pow(10.0, s.ceiling_db / 20.0);
    std::vector<double> gain(x.frames());
    const LimitPass pass = limit_pass(x, nullptr, fs, s, LIMITER_BLOCK_FRAMES, gain.data());
    if (pass.peak > ceiling) trim_gain(gain, ceiling_trim(pass.peak, ceiling));
    return gain;
}

LimitEnvelope limit_envelope(const AudioBuffer& x, double fs, const LimiterSettings& s) {
    if (x.empty()) return {};
    LimitEnvelope out{limit_envelope_gain(x, fs, s), 0.0};
    out.average_reduction_db = average_gain_reduction_db(out.gain);
    return out;
}

double limit_in_place(AudioBuffer& x, double fs, const LimiterSettings& s, std::vector<double>* gain_out) {
    if (x.empty()) {
        if (gain_out) gain_out->clear();
        return 0.0;
    }
    const double ceiling = std::pow(10.0, s.ceiling_db / 20.0);
    std::vector<double> gain(x.frames());
    const LimitPass pass = limit_pass(x, &x, fs, s, LIMITER_BLOCK_FRAMES, gain.data());
    double reduction = pass.average_reduction_db();
    if (pass.peak > ceiling) {
        const double trim = ceiling_trim(pass.peak, ceiling);
        trim_audio(x, trim);
        trim_gain(gain, trim);
        reduction = average_gain_reduction_db(gain);
    }
    if (gain_out) *gain_out = std::move(gain);
    return reduction;
}

double limit_song_in_place(AudioBuffer& x, double fs, const LimiterSettings& s, std::size_t block_frames,
                           LimiterUndo* undo, LimiterOutputReadings* readings, std::optional<double> undo_first) {
    if (readings != nullptr) {
        readings->taken = false;
        readings->loudness.reset();
    }
    // The earlier run's record and trim, read before this run writes its own over them.
    std::optional<Restore> restore;
    if (undo_first) {
        if (undo == nullptr || undo->gain.size() != x.frames()) {
            throw value_error("Limiter undo record must match the audio length");
        }
        restore = Restore{undo->gain.data(), *undo_first / undo->trim};
    }
    if (undo != nullptr) {
        // Sized once for the song and reused by every later run: its pages are mapped by all
        // processors at once, not zeroed on this thread (each run overwrites every frame).
        if (undo->gain.size() != x.frames()) {
            undo->gain.clear();
            undo->gain.reserve(x.frames());
            map_for_writing(undo->gain.data(), x.frames() * sizeof(double));
            undo->gain.resize(x.frames());
        }
        undo->trim = 1.0;
        undo->limited_frames = 0;
    }
    if (x.empty()) return 0.0;
    const double ceiling = std::pow(10.0, s.ceiling_db / 20.0);
    std::optional<OutputMeasure> measure;
    if (readings != nullptr) measure.emplace(x.channel_count(), x.frames(), fs, *readings);
    const bool later = undo != nullptr && undo->reduction_later;
    const LimitPass pass = limit_pass(x, &x, fs, s, block_frames, undo ? undo->gain.data() : nullptr, !later,
                                      measure ? &*measure : nullptr, restore ? &*restore : nullptr);
    if (undo != nullptr) undo->limited_frames = pass.reduction_count;
    if (!(pass.peak > ceiling)) {
        if (readings != nullptr) {
            readings->taken = true;
            readings->peaks = measure->peaks.readings();
            try {
                if (measure->loudness) readings->loudness = measure->loudness->gated();
            } catch (const EngineError&) {
                readings->loudness.reset();  // fewer frames than one gating block
            }
        }
        return later ? 0.0 : pass.average_reduction_db();
    }
    // The trim scales every gain; with no envelope kept, the frames already counted as limited
    // take the trim's reduction on top of their own.
    const double trim = ceiling_trim(pass.peak, ceiling);
    trim_audio(x, trim);
    if (undo != nullptr) undo->trim = trim;
    if (later || (pass.reduction_count == 0 && trim >= ACTIVE_GAIN)) return 0.0;
    return pass.average_reduction_db() - 20.0 * std::log10(trim);
}

double recorded_reduction_db(const LimiterUndo& undo) {
    // As the run adds it up: the terms of the envelope before the trim in frame order, then,
    // when the trim acted (a trim is below 1), the trim's reduction on top.
    const double average = average_gain_reduction_db(std::span<const double>(undo.gain.data(), undo.gain.size()));
    if (undo.trim == 1.0) return average;
    if (undo.limited_frames == 0 && undo.trim >= ACTIVE_GAIN) return 0.0;
    return average - 20.0 * std::log10(undo.trim);
}

bool recorded_reduction_above_zero(const LimiterUndo& undo) {
    // Every term is above 0 (the gains are below ACTIVE_GAIN), and so is a trim's reduction.
    return undo.limited_frames > 0 || (undo.trim != 1.0 && undo.trim < ACTIVE_GAIN);
}

void undo_limit_in_place(AudioBuffer& x, const LimiterUndo& undo, double gain) {
    if (undo.gain.size() != x.frames()) throw value_error("Limiter undo record must match the audio length");
    const Restore restore{undo.gain.data(), gain / undo.trim};
    run_pieces(piece_pool(), x.frames(), TRIM_PIECE,
               [&](std::size_t begin, std::size_t end) { restore.frames(x, begin, end); });
}

LimitResult limit(const AudioBuffer& x, double fs, const LimiterSettings& s) {
    LimitResult result{x, 0.0, {}};
    result.average_reduction_db = limit_in_place(result.audio, fs, s, s.return_gain ? &result.gain : nullptr);
    return result;
}

LimitResult limit(AudioBuffer&& x, double fs, const LimiterSettings& s) {
    LimitResult result{std::move(x), 0.0, {}};
    result.average_reduction_db = limit_in_place(result.audio, fs, s, s.return_gain ? &result.gain : nullptr);
    return result;
}

std::vector<double> lookahead_limiter_gain(std::span<const double> target, double fs, double release_ms,
                                           std::size_t lookahead_frames, int processing_revision,
                                           std::optional<std::span<const double>> recovery_mix) {
    const bool recovery = processing_revision >= 2 && recovery_mix.has_value();
    if (recovery && recovery_mix->size() != target.size()) {
        throw value_error("Limiter recovery control must match the audio length");
    }
    std::vector<double> envelope(target.begin(), target.end());
    lookahead_gain_in_place(envelope, fs, release_ms, lookahead_frames, recovery,
                            [&](std::size_t i) { return (*recovery_mix)[i]; });
    return envelope;
}

std::vector<double> program_limiter_gain(std::span<const double> target, double fs, double release_ms) {
    std::vector<double> out(target.size());
    LimiterProgramRelease release(fs, release_ms);
    for (std::size_t i = 0; i < target.size(); ++i) out[i] = release(target[i]);
    return out;
}

std::vector<double> limiter_gain(std::span<const double> target, double fs, double release_ms) {
    std::vector<double> out(target.size());
    Release release(fs, release_ms);
    for (std::size_t i = 0; i < target.size(); ++i) out[i] = release(target[i]);
    return out;
}

std::vector<double> limiter_recovery_mix(const AudioBuffer& x, double fs) {
    std::vector<double> out(x.frames());
    RecoveryDetector detector(x.channel_count(), fs);
    for (std::size_t i = 0; i < out.size(); ++i) out[i] = detector.push(x, i);
    return out;
}

}  // namespace velmar::dsp
