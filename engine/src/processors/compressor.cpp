#include "processors/compressor.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <stdexcept>

#include "core/engine_error.h"
#include "core/worker_pool.h"
#include "dsp/biquad.h"
#include "dsp/db.h"
#include "dsp/envelope.h"
#include "dsp/iir_filter.h"
#include "dsp/sos_lanes.h"

namespace velmar::dsp {
namespace {

constexpr std::size_t COMPRESSOR_BLOCK = 8192;
// Frames per run of the pipelined gain (a multiple of COMPRESSOR_BLOCK, so the detector's blocks fall
// where one pass over the whole buffer puts them), and per task of its per-frame conversions.
constexpr std::size_t RUN_FRAMES = 32 * COMPRESSOR_BLOCK;
constexpr std::size_t RUN_PIECE = RUN_FRAMES / 4;

// Frames per task of the per-frame dB conversions of a run of `count` frames on the piece pool.
std::size_t stream_grain(std::size_t count) { return std::clamp<std::size_t>(count / 4, 4096, RUN_PIECE); }

// Anything that is not a ratio of at least 1 (including NaN) means no compression.
double sanitised_ratio(double ratio) { return ratio >= 1.0 ? ratio : 1.0; }

// Attenuation (positive dB) of a reduction; positive (boost) values count as none.
inline double attenuation_of(double gr_db) { return std::max(0.0, -gr_db); }

// program_compressor_release, one sample at a time.
struct ProgramRelease {
    double c;
    double average = 0.0;
    CompressorRelease fast, slow;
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
// release law. Three steps per run, each with exactly the per-frame arithmetic of one combined
// pass: detect (serial: filter and level states carried), to_db (independent per frame) and
// reduce (gain computer and release, serial). Every state is carried from one run to the next,
// so consecutive runs give exactly the values of one pass over the whole buffer.
template <typename Release>
class ReductionStream {
public:
    ReductionStream(std::size_t channel_count, double fs, double ratio, const CompressorSettings& s, Release release)
        : channel_count_(channel_count),
          ratio_(ratio),
          knee_db_(s.knee_db),
          release_(release),
          sidechain_(s.sidechain_hpf_hz > 1.0 && s.sidechain_hpf_hz < 0.45 * fs),
          hpf_(sidechain_ ? biquad_section(biquad("highpass", fs, s.sidechain_hpf_hz, 0.0, 0.707)) : SosSection{}),
          a_(one_pole_coeff(s.attack_ms, fs)),
          b_(1.0 - a_),
          rms_(s.detector == CompressorDetector::rms),
          paired_(channel_count == 2 && sidechain_),
          pair_(paired_ ? SectionPair(hpf_, hpf_) : SectionPair()) {
        if (sidechain_ && !paired_) {
            for (std::size_t c = 0; c < channel_count; ++c) {
                filters_.emplace_back(std::span<const SosSection>(&hpf_, 1));
                filtered_.emplace_back(COMPRESSOR_BLOCK);
            }
        }
    }
    ReductionStream(const ReductionStream&) = delete;
    ReductionStream& operator=(const ReductionStream&) = delete;

    // The detector level of the next len frames, read from x at start, into out[0 .. len - 1];
    // runs in order.
    void detect(const AudioBuffer& x, std::size_t start, std::size_t len, double* out) {
        const std::size_t end = start + len;
        if (paired_) {
            // Both channels' side-chain filters in the two lanes of one vector.
            const double* left = x[0].data();
            const double* right = x[1].data();
            for (std::size_t i = start; i < end; ++i) {
                const DoublePair y = pair_.step(DoublePair{left[i], right[i]});
                out[i - start] = follow(std::max(std::max(0.0, std::abs(y[0])), std::abs(y[1])));
            }
        } else {
            for (std::size_t from = start; from < end; from += COMPRESSOR_BLOCK) {
                const std::size_t count = std::min(COMPRESSOR_BLOCK, end - from);
                std::span<double> det(out + (from - start), count);
                std::fill(det.begin(), det.end(), 0.0);
                for (std::size_t c = 0; c < channel_count_; ++c) {
                    std::span<const double> src = std::span<const double>(x[c]).subspan(from, count);
                    if (sidechain_) {
                        filters_[c].process(src, std::span<double>(filtered_[c].data(), count));
                        src = std::span<const double>(filtered_[c].data(), count);
                    }
                    for (std::size_t i = 0; i < count; ++i) det[i] = std::max(det[i], std::abs(src[i]));
                }
                for (std::size_t i = 0; i < count; ++i) det[i] = follow(det[i]);
            }
        }
    }

