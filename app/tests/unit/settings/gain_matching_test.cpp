// The loudness bookkeeping around renders, worked by hand.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>

#include "settings/gain_matching.h"

namespace gain_matching_test {

using namespace velmar;

model::MasterTarget target(double lufs) {
    model::MasterTarget t;
    t.id = "streaming";
    t.lufs = lufs;
    t.ceilingDBTP = -1.0;
    return t;
}

model::MasterReport report(double makeup, double before, double after = -14.0) {
    model::MasterReport r;
    r.makeupGainDB = makeup;
    r.before.lufs = before;
    r.after.lufs = after;
    return r;
}

std::optional<model::Analysis> analysisAt(double lufs) {
    model::Analysis a;
    a.lufs = lufs;
    return a;
}

TEST(ChainLoudnessDelta, MakeUpLessTheLiveEstimate) {
    struct Case { double makeup; double expected; const char* why; };
    const Case cases[] = {
        {5.5, 1.5, "5.5 - (-14 - (2 - 20))"},
        {18.0, 0.0, "make-up at the engine's upper limit"},
        {-12.0, 0.0, "make-up at the engine's lower limit"},
        {17.98, 12.0, "just inside the limit: computed (13.98), then held"},
        {-11.0, -12.0, "a delta of -15 dB is held at -12"},
        {std::numeric_limits<double>::quiet_NaN(), 0.0, "no make-up"},
    };
    for (const Case& c : cases) {
        EXPECT_DOUBLE_EQ(settings::chainLoudnessDelta(report(c.makeup, -30.0), 2.0, true, target(-14.0), analysisAt(-20.0)),
                         c.expected)
            << c.why;
    }
    EXPECT_EQ(settings::chainLoudnessDelta(report(5.5, -30.0), 2.0, false, target(-14.0), analysisAt(-20.0)), 0.0);
    // Without an analysis the report's own input loudness is the source: 5.5 - (-14 - (2 - 16)) = 5.5.
    EXPECT_DOUBLE_EQ(settings::chainLoudnessDelta(report(5.5, -16.0), 2.0, true, target(-14.0), std::nullopt), 5.5);
}

TEST(ChainLoudnessDelta, SourceLoudnessFallsBackToTheReportThenMinusEighteen) {
    EXPECT_EQ(settings::sourceLoudnessLUFS(analysisAt(-11.0), report(0.0, -25.0)), -11.0);
    EXPECT_EQ(settings::sourceLoudnessLUFS(std::nullopt, report(0.0, -25.0)), -25.0);
    EXPECT_EQ(settings::sourceLoudnessLUFS(std::nullopt, std::nullopt), -18.0);
}

TEST(MeasuredLoudnessOffset, OnlyForACurrentRenderWithFiniteFigures) {
    EXPECT_EQ(settings::measuredLoudnessOffsetDB(true, report(0.0, -20.0, -14.0)), std::optional<float>(6.0f));
    EXPECT_EQ(settings::measuredLoudnessOffsetDB(false, report(0.0, -20.0, -14.0)), std::nullopt);
    EXPECT_EQ(settings::measuredLoudnessOffsetDB(true, std::nullopt), std::nullopt);
    EXPECT_EQ(settings::measuredLoudnessOffsetDB(true, report(0.0, -20.0, -std::numeric_limits<double>::infinity())),
              std::nullopt);
    EXPECT_EQ(settings::measuredLoudnessOffsetDB(true, report(0.0, -1e300, 1e300)), std::nullopt);  // not a float
}

}  // namespace gain_matching_test
