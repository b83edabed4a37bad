// The listener's calibration: sanitising, the faded and capped correction, the drawn response.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "headphones/headphone_calibration.h"

namespace velmar::headphones {
namespace calibration_test {

using Band = HeadphoneProfile::Band;
constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
constexpr double FS = 48000.0;

HeadphoneProfile withBands(std::vector<Band> bands) {
    HeadphoneProfile p;
    p.id = "t";
    p.name = "T";
    p.bands = std::move(bands);
    return p;
}

HeadphoneProfile peakOf(const std::vector<Band>& bands) { return withBands(bands); }

TEST(HeadphoneCalibrationValues, SanitizedTable) {
    struct Case {
        HeadphoneCalibration in;
        HeadphoneCalibration out;
    };
    const double inf = std::numeric_limits<double>::infinity();
    const Case cases[] = {
        {{NaN, 20000, 6, 0, 0, 0}, {20, 20000, 6, 0, 0, 0}},
        {{20, 20000, 20, 0, 0, 0}, {20, 20000, 12, 0, 0, 0}},
        {{20, 20000, 6, 0, 0, -1}, {20, 20000, 6, 0, 0, 0}},
        {{5, 1e6, -1, 9, -9, 7}, {20, 20000, 0, 3, -3, 6}},
        {{2000, 100, 6, 0, 0, 0}, {1000, 2000, 6, 0, 0, 0}},
        {{inf, -inf, NaN, NaN, inf, NaN}, {20, 20000, 6, 0, 0, 0}},
        {{1000, 2000, 12, -3, 3, 6}, {1000, 2000, 12, -3, 3, 6}},
    };
    for (const Case& c : cases) EXPECT_EQ(c.in.sanitized(), c.out) << c.in.lowHz << " " << c.in.maximumBoostDB;
}

TEST(HeadphoneCalibrationValues, NeutralKeepsUsableBandsAndLeavesOthersOut) {
    const HeadphoneCalibration neutral;
    const std::vector<Band> bands = neutral.correctionBands(
        withBands({{EQBandType::bell, 15, 4, 1},
                   {EQBandType::bell, 10, -2, 1},        // at 10 Hz: out
                   {EQBandType::bell, 0.49 * FS, -2, 1},  // at 0.49 x rate: out
                   {EQBandType::bell, 1000, -2, 0.05},
                   {EQBandType::bell, 1000, -2, 30},
                   {EQBandType::bell, 1000, -2, 30.5},  // out
                   {EQBandType::highpass, 1000, -30, 1}}),  // type not tested; clamped to -24
        FS);
    EXPECT_EQ(bands, (std::vector<Band>{{EQBandType::bell, 15, 4, 1},
                                         {EQBandType::bell, 1000, -2, 0.05},
                                         {EQBandType::bell, 1000, -2, 30},
                                         {EQBandType::highpass, 1000, -24, 1}}));
}

TEST(HeadphoneCalibrationValues, OnlyTheFirstTwelveBandsCount) {
    std::vector<Band> bands(13, Band{EQBandType::bell, 1000, -1, 1});
    bands[0].frequency = 10.0;  // left out after the cut to twelve
    EXPECT_EQ(HeadphoneCalibration{}.correctionBands(withBands(bands), FS).size(), 11u);
}

TEST(HeadphoneCalibrationValues, FadesOverHalfAnOctave) {
    HeadphoneCalibration c;
    c.lowHz = 100;
    c.highHz = 10000;
    const std::vector<Band> out = c.correctionBands(withBands({{EQBandType::bell, 100, -10, 1},
                                                                {EQBandType::bell, 141.42135623731, -10, 1},
                                                                {EQBandType::bell, 120, -10, 1},
                                                                {EQBandType::bell, 10000, -10, 1},
                                                                {EQBandType::bell, 7071.0678118655, -10, 1},
                                                                {EQBandType::bell, 50, -10, 1}}),
                                                    FS);
    ASSERT_EQ(out.size(), 6u);
    EXPECT_EQ(out[0].gainDB, 0.0);
    EXPECT_NEAR(out[1].gainDB, -10.0, 1e-9);
    EXPECT_NEAR(out[2].gainDB, -5.26, 0.01);  // 2 log2(1.2) = 0.526
    EXPECT_EQ(out[3].gainDB, 0.0);
    EXPECT_NEAR(out[4].gainDB, -10.0, 1e-9);
    EXPECT_EQ(out[5].gainDB, 0.0) << "below lowHz the weight is 0; the band stays";
    // The neutral ends do not fade even near the edges of the range.
    const std::vector<Band> ends =
        HeadphoneCalibration{}.correctionBands(withBands({{EQBandType::bell, 21, -10, 1}, {EQBandType::bell, 19000, -10, 1}}), FS);
    EXPECT_EQ(ends[0].gainDB, -10.0);
    EXPECT_EQ(ends[1].gainDB, -10.0);
}

TEST(HeadphoneCalibrationValues, BoostsAreScaledUnderTheCapAndCutsKept) {
    HeadphoneCalibration c;  // cap 6 dB
    const std::vector<Band> in = {{EQBandType::bell, 1000, 9, 1}, {EQBandType::bell, 8000, -3, 2}};
    ASSERT_NEAR(peakOf(in).peakBoostDB(FS), 9.0, 0.05);
    const std::vector<Band> out = c.correctionBands(withBands(in), FS);
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out[1].gainDB, -3.0);
    EXPECT_LT(out[0].gainDB, 9.0);
    const double peak = peakOf(out).peakBoostDB(FS);
    EXPECT_LE(peak, 6.0);
    EXPECT_GT(peak, 6.0 - 1e-3);
    // A boost that lies within 0.001 dB of the cap is left alone; a little more is scaled.
    const double onSweep = 20.0 * std::pow(1000.0, 120.0 / 240.0);
    const std::vector<Band> near = {{EQBandType::bell, onSweep, 6.0005, 1}};
    EXPECT_EQ(c.correctionBands(withBands(near), FS), near);
    const std::vector<Band> above = {{EQBandType::bell, onSweep, 6.002, 1}};
    EXPECT_LT(c.correctionBands(withBands(above), FS)[0].gainDB, 6.002);
    // With a cap of 0 dB a lone boost goes to 0; beside a cut, only as much stays as the cut's
    // skirt takes back.
    HeadphoneCalibration flat;
    flat.maximumBoostDB = 0;
    EXPECT_EQ(flat.correctionBands(withBands({in[0]}), FS)[0].gainDB, 0.0);
    const std::vector<Band> capped = flat.correctionBands(withBands(in), FS);
    EXPECT_EQ(peakOf(capped).peakBoostDB(FS), 0.0);
    EXPECT_EQ(capped[1].gainDB, -3.0);
}

TEST(HeadphoneCalibrationValues, ResponseBandsScaleTheCorrectionAndAppendTheShelves) {
    HeadphoneCalibration c;
    c.bassDB = 2;
    c.trebleDB = -1;
    c.subwooferBoostDB = 9;  // sanitized to 6
    const HeadphoneProfile profile = withBands({{EQBandType::bell, 1000, -4, 1}, {EQBandType::bell, 3000, 2, 1}});
    const std::vector<Band> shelves = {{EQBandType::lowShelf, 105, 2, 0.70710678},
                                       {EQBandType::highShelf, 6000, -1, 0.70710678},
                                       {EQBandType::lowShelf, 60, 6, 0.70710678}};
    struct Case {
        double amount;
        double factor;
    };
    for (const Case& k : {Case{0, 0}, Case{0.5, 0.5}, Case{1, 1}, Case{2, 1}, Case{NaN, 1}, Case{-1, 0}}) {
        const std::vector<Band> out = c.responseBands(profile, k.amount, FS);
        ASSERT_EQ(out.size(), 5u) << k.amount;
        EXPECT_EQ(out[0].gainDB, -4 * k.factor) << k.amount;
        EXPECT_EQ(out[1].gainDB, 2 * k.factor) << k.amount;
        EXPECT_EQ(std::vector<Band>(out.begin() + 2, out.end()), shelves) << k.amount;
    }
}

TEST(HeadphoneCalibrationValues, StoredForm) {
    const HeadphoneCalibration c{40, 16000, 9, 1.5, -1, 2};
    const model::Json json = headphoneCalibrationToJson(c);
    EXPECT_EQ(model::writeJson(json),
              R"({"lowHz":40.0,"highHz":16000.0,"maximumBoostDB":9.0,"bassDB":1.5,"trebleDB":-1.0,"subwooferBoostDB":2.0})");
    EXPECT_EQ(headphoneCalibrationFromJson(json), c);
    model::Json noSub = json;
    noSub.erase("subwooferBoostDB");
    EXPECT_EQ(headphoneCalibrationFromJson(noSub).subwooferBoostDB, 0.0);
    for (const char* key : {"lowHz", "highHz", "maximumBoostDB", "bassDB", "trebleDB"}) {
        model::Json missing = json;
        missing.erase(key);
        EXPECT_THROW(headphoneCalibrationFromJson(missing), model::DecodeError) << key;
    }
    // Reading does not sanitize.
    model::Json wide = json;
    wide["maximumBoostDB"] = 40;
    EXPECT_EQ(headphoneCalibrationFromJson(wide).maximumBoostDB, 40.0);
}

}  // namespace calibration_test
}  // namespace velmar::headphones
