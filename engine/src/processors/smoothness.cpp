#include "processors/smoothness.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <vector>

#include "dsp/biquad.h"
#include "dsp/envelope.h"
#include "processors/band_bank.h"

namespace velmar::dsp {
namespace {

enum class StereoMode { linked, mid, side };

std::string trimmed_lower(std::string_view text) {
    std::size_t a = 0, b = text.size();
    while (a < b && std::isspace(static_cast<unsigned char>(text[a]))) ++a;
    while (b > a && std::isspace(static_cast<unsigned char>(text[b - 1]))) --b;
    std::string out(text.substr(a, b - a));
    for (char& ch : out) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    return out;
}

StereoMode stereo_mode(const SootheSettings& s) {
    const std::string mode = s.stereo ? trimmed_lower(*s.stereo) : std::string();
    if (mode.empty()) return s.mid_only ? StereoMode::mid : StereoMode::linked;
    if (mode == "mid") return StereoMode::mid;
    if (mode == "side") return StereoMode::side;
    return StereoMode::linked;
}

// One-pole coefficient of a time constant: exp(-1 / max(1, fs x seconds)).
double smoothness_smoothing_coeff(double fs, double seconds) { return std::exp(-1.0 / std::max(1.0, fs * seconds)); }

class SootheRule final : public BandBankRule<float> {
public:
    SootheRule(double fs, double strength, double threshold_db, double max_reduction_db, double low_hz,
               double high_hz, double attack_s, double release_s)
        : fs_(fs),
          strength_(strength),
          max_reduction_db_(max_reduction_db),
          total_limit_(1.0 - std::pow(10.0, -max_reduction_db / 20.0)),
          detect_coeff_(smoothness_smoothing_coeff(fs, SOOTHE_ONSET_DETECT_SECONDS)),
          baseline_coeff_(smoothness_smoothing_coeff(fs, SOOTHE_ONSET_SECONDS)) {
        const auto centres = soothe_band_centres();
        const double thr = threshold_db * (1.0 - 0.45 * strength);
        for (std::size_t k = 0; k < SOOTHE_BAND_COUNT; ++k) {
            const double tilt = static_cast<double>(k) / 23.0;
            Band& b = bands_[k];
            b.threshold_db = thr * (1.0 - SOOTHE_THRESHOLD_TILT * tilt);
            b.knee_floor_ratio = std::pow(10.0, (b.threshold_db - SOOTHE_KNEE_DB / 2.0) / 20.0);
            b.rise_s = std::max(0.001, attack_s * (SOOTHE_ATTACK_BASE - SOOTHE_ATTACK_SPAN * tilt));
            b.fall_s = std::max(0.015, release_s * (SOOTHE_RELEASE_BASE - SOOTHE_RELEASE_SPAN * tilt));
            b.in_focus = low_hz <= centres[k] && centres[k] <= high_hz;
        }
    }

    void begin_chunk(std::span<const std::span<const double>> chunk) override {
        const std::size_t n = chunk.front().size();
        gate_.resize(n);
        for (std::size_t i = 0; i < n; ++i) {
            double inst = 0.0;
            for (const auto& channel : chunk) inst = std::max(inst, std::abs(channel[i]));
            detect_ = (1.0 - detect_coeff_) * inst + detect_coeff_ * detect_;
            baseline_ = (1.0 - baseline_coeff_) * detect_ + baseline_coeff_ * baseline_;
            const double contrast = detect_ / std::max(1e-6, baseline_);
            gate_[i] = 1.0 - 0.85 * std::clamp((contrast - 1.5) / 1.5, 0.0, 1.0);
        }
    }

    void band_trace(std::size_t k, std::span<float> trace) override {
        Band& b = bands_[k];
        const std::vector<float> env = one_pole_envelope(std::span<const float>(trace), fs_, b.rise_s, b.fall_s, &b.state);
        std::copy(env.begin(), env.end(), trace.begin());
    }

