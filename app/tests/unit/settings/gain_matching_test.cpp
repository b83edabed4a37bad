// The loudness bookkeeping around renders, worked by hand.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <vector>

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

TEST(RenderLoweringAfterLimiter, TheRendersOwnNotesGiveTheLowering) {
    struct Case {
        std::vector<std::string> notes;
        double lowering;
    };
    const Case cases[] = {
        {{"Limiter push +1.0 dB.", "Limited master lowered by 0.6 dB onto the -14.0 LUFS target."}, -0.6},
        // A resampled master lowered again after its ceiling trim: both lowerings.
        {{"Limited master lowered by 0.6 dB onto the -14.0 LUFS target.",
          "Resampled master lowered by 0.2 dB onto the -14.0 LUFS target."},
         -0.8},
        {{"Limiter push +3.0 dB.", "Loudness reached -7.7 LUFS, 0.7 LU short of the -7.0 LUFS target."}, 0.0},
        {{}, 0.0},
        // Figures that do not read as a lowering are no lowering.
        {{"Limited master lowered by about 1 dB onto the -14.0 LUFS target."}, 0.0},
        {{"Limited master lowered by -0.5 dB onto the -14.0 LUFS target."}, 0.0},
        {{"Limited master lowered by 0.6 dB"}, 0.0},
        // A lowering past the live chain's range is held there.
        {{"Limited master lowered by 14.5 dB onto the -14.0 LUFS target."}, -12.0},
    };
    for (const Case& c : cases) {
        model::MasterReport r;
        r.plan.notes = c.notes;
        EXPECT_NEAR(settings::renderLoweringAfterLimiterDB(r, true), c.lowering, 1e-12)
            << (c.notes.empty() ? std::string("(none)") : c.notes.back());
    }
    model::MasterReport lowered;
    lowered.plan.notes = {"Limited master lowered by 0.6 dB onto the -14.0 LUFS target."};
    EXPECT_EQ(settings::renderLoweringAfterLimiterDB(lowered, false), 0.0);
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
