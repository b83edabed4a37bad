#include "processors/adaptive_limiter.h"

#include <algorithm>
#include <cmath>
#include <functional>

#include "core/engine_error.h"
#include "dsp/band_split.h"
#include "dsp/iir_filter.h"
#include "dsp/sos_lanes.h"
#include "processors/limiter.h"
#include "core/worker_pool.h"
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
        for (std::size_t i = 0; i < count; ++i) {
            const DoublePair low_rest = first_.step(DoublePair{in[i], in[i]});
            DoubleQuad second{low_rest[0], low_rest[1], low_rest[0], low_rest[1]};
            second_.step(second);
            // [low through the 600 Hz all-pass, low-mid]
            const double lower0 = second[0] + second[2], lower1 = second[1];
            DoubleQuad third{lower0, lower1, lower0, lower1};
            third_.step(third);
            const DoublePair upper = top_.step(DoublePair{second[3], second[3]});
            low[i] = third[0] + third[2];
            low_mid[i] = third[1] + third[3];
            high_mid[i] = upper[0];
            high[i] = upper[1];
        }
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
};

// One streamed pass: splits x block by block, runs the four band envelopes, multiplies
// each by its trim (1.0: none), couples them and writes the gained band sum to `out`. Only
// a few blocks of each band are ever held. Per block: the two channels' splits on the
// channel pool, then the four band envelopes on the band pool, then the channel sums and
// the bands' reduction terms on the band pool; every frame sees exactly the operations of
// the whole-signal form (split, limit_envelope_gain, couple_adaptive_gains, band sum,
// average_gain_reduction_db), so the result is bit for bit the same.
BandPass stream_bands(const AudioBuffer& x, double fs, const LimiterSettings& band_settings,
                      const std::array<double, ADAPTIVE_BAND_COUNT>& trim, AudioBuffer& out) {
    const std::size_t C = x.channel_count();
    const std::size_t n = x.frames();
    std::vector<StreamedLimiterEnvelope> envelope;
    for (std::size_t b = 0; b < ADAPTIVE_BAND_COUNT; ++b) envelope.emplace_back(C, n, fs, band_settings);
    const std::size_t L = envelope[0].lookahead_frames();
    const std::size_t H = PEAK_HALO_FRAMES;
    const std::size_t behind = std::max(L, H);  // frames kept before a block
    const std::size_t capacity = STREAM_BLOCK + H + behind;
    std::vector<ChannelSplitter> splitter(C, ChannelSplitter(fs));
    // window[b][c] holds band b of channel c for frames [window_first, split_end).
    std::array<std::vector<std::vector<double>>, ADAPTIVE_BAND_COUNT> window;
    for (auto& w : window) w.assign(C, std::vector<double>(capacity));
    std::size_t window_first = 0, split_end = 0;
    std::array<std::vector<double>, ADAPTIVE_BAND_COUNT> gain, coupled;
    for (std::size_t b = 0; b < ADAPTIVE_BAND_COUNT; ++b) {
        gain[b].resize(STREAM_BLOCK + L);
        coupled[b].resize(STREAM_BLOCK + L);
    }
    BandPass pass;
    std::array<double, ADAPTIVE_BAND_COUNT> reduction_sum{};
    std::array<std::size_t, ADAPTIVE_BAND_COUNT> reduction_count{};
    std::array<StreamedLimiterEnvelope::Written, ADAPTIVE_BAND_COUNT> written;

    std::vector<std::function<void()>> split_tasks, band_tasks, sum_tasks;
    std::size_t begin = 0, end = 0, keep_from = 0, split_to = 0;
    for (std::size_t c = 0; c < C; ++c) {
        split_tasks.emplace_back([&, c] {
            const std::size_t kept = split_end - keep_from;
            std::array<double*, ADAPTIVE_BAND_COUNT> w;
            for (std::size_t b = 0; b < ADAPTIVE_BAND_COUNT; ++b) {
                double* data = window[b][c].data();
                const std::size_t drop = keep_from - window_first;
                if (drop > 0) std::copy(data + drop, data + drop + kept, data);
                w[b] = data + kept;
            }
            splitter[c].run(x[c].data() + split_end, split_to - split_end, w[0], w[1], w[2], w[3]);
        });
    }
    for (std::size_t b = 0; b < ADAPTIVE_BAND_COUNT; ++b) {
        band_tasks.emplace_back([&, b] {
            std::vector<std::span<const double>> view;
            for (std::size_t c = 0; c < C; ++c) view.emplace_back(window[b][c].data(), split_end - window_first);
            const auto w = envelope[b].push(view, window_first, begin, end, gain[b]);
            double peak = pass.gained_peak[b];
            for (std::size_t c = 0; c < C; ++c) {
                const double* band = window[b][c].data() + (w.first - window_first);
                for (std::size_t k = 0; k < w.count; ++k) peak = std::max(peak, std::abs(band[k] * gain[b][k]));
            }
            pass.gained_peak[b] = peak;
            if (trim[b] != 1.0) {
                for (std::size_t k = 0; k < w.count; ++k) gain[b][k] *= trim[b];
            }
            written[b] = w;
        });
    }
    for (std::size_t c = 0; c < C; ++c) {
        sum_tasks.emplace_back([&, c] {
            const std::size_t first = written[0].first, count = written[0].count;
            double* acc = out[c].data() + first;
            const double* band0 = window[0][c].data() + (first - window_first);
            for (std::size_t k = 0; k < count; ++k) acc[k] = band0[k] * coupled[0][k];
            for (std::size_t b = 1; b < ADAPTIVE_BAND_COUNT; ++b) {
                const double* band = window[b][c].data() + (first - window_first);
                for (std::size_t k = 0; k < count; ++k) acc[k] += band[k] * coupled[b][k];
            }
        });
    }
    for (std::size_t b = 0; b < ADAPTIVE_BAND_COUNT; ++b) {
        sum_tasks.emplace_back([&, b] {
            // The terms of average_gain_reduction_db, added in frame order.
            for (std::size_t k = 0; k < written[0].count; ++k) {
                const double g = coupled[b][k];
                if (g < 0.999) {
                    reduction_sum[b] += -20.0 * std::log10(g);
                    ++reduction_count[b];
                }
            }
        });
    }

    for (begin = 0; begin < n; begin = end) {
        end = std::min(n, begin + STREAM_BLOCK);
        keep_from = begin - std::min(begin, behind);
        split_to = std::min(n, end + H);
        channel_pool().run_all(split_tasks);
        window_first = keep_from;
        split_end = split_to;
        band_pool().run_all(band_tasks);
        std::array<double, ADAPTIVE_BAND_COUNT> own, both;
        for (std::size_t k = 0; k < written[0].count; ++k) {
            for (std::size_t b = 0; b < ADAPTIVE_BAND_COUNT; ++b) own[b] = gain[b][k];
            couple_frame(own, both);
            for (std::size_t b = 0; b < ADAPTIVE_BAND_COUNT; ++b) coupled[b][k] = both[b];
        }
        band_pool().run_all(sum_tasks);
    }
    for (std::size_t b = 0; b < ADAPTIVE_BAND_COUNT; ++b) {
        pass.reduction_db[b] = reduction_count[b] ? reduction_sum[b] / static_cast<double>(reduction_count[b]) : 0.0;
    }
    return pass;
}

