#include "dsp/db.h"

#include <gtest/gtest.h>

namespace velmar::dsp {
namespace db_test {

TEST(Decibels, SilenceReadsMinus240AndRoundTrips) {
    EXPECT_DOUBLE_EQ(lin_to_db(0.0), -240.0);
    EXPECT_DOUBLE_EQ(lin_to_db(-1.0), 0.0);
    for (double db : {-60.0, -14.0, 0.0, 6.0}) {
        EXPECT_NEAR(lin_to_db(db_to_lin(db)), db, 1e-12);
    }
}

}  // namespace
}  // namespace velmar::dsp
