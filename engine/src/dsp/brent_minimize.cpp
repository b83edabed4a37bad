#include "dsp/brent_minimize.h"

#include <algorithm>
#include <cmath>

namespace velmar::dsp {

BrentMinimum brent_minimize(const std::function<double(double)>& f, double lo, double hi, double xatol,
                            int max_evaluations) {
    const double golden = 0.5 * (3.0 - std::sqrt(5.0));
    const double sqrt_eps = std::sqrt(2.2e-16);
    double a = lo;
    double b = hi;
    // x: best point so far; w: second best; v: previous value of w.
    double x = a + golden * (b - a);
    double w = x;
    double v = x;
    double fx = f(x);
    double fw = fx;
    double fv = fx;
    int evaluations = 1;
    double step = 0.0;      // last step taken
    double previous = 0.0;  // step before the last
    double mid = 0.5 * (a + b);
    double tol1 = sqrt_eps * std::abs(x) + xatol / 3.0;
    double tol2 = 2.0 * tol1;
    const int budget = std::max(1, max_evaluations);
    bool converged = true;

    while (std::abs(x - mid) > tol2 - 0.5 * (b - a)) {
        if (evaluations >= budget) {
            converged = false;
            break;
        }
        bool use_golden = true;
        if (std::abs(previous) > tol1) {
            // Parabola through (x, fx), (w, fw), (v, fv).
            double r = (x - w) * (fx - fv);
            double q = (x - v) * (fx - fw);
            double p = (x - v) * q - (x - w) * r;
            q = 2.0 * (q - r);
            if (q > 0.0) p = -p;
            q = std::abs(q);
            const double older = previous;
            previous = step;
            if (std::abs(p) < std::abs(0.5 * q * older) && p > q * (a - x) && p < q * (b - x)) {
                step = p / q;
                const double u = x + step;
                if (u - a < tol2 || b - u < tol2) step = mid - x >= 0.0 ? tol1 : -tol1;
                use_golden = false;
            }
        }
        if (use_golden) {
            previous = x >= mid ? a - x : b - x;
            step = golden * previous;
        }
        const double direction = step >= 0.0 ? 1.0 : -1.0;
        const double u = std::clamp(x + direction * std::max(std::abs(step), tol1), lo, hi);
        const double fu = f(u);
        ++evaluations;
        if (fu <= fx) {
            if (u >= x) {
                a = x;
            } else {
                b = x;
            }
            v = w, fv = fw;
            w = x, fw = fx;
            x = u, fx = fu;
        } else {
            if (u < x) {
                a = u;
            } else {
                b = u;
            }
            if (fu <= fw || w == x) {
                v = w, fv = fw;
                w = u, fw = fu;
            } else if (fu <= fv || v == x || v == w) {
                v = u, fv = fu;
            }
        }
        mid = 0.5 * (a + b);
        tol1 = sqrt_eps * std::abs(x) + xatol / 3.0;
        tol2 = 2.0 * tol1;
    }
    return {x, fx, evaluations, converged};
}

}  // namespace velmar::dsp