    // A detector level to dB in place (independent per frame: any order, any thread).
    void to_db(double* level, std::size_t count) const {
        const bool rms = rms_;
        for (std::size_t i = 0; i < count; ++i) {
            level[i] = rms ? lin_to_db(std::sqrt(std::max(0.0, level[i]))) : lin_to_db(level[i]);
        }
    }

    // Levels in dB of frames start .. start + len - 1 to smoothed reductions, in place, the
    // threshold of frame i being threshold_at(i); runs in order.
    template <typename ThresholdAt>
    void reduce(std::size_t start, std::size_t len, double* level, const ThresholdAt& threshold_at) {
        for (std::size_t i = 0; i < len; ++i) {
            level[i] = release_(gain_db(level[i] - threshold_at(start + i), ratio_, knee_db_));
        }
    }

private:
    double follow(double det) {
        env_ = rms_ ? b_ * (det * det) + a_ * env_ : b_ * det + a_ * env_;
        return env_;
    }

    std::size_t channel_count_;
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

// The linear gain of a smoothed reduction (dB) with the makeup gain.
inline double linear_gain(double reduction_db, double makeup_db) {
    // 10^0 is exactly 1: frames below the threshold without makeup need no power.
    const double exponent = (reduction_db + makeup_db) / 20.0;
    return exponent == 0.0 ? 1.0 : std::pow(10.0, exponent);
}

// Frames the reduction moves earlier: the lookahead, unless it is as long as the song.
std::size_t lookahead_frames(const CompressorSettings& s, double fs, std::size_t n) {
    const double lookahead = std::nearbyint(s.lookahead_ms * 0.001 * fs);
    return lookahead > 0.0 && static_cast<double>(n) > lookahead ? static_cast<std::size_t>(lookahead) : 0;
}

// The compressor's per-frame linear gain (lookahead and makeup included), handed to
// use(begin, gain) a run of RUN_FRAMES at a time in frame order, on the calling thread's
// behalf (use may write the frames of its run in x: nothing reads them again). Returns the
// deepest smoothed reduction in dB (0 or negative) over the frames the gain reads.
//
// The runs go through a software pipeline on the piece pool. Round r detects run r, converts
// run r - 1 to dB (in pieces), reduces run r - 2, turns run r - 3 - A into gain (in pieces;
// A runs of lookahead beyond it are reduced by then) and hands run r - 4 - A to `use`. Each
// step carries its own state from run to run and every task writes only its own run's slot,
// so the values are exactly those of one pass over the whole buffer, whatever the pool size.
template <typename ThresholdAt, typename Release, typename Use>
double pipelined_gain(const AudioBuffer& x, double fs, ThresholdAt threshold_at, double ratio,
                      const CompressorSettings& s, Release release, Use use) {
    const std::size_t n = x.frames();
    if (n == 0) return 0.0;
    ReductionStream<Release> stream(x.channel_count(), fs, sanitised_ratio(ratio), s, release);
    const std::size_t L = lookahead_frames(s, fs, n);
    const std::size_t runs = (n + RUN_FRAMES - 1) / RUN_FRAMES;
    const std::size_t A = (L + RUN_FRAMES - 1) / RUN_FRAMES;
    const std::size_t run_len = std::min(n, RUN_FRAMES);
    // Slots: detector levels of runs r - 2 .. r; reductions of runs r - 3 - A .. r - 2; gains of
    // runs r - 4 - A .. r - 3 - A.
    std::array<std::vector<double>, 3> level;
    for (auto& l : level) l.resize(run_len);
    std::vector<std::vector<double>> reduction(A + 2, std::vector<double>(run_len));
    std::array<std::vector<double>, 2> gain;
    for (auto& g : gain) g.resize(run_len);
    const std::size_t pieces_per_run = (run_len + RUN_PIECE - 1) / RUN_PIECE;
    std::vector<double> deepest_of(pieces_per_run, 0.0);
    double deepest = 0.0;

    const auto run_begin = [](std::size_t k) { return k * RUN_FRAMES; };
    const auto run_size = [n](std::size_t k) { return std::min(n, (k + 1) * RUN_FRAMES) - k * RUN_FRAMES; };
    const auto reduction_at = [&](std::size_t j) -> double {
        return reduction[(j / RUN_FRAMES) % reduction.size()][j % RUN_FRAMES];
    };

    std::vector<std::function<void()>> tasks;
    const std::size_t rounds = runs + 4 + A;
    for (std::size_t r = 0; r < rounds; ++r) {
        tasks.clear();
        bool gained = false;
        if (r < runs) {
            tasks.emplace_back([&, r] { stream.detect(x, run_begin(r), run_size(r), level[r % 3].data()); });
        }
        if (r >= 1 && r - 1 < runs) {
            const std::size_t k = r - 1;
            for (std::size_t from = 0; from < run_size(k); from += RUN_PIECE) {
                tasks.emplace_back([&, k, from] {
                    stream.to_db(level[k % 3].data() + from, std::min(RUN_PIECE, run_size(k) - from));
                });
            }
        }
        if (r >= 2 && r - 2 < runs) {
            const std::size_t k = r - 2;
            tasks.emplace_back([&, k] {
                double* out = reduction[k % reduction.size()].data();
                std::copy_n(level[k % 3].data(), run_size(k), out);
                stream.reduce(run_begin(k), run_size(k), out, threshold_at);
            });
        }
        if (r >= 3 + A && r - 3 - A < runs) {
            const std::size_t k = r - 3 - A;
            gained = true;
            for (std::size_t from = 0; from < run_size(k); from += RUN_PIECE) {
                tasks.emplace_back([&, k, from] {
                    double* g = gain[k % 2].data();
                    const std::size_t begin = run_begin(k);
                    const std::size_t to = std::min(run_size(k), from + RUN_PIECE);
                    double low = 0.0;
                    for (std::size_t i = from; i < to; ++i) {
                        const double red = reduction_at(std::min(begin + i + L, n - 1));
                        low = std::min(low, red);
                        g[i] = linear_gain(red, s.makeup_db);
                    }
                    deepest_of[from / RUN_PIECE] = low;
                });
            }
        }
        if (r >= 4 + A && r - 4 - A < runs) {
            const std::size_t k = r - 4 - A;
            tasks.emplace_back([&, k] { use(run_begin(k), std::span<const double>(gain[k % 2].data(), run_size(k))); });
        }
        piece_pool().run_all(tasks);
        if (gained) {
            // A minimum does not depend on the order it is taken in.
            const std::size_t k = r - 3 - A;
            for (std::size_t p = 0; p * RUN_PIECE < run_size(k); ++p) deepest = std::min(deepest, deepest_of[p]);
        }
    }
    return deepest;
}

template <typename ThresholdAt, typename Use>
double compressor_gain_by_runs(const AudioBuffer& x, double fs, ThresholdAt threshold_at, double ratio,
                               const CompressorSettings& s, Use use) {
    if (s.processing_revision >= 2) {
        return pipelined_gain(x, fs, threshold_at, ratio, s, ProgramRelease(fs, s.release_ms), use);
    }
    return pipelined_gain(x, fs, threshold_at, ratio, s, CompressorRelease(fs, s.release_ms), use);
}

// Compresses x in place; returns the deepest smoothed reduction as a positive dB value.
template <typename ThresholdAt>
double compress_impl(AudioBuffer& x, double fs, ThresholdAt threshold_at, double ratio, const CompressorSettings& s) {
    if (x.frames() == 0) return 0.0;
    const double deepest =
        compressor_gain_by_runs(x, fs, threshold_at, ratio, s, [&x](std::size_t begin, std::span<const double> gain) {
            for (auto& channel : x.channels) {
                double* samples = channel.data() + begin;
                for (std::size_t i = 0; i < gain.size(); ++i) samples[i] *= gain[i];
            }
        });
    return -deepest + 0.0;
}

}  // namespace

double compressor_gain_db(double over_db, double ratio, double knee_db) { return gain_db(over_db, ratio, knee_db); }

CompressorReferenceStream::CompressorReferenceStream(std::size_t channel_count, double fs, double initial_db)
    : channel_count_(channel_count),
      channels_(static_cast<double>(std::max<std::size_t>(1, channel_count))),
      a_(one_pole_coeff(3000.0, fs)),
      power_(std::pow(10.0, std::clamp(initial_db, -60.0, 0.0) / 10.0)) {}

template <typename Sample>
void CompressorReferenceStream::run_with(std::size_t count, Sample sample, double* out_db) {
    // The power recurrence runs serially; its conversion to dB is independent per frame and
    // runs in pieces on the piece pool.
    double power = power_;
    for (std::size_t i = 0; i < count; ++i) {
        double sum = 0.0;
        for (std::size_t c = 0; c < channel_count_; ++c) {
            const double v = sample(c, i);
            sum += v * v;
        }
        power = (1.0 - a_) * (sum / channels_) + a_ * power;
        out_db[i] = power;
    }
    power_ = power;
    run_pieces(piece_pool(), count, stream_grain(count), [out_db](std::size_t begin, std::size_t end) {
        for (std::size_t i = begin; i < end; ++i) {
            out_db[i] = std::clamp(10.0 * std::log10(std::max(out_db[i], 1e-6)), -60.0, 0.0);
        }
    });
}

void CompressorReferenceStream::run(const AudioBuffer& x, std::size_t begin, std::size_t count, double* out_db) {
    run_with(count, [&x, begin](std::size_t c, std::size_t i) { return x[c][begin + i]; }, out_db);
}

void CompressorReferenceStream::run(std::span<const AudioBuffer* const> parts, std::size_t begin, std::size_t count,
                                    double* out_db) {
    for (const AudioBuffer* p : parts) {
        if (p->channel_count() != channel_count_ || p->frames() < begin + count) {
            throw value_error("Compressor reference parts must have the same shape");
        }
    }
    run_with(
        count,
        [parts, begin](std::size_t c, std::size_t i) {
            double v = (*parts[0])[c][begin + i];
            for (std::size_t p = 1; p < parts.size(); ++p) v = v + (*parts[p])[c][begin + i];
            return v;
        },
        out_db);
}

std::vector<double> compressor_reference_db(const AudioBuffer& x, double fs, double initial_db) {
    std::vector<double> out(x.frames());
    CompressorReferenceStream(x.channel_count(), fs, initial_db).run(x, 0, x.frames(), out.data());
    return out;
}

std::vector<double> compressor_reference_db(std::span<const AudioBuffer* const> parts, double fs,
                                            double initial_db) {
    if (parts.empty()) return {};
    for (const AudioBuffer* p : parts) {
        if (p->frames() != parts[0]->frames() || p->channel_count() != parts[0]->channel_count()) {
            throw value_error("Compressor reference parts must have the same shape");
        }
    }
    std::vector<double> out(parts[0]->frames());
    CompressorReferenceStream(parts[0]->channel_count(), fs, initial_db).run(parts, 0, out.size(), out.data());
    return out;
}

// The stream's state for one release law.
struct CompressorStream::State {
    virtual ~State() = default;
    virtual void detect(const AudioBuffer& window, std::size_t window_begin, std::size_t count, double* level) = 0;
    virtual void finish_over(double* over_db, std::size_t count, const GainRunUse& use) = 0;
    std::size_t frames = 0;
    std::size_t lookahead = 0;
    std::size_t read = 0;
    std::size_t reduced = 0;
    std::size_t finished = 0;
    std::vector<double> level;
};

namespace {

template <typename Release>
struct CompressorStreamState final : CompressorStream::State {
    ReductionStream<Release> stream;
    double makeup_db;
    // Smoothed reductions of frames finished .. reduced - 1 (the lookahead the gain reads ahead).
    std::vector<double> reduction;
    std::vector<double> gain;

