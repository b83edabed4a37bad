#include "dsp/column_percentile.h"

#include <gtest/gtest.h>

#include <vector>

#include "core/engine_error.h"
#include "dsp/percentile.h"
#include "unit/dsp/test_signals.h"

namespace velmar::dsp {
namespace column_percentile_test {

TEST(ColumnLowPercentile, EqualsThePercentileOfEveryColumn) {
    const std::size_t columns = 7;
    for (const std::size_t rows : {1u, 2u, 3u, 50u, 1001u}) {
        for (const double q : {0.0, 8.0, 12.0, 50.0, 100.0}) {
            const auto values = test_signals::noise(rows * columns, static_cast<unsigned>(rows * 31 + q));
            ColumnLowPercentile acc(columns, rows, q);
            for (std::size_t r = 0; r < rows; ++r) {
                std::vector<double> row(values.begin() + static_cast<std::ptrdiff_t>(r * columns),
                                        values.begin() + static_cast<std::ptrdiff_t>((r + 1) * columns));
                if (r % 5 == 0 && rows > 5) row[2] = 0.125;  // ties
                acc.add_row(row);
            }
            const auto result = acc.result();
            for (std::size_t c = 0; c < columns; ++c) {
                std::vector<double> column;
                for (std::size_t r = 0; r < rows; ++r) column.push_back(r % 5 == 0 && rows > 5 && c == 2 ? 0.125 : values[r * columns + c]);
                EXPECT_EQ(result[c], percentile(column, q)) << rows << " rows, q " << q << ", column " << c;
            }
        }
    }
}

TEST(ColumnLowPercentile, RefusesEmptyShapesAndEarlyReads) {
    EXPECT_THROW(ColumnLowPercentile(0, 5, 8.0), EngineError);
    EXPECT_THROW(ColumnLowPercentile(3, 0, 8.0), EngineError);
    ColumnLowPercentile acc(2, 2, 8.0);
    acc.add_row(std::vector<double>{1.0, 2.0});
    EXPECT_THROW(acc.result(), EngineError);
    acc.add_row(std::vector<double>{1.0, 2.0});
    EXPECT_THROW(acc.add_row(std::vector<double>{1.0, 2.0}), EngineError);
}

}  // namespace
}  // namespace velmar::dsp