    // Band-major over the block so the neighbour sums vectorise; each frame still sums its bands
    // in band order.
    void weights(std::size_t first, std::size_t count, std::span<const float* const> traces,
                 std::span<double* const> weights) const override {
        constexpr std::size_t K = SOOTHE_BAND_COUNT;
        constexpr double HALF_KNEE = SOOTHE_KNEE_DB / 2.0;
        std::array<double, BAND_BANK_WEIGHT_FRAMES> floor_level, weight_sum, near, broad;
        std::fill_n(floor_level.begin(), count, 0.0);
        std::fill_n(weight_sum.begin(), count, 0.0);
        for (std::size_t k = 0; k < K; ++k) {
            const float* e = traces[k];
            for (std::size_t i = 0; i < count; ++i) floor_level[i] += static_cast<double>(e[i]);
        }
        for (std::size_t i = 0; i < count; ++i) {
            floor_level[i] = std::max(1e-6, 0.035 * (floor_level[i] / static_cast<double>(K)));
        }
        for (std::size_t k = 0; k < K; ++k) {
            double* w = weights[k];
            std::fill_n(w, count, 0.0);
            const Band& b = bands_[k];
            if (!b.in_focus) continue;
            const auto neighbour_mean = [&](std::size_t reach, std::array<double, BAND_BANK_WEIGHT_FRAMES>& out) {
                const std::size_t lo = k >= reach ? k - reach : 0, hi = std::min(K - 1, k + reach);
                std::fill_n(out.begin(), count, 0.0);
                for (std::size_t j = lo; j <= hi; ++j) {
                    if (j == k) continue;
                    const float* e = traces[j];
                    for (std::size_t i = 0; i < count; ++i) out[i] += static_cast<double>(e[i]);
                }
                const auto members = static_cast<double>(hi - lo);
                for (std::size_t i = 0; i < count; ++i) out[i] /= members;
            };
            neighbour_mean(2, near);
            neighbour_mean(6, broad);
            const float* e = traces[k];
            for (std::size_t i = 0; i < count; ++i) {
                const double reference = std::max(floor_level[i], 0.72 * near[i] + 0.28 * broad[i]);
                const double ratio = (static_cast<double>(e[i]) + 1e-12) / (reference + 1e-12);
                if (ratio <= b.knee_floor_ratio) continue;  // at or below the knee: no reduction
                const double excess = 20.0 * std::log10(ratio);
                double over = 0.0;
                if (excess >= b.threshold_db + HALF_KNEE) {
                    over = excess - b.threshold_db;
                } else if (excess > b.threshold_db - HALF_KNEE) {
                    const double d = excess - (b.threshold_db - HALF_KNEE);
                    over = d * d / (2.0 * SOOTHE_KNEE_DB);
                }
                const double reduction = std::min(max_reduction_db_, std::max(0.0, over * strength_ * gate_[first + i]));
                if (reduction > 0.0) {
                    w[i] = 1.0 - cut_gain(reduction);
                    weight_sum[i] += w[i];
                }
            }
        }
        // Total limit: the bank never cuts more than the ceiling, whatever the overlap.
        for (std::size_t i = 0; i < count; ++i) {
            if (weight_sum[i] > total_limit_) {
                const double scale = total_limit_ / weight_sum[i];
                for (std::size_t k = 0; k < K; ++k) weights[k][i] *= scale;
            }
        }
    }

private:
    struct Band {
        double threshold_db = 0.0;
        double knee_floor_ratio = 0.0;  // the level ratio at the knee's lower edge
        double rise_s = 0.0;
        double fall_s = 0.0;
        bool in_focus = false;
        OnePoleEnvelopeState state;
    };