    CompressorStreamState(std::size_t channel_count, std::size_t n, double fs, double ratio,
                          const CompressorSettings& s, Release release)
        : stream(channel_count, fs, sanitised_ratio(ratio), s, release), makeup_db(s.makeup_db) {
        frames = n;
        lookahead = lookahead_frames(s, fs, n);
    }

    // Uses only the detector's state and `read`.
    void detect(const AudioBuffer& window, std::size_t window_begin, std::size_t count, double* out) override {
        if (count > frames - read) throw std::length_error("compressor pushed past its length");
        if (count == 0) return;
        stream.detect(window, read - window_begin, count, out);
        run_pieces(piece_pool(), count, stream_grain(count),
                   [&](std::size_t begin, std::size_t end) { stream.to_db(out + begin, end - begin); });
        read += count;
    }

    // Uses only the release's state, the reductions and `reduced` / `finished`.
    void finish_over(double* levels, std::size_t count, const GainRunUse& use) override {
        if (count > frames - reduced) throw std::length_error("compressor pushed past its length");
        if (count == 0) return;
        // The levels are already over their thresholds: x - (+0) is x, bit for bit.
        stream.reduce(reduced, count, levels, [](std::size_t) { return 0.0; });
        reduction.insert(reduction.end(), levels, levels + count);
        reduced += count;

        // A frame's gain reads the reduction `lookahead` frames later (the last frame's at the end).
        const std::size_t ready =
            reduced == frames ? frames : std::max(finished, reduced > lookahead ? reduced - lookahead : 0);
        const std::size_t first = finished;
        gain.resize(ready - first);
        run_pieces(piece_pool(), gain.size(), stream_grain(count), [&](std::size_t begin, std::size_t end) {
            for (std::size_t i = begin; i < end; ++i) {
                const std::size_t j = std::min(first + i + lookahead, frames - 1);
                gain[i] = linear_gain(reduction[j - first], makeup_db);
            }
        });
        reduction.erase(reduction.begin(), reduction.begin() + static_cast<std::ptrdiff_t>(gain.size()));
        finished = ready;
        if (!gain.empty()) use(first, gain);
    }
};

}  // namespace

CompressorStream::CompressorStream(std::size_t channel_count, std::size_t frames, double fs, double ratio,
                                   const CompressorSettings& settings) {
    if (settings.processing_revision >= 2) {
        state_ = std::make_unique<CompressorStreamState<ProgramRelease>>(channel_count, frames, fs, ratio, settings,
                                                                         ProgramRelease(fs, settings.release_ms));
    } else {
        state_ = std::make_unique<CompressorStreamState<CompressorRelease>>(channel_count, frames, fs, ratio, settings,
                                                                      CompressorRelease(fs, settings.release_ms));
    }
}

CompressorStream::~CompressorStream() = default;

std::size_t CompressorStream::lookahead() const { return state_->lookahead; }
std::size_t CompressorStream::read() const { return state_->read; }
std::size_t CompressorStream::reduced() const { return state_->reduced; }
std::size_t CompressorStream::finished() const { return state_->finished; }

void CompressorStream::detect(const AudioBuffer& window, std::size_t window_begin, std::size_t count, double* level) {
    state_->detect(window, window_begin, count, level);
}

void CompressorStream::finish_over(double* over_db, std::size_t count, const GainRunUse& use) {
    state_->finish_over(over_db, count, use);
}

void CompressorStream::push(const AudioBuffer& window, std::size_t window_begin, std::size_t count,
                            const std::function<double(std::size_t)>& threshold_db, const GainRunUse& use) {
    if (count > state_->frames - state_->read) throw std::length_error("compressor pushed past its length");
    state_->level.resize(count);
    double* level = state_->level.data();
    state_->detect(window, window_begin, count, level);
    const std::size_t first = state_->reduced;
    for (std::size_t k = 0; k < count; ++k) level[k] = level[k] - threshold_db(first + k);
    state_->finish_over(level, count, use);
}

CompressorRelease::CompressorRelease(double fs, double release_ms)
    : hold_(std::exp(-1.0 / (fs * std::max(0.01, release_ms) / 1000.0))) {}

std::vector<double> compressor_release(std::span<const double> gr_db, double fs, double release_ms) {
    std::vector<double> out(gr_db.size());
    CompressorRelease release(fs, release_ms);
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
    gain.resize(x.frames());
    compressor_gain_by_runs(x, fs, [&threshold_db](std::size_t i) { return threshold_db(i); }, ratio, settings,
                            [&gain](std::size_t begin, std::span<const double> run) {
                                std::copy(run.begin(), run.end(), gain.begin() + static_cast<std::ptrdiff_t>(begin));
                            });
}

void compressor_gain_runs(const AudioBuffer& x, double fs, const std::function<double(std::size_t)>& threshold_db,
                          double ratio, const CompressorSettings& settings, const GainRunUse& use) {
    compressor_gain_by_runs(x, fs, [&threshold_db](std::size_t i) { return threshold_db(i); }, ratio, settings,
                            [&use](std::size_t begin, std::span<const double> run) { use(begin, run); });
}

}  // namespace velmar::dsp
