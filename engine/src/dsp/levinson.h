#pragma once
// Symmetric Toeplitz systems solved by the Levinson recursion (N. Levinson, "The Wiener RMS
// error criterion in filter design and prediction", 1947): O(n^2) work, O(n) memory. Used for
// the Yule-Walker equations of linear prediction. Pure function, any thread.
#include <optional>
#include <span>
#include <vector>

namespace velmar::dsp {

// Solves T x = rhs where T is the n x n symmetric Toeplitz matrix with T[i][j] = column[|i - j|]
// (n = column.size() = rhs.size()). Returns nullopt when a leading principal minor is singular
// (the recursion divides by zero) or when n is 0 or the sizes differ. The result may hold
// non-finite values for badly conditioned inputs; callers that need finite numbers check.
std::optional<std::vector<double>> solve_symmetric_toeplitz(std::span<const double> column,
                                                            std::span<const double> rhs);

}  // namespace velmar::dsp
