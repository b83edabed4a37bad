#include "processors/adaptive_limiter.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <optional>
#include <stdexcept>

#include "core/engine_error.h"
#include "dsp/band_split.h"
#include "dsp/iir_filter.h"
#include "dsp/loudness_meter.h"
#include "dsp/sos_lanes.h"
#include "processors/limiter.h"
#include "core/worker_pool.h"
#include "dsp/reconstruction_peak.h"
#include "dsp/true_peak.h"

namespace velmar::dsp {
namespace {

constexpr std::array<double, 3> CROSSOVERS_HZ{120.0, 600.0, 4000.0};

// The crossover cascade of one channel, sample by sample with every filter's state carried
// (so a signal split in consecutive blocks gives exactly the whole-signal split).
// The filters that read the same signal share a vector (each lane exactly a SosFilter):
// band split low | low-mid | high-mid | high, and the all-pass pairs (low-pass plus
// high-pass of one crossover) that align the lower bands' phase with the crossovers above.
class ChannelSplitter {
public:
    explicit ChannelSplitter(double fs) {
        std::array<std::vector<SosSection>, 3> lp, hp;
        for (std::size_t k = 0; k < 3; ++k) {
            lp[k] = lr4(fs, CROSSOVERS_HZ[k], CrossoverSide::low);
            hp[k] = lr4(fs, CROSSOVERS_HZ[k], CrossoverSide::high);
        }
        first_ = CascadePair<2>(lp[0], hp[0]);  // input -> [low, rest]
        // [low, rest] -> [all-pass low part, low-mid, all-pass high part, rest above]
        second_ = CascadeQuad<2>({lp[1], lp[1], hp[1], hp[1]});
        // [low, low-mid] through the upper all-pass: low-pass and high-pass parts
        third_ = CascadeQuad<2>({lp[2], lp[2], hp[2], hp[2]});
        top_ = CascadePair<2>(lp[2], hp[2]);  // rest above -> [high-mid, high]
    }

    // Splits in[0 .. count) into the four outputs; `low` may be `in` itself, since each
    // sample is read before the low band's sample at the same index is written.
    void run(const double* in, std::size_t count, double* low, double* low_mid, double* high_mid, double* high) {
#if defined(__x86_64__)
        if (lanes_have_avx2()) {
            run_avx2(in, count, low, low_mid, high_mid, high);
            return;
        }
#endif
        run_portable(in, count, low, low_mid, high_mid, high);
    }

private:
    __attribute__((always_inline)) void run_lanes(const double* in, std::size_t count, double* low, double* low_mid,
                                                  double* high_mid, double* high) {
        // The filters run on local copies: the outputs are plain pointers that could alias the
        // members, so filters stepped in place would have their state stored and reloaded on
        // every sample, which puts a store-to-load delay into every section's recursion.
        CascadePair<2> first = first_, top = top_;
        CascadeQuad<2> second_filter = second_, third_filter = third_;
        for (std::size_t i = 0; i < count; ++i) {
            const DoublePair low_rest = first.step(DoublePair{in[i], in[i]});
            DoubleQuad second{low_rest[0], low_rest[1], low_rest[0], low_rest[1]};
            second_filter.step(second);
            // [low through the 600 Hz all-pass, low-mid]
            const double lower0 = second[0] + second[2], lower1 = second[1];
            DoubleQuad third{lower0, lower1, lower0, lower1};
            third_filter.step(third);
            const DoublePair upper = top.step(DoublePair{second[3], second[3]});
            low[i] = third[0] + third[2];
            low_mid[i] = third[1] + third[3];
            high_mid[i] = upper[0];
            high[i] = upper[1];
        }
        first_ = first;
        top_ = top;
        second_ = second_filter;
        third_ = third_filter;
    }
    void run_portable(const double* in, std::size_t count, double* low, double* low_mid, double* high_mid,
                      double* high) {
        run_lanes(in, count, low, low_mid, high_mid, high);
    }
#if defined(__x86_64__)
    __attribute__((target("avx2"))) void run_avx2(const double* in, std::size_t count, double* low, double* low_mid,
                                                  double* high_mid, double* high) {
        run_lanes(in, count, low, low_mid, high_mid, high);
    }
#endif

