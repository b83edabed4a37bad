#pragma once
// Bounded scalar minimisation by Brent's method (R. P. Brent, "Algorithms for Minimization
// without Derivatives", 1973, procedure fmin): golden-section steps with parabolic
// interpolation on a closed interval, stopping on an absolute tolerance in x or after a
// number of function evaluations. Boost.Math's brent_find_minima takes a relative tolerance
// in bits; the callers here need an absolute one, so the procedure is written out.
// Pure function, any thread; `f` is called from the calling thread only.
#include <functional>

namespace velmar::dsp {

struct BrentMinimum {
    double x = 0.0;        // best abscissa found
    double fx = 0.0;       // f(x)
    int evaluations = 0;   // calls of f made
    bool converged = false;  // false when the evaluation budget ran out first
};

// Minimises f over [lo, hi] (lo <= hi). The search starts at the golden-section point
// lo + 0.381966 (hi - lo) and stops when the bracket around the best point is within
// 2 (sqrt(eps) |x| + xatol / 3) or after `max_evaluations` calls of f (at least 1).
// f is never evaluated outside [lo, hi].
BrentMinimum brent_minimize(const std::function<double(double)>& f, double lo, double hi, double xatol,
                            int max_evaluations);

}  // namespace velmar::dsp
