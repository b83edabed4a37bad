#include "processors/compressor.h"

#include <algorithm>
#include <cmath>

#include "core/engine_error.h"
#include "core/worker_pool.h"
#include "dsp/biquad.h"
#include "dsp/db.h"
#include "dsp/envelope.h"
#include "dsp/iir_filter.h"
#include "dsp/sos_lanes.h"

namespace velmar::dsp {
namespace {

constexpr std::size_t BLOCK = 8192;
// Frames per task of the per-frame conversions on the piece pool.
constexpr std::size_t PIECE_FRAMES = 1 << 16;
// Frames per run of compressor_gain_runs: a multiple of BLOCK, so the detector's blocks fall
// where one pass over the whole buffer puts them.
constexpr std::size_t GAIN_RUN_FRAMES = 32 * BLOCK;

// Anything that is not a ratio of at least 1 (including NaN) means no compression.
double sanitised_ratio(double ratio) { return ratio >= 1.0 ? ratio : 1.0; }

// Attenuation (positive dB) of a reduction; positive (boost) values count as none.
inline double attenuation_of(double gr_db) { return std::max(0.0, -gr_db); }

// compressor_release, one sample at a time: returns the smoothed reduction (<= 0 dB).
struct HeldRelease {
    DecayingHold hold;
    explicit HeldRelease(double fs, double release_ms)
        : hold(std::exp(-1.0 / (fs * std::max(0.01, release_ms) / 1000.0))) {}
    double operator()(double gr_db) { return -hold.push(attenuation_of(gr_db)); }
};

// program_compressor_release, one sample at a time.
struct ProgramRelease {
    double c;
    double average = 0.0;
    HeldRelease fast, slow;
    ProgramRelease(double fs, double release_ms)
        : c(std::exp(-1.0 / (0.12 * fs))), fast(fs, 0.65 * release_ms), slow(fs, 1.5 * release_ms) {}
    double operator()(double gr_db) {
        const double attenuation = attenuation_of(gr_db);
        average = (1.0 - c) * attenuation + c * average;
        return std::min(fast(-attenuation), slow(-average));
    }
};

inline double gain_db(double over_db, double ratio, double knee_db) {
    const double slope = 1.0 / sanitised_ratio(ratio) - 1.0;
    const double h = knee_db / 2.0;
    if (knee_db > 0.0 && -h < over_db && over_db < h) {
        return slope * (over_db + h) * (over_db + h) / (2.0 * knee_db);
    }
    if (over_db >= h) return over_db * slope;
    return 0.0;
}

// Smoothed gain reduction per frame of consecutive runs of frames: stereo-linked detection
// (optionally through the side-chain high-pass), attack-only level detector, gain computer,
// release law. Every state is carried from one run to the next, so runs that start at
// multiples of BLOCK give exactly the values of one run over the whole buffer. Within a run,
// three passes, each with exactly the per-frame arithmetic of one combined pass: the detector
// (serial: filter and level states carried), the level in dB (independent per frame, so in
// pieces on the piece pool), then gain computer and release (serial).
template <typename ThresholdAt, typename Release>
class ReductionStream {
public:
    ReductionStream(const AudioBuffer& x, double fs, ThresholdAt threshold_at, double ratio,
                    const CompressorSettings& s, Release release)
        : x_(x),
          threshold_at_(threshold_at),
          ratio_(ratio),
          knee_db_(s.knee_db),
          release_(release),
          sidechain_(s.sidechain_hpf_hz > 1.0 && s.sidechain_hpf_hz < 0.45 * fs),
          hpf_(sidechain_ ? biquad_section(biquad("highpass", fs, s.sidechain_hpf_hz, 0.0, 0.707)) : SosSection{}),
          a_(one_pole_coeff(s.attack_ms, fs)),
          b_(1.0 - a_),
          rms_(s.detector == CompressorDetector::rms),
          paired_(x.channel_count() == 2 && sidechain_),
          pair_(paired_ ? SectionPair(hpf_, hpf_) : SectionPair()) {
        if (sidechain_ && !paired_) {
            for (std::size_t c = 0; c < x.channel_count(); ++c) {
                filters_.emplace_back(std::span<const SosSection>(&hpf_, 1));
                filtered_.emplace_back(BLOCK);
            }
        }
    }
    ReductionStream(const ReductionStream&) = delete;
    ReductionStream& operator=(const ReductionStream&) = delete;