    CascadePair<2> first_, top_;
    CascadeQuad<2> second_, third_;
};

// Coupling of one frame from that frame's uncoupled gains.
inline void couple_frame(const std::array<double, ADAPTIVE_BAND_COUNT>& own,
                         std::array<double, ADAPTIVE_BAND_COUNT>& coupled) {
    std::array<double, ADAPTIVE_BAND_COUNT> floored;
    for (std::size_t b = 0; b < ADAPTIVE_BAND_COUNT; ++b) floored[b] = std::max(own[b], 1e-12);
    for (std::size_t b = 0; b < ADAPTIVE_BAND_COUNT; ++b) {
        double neighbour;
        if (b == 0) {
            neighbour = floored[1];
        } else if (b + 1 == ADAPTIVE_BAND_COUNT) {
            neighbour = floored[b - 1];
        } else {
            neighbour = std::sqrt(floored[b - 1] * floored[b + 1]);
        }
        coupled[b] = std::min(own[b], neighbour * ADAPTIVE_COUPLING_MARGIN);
    }
}

void split_channel(std::span<const double> in, double fs, std::array<std::span<double>, ADAPTIVE_BAND_COUNT> out) {
    ChannelSplitter(fs).run(in.data(), in.size(), out[0].data(), out[1].data(), out[2].data(), out[3].data());
}

}  // namespace

namespace {

// Splits `input` into bands[0..3] (sized like it already); bands[0] may be `input` itself,
// since each sample is read before the low band's sample at the same index is written.
void split_into(const AudioBuffer& input, double fs, std::array<AudioBuffer, ADAPTIVE_BAND_COUNT>& bands) {
    const auto split = [&](std::size_t c) {
        split_channel(input[c], fs, {bands[0][c], bands[1][c], bands[2][c], bands[3][c]});
    };
    if (input.channel_count() == 2) {
        // Left and right as two tasks on the channel pool; each writes only its own channel.
        const std::function<void()> tasks[] = {[&] { split(0); }, [&] { split(1); }};
        channel_pool().run_all(tasks);
    } else {
        for (std::size_t c = 0; c < input.channel_count(); ++c) split(c);
    }
}

}  // namespace

std::array<AudioBuffer, ADAPTIVE_BAND_COUNT> split_adaptive_bands(const AudioBuffer& x, double fs) {
    std::array<AudioBuffer, ADAPTIVE_BAND_COUNT> bands;
    for (auto& b : bands) b = AudioBuffer(x.channel_count(), x.frames());
    split_into(x, fs, bands);
    return bands;
}

std::array<std::vector<double>, ADAPTIVE_BAND_COUNT> couple_adaptive_gains(
    std::array<std::vector<double>, ADAPTIVE_BAND_COUNT> gains) {
    const std::size_t n = gains[0].size();
    for (const auto& g : gains) {
        if (g.size() != n) throw value_error("Adaptive limiter band envelopes must have the same length");
    }
    // Frame by frame from that frame's uncoupled values, so coupling in place reads the same
    // snapshot for every band.
    std::array<double, ADAPTIVE_BAND_COUNT> own, coupled;
    for (std::size_t i = 0; i < n; ++i) {
        for (std::size_t b = 0; b < ADAPTIVE_BAND_COUNT; ++b) own[b] = gains[b][i];
        couple_frame(own, coupled);
        for (std::size_t b = 0; b < ADAPTIVE_BAND_COUNT; ++b) gains[b][i] = coupled[b];
    }
    return gains;
}

namespace {

// Input frames per block of the streamed band pass.
constexpr std::size_t STREAM_BLOCK = 1 << 16;

// What one pass over the bands found.
struct BandPass {
    std::array<double, ADAPTIVE_BAND_COUNT> gained_peak{};  // largest |band x envelope| before trims
    std::array<double, ADAPTIVE_BAND_COUNT> reduction_db{};
    // With the full-band pass streamed: the largest output sample after its envelope (before
    // any sample-peak trim) and its average reduction.
    double full_peak = 0.0;
    double full_reduction_db = 0.0;
};

// Frames per task of the band holds, and of the per-frame coupling and reduction terms.
constexpr std::size_t PIECE = STREAM_BLOCK / 4;

// Frames of the band sum that a measuring pass holds: its rounds touch the sum from the
// full-band envelope's block (a lookahead before it) to the block being summed, five blocks
// further on, so the window slides only every few rounds.
constexpr std::size_t ADAPTIVE_SUM_WINDOW_FRAMES = 10 * STREAM_BLOCK;
// Frames of the limited song kept before a run fed to the peak stream: the reach of its
// interpolations, the reconstruction's included.
constexpr std::size_t PEAK_STREAM_HALO = std::max(PEAK_HALO_FRAMES, RECONSTRUCTION_REACH_FRAMES);

// Where a pass writes the gained band sum: over the song itself (the input, which the band
// split has read by then), or, in a pass that only measures, a window of the frames still in
// use that slides along the song.
class AdaptiveSumStore {
public:
    static AdaptiveSumStore over(AudioBuffer& song) {
        AdaptiveSumStore store;
        store.song_ = &song;
        return store;
    }
    static AdaptiveSumStore sliding(std::size_t channels, std::size_t frames) {
        AdaptiveSumStore store;
        store.window_ = AudioBuffer(channels, std::min(frames, ADAPTIVE_SUM_WINDOW_FRAMES));
        return store;
    }

