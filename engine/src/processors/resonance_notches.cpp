#include "processors/resonance_notches.h"

#include <algorithm>
#include <cctype>
#include <span>
#include <vector>

#include "dsp/biquad.h"
#include "dsp/iir_filter.h"
#include "processors/stereo_width.h"

namespace velmar::dsp {
namespace {

std::string resonance_notches_lower(std::string text) {
    for (char& ch : text) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    return text;
}

}  // namespace

AudioBuffer apply_resonance_notches(AudioBuffer x, double fs, std::span<const ResonanceNotch> notches) {
    if (notches.empty() || x.empty()) return x;
    for (const ResonanceNotch& notch : notches) {
        if (!(notch.depth_db > 0.0) || !(notch.freq_hz > 20.0 && notch.freq_hz < 0.49 * fs)) continue;
        const double q = std::clamp(notch.q, 0.5, 20.0);
        const SosSection section[] = {biquad_section(biquad("peak", fs, notch.freq_hz, -notch.depth_db, q))};
        const std::string field = resonance_notches_lower(notch.field);
        if ((field == "mid" || field == "side") && x.channel_count() >= 2) {
            filter_half_in_place(x, section, field == "mid");
        } else {
            x = sosfilt_stereo(section, std::move(x));
        }
    }
    return x;
}

}  // namespace velmar::dsp