    // The reduction of frames start .. start + len - 1 into out[0 .. len - 1]; runs in order.
    void next(std::size_t start, std::size_t len, double* out) {
        const std::size_t end = start + len;
        if (paired_) {
            // Both channels' side-chain filters in the two lanes of one vector.
            const double* left = x_[0].data();
            const double* right = x_[1].data();
            for (std::size_t i = start; i < end; ++i) {
                const DoublePair y = pair_.step(DoublePair{left[i], right[i]});
                out[i - start] = follow(std::max(std::max(0.0, std::abs(y[0])), std::abs(y[1])));
            }
        } else {
            for (std::size_t from = start; from < end; from += BLOCK) {
                const std::size_t count = std::min(BLOCK, end - from);
                std::span<double> det(out + (from - start), count);
                std::fill(det.begin(), det.end(), 0.0);
                for (std::size_t c = 0; c < x_.channel_count(); ++c) {
                    std::span<const double> src = std::span<const double>(x_[c]).subspan(from, count);
                    if (sidechain_) {
                        filters_[c].process(src, std::span<double>(filtered_[c].data(), count));
                        src = std::span<const double>(filtered_[c].data(), count);
                    }
                    for (std::size_t i = 0; i < count; ++i) det[i] = std::max(det[i], std::abs(src[i]));
                }
                for (std::size_t i = 0; i < count; ++i) det[i] = follow(det[i]);
            }
        }
        const bool rms = rms_;
        run_pieces(piece_pool(), len, PIECE_FRAMES, [out, rms](std::size_t begin, std::size_t stop) {
            for (std::size_t i = begin; i < stop; ++i) {
                out[i] = rms ? lin_to_db(std::sqrt(std::max(0.0, out[i]))) : lin_to_db(out[i]);
            }
        });
        for (std::size_t i = 0; i < len; ++i) {
            out[i] = release_(gain_db(out[i] - threshold_at_(start + i), ratio_, knee_db_));
        }
    }

private:
    double follow(double det) {
        env_ = rms_ ? b_ * (det * det) + a_ * env_ : b_ * det + a_ * env_;
        return env_;
    }

