#pragma once
// Linear prediction shared by the impulsive-defect tools: an autoregressive model fitted by the
// autocorrelation method, and the two-sided gap predictor that De-click, De-crackle and the
// dropout repair use to rebuild short stretches of one channel. Pure functions, any thread.
#include <cstddef>
#include <optional>
#include <span>
#include <vector>

namespace velmar::restore {

// Prediction coefficients a (order values) with sample[t] ~ sum_k a[k] sample[t - 1 - k], from the
// Yule-Walker equations: unnormalised autocorrelation r[0..order], diagonal loaded as
// r[0] * 1.000001 + 1e-12, solved by the Levinson recursion. All zeros when there are no more
// than order + 1 samples, when r[0] <= 0 or any r is not finite, when a leading minor is
// singular, or when the solution is not finite.
std::vector<double> ar_coefficients(std::span<const double> samples, std::size_t order);

// Rebuilds the gap [start, end) of `channel` from max(128, floor(0.025 rate)) frames of context on
// each side: each side's history is fitted with a predictor of order min(48, context / 4) and
// extrapolated into the gap (the right side backwards in time), and the two extrapolations are
// cross-faded with weights (i + 1) / (count + 1). Nothing (nullopt) when the gap has 5 frames or
// fewer, the context does not fit inside the channel, a history fails the stability test (a
// predictor fitted without the history's last 32 frames must leave no more than 15 % of their
// mean square as error) or an extrapolated value is not finite or exceeds
// max(1e-6, 2 x the history's peak).
std::optional<std::vector<double>> repair_predict_gap(std::span<const double> channel, std::size_t start,
                                                      std::size_t end, double rate);

}  // namespace velmar::restore