// Everything after the band split, streamed from `input`; `release_input` frees it once the
// band sum is written, before the full-band pass.
AdaptiveLimitResult limit_streamed(const AudioBuffer& input, double fs, const AdaptiveLimiterSettings& s,
                                   const std::function<void()>& release_input) {
    AdaptiveLimitResult result;
    LimiterSettings band_settings;
    band_settings.ceiling_db = s.ceiling_db;
    band_settings.lookahead_ms = s.lookahead_ms;
    band_settings.release_ms = s.release_ms;
    band_settings.oversample = std::max(1, s.oversample / 2);
    band_settings.processing_revision = s.processing_revision;
    const double ceiling = std::pow(10.0, band_settings.ceiling_db / 20.0);

    AudioBuffer sum(input.channel_count(), input.frames());
    std::array<double, ADAPTIVE_BAND_COUNT> trim;
    trim.fill(1.0);
    BandPass pass = stream_bands(input, fs, band_settings, trim, sum);
    // A band whose gained samples still pass the ceiling takes the sample-peak trim; that
    // changes the coupling of its neighbours, so the pass runs again with the trims known
    // (rare: the envelope alone normally keeps every sample below the ceiling).
    bool trimmed = false;
    for (std::size_t b = 0; b < ADAPTIVE_BAND_COUNT; ++b) {
        if (pass.gained_peak[b] > ceiling) {
            trim[b] = limiter_ceiling_trim(pass.gained_peak[b], ceiling);
            trimmed = true;
        }
    }
    if (trimmed) pass = stream_bands(input, fs, band_settings, trim, sum);
    release_input();

    double largest_band = 0.0;
    for (std::size_t b = 0; b < ADAPTIVE_BAND_COUNT; ++b) {
        result.band_reductions_db[b] = pass.reduction_db[b];
        largest_band = std::max(largest_band, result.band_reductions_db[b]);
    }

    LimiterSettings full = band_settings;
    full.oversample = s.oversample;
    const double safety_reduction_db = limit_in_place(sum, fs, full);
    result.audio = std::move(sum);
    result.reduction_db = std::max(safety_reduction_db, largest_band);
    return result;
}

}  // namespace

AdaptiveLimitResult adaptive_limit(const AudioBuffer& x, double fs, const AdaptiveLimiterSettings& s) {
    if (x.empty()) {
        AdaptiveLimitResult result;
        result.audio = x;
        return result;
    }
    return limit_streamed(x, fs, s, [] {});
}

AdaptiveLimitResult adaptive_limit(AudioBuffer&& x, double fs, const AdaptiveLimiterSettings& s) {
    if (x.empty()) {
        AdaptiveLimitResult result;
        result.audio = std::move(x);
        return result;
    }
    // The handed-over input is freed as soon as the band sum no longer needs it.
    AudioBuffer input = std::move(x);
    return limit_streamed(input, fs, s, [&input] { input = AudioBuffer(); });
}

}  // namespace velmar::dsp
