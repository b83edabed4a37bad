#include "processors/tonal_eq.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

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

// Mid/side in place: channel 0 becomes mid = (L + R) / 2, channel 1 side = (L - R) / 2.
void encode_mid_side(AudioBuffer& x) {
    auto& l = x.channels[0];
    auto& r = x.channels[1];
    for (std::size_t i = 0; i < l.size(); ++i) {
        const double m = (l[i] + r[i]) / 2.0;
        const double s = (l[i] - r[i]) / 2.0;
        l[i] = m;
        r[i] = s;
    }
}

// Back: L = mid + side, R = mid - side.
void decode_mid_side(AudioBuffer& x) {
    auto& m = x.channels[0];
    auto& s = x.channels[1];
    for (std::size_t i = 0; i < m.size(); ++i) {
        const double l = m[i] + s[i];
        const double r = m[i] - s[i];
        m[i] = l;
        s[i] = r;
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
        for (auto& ch : x.channels) {
            SosFilter f = prototype;
            f.process_inplace(ch);
        }
    }
    if ((!cascades[1].empty() || !cascades[2].empty()) && x.channel_count() == 2) {
        encode_mid_side(x);
        for (int c = 0; c < 2; ++c) {
            if (cascades[c + 1].empty()) continue;
            SosFilter f(cascades[c + 1]);
            f.process_inplace(x.channels[static_cast<std::size_t>(c)]);
        }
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
    x.channels[0] = linear_phase_filter(x.channels[0], mid_kernel);
    x.channels[1] = linear_phase_filter(x.channels[1], side_kernel);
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