    double fs_;
    double strength_;
    double max_reduction_db_;
    double total_limit_;
    double detect_coeff_;
    double baseline_coeff_;
    double detect_ = 0.0;
    double baseline_ = 0.0;
    std::array<Band, SOOTHE_BAND_COUNT> bands_;
    std::vector<double> gate_;
};

}  // namespace

std::array<double, SOOTHE_BAND_COUNT> soothe_band_centres() {
    std::array<double, SOOTHE_BAND_COUNT> centres{};
    for (std::size_t k = 0; k < SOOTHE_BAND_COUNT; ++k) {
        centres[k] = SOOTHE_LOW_CENTRE_HZ * std::pow(150.0, static_cast<double>(k) / 23.0);
    }
    return centres;
}

AudioBuffer soothe(AudioBuffer x, double fs, double amount, const SootheSettings& settings) {
    return soothe_in_chunks(std::move(x), fs, amount, settings, BAND_BANK_CHUNK_FRAMES);
}

AudioBuffer soothe_in_chunks(AudioBuffer x, double fs, double amount, const SootheSettings& settings,
                             std::size_t chunk_frames) {
    if (!(amount > 0.0) || x.empty()) return x;
    const double strength = std::min(amount, 1.0);
    const double selectivity = std::clamp(settings.selectivity, 0.0, 1.0);
    const StereoMode mode = stereo_mode(settings);
    const double max_reduction_db =
        settings.max_reduction_db ? std::clamp(*settings.max_reduction_db, 0.0, 12.0) : 9.0;
    if (!(max_reduction_db > 0.0)) return x;
    const double low_hz = settings.low_hz.value_or(200.0);
    const double high_hz = std::max(1.5 * low_hz, settings.high_hz.value_or(12000.0));
    const double q = 1.35 + 6.65 * selectivity;

    std::vector<SosSection> bands;
    bands.reserve(SOOTHE_BAND_COUNT);
    for (double centre : soothe_band_centres()) bands.push_back(biquad_section(biquad("bandpass", fs, centre, 0.0, q)));
    SootheRule rule(fs, strength, settings.threshold_db, max_reduction_db, low_hz, high_hz, settings.attack_s,
                    settings.release_s);

    const std::size_t n = x.frames();
    if (mode == StereoMode::linked || x.channel_count() < 2) {
        std::vector<std::vector<double>*> channels;
        for (auto& channel : x.channels) channels.push_back(&channel);
        run_band_bank<float, float>(channels, bands, rule, chunk_frames);
        return x;
    }

    // One half of the image is processed; frames it leaves unchanged keep their samples.
    auto& left = x[0];
    auto& right = x[1];
    std::vector<double> half(n);
    for (std::size_t i = 0; i < n; ++i) {
        half[i] = mode == StereoMode::mid ? (left[i] + right[i]) / 2.0 : (left[i] - right[i]) / 2.0;
    }
    std::vector<double>* processed[] = {&half};
    run_band_bank<float, float>(processed, bands, rule, chunk_frames);
    for (std::size_t i = 0; i < n; ++i) {
        const double mid = (left[i] + right[i]) / 2.0;
        const double side = (left[i] - right[i]) / 2.0;
        if (half[i] == (mode == StereoMode::mid ? mid : side)) continue;
        if (mode == StereoMode::mid) {
            left[i] = half[i] + side;
            right[i] = half[i] - side;
        } else {
            left[i] = mid + half[i];
            right[i] = mid - half[i];
        }
    }
    return x;
}

SootheModeSettings soothe_mode_settings(std::string_view mode, std::string_view response) {
    SootheModeSettings s{6.0, 7.0, 0.004, 0.09};
    if (mode == "gentle") s = {9.0, 4.5, 0.006, 0.075};
    if (mode == "deep") s = {3.5, 9.0, 0.003, 0.12};
    double m = 1.0;
    if (response == "smooth") m = 1.55;
    if (response == "fast") m = 0.58;
    s.attack_s *= m;
    s.release_s *= m >= 1.0 ? m : std::max(0.55, 1.15 * m);
    return s;
}

}  // namespace velmar::dsp
