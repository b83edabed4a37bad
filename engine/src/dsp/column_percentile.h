#pragma once
// A low percentile of each column of a stream of rows (each bin of a spectrogram over its frames)
// without holding the rows: for the q-th percentile of `rows` values per column only the
// floor(q/100 (rows - 1)) + 2 smallest values of each column are kept (a max-heap per column),
// which is all the linear interpolation between order statistics needs. The result equals
// `percentile` (dsp/percentile.h) of each column, bit for bit. One thread at a time.
#include <cstddef>
#include <span>
#include <vector>

namespace velmar::dsp {

class ColumnLowPercentile {
public:
    // columns >= 1; rows: the number of rows that will be added (>= 1); q in 0..100.
    ColumnLowPercentile(std::size_t columns, std::size_t rows, double q);

    // Adds one row of `columns` values. NaN counts as larger than every number.
    void add_row(std::span<const double> row);
    // The percentile of every column over the rows added (all rows must have been added).
    std::vector<double> result() const;

private:
    std::size_t columns_;
    std::size_t rows_;
    double position_;
    std::size_t keep_;
    std::size_t added_ = 0;
    std::vector<double> heaps_;  // columns_ x keep_ values, each column's slice a max-heap once full
};

}  // namespace velmar::dsp
