#include "dsp/column_percentile.h"

#include <algorithm>
#include <cmath>

#include "core/engine_error.h"

namespace velmar::dsp {
namespace {

bool nan_last_less(double a, double b) { return std::isnan(b) ? !std::isnan(a) : a < b; }

// a + (b - a) * t, evaluated from the nearer end (as dsp::percentile does).
double lerp(double a, double b, double t) {
    const double diff = b - a;
    return t >= 0.5 ? b - diff * (1.0 - t) : a + diff * t;
}

}  // namespace

ColumnLowPercentile::ColumnLowPercentile(std::size_t columns, std::size_t rows, double q)
    : columns_(columns), rows_(rows) {
    if (columns == 0 || rows == 0) throw value_error("A column percentile needs at least one row and column.");
    position_ = std::clamp(q / 100.0 * static_cast<double>(rows - 1), 0.0, static_cast<double>(rows - 1));
    const auto lo = static_cast<std::size_t>(std::floor(position_));
    keep_ = std::min(lo + 2, rows);
    heaps_.assign(columns_ * keep_, 0.0);
}

void ColumnLowPercentile::add_row(std::span<const double> row) {
    if (added_ >= rows_) throw value_error("More rows than announced were added to a column percentile.");
    if (added_ < keep_) {
        // Filling: append, and make each slice a heap once it is full.
        for (std::size_t c = 0; c < columns_; ++c) heaps_[c * keep_ + added_] = row[c];
        ++added_;
        if (added_ == keep_) {
            for (std::size_t c = 0; c < columns_; ++c) {
                auto first = heaps_.begin() + static_cast<std::ptrdiff_t>(c * keep_);
                std::make_heap(first, first + static_cast<std::ptrdiff_t>(keep_), nan_last_less);
            }
        }
        return;
    }
    for (std::size_t c = 0; c < columns_; ++c) {
        const double v = row[c];
        auto first = heaps_.begin() + static_cast<std::ptrdiff_t>(c * keep_);
        if (!nan_last_less(v, *first)) continue;  // not among the smallest
        auto last = first + static_cast<std::ptrdiff_t>(keep_);
        std::pop_heap(first, last, nan_last_less);
        *(last - 1) = v;
        std::push_heap(first, last, nan_last_less);
    }
    ++added_;
}

std::vector<double> ColumnLowPercentile::result() const {
    if (added_ != rows_) throw value_error("A column percentile was read before all its rows were added.");
    const auto lo = static_cast<std::size_t>(std::floor(position_));
    const double t = position_ - static_cast<double>(lo);
    std::vector<double> out(columns_);
    std::vector<double> slice(keep_);
    for (std::size_t c = 0; c < columns_; ++c) {
        std::copy_n(heaps_.begin() + static_cast<std::ptrdiff_t>(c * keep_), keep_, slice.begin());
        std::sort(slice.begin(), slice.end(), nan_last_less);
        const double a = slice[lo];
        out[c] = lo + 1 >= rows_ ? a : lerp(a, slice[lo + 1], t);
    }
    return out;
}

}  // namespace velmar::dsp
