#include "dsp/levinson.h"

#include <algorithm>

namespace velmar::dsp {

// The recursion keeps the forward vector f_k (T_k f_k = e_first) of the leading k x k block;
// for a symmetric Toeplitz matrix the backward vector (T_k b_k = e_last) is f_k reversed.
// Each step extends f and the solution x by one row:
//   f_{k+1} = ([f_k; 0] - e_f [0; rev f_k]) / (1 - e_f^2),  e_f = sum_i column[k - i] f_k[i]
//   x_{k+1} = [x_k; 0] + (rhs[k] - e_x) rev f_{k+1},          e_x = sum_i column[k - i] x_k[i]
std::optional<std::vector<double>> solve_symmetric_toeplitz(std::span<const double> column,
                                                            std::span<const double> rhs) {
    const std::size_t n = column.size();
    if (n == 0 || rhs.size() != n || column[0] == 0.0) return std::nullopt;
    std::vector<double> f(n, 0.0);
    std::vector<double> next(n, 0.0);
    std::vector<double> x(n, 0.0);
    f[0] = 1.0 / column[0];
    x[0] = rhs[0] / column[0];
    for (std::size_t k = 1; k < n; ++k) {
        double ef = 0.0;
        double ex = 0.0;
        for (std::size_t i = 0; i < k; ++i) {
            ef += column[k - i] * f[i];
            ex += column[k - i] * x[i];
        }
        const double denom = 1.0 - ef * ef;
        if (denom == 0.0) return std::nullopt;
        for (std::size_t i = 0; i <= k; ++i) {
            const double head = i < k ? f[i] : 0.0;
            const double tail = i > 0 ? f[k - i] : 0.0;
            next[i] = (head - ef * tail) / denom;
        }
        std::copy(next.begin(), next.begin() + static_cast<std::ptrdiff_t>(k + 1), f.begin());
        const double step = rhs[k] - ex;
        for (std::size_t i = 0; i <= k; ++i) x[i] += step * f[k - i];
    }
    return x;
}

}  // namespace velmar::dsp
