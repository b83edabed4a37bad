#include "processors/tonal_eq.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/worker_pool.h"
#include "dsp/biquad.h"
#include "dsp/iir_filter.h"
#include "dsp/linear_phase.h"
#include "dsp/precision_fir_length.h"

namespace velmar::dsp {

namespace {

enum class Scope { stereo, mid, side, none };

Scope scope_of(const EqBand& band) {
    std::string s = band.scope;
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char ch) { return static_cast<char>(std::tolower(ch)); });
    if (s == "stereo") return Scope::stereo;
    if (s == "mid") return Scope::mid;
    if (s == "side") return Scope::side;
    return Scope::none;
}

// Frames a piece of the mid/side conversions covers: large enough that handing a piece to a
// worker costs little beside it, small enough that a song is many pieces.
constexpr std::size_t MID_SIDE_GRAIN = std::size_t{1} << 17;

// Mid/side in place over frames [begin, end): channel 0 becomes mid = (L + R) / 2, channel 1
// side = (L - R) / 2.
void encode_mid_side(AudioBuffer& x, std::size_t begin, std::size_t end) {
    double* l = x.channels[0].data();
    double* r = x.channels[1].data();
    for (std::size_t i = begin; i < end; ++i) {
        const double m = (l[i] + r[i]) / 2.0;
        const double s = (l[i] - r[i]) / 2.0;
        l[i] = m;
        r[i] = s;
    }
}

// Back: L = mid + side, R = mid - side.
void decode_mid_side(AudioBuffer& x, std::size_t begin, std::size_t end) {
    double* m = x.channels[0].data();
    double* s = x.channels[1].data();
    for (std::size_t i = begin; i < end; ++i) {
        const double l = m[i] + s[i];
        const double r = m[i] - s[i];
        m[i] = l;
        s[i] = r;
    }
}

// The whole song, every frame its own: the pieces on the piece pool.
void encode_mid_side(AudioBuffer& x) {
    run_pieces(piece_pool(), x.frames(), MID_SIDE_GRAIN,
               [&x](std::size_t begin, std::size_t end) { encode_mid_side(x, begin, end); });
}

void decode_mid_side(AudioBuffer& x) {
    run_pieces(piece_pool(), x.frames(), MID_SIDE_GRAIN,
               [&x](std::size_t begin, std::size_t end) { decode_mid_side(x, begin, end); });
}

// Frames per block of the minimum-phase pipeline: a multiple of the cascade's own block, so each
// filter meets the song in the same pieces as in one pass.
constexpr std::size_t EQ_BLOCK_FRAMES = std::size_t{1} << 16;
// Sections per filter step: the cascade runs four sections side by side in vector lanes, so
// groups of four keep its steps as they are in one piece.
constexpr std::size_t EQ_GROUP_SECTIONS = 4;

// Runs work(c) for every channel c that has something to do: two such channels as two tasks of
// the channel pool, anything else on the calling thread. Each channel is filtered on its own, so
// the result is the same either way.
template <class Work>
void for_each_channel(std::size_t channel_count, const std::vector<bool>& active, Work&& work) {
    std::vector<std::function<void()>> tasks;
    for (std::size_t c = 0; c < channel_count; ++c)
        if (active[c]) tasks.emplace_back([&work, c] { work(c); });
    if (tasks.size() == 2) {
        channel_pool().run_all(tasks);
    } else {
        for (auto& task : tasks) task();
    }
}

}  // namespace

