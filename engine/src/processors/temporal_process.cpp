#include "processors/temporal_process.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "dsp/biquad.h"
#include "dsp/iir_filter.h"
#include "dsp/saturation_curves.h"

namespace velmar::dsp {

namespace {

constexpr double SHELF_Q = 0.70710678118;
constexpr double BASS_SHELF_HZ = 180.0;
constexpr double TREBLE_SHELF_HZ = 4000.0;
constexpr double FAST_ENVELOPE_SEC = 0.002;
constexpr double SLOW_ENVELOPE_SEC = 0.060;
constexpr double MASK_SMOOTHING_SEC = 0.001;
// Below this fast-envelope level nothing counts as transient.
constexpr double TRANSIENT_FLOOR = 3e-5;

double one_pole(double fs, double time_sec) { return std::exp(-1.0 / (fs * time_sec)); }

// One part (transient or sustain): its shelves per channel, its colour stage's carried frame
// and anti-aliasing state per channel, and the block it is working on.
class Part {
public:
    Part(const TemporalChannel& settings, double fs, std::size_t channels) : settings_(settings) {
        std::vector<SosSection> sos;
        if (settings.bass_db != 0.0) {
            sos.push_back(biquad_section(biquad("lowshelf", fs, BASS_SHELF_HZ, settings.bass_db, SHELF_Q)));
        }
        if (settings.treble_db != 0.0) {
            const double f0 = std::min(TREBLE_SHELF_HZ, 0.35 * fs);
            sos.push_back(biquad_section(biquad("highshelf", fs, f0, settings.treble_db, SHELF_Q)));
        }
        has_shelves_ = !sos.empty();
        for (std::size_t c = 0; c < channels; ++c) {
            shelves_.emplace_back(sos);
            shaper_.emplace_back(SaturationCurve::firm);
        }
        last_.assign(channels, 0.0);
        started_.assign(channels, 0);
        block_.resize(channels);
    }

    // Takes this part of the block: the block's frames times weight[i] (mask or 1 - mask),
    // then tone, colour and width.
    void render(const AudioBuffer& x, std::size_t start, std::size_t len, const std::vector<double>& weight) {
        const std::size_t channels = block_.size();
        for (std::size_t c = 0; c < channels; ++c) {
            std::vector<double>& b = block_[c];
            b.resize(len);
            const double* src = x[c].data() + start;
            for (std::size_t i = 0; i < len; ++i) b[i] = src[i] * weight[i];
            if (has_shelves_) shelves_[c].process_inplace(b);
            if (settings_.color > 0.0) colour(c, b);
        }
        if (channels == 2 && settings_.width != 1.0) {
            std::vector<double>& l = block_[0];
            std::vector<double>& r = block_[1];
            for (std::size_t i = 0; i < len; ++i) {
                const double mid = (l[i] + r[i]) / 2.0;
                const double side = (l[i] - r[i]) / 2.0 * settings_.width;
                l[i] = mid + side;
                r[i] = mid - side;
            }
        }
    }

    const std::vector<double>& channel(std::size_t c) const { return block_[c]; }

private:
    // part + colour (wet - dry): wet is the anti-aliased curve, whose half-sample lag the dry
    // path matches by averaging each frame with the one before it.
    void colour(std::size_t c, std::vector<double>& b) {
        const double drive = 1.0 + 6.0 * settings_.color;
        double previous = started_[c] ? last_[c] : b.front();
        for (double& v : b) {
            const double part = v;
            const double wet = shaper_[c](drive * part) / drive;
            const double dry = (part + previous) / 2.0;
            v = part + settings_.color * (wet - dry);
            previous = part;
        }
        last_[c] = previous;
        started_[c] = true;
    }

    const TemporalChannel& settings_;
    bool has_shelves_ = false;
    std::vector<SosFilter> shelves_;
    std::vector<AdaaCurve> shaper_;
    std::vector<double> last_;
    std::vector<char> started_;
    std::vector<std::vector<double>> block_;
};

}  // namespace

AudioBuffer temporal_process(AudioBuffer x, double fs, const TemporalSettings& settings, std::size_t block_frames) {
    if (!settings.enabled || x.empty() || (settings.transient.neutral() && settings.sustain.neutral())) return x;
    block_frames = std::max<std::size_t>(1, block_frames);
    const std::size_t channels = x.channel_count();
    const std::size_t n = x.frames();

    const double fast_c = one_pole(fs, FAST_ENVELOPE_SEC);
    const double slow_c = one_pole(fs, SLOW_ENVELOPE_SEC);
    const double mask_c = one_pole(fs, MASK_SMOOTHING_SEC);
    const double ratio = 1.6 - 0.8 * settings.sensitivity;
    double fast = 0.0, slow = 0.0, mask = 0.0;

    Part transient(settings.transient, fs, channels);
    Part sustain(settings.sustain, fs, channels);
    std::vector<double> mask_block;
    std::vector<double> rest_block;

    for (std::size_t start = 0; start < n; start += block_frames) {
        const std::size_t len = std::min(block_frames, n - start);
        mask_block.resize(len);
        rest_block.resize(len);
        for (std::size_t i = 0; i < len; ++i) {
            double level = 0.0;
            for (std::size_t c = 0; c < channels; ++c) level = std::max(level, std::abs(x[c][start + i]));
            fast = (1.0 - fast_c) * level + fast_c * fast;
            slow = (1.0 - slow_c) * level + slow_c * slow;
            double wanted = 0.0;
            if (fast > TRANSIENT_FLOOR) {
                wanted = std::clamp(3.0 * (fast - slow * ratio) / std::max(fast, TRANSIENT_FLOOR), 0.0, 1.0);
            }
            mask = (1.0 - mask_c) * wanted + mask_c * mask;
            mask_block[i] = mask;
            rest_block[i] = 1.0 - mask;
        }
        transient.render(x, start, len, mask_block);
        sustain.render(x, start, len, rest_block);
        for (std::size_t c = 0; c < channels; ++c) {
            double* dst = x[c].data() + start;
            const std::vector<double>& t = transient.channel(c);
            const std::vector<double>& s = sustain.channel(c);
            for (std::size_t i = 0; i < len; ++i) dst[i] = t[i] + s[i];
        }
    }
    return x;
}

}  // namespace velmar::dsp