    AudioBuffer& buffer() { return song_ != nullptr ? *song_ : window_; }
    std::size_t base() const { return base_; }
    double* at(std::size_t c, std::size_t frame) { return buffer()[c].data() + (frame - base_); }
    // The held frames of every channel, at most up to frame n.
    std::vector<std::span<const double>> view(std::size_t n) {
        AudioBuffer& b = buffer();
        const std::size_t size = std::min(b.frames(), n - base_);
        std::vector<std::span<const double>> channels;
        for (std::size_t c = 0; c < b.channel_count(); ++c) channels.emplace_back(b[c].data(), size);
        return channels;
    }
    // Before a round that uses frames [lowest, highest), with the frames below `written`
    // final: slides the window (keeping what is written from `lowest` on) when `highest` lies
    // beyond it.
    void reach(std::size_t lowest, std::size_t highest, std::size_t written) {
        AudioBuffer& b = buffer();
        if (highest <= base_ + b.frames()) return;
        if (lowest < base_ || highest - lowest > b.frames()) {
            throw std::logic_error("adaptive limiter: the band sum outgrew its window");
        }
        const std::size_t kept = written > lowest ? written - lowest : 0;
        for (auto& channel : b.channels) {
            std::copy(channel.begin() + static_cast<std::ptrdiff_t>(lowest - base_),
                      channel.begin() + static_cast<std::ptrdiff_t>(lowest - base_ + kept), channel.begin());
        }
        base_ = lowest;
    }

private:
    AudioBuffer* song_ = nullptr;
    AudioBuffer window_;
    std::size_t base_ = 0;
};

// One streamed pass: splits x block by block, runs the four band envelopes, multiplies
// each by its trim (1.0: none), couples them and writes the gained band sum to `out`; with
// `full`, then limits that sum behind it with the full-band envelope, which leaves out the
// sample-peak trim (the caller checks full_peak). Only a few blocks of each band and of the
// envelopes are ever held. The blocks go through a software pipeline of
// rounds on the piece pool: round r splits block r (one task per channel), takes the holds
// of block r - 1 (in pieces, one task per band and piece, each detecting its demand from a
// hold window before its first frame) and its recovery control (one task per band), smooths
// block r - 2 into the band envelopes (one task per band), couples block r - 3 (in pieces,
// with the bands' reduction terms) and sums block r - 4 (one task per channel, one per
// band's reduction average). The full-band pass follows once the sum has passed a block by
// the detector's halo: round r takes the holds and recovery control of block r - 6 from the
// sum, smooths block r - 7, applies the envelope to block r - 8 in place (in pieces, each
// with its largest sample and reduction terms) and adds up block r - 9. Every serial step
// carries its own state from block to block in order, the holds are exact minima and each
// task writes only its block's slots (or frames no task of its round reads), so every frame
// sees exactly the operations of the whole-signal form (split, limit_envelope_gain,
// couple_adaptive_gains, band sum, average_gain_reduction_db, limit_in_place before its
// trim): the result is bit for bit the same, whatever the pool size.
//
// `out` may hold x itself: the sum of a block is written long after the split has read it.
// With `meter`, the pass feeds it the limited song's frames from `meter_from` on, in order;
// with `peaks`, every frame of the limited song, a block behind, so that each run has the
// interpolation's halo of final frames after it.
BandPass stream_bands(const AudioBuffer& x, double fs, const LimiterSettings& band_settings,
                      const std::array<double, ADAPTIVE_BAND_COUNT>& trim, AdaptiveSumStore& out,
                      const LimiterSettings* full, LoudnessStream* meter = nullptr, std::size_t meter_from = 0,
                      PeakStream* peaks = nullptr) {
    const std::size_t C = x.channel_count();
    const std::size_t n = x.frames();
    std::vector<StreamedLimiterEnvelope> envelope;
    for (std::size_t b = 0; b < ADAPTIVE_BAND_COUNT; ++b) envelope.emplace_back(C, n, fs, band_settings);
    const std::size_t L = envelope[0].lookahead_frames();
    const std::size_t H = PEAK_HALO_FRAMES;
    const bool recovery = envelope[0].recovery();
    // Frames kept before a block: the holds' demand window and its detector halo, and the
    // lookahead by which the envelope trails the block.
    const std::size_t behind = std::max(L, envelope[0].hold_halo_frames() + H);
    // Buffers hold one block (or the whole signal when it is shorter).
    const std::size_t block_frames = std::min(n, STREAM_BLOCK);
    const std::size_t capacity = block_frames + H + behind;
    const std::size_t blocks = (n + STREAM_BLOCK - 1) / STREAM_BLOCK;
    // Block k's frames, the window its bands are held in, and the end of what is split by then.
    const auto begin_of = [](std::size_t k) { return k * STREAM_BLOCK; };
    const auto end_of = [n](std::size_t k) { return std::min(n, (k + 1) * STREAM_BLOCK); };
    const auto keep_from = [&](std::size_t k) { return begin_of(k) - std::min(begin_of(k), behind); };
    const auto split_to = [&](std::size_t k) { return std::min(n, end_of(k) + H); };

    std::vector<ChannelSplitter> splitter(C, ChannelSplitter(fs));
    // window[k % 5][b][c] holds band b of channel c for frames [keep_from(k), split_to(k)),
    // from the round that splits block k to the one that sums it.
    constexpr std::size_t WINDOWS = 5;
    std::array<std::array<std::vector<std::vector<double>>, ADAPTIVE_BAND_COUNT>, WINDOWS> window;
    for (auto& slot : window) {
        for (auto& w : slot) w.assign(C, std::vector<double>(capacity));
    }
    // Per block parity: the holds, the recovery control, the band envelopes, the coupled gains
    // and the coupled gains' reduction terms.
    std::array<std::array<std::vector<double>, ADAPTIVE_BAND_COUNT>, 2> hold, long_hold, control, gain, coupled, term;
    for (std::size_t parity = 0; parity < 2; ++parity) {
        for (std::size_t b = 0; b < ADAPTIVE_BAND_COUNT; ++b) {
            hold[parity][b].resize(block_frames + L);
            if (recovery) {
                long_hold[parity][b].resize(block_frames + L);
                control[parity][b].resize(block_frames);
            }
            gain[parity][b].resize(block_frames + L);
            coupled[parity][b].resize(block_frames + L);
            term[parity][b].resize(block_frames + L);
        }
    }
    std::vector<std::array<StreamedLimiterEnvelope::Written, ADAPTIVE_BAND_COUNT>> written(blocks);
    // The full-band pass: its envelope reads the finished sum in place (whole channels; each
    // task reads only frames that are final by its round). Per block parity: the holds, the
    // recovery control, the envelope, and the reduction terms, largest sample and term count
    // of each apply piece.
    std::optional<StreamedLimiterEnvelope> overall;
    if (full != nullptr) overall.emplace(C, n, fs, *full);
    const std::size_t full_lookahead = overall ? overall->lookahead_frames() : 0;
    const bool full_recovery = overall && overall->recovery();
    const std::size_t apply_pieces = (block_frames + full_lookahead + PIECE - 1) / PIECE;
    std::array<std::vector<double>, 2> full_hold, full_long_hold, full_control, full_gain, full_term, piece_peak;
    std::array<std::vector<std::size_t>, 2> piece_terms;
    std::vector<StreamedLimiterEnvelope::Written> full_written(overall ? blocks : 0);
    if (overall) {
        for (std::size_t parity = 0; parity < 2; ++parity) {
            full_hold[parity].resize(block_frames + full_lookahead);
            if (full_recovery) {
                full_long_hold[parity].resize(block_frames + full_lookahead);
                full_control[parity].resize(block_frames);
            }
            full_gain[parity].resize(block_frames + full_lookahead);
            full_term[parity].resize(block_frames + full_lookahead);
            piece_peak[parity].resize(apply_pieces);
            piece_terms[parity].resize(apply_pieces);
        }
    }
    double full_sum = 0.0;
    std::size_t full_count = 0;
    BandPass pass;
    std::array<double, ADAPTIVE_BAND_COUNT> reduction_sum{};
    std::array<std::size_t, ADAPTIVE_BAND_COUNT> reduction_count{};

    const auto split = [&](std::size_t k, std::size_t c) {
        const std::size_t from = k == 0 ? 0 : split_to(k - 1);
        const std::size_t first = keep_from(k);
        const std::size_t kept = from - first;
        std::array<double*, ADAPTIVE_BAND_COUNT> w;
        for (std::size_t b = 0; b < ADAPTIVE_BAND_COUNT; ++b) {
            double* data = window[k % WINDOWS][b][c].data();
            if (kept > 0) {
                const double* previous = window[(k - 1) % WINDOWS][b][c].data() + (first - keep_from(k - 1));
                std::copy(previous, previous + kept, data);
            }
            w[b] = data + kept;
        }
        splitter[c].run(x[c].data() + from, split_to(k) - from, w[0], w[1], w[2], w[3]);
    };
    const auto band_view = [&](std::size_t k, std::size_t b) {
        std::vector<std::span<const double>> view;
        for (std::size_t c = 0; c < C; ++c) {
            view.emplace_back(window[k % WINDOWS][b][c].data(), split_to(k) - keep_from(k));
        }
        return view;
    };
    const auto hold_piece = [&](std::size_t k, std::size_t b, std::size_t first, std::size_t last) {
        const std::size_t at = first - begin_of(k);
        const std::size_t tail = last == n ? L : 0;
        const std::span<double> h(hold[k % 2][b].data() + at, last - first + tail);
        const std::span<double> lh = recovery ? std::span<double>(long_hold[k % 2][b].data() + at, last - first + tail)
                                              : std::span<double>();
        envelope[b].hold_piece(band_view(k, b), keep_from(k), first, last, h, lh);
    };
    const auto recover = [&](std::size_t k, std::size_t b) {
        envelope[b].recovery_control(band_view(k, b), keep_from(k), begin_of(k), end_of(k), control[k % 2][b]);
    };
    const auto band = [&](std::size_t k, std::size_t b) {
        const std::size_t first = keep_from(k);
        const auto& slot = window[k % WINDOWS][b];
        std::vector<double>& g = gain[k % 2][b];
        const auto w = envelope[b].smooth_holds(begin_of(k), end_of(k), hold[k % 2][b], long_hold[k % 2][b],
                                                control[k % 2][b], g);
        double peak = pass.gained_peak[b];
        for (std::size_t c = 0; c < C; ++c) {
            const double* samples = slot[c].data() + (w.first - first);
            for (std::size_t i = 0; i < w.count; ++i) peak = std::max(peak, std::abs(samples[i] * g[i]));
        }
        pass.gained_peak[b] = peak;
        if (trim[b] != 1.0) {
            for (std::size_t i = 0; i < w.count; ++i) g[i] *= trim[b];
        }
        written[k][b] = w;
    };
    const auto couple = [&](std::size_t k, std::size_t from, std::size_t to) {
        const auto& g = gain[k % 2];
        auto& both = coupled[k % 2];
        auto& t = term[k % 2];
        std::array<double, ADAPTIVE_BAND_COUNT> own, pulled;
        for (std::size_t i = from; i < to; ++i) {
            for (std::size_t b = 0; b < ADAPTIVE_BAND_COUNT; ++b) own[b] = g[b][i];
            couple_frame(own, pulled);
            for (std::size_t b = 0; b < ADAPTIVE_BAND_COUNT; ++b) {
                both[b][i] = pulled[b];
                // The term of average_gain_reduction_db (only frames below 0.999 count).
                if (pulled[b] < 0.999) t[b][i] = -20.0 * std::log10(pulled[b]);
            }
        }
    };
    const auto sum_channel = [&](std::size_t k, std::size_t c) {
        const std::size_t first = written[k][0].first, count = written[k][0].count;
        const auto& both = coupled[k % 2];
        const auto& slot = window[k % WINDOWS];
        double* acc = out.at(c, first);
        const double* band0 = slot[0][c].data() + (first - keep_from(k));
        for (std::size_t i = 0; i < count; ++i) acc[i] = band0[i] * both[0][i];
        for (std::size_t b = 1; b < ADAPTIVE_BAND_COUNT; ++b) {
            const double* samples = slot[b][c].data() + (first - keep_from(k));
            for (std::size_t i = 0; i < count; ++i) acc[i] += samples[i] * both[b][i];
        }
    };
    const auto add_terms = [&](std::size_t k, std::size_t b) {
        // Added in frame order, as one pass over the whole gain adds them. The running sum
        // and count stay local while the block is added: the four bands' totals share a
        // cache line, which four threads writing on every frame would pass back and forth.
        const std::vector<double>& g = coupled[k % 2][b];
        const std::vector<double>& t = term[k % 2][b];
        const std::size_t count = written[k][0].count;
        double sum = reduction_sum[b];
        std::size_t active = reduction_count[b];
        for (std::size_t i = 0; i < count; ++i) {
            if (g[i] < 0.999) {
                sum += t[i];
                ++active;
            }
        }
        reduction_sum[b] = sum;
        reduction_count[b] = active;
    };

    const auto full_hold_piece = [&](std::size_t j, std::size_t first, std::size_t last) {
        const std::size_t at = first - begin_of(j);
        const std::size_t length = last - first + (last == n ? full_lookahead : 0);
        const std::span<double> h(full_hold[j % 2].data() + at, length);
        const std::span<double> lh =
            full_recovery ? std::span<double>(full_long_hold[j % 2].data() + at, length) : std::span<double>();
        overall->hold_piece(out.view(n), out.base(), first, last, h, lh);
    };
    const auto full_recover = [&](std::size_t j) {
        overall->recovery_control(out.view(n), out.base(), begin_of(j), end_of(j), full_control[j % 2]);
    };
    const auto full_smooth = [&](std::size_t j) {
        full_written[j] = overall->smooth_holds(begin_of(j), end_of(j), full_hold[j % 2], full_long_hold[j % 2],
                                                full_control[j % 2], full_gain[j % 2]);
    };
    const auto full_apply = [&](std::size_t j, std::size_t piece) {
        // limit_in_place's gain pass over these frames, and average_gain_reduction_db's terms.
        const StreamedLimiterEnvelope::Written w = full_written[j];
        const std::size_t from = piece * PIECE, to = std::min(w.count, from + PIECE);
        const double* g = full_gain[j % 2].data();
        double peak = 0.0;
        for (std::size_t c = 0; c < C; ++c) {
            double* v = out.at(c, w.first);
            for (std::size_t i = from; i < to; ++i) {
                v[i] *= g[i];
                peak = std::max(peak, std::abs(v[i]));
            }
        }
        piece_peak[j % 2][piece] = peak;
        double* t = full_term[j % 2].data();
        std::size_t k = from;
        for (std::size_t i = from; i < to; ++i) {
            if (g[i] < 0.999) t[k++] = -20.0 * std::log10(g[i]);
        }
        piece_terms[j % 2][piece] = k - from;
    };
    const auto full_add = [&](std::size_t j) {
        // The pieces' terms in frame order, as one pass over the whole envelope adds them.
        const std::size_t count = full_written[j].count;
        const double* t = full_term[j % 2].data();
        for (std::size_t piece = 0; piece * PIECE < count; ++piece) {
            pass.full_peak = std::max(pass.full_peak, piece_peak[j % 2][piece]);
            const std::size_t from = piece * PIECE, terms = piece_terms[j % 2][piece];
            for (std::size_t i = from; i < from + terms; ++i) full_sum += t[i];
            full_count += terms;
        }
        if (meter != nullptr) {
            // The block's limited frames are final: the song's loudness takes them in order.
            const StreamedLimiterEnvelope::Written w = full_written[j];
            const std::size_t from = std::max(w.first, meter_from), to = w.first + w.count;
            if (from < to) meter->feed(out.buffer(), from - out.base(), to - out.base());
        }
        if (peaks != nullptr && j >= 1 && j + 1 < blocks) {
            // The block before, now that this one's frames are final behind it (the last two
            // blocks follow the loop: the last may be shorter than the halo).
            const StreamedLimiterEnvelope::Written w = full_written[j - 1];
            if (w.count > 0) peaks->feed(out.buffer(), w.first - out.base(), w.first + w.count - out.base());
        }
    };

    std::vector<std::function<void()>> tasks;
    std::size_t sum_written = 0;  // the band sum is written below this frame
    for (std::size_t r = 0; r < blocks + (overall ? 9 : 4); ++r) {
        tasks.clear();
        // The frames of the sum this round uses: from the oldest block still read or written
        // to the end of the block it sums.
        std::size_t lowest = n, highest = 0;
        if (r >= 4 && r - 4 < blocks) {
            lowest = written[r - 4][0].first;
            highest = written[r - 4][0].first + written[r - 4][0].count;
        }
        if (overall && r >= 6 && r - 6 < blocks) {
            const std::size_t j = r - 6;
            lowest = std::min(lowest, begin_of(j) - std::min(begin_of(j), overall->hold_halo_frames() + H));
        }
        if (overall && r >= 8 && r - 8 < blocks) lowest = std::min(lowest, full_written[r - 8].first);
        if (overall && meter != nullptr && r >= 9) lowest = std::min(lowest, full_written[r - 9].first);
        if (overall && peaks != nullptr && r >= 10) {
            const std::size_t first = full_written[r - 10].first;
            lowest = std::min(lowest, first - std::min(first, PEAK_STREAM_HALO));
        }
        if (highest > 0) {
            out.reach(lowest, highest, sum_written);
            sum_written = std::max(sum_written, highest);
        }
        if (r < blocks) {
            for (std::size_t c = 0; c < C; ++c) tasks.emplace_back([&split, r, c] { split(r, c); });
        }
        if (r >= 1 && r - 1 < blocks) {
            const std::size_t k = r - 1;
            for (std::size_t b = 0; b < ADAPTIVE_BAND_COUNT; ++b) {
                if (recovery) tasks.emplace_back([&recover, k, b] { recover(k, b); });
                for (std::size_t first = begin_of(k); first < end_of(k); first += PIECE) {
                    const std::size_t last = std::min(end_of(k), first + PIECE);
                    tasks.emplace_back([&hold_piece, k, b, first, last] { hold_piece(k, b, first, last); });
                }
            }
        }
        if (r >= 2 && r - 2 < blocks) {
            for (std::size_t b = 0; b < ADAPTIVE_BAND_COUNT; ++b) tasks.emplace_back([&band, r, b] { band(r - 2, b); });
        }
        if (r >= 3 && r - 3 < blocks) {
            const std::size_t k = r - 3, count = written[k][0].count;
            for (std::size_t from = 0; from < count; from += PIECE) {
                const std::size_t to = std::min(count, from + PIECE);
                tasks.emplace_back([&couple, k, from, to] { couple(k, from, to); });
            }
        }
        if (r >= 4 && r - 4 < blocks) {
            const std::size_t k = r - 4;
            for (std::size_t c = 0; c < C; ++c) tasks.emplace_back([&sum_channel, k, c] { sum_channel(k, c); });
            for (std::size_t b = 0; b < ADAPTIVE_BAND_COUNT; ++b) tasks.emplace_back([&add_terms, k, b] { add_terms(k, b); });
        }
        if (overall && r >= 6 && r - 6 < blocks) {
            // The sum is final up to the block after j by now (up to the end for the last).
            const std::size_t j = r - 6;
            if (full_recovery) tasks.emplace_back([&full_recover, j] { full_recover(j); });
            for (std::size_t first = begin_of(j); first < end_of(j); first += PIECE) {
                const std::size_t last = std::min(end_of(j), first + PIECE);
                tasks.emplace_back([&full_hold_piece, j, first, last] { full_hold_piece(j, first, last); });
            }
        }
        if (overall && r >= 7 && r - 7 < blocks) tasks.emplace_back([&full_smooth, r] { full_smooth(r - 7); });
        if (overall && r >= 8 && r - 8 < blocks) {
            const std::size_t j = r - 8;
            for (std::size_t piece = 0; piece * PIECE < full_written[j].count; ++piece) {
                tasks.emplace_back([&full_apply, j, piece] { full_apply(j, piece); });
            }
        }
        if (overall && r >= 9) tasks.emplace_back([&full_add, r] { full_add(r - 9); });
        piece_pool().run_all(tasks);
    }
    if (overall && peaks != nullptr) {
        // The last two blocks run to the song's end, which a window longer than the song would
        // not show: they are fed from a copy that ends there, with the halo before them.
        const std::size_t last_two = blocks >= 2 ? blocks - 2 : 0;
        const std::size_t first = full_written[last_two].first;
        const std::size_t from = first - std::min(first, PEAK_STREAM_HALO);
        AudioBuffer tail(C, n - from);
        for (std::size_t c = 0; c < C; ++c) std::copy_n(out.at(c, from), n - from, tail[c].begin());
        for (std::size_t k = last_two; k < blocks; ++k) {
            const StreamedLimiterEnvelope::Written w = full_written[k];
            if (w.count > 0) peaks->feed(tail, w.first - from, w.first + w.count - from);
        }
    }
    if (overall) pass.full_reduction_db = full_count ? full_sum / static_cast<double>(full_count) : 0.0;
    for (std::size_t b = 0; b < ADAPTIVE_BAND_COUNT; ++b) {
        pass.reduction_db[b] = reduction_count[b] ? reduction_sum[b] / static_cast<double>(reduction_count[b]) : 0.0;
    }
    return pass;
}

struct AdaptiveStageSettings {
    LimiterSettings band, full;
    double ceiling = 1.0;
};

AdaptiveStageSettings adaptive_stage_settings(const AdaptiveLimiterSettings& s) {
    AdaptiveStageSettings stage;
    stage.band.ceiling_db = s.ceiling_db;
    stage.band.lookahead_ms = s.lookahead_ms;
    stage.band.release_ms = s.release_ms;
    stage.band.oversample = std::max(1, s.oversample / 2);
    stage.band.processing_revision = s.processing_revision;
    stage.ceiling = std::pow(10.0, stage.band.ceiling_db / 20.0);
    stage.full = stage.band;
    stage.full.oversample = s.oversample;
    return stage;
}

}  // namespace

AdaptiveLimitPlan plan_adaptive_limit(const AudioBuffer& x, double fs, const AdaptiveLimiterSettings& s,
                                      std::optional<std::size_t> loudness_from, std::optional<int> peak_oversample) {
    AdaptiveLimitPlan plan;
    plan.settings = s;
    plan.frames = x.frames();
    plan.trim.fill(1.0);
    if (x.empty()) return plan;
    const AdaptiveStageSettings stage = adaptive_stage_settings(s);
    const std::size_t meter_from = loudness_from ? std::min(*loudness_from, x.frames()) : 0;
    const bool metered = loudness_from && x.frames() - meter_from >= loudness_block_frames(fs);

    // The passes measure with the band sum held in a sliding window only.
    const auto measure = [&](LoudnessStream* meter, PeakStream* peaks) {
        AdaptiveSumStore window = AdaptiveSumStore::sliding(x.channel_count(), x.frames());
        return stream_bands(x, fs, stage.band, plan.trim, window, &stage.full, meter, meter_from, peaks);
    };
    std::optional<LoudnessStream> meter;
    std::optional<PeakStream> peaks;
    const auto start_measures = [&] {
        if (metered) meter.emplace(x.channel_count(), x.frames() - meter_from, fs);
        if (metered && peak_oversample) peaks.emplace(x.channel_count(), *peak_oversample, true);
    };
    start_measures();
    BandPass pass = measure(meter ? &*meter : nullptr, peaks ? &*peaks : nullptr);
    // A band whose gained samples still pass the ceiling takes the sample-peak trim; that
    // changes the coupling of its neighbours, so the pass runs again with the trims known
    // (rare: the envelope alone normally keeps every sample below the ceiling).
    bool trimmed = false;
    for (std::size_t b = 0; b < ADAPTIVE_BAND_COUNT; ++b) {
        if (pass.gained_peak[b] > stage.ceiling) {
            plan.trim[b] = limiter_ceiling_trim(pass.gained_peak[b], stage.ceiling);
            trimmed = true;
        }
    }
    if (trimmed) {
        start_measures();
        pass = measure(meter ? &*meter : nullptr, peaks ? &*peaks : nullptr);
    }
    // The full-band pass's sample-peak trim scales the whole envelope, so it is taken on the
    // whole song once the band sum is written (rare: the detector's interpolation keeps the
    // samples themselves below the ceiling); the loudness is then that of the written song.
    plan.whole_song_trim = pass.full_peak > stage.ceiling;
    plan.full_reduction_db = pass.full_reduction_db;
    plan.band_reductions_db = pass.reduction_db;
    if (!plan.whole_song_trim) {
        double largest_band = 0.0;
        for (const double band : plan.band_reductions_db) largest_band = std::max(largest_band, band);
        plan.reduction_db = std::max(plan.full_reduction_db, largest_band);
    }
    if (metered && !plan.whole_song_trim) {
        const GatedLoudness gated = meter->gated();
        plan.loudness_lufs = gated.lufs;
        plan.gated_blocks = gated.gated_blocks;
        if (peaks) {
            plan.true_peak_db = peaks->true_peak_db();
            plan.ceiling_true_peak_db = peaks->ceiling_true_peak_db();
        }
    }
    return plan;
}

AdaptiveLimitResult adaptive_limit(AudioBuffer&& x, double fs, const AdaptiveLimitPlan& plan) {
    if (x.frames() != plan.frames) throw value_error("Adaptive limiter plan was made for another signal");
    AdaptiveLimitResult result;
    if (x.empty()) {
        result.audio = std::move(x);
        return result;
    }
    const AdaptiveStageSettings stage = adaptive_stage_settings(plan.settings);
    AudioBuffer song = std::move(x);
    AdaptiveSumStore over_song = AdaptiveSumStore::over(song);
    double safety_reduction_db = plan.full_reduction_db;
    if (plan.whole_song_trim) {
        stream_bands(song, fs, stage.band, plan.trim, over_song, nullptr);
        safety_reduction_db = limit_in_place(song, fs, stage.full);
    } else {
        stream_bands(song, fs, stage.band, plan.trim, over_song, &stage.full);
    }
    double largest_band = 0.0;
    for (std::size_t b = 0; b < ADAPTIVE_BAND_COUNT; ++b) {
        result.band_reductions_db[b] = plan.band_reductions_db[b];
        largest_band = std::max(largest_band, plan.band_reductions_db[b]);
    }
    result.audio = std::move(song);
    result.reduction_db = std::max(safety_reduction_db, largest_band);
    return result;
}

AdaptiveLimitResult adaptive_limit(const AudioBuffer& x, double fs, const AdaptiveLimiterSettings& s) {
    AudioBuffer copy = x;
    return adaptive_limit(std::move(copy), fs, s);
}

AdaptiveLimitResult adaptive_limit(AudioBuffer&& x, double fs, const AdaptiveLimiterSettings& s) {
    const AdaptiveLimitPlan plan = plan_adaptive_limit(x, fs, s);
    return adaptive_limit(std::move(x), fs, plan);
}

}  // namespace velmar::dsp
