#include "processors/resonance_notches.h"

#include <algorithm>
#include <cctype>
#include <span>
#include <vector>

#include "dsp/biquad.h"
#include "dsp/iir_filter.h"

namespace velmar::dsp {
namespace {

constexpr std::size_t NOTCH_BLOCK_FRAMES = 16384;

std::string lower(std::string text) {
    for (char& ch : text) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    return text;
}

}  // namespace

AudioBuffer apply_resonance_notches(AudioBuffer x, double fs, std::span<const ResonanceNotch> notches) {
    if (notches.empty() || x.empty()) return x;
    const std::size_t n = x.frames();
    std::vector<double> half;
    for (const ResonanceNotch& notch : notches) {
        if (!(notch.depth_db > 0.0) || !(notch.freq_hz > 20.0 && notch.freq_hz < 0.49 * fs)) continue;
        const double q = std::clamp(notch.q, 0.5, 20.0);
        const SosSection section[] = {biquad_section(biquad("peak", fs, notch.freq_hz, -notch.depth_db, q))};
        const std::string field = lower(notch.field);
        if ((field == "mid" || field == "side") && x.channel_count() >= 2) {
            const bool mid = field == "mid";
            auto& left = x[0];
            auto& right = x[1];
            // A block at a time with the filter's state carried: the song is rewritten in
            // place and only a block of the filtered half is held.
            SosFilter filter(section);
            half.resize(std::min(n, NOTCH_BLOCK_FRAMES));
            for (std::size_t start = 0; start < n; start += NOTCH_BLOCK_FRAMES) {
                const std::size_t len = std::min(NOTCH_BLOCK_FRAMES, n - start);
                double* l = left.data() + start;
                double* r = right.data() + start;
                for (std::size_t i = 0; i < len; ++i) half[i] = mid ? (l[i] + r[i]) / 2.0 : (l[i] - r[i]) / 2.0;
                filter.process_inplace(std::span(half.data(), len));
                for (std::size_t i = 0; i < len; ++i) {
                    const double other = mid ? (l[i] - r[i]) / 2.0 : (l[i] + r[i]) / 2.0;
                    const double m = mid ? half[i] : other;
                    const double s = mid ? other : half[i];
                    l[i] = m + s;
                    r[i] = m - s;
                }
            }
        } else {
            x = sosfilt_stereo(section, std::move(x));
        }
    }
    return x;
}

}  // namespace velmar::dsp
