#pragma once
// Natural cubic splines: the C2 piecewise cubic through given knots whose second derivative is
// zero at both end knots. The fit solves the tridiagonal moment equations once (Thomas
// algorithm, O(n)); evaluation is a local cubic between two knots. Pure functions, any thread.
#include <cstddef>
#include <functional>
#include <span>
#include <vector>

namespace velmar::dsp {

// Second derivatives ("moments") of the natural cubic spline through (x[i], y[i]) at every
// knot. x must be strictly increasing and as long as y. Fewer than three knots give zeros
// (a straight line, or a constant for one knot); no knots give nothing.
std::vector<double> natural_spline_moments(std::span<const double> x, std::span<const double> y);

// Reads knot i into x and y. Called with i rising in steps of one, except for jumps back to the
// start of a block of knots.
using SplineKnotReader = std::function<void(std::size_t i, double& x, double& y)>;

// The moments of the natural cubic spline through `knot_count` knots at the knots listed in
// `wanted` (any order, repeats allowed; the result follows that order), without holding the
// moments of every knot: the forward elimination keeps its state every `block` knots, and each
// block is eliminated again from that state during the back substitution. Memory of about
// 2 knot_count / block + 2 block values, twice the forward work; the values are bit for bit
// those of natural_spline_moments (the same operations in the same order).
std::vector<double> natural_spline_moments_at(std::size_t knot_count, const SplineKnotReader& knot,
                                              std::span<const std::size_t> wanted, std::size_t block = 4096);

// The spline's value at t on the piece between knots i and i + 1 (also used to extrapolate
// with the first or last piece): with h = x1 - x0, a = (x1 - t) / h, b = (t - x0) / h,
//   s(t) = a y0 + b y1 + ((a^3 - a) m0 + (b^3 - b) m1) h^2 / 6.
double natural_spline_piece(double x0, double x1, double y0, double y1, double m0, double m1, double t);

// The natural cubic spline through (x, y) with its moments; evaluation anywhere (beyond the
// end knots the end pieces continue). Keeps its own copies of the knots.
class NaturalCubicSpline {
public:
    // Throws ValueError when x and y differ in length, x is not strictly increasing or no
    // knot is given.
    NaturalCubicSpline(std::span<const double> x, std::span<const double> y);

    double operator()(double t) const;
    std::span<const double> moments() const { return moments_; }

private:
    std::vector<double> x_;
    std::vector<double> y_;
    std::vector<double> moments_;
};

}  // namespace velmar::dsp
