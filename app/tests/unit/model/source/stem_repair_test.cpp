#include "model/source/stem_repair.h"

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace velmar::model {
namespace stem_repair_test {

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
constexpr double INF = std::numeric_limits<double>::infinity();

TEST(StemRepair, ValidatedRefusesAnUnusableDuration) {
    const StemRepair pass;
    for (double duration : {0.0, -1.0, INF, NaN}) EXPECT_FALSE(pass.validated(duration)) << duration;
    EXPECT_TRUE(pass.validated(1e-9));
}

TEST(StemRepair, ValidatedLimitsAmountsAndRefusesNonFiniteOnes) {
    StemRepair pass;
    pass.deNoise = 1.7;
    pass.deClick = -0.2;
    pass.humBaseHz = 120;
    auto out = pass.validated(30);
    ASSERT_TRUE(out);
    EXPECT_EQ(out->deNoise, 1.0);
    EXPECT_EQ(out->deClick, 0.0);
    EXPECT_EQ(out->humBaseHz, 70.0);
    EXPECT_FALSE(out->options);  // no options stay none, though spectral and dropout were written

    pass.humBaseHz = NaN;
    EXPECT_EQ(pass.validated(30)->humBaseHz, 0.0);

    StemRepair bad;
    bad.deHum = NaN;
    EXPECT_FALSE(bad.validated(30));
    StemRepair badSpectral;
    badSpectral.options = StemRepairOptions{};
    badSpectral.options->tuning.spectralAmount = NaN;
    EXPECT_FALSE(badSpectral.validated(30));
    StemRepair badDropout;
    badDropout.options = StemRepairOptions{};
    badDropout.options->tuning.dropoutAmount = INF;
    EXPECT_FALSE(badDropout.validated(30));
}

TEST(StemRepair, ValidatedSanitizesTheOptions) {
    StemRepair pass;
    pass.options = StemRepairOptions{};
    pass.options->humHarmonics = 40;
    pass.options->essHz = 100;
    pass.options->tuning.dropoutAmount = 3;
    const auto out = pass.validated(30);
    ASSERT_TRUE(out && out->options);
    EXPECT_EQ(out->options->humHarmonics, 12);
    EXPECT_EQ(out->options->essHz, 2000.0);
    EXPECT_EQ(out->options->tuning.dropoutAmount, 1.0);
    EXPECT_EQ(*out->options, pass.options->sanitized());
}

TEST(StemRepair, ValidatedRegions) {
    const auto region = [](std::optional<double> start, std::optional<double> end) {
        StemRepair pass;
        pass.regionStart = start;
        pass.regionEnd = end;
        return pass.validated(30.0);
    };
    const auto swapped = region(12.5, 10.0);
    ASSERT_TRUE(swapped);
    EXPECT_EQ(swapped->regionStart, 10.0);
    EXPECT_EQ(swapped->regionEnd, 12.5);
    EXPECT_TRUE(region(0.0, 30.0));
    EXPECT_TRUE(region(10.0, 10.03));
    EXPECT_FALSE(region(10.0, 10.01));  // not more than 0.02 s apart
    EXPECT_FALSE(region(10.0, 10.02));
    EXPECT_FALSE(region(10.0, 30.5));   // beyond the stem
    EXPECT_FALSE(region(-0.5, 3.0));
    EXPECT_FALSE(region(std::nullopt, 5.0));
    EXPECT_FALSE(region(5.0, std::nullopt));
    EXPECT_FALSE(region(NaN, 5.0));
    EXPECT_FALSE(region(1.0, INF));
    const auto whole = region(std::nullopt, std::nullopt);
    ASSERT_TRUE(whole);
    EXPECT_FALSE(whole->regionStart || whole->regionEnd);
}

TEST(StemRepair, SpectralRepairNeedsARegionAndAnOrderedBand) {
    StemRepair pass;
    pass.options = StemRepairOptions{};
    pass.options->tuning.spectralAmount = 0.3;
    EXPECT_FALSE(pass.validated(30));
    pass.regionStart = 4.0;
    pass.regionEnd = 6.0;
    EXPECT_TRUE(pass.validated(30));  // spectralLow 100 < spectralHigh 10000
    pass.options->tuning.spectralLow = 10000;
    EXPECT_FALSE(pass.validated(30));
    pass.options->tuning.spectralLow = 100;
    pass.options->tuning.spectralAmount = 0.005;  // not above the threshold: no region needed
    pass.regionStart.reset();
    pass.regionEnd.reset();
    EXPECT_TRUE(pass.validated(30));
}

TEST(StemRepair, PerToolAmounts) {
    StemRepair pass;
    EXPECT_EQ(pass.amount(StemRepairTool::spectral), 0.0);
    pass.setAmount(StemRepairTool::deEss, 1.4);
    EXPECT_EQ(pass.deEss, 1.0);
    pass.setAmount(StemRepairTool::dePlosive, NaN);
    EXPECT_EQ(pass.dePlosive, 0.0);
    pass.setAmount(StemRepairTool::dropout, 0.25);
    ASSERT_TRUE(pass.options);
    EXPECT_EQ(pass.options->tuning.dropoutAmount, 0.25);
    StemRepairOptions fresh;
    fresh.tuning.dropoutAmount = 0.25;
    EXPECT_EQ(*pass.options, fresh);  // a new options record with that one amount
    EXPECT_EQ(pass.amount(StemRepairTool::dropout), 0.25);
    const auto tools = allCases<StemRepairTool>();
    ASSERT_EQ(tools.size(), 10u);
    EXPECT_EQ(word(tools[2]), "dePlosive");
    EXPECT_EQ(word(tools[9]), "dropout");
}

TEST(StemRepairOptions, SanitizedLimits) {
    StemRepairOptions o;
    o.humHarmonics = 0;
    o.clipThresholdDB = 3;
    o.clickBias = NaN;
    o.crackleBias = 2;
    o.essHz = 20000;
    o.essMaxDB = -1;
    o.reverbMaxDB = INF;
    o.reverbPreserve = -0.5;
    o.reverbLinked = false;
    o.tuning.noiseMaxDB = 50;
    StemRepairOptions s = o.sanitized();
    EXPECT_EQ(s.humHarmonics, 1);
    EXPECT_EQ(s.clipThresholdDB, 0.0);
    EXPECT_EQ(s.clickBias, 0.5);
    EXPECT_EQ(s.crackleBias, 1.0);
    EXPECT_EQ(s.essHz, 12000.0);
    EXPECT_EQ(s.essMaxDB, 0.0);
    EXPECT_EQ(s.reverbMaxDB, 6.0);
    EXPECT_EQ(s.reverbPreserve, 0.0);
    EXPECT_FALSE(s.reverbLinked);
    EXPECT_EQ(s.tuning.noiseMaxDB, 36.0);
    o.humHarmonics = 40;
    o.clipThresholdDB = -30;
    s = o.sanitized();
    EXPECT_EQ(s.humHarmonics, 12);
    EXPECT_EQ(s.clipThresholdDB, -12.0);
    EXPECT_EQ(StemRepairOptions{}.sanitized(), StemRepairOptions{});
}

QByteArray profile(const std::string& floors, const std::string& rate = "48000") {
    return QByteArray::fromStdString(R"({"version":1,"floors":)" + floors + R"(,"sample_rate":)" + rate + "}");
}

TEST(StemRepairOptions, ValidProfile) {
    EXPECT_TRUE(StemRepairOptions::validProfile(profile("[[0.1,0,2]]")));
    EXPECT_TRUE(StemRepairOptions::validProfile(profile("[[0.1],[0.2]]", "44100.0")));
    EXPECT_TRUE(StemRepairOptions::validProfile(profile("[[1e-9]]", "8000")));
    EXPECT_TRUE(StemRepairOptions::validProfile(profile("[[1]]", "384000")));

    std::string manyBins = "[[0";
    for (int i = 1; i < 8193; ++i) manyBins += ",0";
    EXPECT_TRUE(StemRepairOptions::validProfile(profile(manyBins + "]]")));
    EXPECT_FALSE(StemRepairOptions::validProfile(profile(manyBins + ",0]]")));  // 8194 bins

    const char* rejected[] = {"[[1],[1],[1]]", "[]", "[[]]", "[[0.1,-0.001]]", "[[\"0.1\"]]", "[0.1]", "[[true]]",
                              "{}"};
    for (const char* floors : rejected) EXPECT_FALSE(StemRepairOptions::validProfile(profile(floors))) << floors;
    EXPECT_FALSE(StemRepairOptions::validProfile(profile("[[1]]", "4000")));
    EXPECT_FALSE(StemRepairOptions::validProfile(profile("[[1]]", "384001")));
    EXPECT_FALSE(StemRepairOptions::validProfile(profile("[[1]]", "\"48000\"")));
    EXPECT_FALSE(StemRepairOptions::validProfile(QByteArray::fromStdString(R"({"floors":[[1]]})")));
    EXPECT_FALSE(StemRepairOptions::validProfile(QByteArray("[1,2]")));
    EXPECT_FALSE(StemRepairOptions::validProfile(QByteArray("{\"floors\":")));
    EXPECT_FALSE(StemRepairOptions::validProfile(QByteArray()));

    // The size limit is on the bytes, before parsing: pad a valid profile with blanks.
    QByteArray padded = profile("[[1]]");
    padded.append(QByteArray(200000 - padded.size(), ' '));
    EXPECT_TRUE(StemRepairOptions::validProfile(padded));
    padded.append(' ');
    EXPECT_FALSE(StemRepairOptions::validProfile(padded));
}

TEST(StemRepairOptions, SanitizedDropsOnlyAnInvalidProfile) {
    StemRepairOptions o;
    o.essHz = 6000;
    o.noiseProfile = profile("[[1]]", "4000");
    StemRepairOptions s = o.sanitized();
    EXPECT_FALSE(s.noiseProfile);
    EXPECT_EQ(s.essHz, 6000.0);
    o.noiseProfile = profile("[[1]]");
    EXPECT_EQ(o.sanitized().noiseProfile, o.noiseProfile);
}

TEST(StemRepairOptions, EqualityComparesProfilesByteForByte) {
    StemRepairOptions a;
    StemRepairOptions b;
    EXPECT_EQ(a, b);
    a.noiseProfile = profile("[[1]]");
    EXPECT_NE(a, b);
    b.noiseProfile = profile("[[2]]");
    EXPECT_NE(a, b);
    b.noiseProfile = profile("[[1]]");
    EXPECT_EQ(a, b);
}

TEST(StemRepairOptions, JsonFormWithBase64Profile) {
    StemRepairOptions o;
    o.noiseProfile = QByteArray("{\"floors\":[[1]]}");
    const Json json = toJson(o);
    EXPECT_EQ(json["noiseProfile"], "eyJmbG9vcnMiOltbMV1dfQ==");
    EXPECT_EQ(json.size(), 11u);
    EXPECT_EQ(fromJson<StemRepairOptions>(json), o);

    Json withoutProfile = toJson(StemRepairOptions{});
    EXPECT_EQ(withoutProfile.size(), 10u);
    withoutProfile["noiseProfile"] = nullptr;
    EXPECT_FALSE(fromJson<StemRepairOptions>(withoutProfile).noiseProfile);
    for (const char* key : {"tuning", "clipThresholdDB", "humHarmonics", "reverbLinked", "reverbPreserve"}) {
        Json missing = toJson(StemRepairOptions{});
        missing.erase(key);
        EXPECT_THROW(fromJson<StemRepairOptions>(missing), DecodeError) << key;
    }
    Json fractional = toJson(StemRepairOptions{});
    fractional["humHarmonics"] = 8.5;
    EXPECT_THROW(fromJson<StemRepairOptions>(fractional), DecodeError);
    Json missingTuningKey = toJson(StemRepairOptions{});
    missingTuningKey["tuning"].erase("mouthAmount");
    EXPECT_THROW(fromJson<StemRepairOptions>(missingTuningKey), DecodeError);
}

TEST(StemRepair, JsonFormRequiresNineKeys) {
    StemRepair pass;
    pass.deClick = 0.5;
    const Json json = toJson(pass);
    EXPECT_EQ(json.size(), 9u);
    EXPECT_FALSE(json.contains("options") || json.contains("regionStart") || json.contains("regionEnd"));
    for (const char* key : {"deClick", "deCrackle", "deHum", "deClip", "deNoise", "deEss", "deReverb", "dePlosive",
                            "humBaseHz"}) {
        Json missing = json;
        missing.erase(key);
        EXPECT_THROW(fromJson<StemRepair>(missing), DecodeError) << key;
    }
}

TEST(RepairTuning, SanitizedKeepsSwitchesAndLimitsNumbers) {
    RepairTuning t;
    t.humDynamic = false;
    t.spectralReplace = true;
    t.clickSensitivity = NaN;
    t.clickStrength = 2;
    t.noiseMaxDB = -3;
    t.noisePreserve = INF;
    t.spectralLow = 60000;
    t.spectralHigh = 500;
    t.mouthAmount = -1;
    t.reverbAmount = NaN;
    const RepairTuning s = t.sanitized();
    EXPECT_FALSE(s.humDynamic);
    EXPECT_TRUE(s.spectralReplace);
    EXPECT_EQ(s.clickSensitivity, 0.5);
    EXPECT_EQ(s.clickStrength, 1.0);
    EXPECT_EQ(s.noiseMaxDB, 0.0);
    EXPECT_EQ(s.noisePreserve, 0.9);
    EXPECT_EQ(s.spectralLow, 48000.0);
    EXPECT_EQ(s.spectralHigh, 48000.0);  // at least the lower edge
    EXPECT_EQ(s.mouthAmount, 0.0);
    EXPECT_EQ(s.reverbAmount, 0.0);

    t = RepairTuning{};
    t.spectralLow = NaN;
    t.spectralHigh = NaN;
    EXPECT_EQ(t.sanitized().spectralLow, 100.0);
    EXPECT_EQ(t.sanitized().spectralHigh, 10000.0);
    t.spectralLow = 20000;
    EXPECT_EQ(t.sanitized().spectralHigh, 20000.0);  // the fallback too stays above the lower edge
}

// The texts a pass is shown with; the separator is two blanks, a middle dot and two blanks.
TEST(StemRepair, SummaryNamesEachEngagedToolWithItsWholePercentageAndANamedRegion) {
    const std::string dot = "  \u00B7  ";
    struct Case {
        const char* name;
        StemRepair pass;
        std::string summary;
        std::string region;
    };
    StemRepair mixed;
    mixed.deClick = 0.5;
    mixed.deHum = 0.25;
    mixed.humBaseHz = 60.9;
    mixed.regionStart = 130.4;  // bounds in either order
    mixed.regionEnd = 65.0;
    StemRepair humAlone;
    humAlone.deHum = 0.25;
    StemRepair justEngaged;
    justEngaged.deClick = 0.005;
    justEngaged.dePlosive = 0.0051;
    justEngaged.deEss = 0.125;  // 12.5 % rounds away from zero
    StemRepair shortRegion;
    shortRegion.deNoise = 1.0;
    shortRegion.regionStart = 10.0;
    shortRegion.regionEnd = 10.01;
    StemRepair regionAtStart;
    regionAtStart.deReverb = 0.4;
    regionAtStart.regionStart = 0.0;
    regionAtStart.regionEnd = 0.0;
    StemRepair regionOnly;
    regionOnly.regionStart = 3.0;
    regionOnly.regionEnd = 61.99;
    StemRepair noOptions;
    noOptions.deCrackle = 0.3;
    StemRepair withOptions;
    withOptions.options = StemRepairOptions{};
    withOptions.options->tuning.spectralAmount = 0.3;
    withOptions.options->tuning.dropoutAmount = 0.004;
    const Case cases[] = {
        {"mixed", mixed, "De-Click 50%" + dot + "De-Hum 25% @ 60 Hz" + dot + "1:05 \u2013 2:10", "1:05 \u2013 2:10"},
        {"hum without a base", humAlone, "De-Hum 25%", "Whole stem"},
        {"engaged above 0.005", justEngaged, "De-Plosive 1%" + dot + "De-Ess 13%", "Whole stem"},
        {"region too short", shortRegion, "De-Noise 100%", "Whole stem"},
        {"region at the start", regionAtStart, "De-Reverb 40%", "Whole stem"},
        {"a region alone", regionOnly, "", "0:03 \u2013 1:01"},
        {"no options", noOptions, "De-Crackle 30%", "Whole stem"},
        {"options", withOptions, "Spectral Repair 30%", "Whole stem"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.pass.summary(), c.summary) << c.name;
        EXPECT_EQ(c.pass.regionLabel(), c.region) << c.name;
    }
    EXPECT_EQ(noOptions.engaged(), std::vector<StemRepairTool>{StemRepairTool::deCrackle});
    EXPECT_EQ(stemRepairToolTitle(StemRepairTool::dropout), "Dropout");
    EXPECT_EQ(stemRepairToolBlurb(StemRepairTool::deClip), "Rebuilds flattened peaks");
}

}  // namespace
}  // namespace velmar::model