AudioBuffer apply_eq_minimum(AudioBuffer x, double fs, std::span<const EqBand> bands) {
    std::vector<SosSection> cascades[3];  // stereo, mid, side
    for (const EqBand& band : bands) {
        const Scope scope = scope_of(band);
        if (scope == Scope::none || !band.enabled) continue;
        const bool pass = band.kind == "highpass" || band.kind == "lowpass";
        if (!pass && std::abs(band.gain) < 0.001) continue;
        cascades[static_cast<int>(scope)].push_back(biquad_section(biquad(band.kind, fs, band.freq, band.gain, band.q)));
    }
    const bool mid_side = (!cascades[1].empty() || !cascades[2].empty()) && x.channel_count() == 2;
    if (cascades[0].empty() && !mid_side) return x;

    // A pipeline of steps over blocks of the song: every channel's stereo cascade cut into
    // groups of sections, then (with mid/side bands) the encoding, the mid and side groups and
    // the decoding. Step d works on block r - d in round r, so the steps of a round touch
    // different blocks and run at once on the piece pool, each step's filter state carried
    // from block to block in order: the same arithmetic on every sample as whole-channel
    // passes one after the other.
    struct Step {
        std::size_t delay;
        std::function<void(std::size_t begin, std::size_t end)> run;
    };
    std::vector<Step> steps;
    std::vector<std::unique_ptr<SosFilter>> filters;
    // Adds the steps of `cascade` on channel c from `delay` on; returns the delay after them.
    const auto add_cascade = [&](const std::vector<SosSection>& cascade, std::size_t c, std::size_t delay) {
        for (std::size_t first = 0; first < cascade.size(); first += EQ_GROUP_SECTIONS, ++delay) {
            const std::size_t count = std::min(EQ_GROUP_SECTIONS, cascade.size() - first);
            filters.push_back(std::make_unique<SosFilter>(std::span(cascade).subspan(first, count)));
            SosFilter* filter = filters.back().get();
            std::vector<double>* channel = &x.channels[c];
            steps.push_back({delay, [filter, channel](std::size_t begin, std::size_t end) {
                                 filter->process_inplace(std::span(*channel).subspan(begin, end - begin));
                             }});
        }
        return delay;
    };
    std::size_t depth = 0;
    for (std::size_t c = 0; c < x.channel_count(); ++c) depth = add_cascade(cascades[0], c, 0);
    if (mid_side) {
        steps.push_back({depth, [&x](std::size_t begin, std::size_t end) { encode_mid_side(x, begin, end); }});
        const std::size_t after = std::max(add_cascade(cascades[1], 0, depth + 1), add_cascade(cascades[2], 1, depth + 1));
        steps.push_back({after, [&x](std::size_t begin, std::size_t end) { decode_mid_side(x, begin, end); }});
        depth = after + 1;
    }

    const std::size_t frames = x.frames();
    const std::size_t blocks = (frames + EQ_BLOCK_FRAMES - 1) / EQ_BLOCK_FRAMES;
    std::vector<std::function<void()>> tasks;
    for (std::size_t round = 0; round + 1 < blocks + depth; ++round) {
        tasks.clear();
        for (const Step& step : steps) {
            if (round < step.delay || round - step.delay >= blocks) continue;
            const std::size_t begin = (round - step.delay) * EQ_BLOCK_FRAMES;
            const std::size_t end = std::min(frames, begin + EQ_BLOCK_FRAMES);
            tasks.emplace_back([&step, begin, end] { step.run(begin, end); });
        }
        piece_pool().run_all(tasks);
    }
    return x;
}

AudioBuffer apply_eq_linear(AudioBuffer x, double fs, std::span<const EqBand> bands,
                             std::string_view linear_phase_quality, int processing_revision) {
    std::vector<EqBand> mid_list, side_list;
    std::vector<EqBand> mid_only, side_only;
    for (const EqBand& band : bands) {
        switch (scope_of(band)) {
            case Scope::stereo: mid_list.push_back(band); side_list.push_back(band); break;
            case Scope::mid: mid_only.push_back(band); break;
            case Scope::side: side_only.push_back(band); break;
            case Scope::none: break;
        }
    }
    const bool split = !mid_only.empty() || !side_only.empty();
    mid_list.insert(mid_list.end(), mid_only.begin(), mid_only.end());
    side_list.insert(side_list.end(), side_only.begin(), side_only.end());

    std::optional<std::size_t> taps, fft_size;
    if (linear_phase_quality == "live") {
        if (processing_revision < 2) {
            taps = LINEAR_EQ_TAP_COUNT;
            fft_size = LINEAR_EQ_FFT_SIZE;
        } else {
            taps = precision_eq_live_taps(fs);
            fft_size = 4 * (*taps - 1);
        }
    }

    const auto mid_kernel = linear_phase_eq_kernel(fs, mid_list, taps, fft_size);
    if (!split) return linear_phase_filter(x, mid_kernel);
    const auto side_kernel = linear_phase_eq_kernel(fs, side_list, taps, fft_size);
    if (x.channel_count() != 2) return linear_phase_filter(x, mid_kernel);
    encode_mid_side(x);
    for_each_channel(2, {true, true}, [&](std::size_t c) {
        x.channels[c] = linear_phase_filter(x.channels[c], c == 0 ? mid_kernel : side_kernel);
    });
    decode_mid_side(x);
    return x;
}

AudioBuffer apply_eq(AudioBuffer x, double fs, std::span<const EqBand> bands, std::string_view linear_phase_quality,
                     int processing_revision) {
    if (bands.empty()) return x;
    std::vector<EqBand> minimum, linear;
    for (const EqBand& band : bands) (band.linear_phase ? linear : minimum).push_back(band);
    if (!minimum.empty()) x = apply_eq_minimum(std::move(x), fs, minimum);
    if (!linear.empty()) x = apply_eq_linear(std::move(x), fs, linear, linear_phase_quality, processing_revision);
    return x;
}

}  // namespace velmar::dsp
