#include "processors/resonance_suppressor.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "dsp/biquad.h"
#include "dsp/envelope.h"
#include "processors/band_bank.h"

namespace velmar::dsp {
namespace {

class ResonanceRule final : public BandBankRule<float> {
public:
    ResonanceRule(double fs, double strength, double threshold_db, double max_reduction_db, double rise_s,
                  double fall_s, std::vector<bool> reducible)
        : fs_(fs),
          strength_(strength),
          threshold_db_(threshold_db * (1.0 - RESONANCE_WILLINGNESS * strength)),
          max_reduction_db_(max_reduction_db),
          total_limit_(1.0 - std::pow(10.0, -max_reduction_db / 20.0)),
          rise_s_(rise_s),
          fall_s_(fall_s),
          reducible_(std::move(reducible)),
          states_(reducible_.size()) {}

    void band_trace(std::size_t k, std::span<float> trace) override {
        const std::vector<float> env = one_pole_envelope(std::span<const float>(trace), fs_, rise_s_, fall_s_, &states_[k]);
        std::copy(env.begin(), env.end(), trace.begin());
    }

    void weights(std::size_t, std::size_t count, std::span<const float* const> traces,
                 std::span<double* const> weights) const override {
        const std::size_t bands = reducible_.size();
        std::vector<double> frame(bands);
        const auto mean_of = [&](std::size_t i, std::size_t k, std::size_t reach, bool& any) {
            const std::size_t lo = k >= reach ? k - reach : 0, hi = std::min(bands - 1, k + reach);
            double sum = 0.0;
            std::size_t members = 0;
            for (std::size_t j = lo; j <= hi; ++j) {
                if (j == k) continue;
                sum += static_cast<double>(traces[j][i]);
                ++members;
            }
            any = members > 0;
            return any ? sum / static_cast<double>(members) : 0.0;
        };
        for (std::size_t i = 0; i < count; ++i) {
            double sum = 0.0;
            for (std::size_t k = 0; k < bands; ++k) sum += static_cast<double>(traces[k][i]);
            const double floor_level = std::max(1e-6, 0.035 * (sum / static_cast<double>(bands)));
            for (std::size_t k = 0; k < bands; ++k) {
                frame[k] = 0.0;
                bool has_neighbours = false;
                if (!reducible_[k]) continue;
                const double near = mean_of(i, k, 1, has_neighbours);
                if (!has_neighbours) continue;
                const double broad = mean_of(i, k, 3, has_neighbours);
                const double reference =
                    std::max(floor_level, RESONANCE_LOCAL_WEIGHT * near + RESONANCE_BROAD_WEIGHT * broad);
                const double excess =
                    20.0 * std::log10((static_cast<double>(traces[k][i]) + 1e-12) / (reference + 1e-12));
                const double reduction = std::clamp((excess - threshold_db_) * strength_, 0.0, max_reduction_db_);
                if (reduction > 0.0) frame[k] = 1.0 - cut_gain(reduction);
            }
            limit_total_weight(frame, total_limit_);
            for (std::size_t k = 0; k < bands; ++k) weights[k][i] = frame[k];
        }
    }

private:
    double fs_;
    double strength_;
    double threshold_db_;
    double max_reduction_db_;
    double total_limit_;
    double rise_s_;
    double fall_s_;
    std::vector<bool> reducible_;
    std::vector<OnePoleEnvelopeState> states_;
};

}  // namespace

std::array<double, RESONANCE_BAND_COUNT> resonance_band_centres(double low_hz, double high_hz) {
    const double lo = std::max(20.0, std::min(low_hz, high_hz / 2.0));
    const double hi = std::min(20000.0, std::max(high_hz, 2.0 * lo));
    const double r = std::pow(hi / lo, 1.0 / 8.0);
    std::array<double, RESONANCE_BAND_COUNT> centres{};
    for (std::size_t k = 0; k < RESONANCE_BAND_COUNT; ++k) centres[k] = lo * std::pow(r, static_cast<double>(k));
    return centres;
}

AudioBuffer resonance_suppress(AudioBuffer x, double fs, double amount, const ResonanceSettings& settings) {
    if (!(amount > 0.0) || x.empty()) return x;
    const double strength = std::min(amount, 1.0);
    const double max_reduction_db = settings.max_reduction_db
                                        ? std::clamp(*settings.max_reduction_db, 0.0, RESONANCE_MAX_REDUCTION_DB)
                                        : RESONANCE_MAX_REDUCTION_DB * strength;
    if (!(max_reduction_db > 0.0)) return x;
    const double q = std::clamp(settings.q, 1.0, 6.0);

    std::vector<SosSection> bands;
    std::vector<bool> reducible;
    for (double centre : resonance_band_centres()) {
        if (!(centre < 0.95 * (fs / 2.0))) continue;
        bands.push_back(biquad_section(biquad("bandpass", fs, centre, 0.0, q)));
        reducible.push_back(settings.low_hz <= centre && centre <= settings.high_hz);
    }
    if (bands.empty()) return x;

    ResonanceRule rule(fs, strength, settings.threshold_db, max_reduction_db, std::max(0.001, settings.attack_s),
                       std::max(0.015, settings.release_s), std::move(reducible));
    std::vector<std::vector<double>*> channels;
    for (auto& channel : x.channels) channels.push_back(&channel);
    run_band_bank<double, float>(channels, bands, rule);
    return x;
}

}  // namespace velmar::dsp
