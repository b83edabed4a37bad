#include "processors/tonal_eq.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <functional>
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

// Mid/side in place: channel 0 becomes mid = (L + R) / 2, channel 1 side = (L - R) / 2. Every
// frame is its own, so the pieces run on the piece pool.
void encode_mid_side(AudioBuffer& x) {
    double* l = x.channels[0].data();
    double* r = x.channels[1].data();
    run_pieces(piece_pool(), x.frames(), MID_SIDE_GRAIN, [l, r](std::size_t begin, std::size_t end) {
        for (std::size_t i = begin; i < end; ++i) {
            const double m = (l[i] + r[i]) / 2.0;
            const double s = (l[i] - r[i]) / 2.0;
            l[i] = m;
            r[i] = s;
        }
    });
}

// Back: L = mid + side, R = mid - side.
void decode_mid_side(AudioBuffer& x) {
    double* m = x.channels[0].data();
    double* s = x.channels[1].data();
    run_pieces(piece_pool(), x.frames(), MID_SIDE_GRAIN, [m, s](std::size_t begin, std::size_t end) {
        for (std::size_t i = begin; i < end; ++i) {
            const double l = m[i] + s[i];
            const double r = m[i] - s[i];
            m[i] = l;
            s[i] = r;
        }
    });
}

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
    if (!cascades[0].empty()) {
        const SosFilter prototype(cascades[0]);
        for_each_channel(x.channel_count(), std::vector<bool>(x.channel_count(), true), [&](std::size_t c) {
            SosFilter f = prototype;
            f.process_inplace(x.channels[c]);
        });
    }
    if ((!cascades[1].empty() || !cascades[2].empty()) && x.channel_count() == 2) {
        encode_mid_side(x);
        for_each_channel(2, {!cascades[1].empty(), !cascades[2].empty()}, [&](std::size_t c) {
            SosFilter f(cascades[c + 1]);
            f.process_inplace(x.channels[c]);
        });
        decode_mid_side(x);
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
