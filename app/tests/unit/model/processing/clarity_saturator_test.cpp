#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "model/processing/clarity_settings.h"
#include "model/processing/saturator_band_settings.h"

namespace velmar::model {
namespace clarity_saturator_test {

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
constexpr double INF = std::numeric_limits<double>::infinity();

TEST(ClaritySettings, SanitizedClampsAndFallsBack) {
    struct Case {
        ClaritySettings in;
        ClaritySettings out;
    };
    const Case cases[] = {
        {{true, 0.5, 0.1, 1.0, 2.0, 8000, 9000}, {true, 0.5, 0.1, 1.0, 2.0, 8000, 10000}},  // 1.25 x 8000
        {{false, 0.5, 0.1, 1.0, 2.0, 50, 375}, {false, 0.5, 0.1, 1.0, 2.0, 300, 375}},
        {{false, INF, -5, -1, 9, 20000, 100}, {false, 0.3, -1, 0, 6, 10000, 12500}},
        {{false, -INF, 5, 4, -1, 300, 30000}, {false, 0.3, 1, 3, 0, 300, 20000}},  // -inf is not finite: 0.3
        {{false, NaN, NaN, NaN, NaN, NaN, NaN}, {false, 0.3, 0.25, 1.5, 3, 300, 20000}},
        {{false, 2, 0, 0, 0, 300, INF}, {false, 1, 0, 0, 0, 300, 20000}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.in.sanitized(), c.out) << encode(c.out);
    }
    EXPECT_EQ(ClaritySettings{}.sanitized(), ClaritySettings{});
}

TEST(ClaritySettings, AllSevenKeysRequired) {
    const std::string text =
        R"({"enabled":true,"amount":0.3,"tilt":0.25,"maxBoostDB":1.5,"maxCutDB":3.0,"lowHz":300.0,"highHz":20000.0})";
    EXPECT_EQ(encode(decode<ClaritySettings>(text)), text);
    Json json = parseJson(text);
    json.erase("highHz");
    EXPECT_THROW(fromJson<ClaritySettings>(json), DecodeError);
    json = parseJson(text);
    json["enabled"] = 1;
    EXPECT_THROW(fromJson<ClaritySettings>(json), DecodeError);
}

using Slot = SaturatorBandSettings::Slot;

TEST(SaturatorBandSettings, EveryKeyIsOptionalOnReadingAndWrittenAlways) {
    const SaturatorBandSettings empty = decode<SaturatorBandSettings>("{}");
    EXPECT_EQ(empty, SaturatorBandSettings{});
    EXPECT_EQ(empty.slot, Slot::low);
    EXPECT_EQ(encode(empty),
              R"({"slot":0,"drive":0.0,"mix":1.0,"character":"tape","trimDB":0.0,"bypass":false,"drive2x":false})");
    const SaturatorBandSettings nulls = decode<SaturatorBandSettings>(R"({"slot":null,"mix":null,"character":null})");
    EXPECT_EQ(nulls, SaturatorBandSettings{});
    const SaturatorBandSettings high = decode<SaturatorBandSettings>(R"({"slot":2,"drive":0.4,"character":"tube"})");
    EXPECT_EQ(high.slot, Slot::high);
    EXPECT_EQ(high.character, "tube");
    EXPECT_EQ(high.mix, 1.0);

    for (const char* bad : {R"({"slot":3})", R"({"slot":-1})", R"({"slot":1.0})", R"({"slot":"mid"})",
                            R"({"drive":"0.5"})", R"({"bypass":0})", R"({"character":5})"}) {
        EXPECT_THROW(decode<SaturatorBandSettings>(bad), DecodeError) << bad;
    }
}

TEST(SaturatorBands, DefaultsAndSeeding) {
    const std::vector<SaturatorBandSettings> defaults = saturatorDefaults();
    ASSERT_EQ(defaults.size(), 3u);
    EXPECT_EQ(defaults[0].slot, Slot::low);
    EXPECT_EQ(defaults[1].slot, Slot::mid);
    EXPECT_EQ(defaults[2].slot, Slot::high);
    for (const SaturatorBandSettings& band : defaults) {
        EXPECT_EQ(band.drive, 0.0);
        EXPECT_EQ(band.mix, 1.0);
        EXPECT_EQ(band.character, "tape");
        EXPECT_EQ(band.trimDB, 0.0);
        EXPECT_FALSE(band.bypass);
        EXPECT_FALSE(band.drive2x);
    }
    EXPECT_FALSE(saturatorHasAnyActiveBand(defaults));

    const std::vector<SaturatorBandSettings> seeded = saturatorSeeded(0.4, "tube", true);
    EXPECT_EQ(seeded[0], defaults[0]);
    EXPECT_EQ(seeded[2], defaults[2]);
    SaturatorBandSettings mid = defaults[1];
    mid.drive = 0.4;
    mid.character = "tube";
    mid.drive2x = true;
    EXPECT_EQ(seeded[1], mid);
    EXPECT_TRUE(saturatorHasAnyActiveBand(seeded));
}

TEST(SaturatorBands, NormalisedToThreeValidBandsByPosition) {
    SaturatorBandSettings strong;
    strong.slot = Slot::high;
    strong.drive = 1.7;
    strong.character = "hot";
    const std::vector<SaturatorBandSettings> one = saturatorNormalised(std::vector{strong});
    ASSERT_EQ(one.size(), 3u);
    EXPECT_EQ(one[0].slot, Slot::low);
    EXPECT_EQ(one[0].drive, 1.0);
    EXPECT_EQ(one[0].character, "hot");
    EXPECT_EQ(one[1], saturatorDefaults()[1]);
    EXPECT_EQ(one[2], saturatorDefaults()[2]);

    SaturatorBandSettings odd;
    odd.drive = NaN;
    odd.mix = NaN;
    odd.trimDB = NaN;
    odd.bypass = true;
    SaturatorBandSettings loud;
    loud.mix = -2;
    loud.trimDB = 40;
    SaturatorBandSettings quiet;
    quiet.trimDB = -INF;
    SaturatorBandSettings fourth;
    fourth.drive = 0.9;
    const std::vector<SaturatorBandSettings> four = saturatorNormalised(std::vector{odd, loud, quiet, fourth});
    ASSERT_EQ(four.size(), 3u);
    EXPECT_EQ(four[0].drive, 0.0);
    EXPECT_EQ(four[0].mix, 0.0);
    EXPECT_EQ(four[0].trimDB, -12.0);  // a NaN trim becomes the lowest trim
    EXPECT_TRUE(four[0].bypass);
    EXPECT_EQ(four[1].slot, Slot::mid);
    EXPECT_EQ(four[1].mix, 0.0);
    EXPECT_EQ(four[1].trimDB, 12.0);
    EXPECT_EQ(four[2].slot, Slot::high);
    EXPECT_EQ(four[2].trimDB, -12.0);
    EXPECT_EQ(four[2].drive, 0.0);  // the fourth band is dropped

    EXPECT_EQ(saturatorNormalised(std::nullopt), saturatorDefaults());
    EXPECT_EQ(saturatorNormalised(std::vector<SaturatorBandSettings>{}), saturatorDefaults());
}

TEST(SaturatorBands, ActiveNeedsDriveMixAndNoBypass) {
    SaturatorBandSettings band;
    band.drive = 0.5;
    band.mix = 0.001;
    EXPECT_FALSE(saturatorHasAnyActiveBand({band}));
    band.mix = 0.0011;
    EXPECT_TRUE(saturatorHasAnyActiveBand({band}));
    band.bypass = true;
    EXPECT_FALSE(saturatorHasAnyActiveBand({band}));
    band.bypass = false;
    band.drive = 0.001;
    EXPECT_FALSE(saturatorHasAnyActiveBand({band}));
    EXPECT_FALSE(saturatorHasAnyActiveBand({}));
}

}  // namespace
}  // namespace velmar::model