    const AudioBuffer& x_;
    ThresholdAt threshold_at_;
    double ratio_;
    double knee_db_;
    Release release_;
    bool sidechain_;
    SosSection hpf_;
    double a_;
    double b_;
    bool rms_;
    bool paired_;
    SectionPair pair_;
    std::vector<SosFilter> filters_;
    std::vector<std::vector<double>> filtered_;
    double env_ = 0.0;
};

// Smoothed gain reduction per frame of the whole buffer into `out`.
template <typename ThresholdAt, typename Release>
void smoothed_reduction(const AudioBuffer& x, double fs, ThresholdAt threshold_at, double ratio,
                        const CompressorSettings& s, Release release, std::vector<double>& out) {
    const std::size_t n = x.frames();
    out.resize(n);
    ReductionStream<ThresholdAt, Release> stream(x, fs, threshold_at, ratio, s, release);
    if (n > 0) stream.next(0, n, out.data());
}

// Frames the reduction moves earlier: the lookahead, unless it is as long as the song.
std::size_t lookahead_frames(const CompressorSettings& s, double fs, std::size_t n) {
    const double lookahead = std::nearbyint(s.lookahead_ms * 0.001 * fs);
    return lookahead > 0.0 && static_cast<double>(n) > lookahead ? static_cast<std::size_t>(lookahead) : 0;
}

// The linear gain of gain_in_pieces handed to `use` a run of GAIN_RUN_FRAMES at a time, so
// only a run (and the lookahead beyond it) of the reduction is ever held.
template <typename Release>
void gain_by_runs(const AudioBuffer& x, double fs, const std::function<double(std::size_t)>& threshold_db,
                  double ratio, const CompressorSettings& s, Release release, const GainRunUse& use) {
    const std::size_t n = x.frames();
    const auto threshold_at = [&threshold_db](std::size_t i) { return threshold_db(i); };
    ReductionStream<decltype(threshold_at), Release> stream(x, fs, threshold_at, sanitised_ratio(ratio), s, release);
    const std::size_t L = lookahead_frames(s, fs, n);
    // Reductions of frames window_start .. produced - 1.
    std::vector<double> window;
    std::size_t window_start = 0;
    std::size_t produced = 0;
    std::vector<double> gain(std::min(GAIN_RUN_FRAMES, n));
    for (std::size_t begin = 0; begin < n; begin += GAIN_RUN_FRAMES) {
        const std::size_t end = std::min(n, begin + GAIN_RUN_FRAMES);
        const std::size_t needed = std::min(n, end + L);
        while (produced < needed) {
            const std::size_t len = std::min(GAIN_RUN_FRAMES, n - produced);
            const std::size_t held = window.size();
            window.resize(held + len);
            stream.next(produced, len, window.data() + held);
            produced += len;
        }
        run_pieces(piece_pool(), end - begin, PIECE_FRAMES, [&](std::size_t from, std::size_t to) {
            for (std::size_t k = from; k < to; ++k) {
                const std::size_t j = std::min(begin + k + L, n - 1);
                gain[k] = std::pow(10.0, (window[j - window_start] + s.makeup_db) / 20.0);
            }
        });
        use(begin, std::span<const double>(gain.data(), end - begin));
        window.erase(window.begin(), window.begin() + static_cast<std::ptrdiff_t>(end - window_start));
        window_start = end;
    }
}

// The per-frame linear gain of the compressor (lookahead and makeup included) into `gain`;
// with `apply_to`, each piece also multiplies that buffer's channels by its gain. Returns the
// deepest smoothed reduction in dB (0 or negative).
template <typename ThresholdAt>
double gain_in_pieces(const AudioBuffer& x, AudioBuffer* apply_to, double fs, ThresholdAt threshold_at,
                      double ratio, const CompressorSettings& s, std::vector<double>& gain) {
    const std::size_t n = x.frames();
    ratio = sanitised_ratio(ratio);
    if (s.processing_revision >= 2) {
        smoothed_reduction(x, fs, threshold_at, ratio, s, ProgramRelease(fs, s.release_ms), gain);
    } else {
        smoothed_reduction(x, fs, threshold_at, ratio, s, HeldRelease(fs, s.release_ms), gain);
    }

    // Lookahead: the reduction moves L frames earlier (its last value repeated at the end);
    // the audio is not delayed. A lookahead as long as the song is ignored.
    const std::size_t L = lookahead_frames(s, fs, n);

    // Reduction to gain in place, in pieces on the piece pool: frame i reads frame
    // min(i + L, n - 1), which its own piece has not written yet, or which lies in a later
    // piece and is read from a copy taken before any piece starts.
    const std::size_t pieces = (n + PIECE_FRAMES - 1) / PIECE_FRAMES;
    std::vector<std::vector<double>> ahead(pieces);
    for (std::size_t p = 0; p < pieces; ++p) {
        const std::size_t end = std::min(n, (p + 1) * PIECE_FRAMES);
        ahead[p].assign(gain.begin() + static_cast<std::ptrdiff_t>(end),
                        gain.begin() + static_cast<std::ptrdiff_t>(std::min(n, end + L)));
    }
    std::vector<double> deepest_of(pieces, 0.0);
    run_pieces(piece_pool(), n, PIECE_FRAMES, [&](std::size_t begin, std::size_t end) {
        const std::size_t p = begin / PIECE_FRAMES;
        double deepest = 0.0;
        for (std::size_t i = begin; i < end; ++i) {
            const std::size_t j = std::min(i + L, n - 1);
            const double reduction = j < end ? gain[j] : ahead[p][j - end];
            deepest = std::min(deepest, reduction);
            gain[i] = std::pow(10.0, (reduction + s.makeup_db) / 20.0);
        }
        deepest_of[p] = deepest;
        if (apply_to != nullptr) {
            for (auto& channel : apply_to->channels) {
                for (std::size_t i = begin; i < end; ++i) channel[i] *= gain[i];
            }
        }
    });
    // The running minimum of one pass, taken piece by piece in order.
    double deepest = 0.0;
    for (const double d : deepest_of) deepest = std::min(deepest, d);
    return deepest;
}

// Compresses x in place; returns the deepest smoothed reduction as a positive dB value.
template <typename ThresholdAt>
double compress_impl(AudioBuffer& x, double fs, ThresholdAt threshold_at, double ratio, const CompressorSettings& s) {
    if (x.frames() == 0) return 0.0;
    std::vector<double> gain;
    return -gain_in_pieces(x, &x, fs, threshold_at, ratio, s, gain) + 0.0;
}

}  // namespace

double compressor_gain_db(double over_db, double ratio, double knee_db) { return gain_db(over_db, ratio, knee_db); }

namespace {

// compressor_reference_db with sample(c, i) the sample of channel c at frame i.
template <typename Sample>
std::vector<double> reference_db(std::size_t n, std::size_t channel_count, double fs, double initial_db,
                                 Sample sample) {
    const double channels = static_cast<double>(std::max<std::size_t>(1, channel_count));
    const double a = one_pole_coeff(3000.0, fs);
    double power = std::pow(10.0, std::clamp(initial_db, -60.0, 0.0) / 10.0);
    std::vector<double> out(n);
    // The power recurrence runs serially; its conversion to dB is independent per frame and
    // runs in pieces on the piece pool.
    for (std::size_t i = 0; i < n; ++i) {
        double sum = 0.0;
        for (std::size_t c = 0; c < channel_count; ++c) {
            const double v = sample(c, i);
            sum += v * v;
        }
        power = (1.0 - a) * (sum / channels) + a * power;
        out[i] = power;
    }
    run_pieces(piece_pool(), n, PIECE_FRAMES, [&out](std::size_t begin, std::size_t end) {
        for (std::size_t i = begin; i < end; ++i) out[i] = std::clamp(10.0 * std::log10(std::max(out[i], 1e-6)), -60.0, 0.0);
    });
    return out;
}

}  // namespace

std::vector<double> compressor_reference_db(const AudioBuffer& x, double fs, double initial_db) {
    return reference_db(x.frames(), x.channel_count(), fs, initial_db,
                        [&x](std::size_t c, std::size_t i) { return x[c][i]; });
}

std::vector<double> compressor_reference_db(std::span<const AudioBuffer* const> parts, double fs,
                                            double initial_db) {
    if (parts.empty()) return {};
    for (const AudioBuffer* p : parts) {
        if (p->frames() != parts[0]->frames() || p->channel_count() != parts[0]->channel_count()) {
            throw value_error("Compressor reference parts must have the same shape");
        }
    }
    return reference_db(parts[0]->frames(), parts[0]->channel_count(), fs, initial_db,
                        [parts](std::size_t c, std::size_t i) {
                            double v = (*parts[0])[c][i];
                            for (std::size_t p = 1; p < parts.size(); ++p) v = v + (*parts[p])[c][i];
                            return v;
                        });
}

std::vector<double> compressor_release(std::span<const double> gr_db, double fs, double release_ms) {
    std::vector<double> out(gr_db.size());
    HeldRelease release(fs, release_ms);
    for (std::size_t i = 0; i < gr_db.size(); ++i) out[i] = release(gr_db[i]);
    return out;
}

std::vector<double> program_compressor_release(std::span<const double> gr_db, double fs, double release_ms) {
    std::vector<double> out(gr_db.size());
    ProgramRelease release(fs, release_ms);
    for (std::size_t i = 0; i < gr_db.size(); ++i) out[i] = release(gr_db[i]);
    return out;
}

CompressResult compress(const AudioBuffer& x, double fs, double threshold_db, double ratio,
                        const CompressorSettings& settings) {
    CompressResult result{x, 0.0};
    result.max_reduction_db = compress_in_place(result.audio, fs, threshold_db, ratio, settings);
    return result;
}

CompressResult compress(const AudioBuffer& x, double fs, std::span<const double> threshold_db, double ratio,
                        const CompressorSettings& settings) {
    if (threshold_db.size() != x.frames()) {
        throw value_error("Compressor threshold must have one value per frame");
    }
    CompressResult result{x, 0.0};
    result.max_reduction_db = compress_in_place(result.audio, fs, threshold_db, ratio, settings);
    return result;
}

double compress_in_place(AudioBuffer& x, double fs, double threshold_db, double ratio,
                         const CompressorSettings& settings) {
    return compress_impl(x, fs, [threshold_db](std::size_t) { return threshold_db; }, ratio, settings);
}

double compress_in_place(AudioBuffer& x, double fs, std::span<const double> threshold_db, double ratio,
                         const CompressorSettings& settings) {
    if (threshold_db.size() != x.frames()) {
        throw value_error("Compressor threshold must have one value per frame");
    }
    return compress_impl(x, fs, [threshold_db](std::size_t i) { return threshold_db[i]; }, ratio, settings);
}

void compressor_gain(const AudioBuffer& x, double fs, const std::function<double(std::size_t)>& threshold_db,
                     double ratio, const CompressorSettings& settings, std::vector<double>& gain) {
    if (x.frames() == 0) {
        gain.clear();
        return;
    }
    gain_in_pieces(x, nullptr, fs, [&threshold_db](std::size_t i) { return threshold_db(i); }, ratio, settings, gain);
}

void compressor_gain_runs(const AudioBuffer& x, double fs, const std::function<double(std::size_t)>& threshold_db,
                          double ratio, const CompressorSettings& settings, const GainRunUse& use) {
    if (settings.processing_revision >= 2) {
        gain_by_runs(x, fs, threshold_db, ratio, settings, ProgramRelease(fs, settings.release_ms), use);
    } else {
        gain_by_runs(x, fs, threshold_db, ratio, settings, HeldRelease(fs, settings.release_ms), use);
    }
}

}  // namespace velmar::dsp
