#include "dsp/band_split.h"

#include <cmath>
#include <functional>

#include "core/worker_pool.h"
#include "dsp/biquad.h"
#include "dsp/sos_lanes.h"

namespace velmar::dsp {

std::vector<SosSection> lr4(double fs, double fc_hz, CrossoverSide btype) {
    const BiquadCoefficients c =
        biquad(btype == CrossoverSide::low ? "lowpass" : "highpass", fs, fc_hz, 0.0, 1.0 / std::sqrt(2.0));
    const SosSection section = biquad_section(c);
    return {section, section};
}

namespace {

// One channel of the three-band split, sample by sample with every filter state carried.
// The filters that read the same signal share a vector: [low-pass, high-pass] at f_lo on the
// input, then the upper crossover's high-pass and low-pass on [low, rest, low, rest].
struct ChannelSplit {
    CascadePair<2> lower;
    CascadeQuad<2> upper;

    ChannelSplit(const std::vector<SosSection>& lp_lo, const std::vector<SosSection>& hp_lo,
                 const std::vector<SosSection>& lp_hi, const std::vector<SosSection>& hp_hi)
        : lower(lp_lo, hp_lo), upper({hp_hi, hp_hi, lp_hi, lp_hi}) {}

    __attribute__((always_inline)) void run(std::span<const double> in, double* low, double* mid, double* high) {
        for (std::size_t i = 0; i < in.size(); ++i) {
            const DoublePair low_rest = lower.step(DoublePair{in[i], in[i]});
            DoubleQuad hl{low_rest[0], low_rest[1], low_rest[0], low_rest[1]};
            upper.step(hl);
            // Low band: low-pass at f_lo, then the all-pass of the upper crossover (low + high part).
            low[i] = hl[2] + hl[0];
            // Everything above f_lo, split at f_hi.
            mid[i] = hl[3];
            high[i] = hl[1];
        }
    }
};

// The state runs in a local copy, so the compiler can keep it in registers: nothing written
// through the band pointers can touch it.
void split_channel_portable(ChannelSplit& split, std::span<const double> in, double* low, double* mid, double* high) {
    ChannelSplit local = split;
    local.run(in, low, mid, high);
    split = local;
}

#if defined(__x86_64__)
__attribute__((target("avx2"))) void split_channel_avx2(ChannelSplit& split, std::span<const double> in, double* low,
                                                        double* mid, double* high) {
    ChannelSplit local = split;
    local.run(in, low, mid, high);
    split = local;
}
#endif

void split_channel(ChannelSplit& split, std::span<const double> in, double* low, double* mid, double* high) {
#if defined(__x86_64__)
    if (lanes_have_avx2()) {
        split_channel_avx2(split, in, low, mid, high);
        return;
    }
#endif
    split_channel_portable(split, in, low, mid, high);
}

}  // namespace

struct BandSplitStream::State {
    std::vector<ChannelSplit> channels;
};

BandSplitStream::BandSplitStream(std::size_t channel_count, double fs, double f_lo_hz, double f_hi_hz)
    : state_(std::make_unique<State>()) {
    const auto lp_lo = lr4(fs, f_lo_hz, CrossoverSide::low);
    const auto hp_lo = lr4(fs, f_lo_hz, CrossoverSide::high);
    const auto lp_hi = lr4(fs, f_hi_hz, CrossoverSide::low);
    const auto hp_hi = lr4(fs, f_hi_hz, CrossoverSide::high);
    state_->channels.reserve(channel_count);
    for (std::size_t c = 0; c < channel_count; ++c) state_->channels.emplace_back(lp_lo, hp_lo, lp_hi, hp_hi);
}

BandSplitStream::~BandSplitStream() = default;

void BandSplitStream::run_channel(std::size_t c, const AudioBuffer& in, std::size_t in_begin, std::size_t count,
                                  ThreeBands& bands, std::size_t out_begin) {
    split_channel(state_->channels[c], std::span<const double>(in[c]).subspan(in_begin, count),
                  bands.low[c].data() + out_begin, bands.mid[c].data() + out_begin, bands.high[c].data() + out_begin);
}

void BandSplitStream::run(const AudioBuffer& in, std::size_t in_begin, std::size_t count, ThreeBands& bands,
                          std::size_t out_begin) {
    const auto split = [&](std::size_t c) { run_channel(c, in, in_begin, count, bands, out_begin); };
    if (state_->channels.size() == 2) {
        // Left and right as two tasks on the channel pool; each writes only its own channel.
        const std::function<void()> tasks[] = {[&] { split(0); }, [&] { split(1); }};
        channel_pool().run_all(tasks);
    } else {
        for (std::size_t c = 0; c < state_->channels.size(); ++c) split(c);
    }
}

namespace {

// Splits `input` into `bands` (sized like it); bands.low may be `input` itself, since each
// sample is read before the low band's sample at the same index is written.
void split_into(const AudioBuffer& input, double fs, double f_lo_hz, double f_hi_hz, ThreeBands& bands) {
    BandSplitStream(input.channel_count(), fs, f_lo_hz, f_hi_hz).run(input, 0, input.frames(), bands, 0);
}

}  // namespace

ThreeBands split_bands(const AudioBuffer& x, double fs, double f_lo_hz, double f_hi_hz) {
    const std::size_t n = x.frames();
    ThreeBands bands{AudioBuffer(x.channel_count(), n), AudioBuffer(x.channel_count(), n),
                     AudioBuffer(x.channel_count(), n)};
    split_into(x, fs, f_lo_hz, f_hi_hz, bands);
    return bands;
}

ThreeBands split_bands(AudioBuffer&& x, double fs, double f_lo_hz, double f_hi_hz) {
    const std::size_t n = x.frames();
    ThreeBands bands{AudioBuffer(), AudioBuffer(x.channel_count(), n), AudioBuffer(x.channel_count(), n)};
    bands.low = std::move(x);
    split_into(bands.low, fs, f_lo_hz, f_hi_hz, bands);
    return bands;
}

}  // namespace velmar::dsp
