// Delivery checks: the eight platforms at one master level, the loudness and peak thresholds,
// and the summary's precedence.
#include "model/reports/delivery.h"

#include <gtest/gtest.h>

#include "unit/comma_locale.h"

namespace velmar::model {
namespace delivery_test {

const DeliveryPlatform& platform(const std::string& id) {
    for (const DeliveryPlatform& p : kDeliveryPlatforms())
        if (p.id == id) return p;
    throw std::runtime_error("no platform " + id);
}

TEST(Delivery, EightPlatformsAtMinus14LufsAndMinus1Point2Dbtp) {
    velmar::test::CommaLocale comma;  // texts never take the user's decimal comma
    const std::vector<DeliveryCheck> checks = DeliveryReport::evaluate(-14.0, -1.2, kDeliveryPlatforms());
    ASSERT_EQ(checks.size(), 8u);
    struct Row {
        const char* id;
        DeliveryStatus loudness;
        const char* loudnessDetail;
        DeliveryStatus peak;
        const char* peakDetail;
        std::optional<double> applied;
    };
    const Row rows[] = {
        {"spotify", DeliveryStatus::pass, "Plays as mastered (-14.0 LUFS)", DeliveryStatus::pass,
         "-1.20 dBTP, within -1.0", 0.0},
        {"apple", DeliveryStatus::warn, "Turned down 2.0 dB to -16 LUFS. The limiting used to reach -14.0 is lost.",
         DeliveryStatus::pass, "-1.20 dBTP, within -1.0", -2.0},
        {"youtube", DeliveryStatus::pass, "Plays as mastered (-14.0 LUFS)", DeliveryStatus::pass,
         "-1.20 dBTP, within -1.0", 0.0},
        {"tidal", DeliveryStatus::pass, "Plays as mastered (-14.0 LUFS)", DeliveryStatus::pass,
         "-1.20 dBTP, within -1.0", 0.0},
        {"amazon", DeliveryStatus::pass, "Plays as mastered (-14.0 LUFS)", DeliveryStatus::warn,
         "-1.20 dBTP is above the -2.0 dBTP recommendation.", 0.0},
        {"deezer", DeliveryStatus::pass, "Plays as mastered (-14.0 LUFS)", DeliveryStatus::pass,
         "-1.20 dBTP, within -1.0", -1.0},
        {"soundcloud", DeliveryStatus::pass, "No normalisation: heard at -14.0 LUFS", DeliveryStatus::pass,
         "-1.20 dBTP, within -1.0", std::nullopt},
        {"cd", DeliveryStatus::pass, "No normalisation: heard at -14.0 LUFS", DeliveryStatus::pass,
         "-1.20 dBTP, within -0.3", std::nullopt},
    };
    for (std::size_t i = 0; i < 8; ++i) {
        const Row& row = rows[i];
        const DeliveryCheck& check = checks[i];
        EXPECT_EQ(check.id(), row.id);
        EXPECT_EQ(check.loudnessStatus, row.loudness) << row.id;
        EXPECT_EQ(check.loudnessDetail, row.loudnessDetail) << row.id;
        EXPECT_EQ(check.peakStatus, row.peak) << row.id;
        EXPECT_EQ(check.peakDetail, row.peakDetail) << row.id;
        EXPECT_EQ(check.appliedGainDB, row.applied) << row.id;
    }
    EXPECT_EQ(DeliveryReport::summary(checks), std::pair(DeliveryStatus::warn, std::string("6 of 8 clear")));
}

TEST(Delivery, ThresholdsAtTheirEdges) {
    struct Case {
        const char* id;
        double lufs;
        double truePeak;
        DeliveryStatus loudness;
        DeliveryStatus peak;
        const char* detail;  // the detail of the verdict under test: loudness for Spotify, peak for CD
    };
    const Case cases[] = {
        {"spotify", -13.0, -1.5, DeliveryStatus::pass, DeliveryStatus::pass, "Plays as mastered (-13.0 LUFS)"},
        {"spotify", -12.99, -1.5, DeliveryStatus::warn, DeliveryStatus::pass,
         "Turned down 1.0 dB to -14 LUFS. The limiting used to reach -13.0 is lost."},
        {"spotify", -15.01, -1.5, DeliveryStatus::warn, DeliveryStatus::pass,
         "1.0 dB quieter than the -14 LUFS reference, and not turned up."},
        {"cd", -9.0, 0.0, DeliveryStatus::pass, DeliveryStatus::warn, "+0.00 dBTP is above the -0.3 dBTP recommendation."},
        {"cd", -9.0, 0.01, DeliveryStatus::pass, DeliveryStatus::fail, "+0.01 dBTP clips. Lossy encoding will distort."},
        {"cd", -9.0, -0.28, DeliveryStatus::pass, DeliveryStatus::pass, "-0.28 dBTP, within -0.3"},
        {"cd", -9.0, -0.24, DeliveryStatus::pass, DeliveryStatus::warn, "-0.24 dBTP is above the -0.3 dBTP recommendation."},
    };
    for (const Case& c : cases) {
        const DeliveryCheck check(platform(c.id), c.lufs, c.truePeak);
        EXPECT_EQ(check.loudnessStatus, c.loudness) << c.id << " " << c.lufs << " " << c.truePeak;
        EXPECT_EQ(check.peakStatus, c.peak) << c.id << " " << c.lufs << " " << c.truePeak;
        const std::string& detail = std::string(c.id) == "cd" ? check.peakDetail : check.loudnessDetail;
        EXPECT_EQ(detail, c.detail);
    }
}

TEST(Delivery, SummaryTakesTheWorstVerdict) {
    EXPECT_EQ(DeliveryReport::summary({}), std::pair(DeliveryStatus::pass, std::string("No platforms checked")));
    EXPECT_EQ(DeliveryReport::summary(DeliveryReport::evaluate(-14.0, -2.5, kDeliveryPlatforms())),
              std::pair(DeliveryStatus::warn, std::string("7 of 8 clear")));  // Apple turns it down
    EXPECT_EQ(DeliveryReport::summary(DeliveryReport::evaluate(-14.5, -2.5, {platform("spotify"), platform("cd")})),
              std::pair(DeliveryStatus::pass, std::string("Clear for all 2")));
    // A clip anywhere fails the list, even with loudness warnings beside it.
    EXPECT_EQ(DeliveryReport::summary(DeliveryReport::evaluate(-8.0, 0.5, kDeliveryPlatforms())),
              std::pair(DeliveryStatus::fail, std::string("Clips on 8 of 8")));
}

}  // namespace
}  // namespace velmar::model
