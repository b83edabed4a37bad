#include "processors/de_sizzle.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "dsp/biquad.h"
#include "laws/combined_cut.h"
#include "processors/band_bank.h"

namespace velmar::dsp {
namespace {

constexpr double FAST_SECONDS = 0.002;
constexpr double SLOW_SECONDS = 0.120;
constexpr double GAIN_RELEASE_SECONDS = 0.040;
constexpr double ONSET_SECONDS = 0.040;

double smoothing_coeff(double fs, double seconds) { return std::exp(-1.0 / std::max(1.0, fs * seconds)); }

class AirRule final : public BandBankRule<double> {
public:
    AirRule(double fs, double threshold, double slope_db, double max_reduction_db)
        : threshold_(threshold),
          slope_db_(slope_db),
          max_reduction_db_(max_reduction_db),
          total_limit_(laws::combined_cut_limit(max_reduction_db)),
          fast_coeff_(smoothing_coeff(fs, FAST_SECONDS)),
          slow_coeff_(smoothing_coeff(fs, SLOW_SECONDS)),
          release_coeff_(smoothing_coeff(fs, GAIN_RELEASE_SECONDS)),
          onset_coeff_(smoothing_coeff(fs, ONSET_SECONDS)) {}

    // Onset gate, one value per frame: near 0 while the linked level rises quickly, 1 on
    // steady or falling material.
    void begin_chunk(std::span<const std::span<const double>> chunk) override {
        const std::size_t n = chunk.front().size();
        gate_.resize(n);
        for (std::size_t i = 0; i < n; ++i) {
            double level = 0.0;
            for (const auto& channel : chunk) level = std::max(level, std::abs(channel[i]));
            const double rise = std::max(0.0, level - previous_level_);
            previous_level_ = level;
            onset_ = (1.0 - onset_coeff_) * rise + onset_coeff_ * onset_;
            gate_[i] = 1.0 - std::min(1.0, onset_ / (0.15 * level + 1e-6));
        }
    }

    // trace: the band's frame peak in, its cut (1 - gain) out. The gain is smoothed as its cut:
    // gated cut = (1 - wanted gain) x gate, released by a one-pole of 40 ms and never below the
    // gated cut, the same law as a one-pole of the gain started from 1 and its minimum with the
    // gated gain. Kept as a cut, the release decays to exactly 0 (cuts finer than the gain's
    // resolution near 1, 2^-53, count as none) instead of hovering a few rounding steps below
    // unity, so settled material comes back bit for bit.
    void band_trace(std::size_t k, std::span<double> trace) override {
        constexpr double RESOLUTION = 0x1p-53;
        BandState& s = states_[k];
        for (std::size_t i = 0; i < trace.size(); ++i) {
            const double detector = trace[i];
            s.fast = (1.0 - fast_coeff_) * detector + fast_coeff_ * s.fast;
            s.slow = (1.0 - slow_coeff_) * detector + slow_coeff_ * s.slow;
            const double roughness = std::abs(s.fast - s.slow) / std::max(s.slow, 1e-6);
            const double excess = std::max(0.0, roughness - threshold_);
            double gated_cut = 0.0;
            if (excess > 0.0) {
                const double wanted = cut_gain(std::min(max_reduction_db_, excess * slope_db_));
                gated_cut = (1.0 - wanted) * gate_[i];
            }
            s.release = (1.0 - release_coeff_) * gated_cut + release_coeff_ * s.release;
            if (s.release < RESOLUTION) s.release = 0.0;
            trace[i] = std::max(s.release, gated_cut);
        }
    }

    void weights(std::size_t, std::size_t count, std::span<const double* const> traces,
                 std::span<double* const> weights) const override {
        std::array<double, AIR_BAND_COUNT> frame;
        for (std::size_t i = 0; i < count; ++i) {
            for (std::size_t k = 0; k < AIR_BAND_COUNT; ++k) frame[k] = traces[k][i];
            limit_total_weight(frame, total_limit_);
            for (std::size_t k = 0; k < AIR_BAND_COUNT; ++k) weights[k][i] = frame[k];
        }
    }

private:
    struct BandState {
        double fast = 0.0;
        double slow = 0.0;
        double release = 0.0;  // released cut
    };

    double threshold_;
    double slope_db_;
    double max_reduction_db_;
    double total_limit_;
    double fast_coeff_;
    double slow_coeff_;
    double release_coeff_;
    double onset_coeff_;
    double previous_level_ = 0.0;
    double onset_ = 0.0;
    std::vector<double> gate_;
    std::array<BandState, AIR_BAND_COUNT> states_{};
};

}  // namespace

AudioBuffer de_sizzle(AudioBuffer x, double fs, double amount, double selectivity, double max_reduction_db) {
    if (!(amount > 0.0) || x.empty()) return x;
    const double a = std::min(amount, 1.0);
    const double sel = std::clamp(selectivity, 0.0, 1.0);
    const double max_db = std::clamp(max_reduction_db, 0.5, 12.0);
    const double q = laws::air_band_q(sel);
    const double threshold = laws::air_threshold(a, sel);
    const double slope_db = (8.0 + 10.0 * a) * a;

    std::vector<SosSection> bands;
    for (double centre : air_centres(fs)) bands.push_back(biquad_section(biquad("bandpass", fs, centre, 0.0, q)));
    AirRule rule(fs, threshold, slope_db, max_db);
    std::vector<std::vector<double>*> channels;
    for (auto& channel : x.channels) channels.push_back(&channel);
    run_band_bank<double, double>(channels, bands, rule);
    return x;
}

}  // namespace velmar::dsp
