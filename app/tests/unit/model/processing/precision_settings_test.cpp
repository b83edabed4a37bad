#include "model/processing/precision_settings.h"

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace velmar::model {
namespace precision_settings_test {

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
constexpr double INF = std::numeric_limits<double>::infinity();

std::string repeated(const std::string& item, int count) {
    std::string out;
    for (int i = 0; i < count; ++i) out += (i ? "," : "") + item;
    return out;
}

TEST(PrecisionSettings, DefaultRenderTextIsSortedCompactAndHas64ZeroCurveValues) {
    const std::string channel = R"({"bassDB":0.0,"color":0.0,"trebleDB":0.0,"width":1.0})";
    const std::string expected =
        R"({"directions":[)" + repeated(R"("cut")", 6) + R"(],)" +
        R"("match":{"amount":0.4,"enabled":false,"highHz":16000.0,"limitDB":3.0,"lowHz":40.0,"smoothing":0.65},)" +
        R"("matchCurve":[)" + repeated("0.0", 64) + R"(],)" + R"("routing":[)" + repeated(R"("stereo")", 6) +
        R"(],)" + R"("stereo":{"recover":0.2,"recoverEnabled":false,"stereoize":0.2,"stereoizeEnabled":false},)" +
        R"("temporal":{"enabled":false,"sensitivity":0.5,"sustain":)" + channel + R"(,"transient":)" + channel +
        "}}";
    EXPECT_EQ(PrecisionSettings{}.renderJSON(), expected);

    const Json parsed = parseJson(PrecisionSettings{}.renderJSON());
    std::vector<std::string> keys;
    for (const auto& [key, value] : parsed.items()) keys.push_back(key);
    EXPECT_EQ(keys, (std::vector<std::string>{"directions", "match", "matchCurve", "routing", "stereo", "temporal"}));
}

TEST(PrecisionSettings, RenderTextIsSanitizedAndCarriesSnapshotsSorted) {
    PrecisionSettings s;
    s.directions = {DynamicEQDirection::boost};
    s.temporal.sensitivity = NaN;
    s.temporal.transient.width = INF;
    s.stereo.recover = -4;
    s.match.source = SpectrumSnapshot{std::vector<double>(64, -10.0), 2.5};
    const std::string text = s.renderJSON();
    const Json parsed = parseJson(text);
    EXPECT_EQ(parsed["directions"], Json::array({"boost", "cut", "cut", "cut", "cut", "cut"}));
    EXPECT_EQ(parsed["temporal"]["sensitivity"].get<double>(), 0.5);
    EXPECT_EQ(parsed["temporal"]["transient"]["width"].get<double>(), 1.0);  // not finite: the fallback
    EXPECT_EQ(parsed["stereo"]["recover"].get<double>(), 0.0);
    EXPECT_NE(text.find(R"("smoothing":0.65,"source":{"levels":[-10.0,)"), std::string::npos) << text;
    EXPECT_EQ(parsed["match"]["source"]["seconds"].get<double>(), 2.5);
    EXPECT_FALSE(parsed["match"].contains("reference"));
}

TEST(PrecisionSettings, SanitizedPadsOrCutsTheBandListsAndClampsEveryNumber) {
    PrecisionSettings s;
    s.directions = {DynamicEQDirection::boost, DynamicEQDirection::boost};
    s.routing = std::vector<DynamicEQRouting>(8, DynamicEQRouting::side);
    s.temporal.sensitivity = 1.5;
    s.temporal.sustain = TemporalChannelSettings{-9, NaN, 0.9, 0.1};
    s.stereo.stereoize = NaN;
    s.match.amount = -1;
    s.match.smoothing = INF;
    s.match.limitDB = 7;
    s.match.lowHz = 6000;
    s.match.highHz = 8000;
    const PrecisionSettings out = s.sanitized();
    using D = DynamicEQDirection;
    EXPECT_EQ(out.directions, (std::vector<D>{D::boost, D::boost, D::cut, D::cut, D::cut, D::cut}));
    EXPECT_EQ(out.routing, std::vector<DynamicEQRouting>(6, DynamicEQRouting::side));
    EXPECT_EQ(out.temporal.sensitivity, 1.0);
    EXPECT_EQ(out.temporal.sustain, (TemporalChannelSettings{-3, 0, 0.5, 0.5}));
    EXPECT_EQ(out.stereo.stereoize, 0.2);
    EXPECT_EQ(out.match.amount, 0.0);
    EXPECT_EQ(out.match.smoothing, 0.65);
    EXPECT_EQ(out.match.limitDB, 6.0);
    EXPECT_EQ(out.match.lowHz, 5000.0);
    EXPECT_EQ(out.match.highHz, 10000.0);  // raised to twice the lower edge
    EXPECT_EQ(out.sanitized(), out);
}

TEST(SpectrumMatchSettings, BadSnapshotsAreDroppedAndLimitValuesKept) {
    const auto kept = [](std::vector<double> levels, double seconds) {
        SpectrumMatchSettings s;
        s.source = SpectrumSnapshot{std::move(levels), seconds};
        return s.sanitized().source.has_value();
    };
    const std::vector<double> good(64, -20.0);
    EXPECT_TRUE(kept(good, 1.0));
    EXPECT_TRUE(kept(good, 60.0));
    std::vector<double> ends = good;
    ends[0] = -200.0;
    ends[63] = 100.0;
    EXPECT_TRUE(kept(ends, 0.1));

    EXPECT_FALSE(kept(std::vector<double>(63, -20.0), 1.0));
    EXPECT_FALSE(kept(std::vector<double>(65, -20.0), 1.0));
    EXPECT_FALSE(kept(good, 0.0));
    EXPECT_FALSE(kept(good, 61.0));
    EXPECT_FALSE(kept(good, NaN));
    for (double bad : {100.5, -200.5, NaN, INF}) {
        std::vector<double> levels = good;
        levels[10] = bad;
        EXPECT_FALSE(kept(levels, 1.0)) << bad;
    }
    // A dropped reference snapshot leaves the other one alone.
    SpectrumMatchSettings s;
    s.source = SpectrumSnapshot{good, 1.0};
    s.reference = SpectrumSnapshot{good, 0.0};
    const SpectrumMatchSettings out = s.sanitized();
    EXPECT_TRUE(out.source.has_value());
    EXPECT_FALSE(out.reference.has_value());
}

SpectrumMatchSettings matching(std::vector<double> source, std::vector<double> reference, double smoothing = 0.0,
                               double amount = 0.4) {
    SpectrumMatchSettings s;
    s.enabled = true;
    s.amount = amount;
    s.smoothing = smoothing;
    s.source = SpectrumSnapshot{std::move(source), 5.0};
    s.reference = SpectrumSnapshot{std::move(reference), 5.0};
    return s;
}

void expectAllZero(const std::array<float, 64>& curve) {
    for (std::size_t i = 0; i < curve.size(); ++i) EXPECT_EQ(curve[i], 0.0f) << "band " << i;
}

TEST(SpectrumMatchSettings, EqualOrConstantlyOffsetSpectraGiveAZeroCurve) {
    std::vector<double> source(64);
    for (std::size_t i = 0; i < 64; ++i) {
        source[i] = -20.0 - 0.375 * static_cast<double>(i) + (i % 5 == 0 ? 4.5 : 0.0);  // exact in binary
    }
    expectAllZero(matching(source, source, 0.5, 1.0).curve());
    std::vector<double> louder = source;
    for (double& level : louder) level += 7.25;
    expectAllZero(matching(source, louder, 0.5, 1.0).curve());
    std::vector<double> quieter = source;
    for (double& level : quieter) level -= 11.5;
    expectAllZero(matching(source, quieter, 1.0, 1.0).curve());
}

TEST(SpectrumMatchSettings, NoCurveWhenOffIncompleteOrSilent) {
    const std::vector<double> flat(64, 0.0);
    std::vector<double> bump = flat;
    bump[33] = 6.0;
    SpectrumMatchSettings off = matching(flat, bump);
    off.enabled = false;
    expectAllZero(off.curve());
    SpectrumMatchSettings noReference = matching(flat, bump);
    noReference.reference.reset();
    expectAllZero(noReference.curve());
    expectAllZero(matching(std::vector<double>(64, -100.0), bump).curve());  // silence: loudest band at -100
    SpectrumMatchSettings badSnapshot = matching(flat, bump);
    badSnapshot.source->seconds = 61.0;
    expectAllZero(badSnapshot.curve());
}

// Eight loud bands 30..37 (about 540 Hz to 1.2 kHz, inside both edges) and the rest 150 dB
// below: only those eight bands are valid. The reference is 6 dB louder at band 33 alone,
// so the median offset of the eight differences is 0.
std::vector<double> eightLoudBands(std::size_t count = 8) {
    std::vector<double> levels(64, -150.0);
    for (std::size_t i = 30; i < 30 + count; ++i) levels[i] = 0.0;
    return levels;
}

TEST(SpectrumMatchSettings, RadiusZeroAveragesEachBandWithItsValidNeighbours) {
    std::vector<double> reference = eightLoudBands();
    reference[33] = 6.0;
    const std::array<float, 64> curve = matching(eightLoudBands(), reference, 0.0, 0.4).curve();
    // Weights 1, 2, 1: band 33 (0 + 2*6 + 0)/4 = 3 dB, bands 32 and 34 6/4 = 1.5 dB; times 0.4.
    for (std::size_t i = 0; i < 64; ++i) {
        const float expected = i == 33 ? 1.2f : (i == 32 || i == 34) ? 0.6f : 0.0f;
        EXPECT_EQ(curve[i], expected) << "band " << i;
    }
}

TEST(SpectrumMatchSettings, RadiusEightReachesNineBandsWithWeightsOneToTen) {
    std::vector<double> reference = eightLoudBands();
    reference[33] = 6.0;
    const std::array<float, 64> curve = matching(eightLoudBands(), reference, 1.0, 0.4).curve();
    // Band 33 sees bands 30..37 with weights 7, 8, 9, 10, 9, 8, 7, 6 (sum 64): 10*6/64 dB.
    EXPECT_EQ(curve[33], static_cast<float>(60.0 / 64.0 * 0.4));
    // Band 30 sees the same eight bands with weights 10, 9, ..., 3 (sum 52); band 33 weighs 7.
    EXPECT_EQ(curve[30], static_cast<float>(7.0 * 6.0 / 52.0 * 0.4));
    EXPECT_EQ(curve[29], 0.0f);  // not a valid band
    EXPECT_EQ(curve[38], 0.0f);
}

TEST(SpectrumMatchSettings, TheOffsetIsTheUpperMiddleDifference) {
    // Eight valid bands: four 0 dB apart and four 2 dB apart, so the sorted differences are
    // 0, 0, 0, 0, 2, 2, 2, 2 and the offset is the fifth, 2 dB.
    std::vector<double> reference = eightLoudBands();
    for (std::size_t i = 34; i < 38; ++i) reference[i] = 2.0;
    const std::array<float, 64> curve = matching(eightLoudBands(), reference, 0.0, 0.5).curve();
    EXPECT_EQ(curve[31], -1.0f);   // (0 - 2) dB on bands 30..32, times 0.5
    EXPECT_EQ(curve[33], -0.75f);  // (1*(-2) + 2*(-2) + 1*0)/4, times 0.5
    EXPECT_EQ(curve[35], 0.0f);
    EXPECT_EQ(curve[37], 0.0f);
}

TEST(SpectrumMatchSettings, SevenValidBandsGiveNoCurve) {
    std::vector<double> reference = eightLoudBands(7);
    reference[33] = 6.0;
    expectAllZero(matching(eightLoudBands(7), reference).curve());
}

TEST(SpectrumMatchSettings, LimitAndEdgeTaper) {
    std::vector<double> flat(64, 0.0);
    std::vector<double> bumps = flat;
    bumps[0] = 6.0;
    bumps[7] = 6.0;
    bumps[40] = 6.0;
    bumps[63] = 6.0;
    SpectrumMatchSettings s = matching(flat, bumps, 0.0, 1.0);
    s.limitDB = 2.5;
    const std::array<float, 64> curve = s.curve();
    // Band 0 (20 Hz) and band 63 (20 kHz) lie outside the default 40 Hz..16 kHz edges.
    EXPECT_EQ(curve[0], 0.0f);
    EXPECT_EQ(curve[63], 0.0f);
    // Band 40 (about 1.6 kHz) gets the full correction, 2*6/4 = 3 dB, limited to 2.5 dB.
    EXPECT_EQ(curve[40], 2.5f);
    // Band 7 (43 Hz) lies within half an octave of the 40 Hz edge: taper 2*log2(f/40).
    const double f7 = 20.0 * std::pow(1000.0, 7.0 / 63.0);
    EXPECT_NEAR(curve[7], 3.0 * 2.0 * std::log2(f7 / 40.0), 1e-6);
    EXPECT_GT(curve[7], 0.0f);
    EXPECT_LT(curve[7], 1.0f);
}

TEST(SpectrumMatchSettings, CutsWhereTheReferenceIsQuieter) {
    std::vector<double> flat(64, 0.0);
    std::vector<double> dip = flat;
    dip[40] = -6.0;
    const std::array<float, 64> curve = matching(flat, dip, 0.0, 0.5).curve();
    EXPECT_EQ(curve[40], -1.5f);
    EXPECT_EQ(curve[41], -0.75f);
}

TEST(PrecisionSettings, DecodingRequiresEveryKeyButTheSnapshots) {
    const std::string text = encode(PrecisionSettings{});
    EXPECT_EQ(decode<PrecisionSettings>(text), PrecisionSettings{});
    for (const char* key : {"directions", "routing", "temporal", "stereo", "match"}) {
        Json json = parseJson(text);
        json.erase(key);
        EXPECT_THROW(fromJson<PrecisionSettings>(json), DecodeError) << key;
    }
    Json json = parseJson(text);
    json["match"].erase("highHz");
    EXPECT_THROW(fromJson<PrecisionSettings>(json), DecodeError);
    json = parseJson(text);
    json["routing"][2] = "left";
    EXPECT_THROW(fromJson<PrecisionSettings>(json), DecodeError);
    json = parseJson(text);
    json["temporal"]["transient"]["width"] = nullptr;
    EXPECT_THROW(fromJson<PrecisionSettings>(json), DecodeError);
    json = parseJson(text);
    json["match"]["source"] = nullptr;
    EXPECT_FALSE(fromJson<PrecisionSettings>(json).match.source);
    // Decoding does not clamp.
    json["match"]["amount"] = 9;
    EXPECT_EQ(fromJson<PrecisionSettings>(json).match.amount, 9.0);
}

}  // namespace
}  // namespace velmar::model
