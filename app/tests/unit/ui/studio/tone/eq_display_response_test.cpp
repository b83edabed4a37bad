// The Tone plot's display model against independent forms: the dB range rule, intensity scaling
// (a cookbook bell peaks at exactly its gain), the corner limit (a cookbook low-pass is 3 dB down
// at its corner), the live chain's own EQ block evaluated as complex transfer functions, the
// Dynamic EQ's depth laws worked by hand (a 0.369 share is 4.0 dB), its bell width from the
// Q-to-octaves relation, the shelf's half depth at its corner, its reduction at fixed frequencies
// against the pointwise one, the curve's cut at the range borders, a curve filled into the storage
// of the one before, the smoothing's elements, and bad input that must never reach a path.
#include "ui/studio/tone/eq_display_response.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <limits>
#include <numbers>
#include <vector>

#include "live/mapping/live_eq_design.h"

namespace velmar::ui::tone {
namespace eq_display_response_test {

using model::DynamicEQBandMode;
using model::DynamicEQBandType;
using model::DynamicEQDirection;
using model::EQBandParam;
using model::EQBandType;

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
constexpr double Inf = std::numeric_limits<double>::infinity();

EQBandParam band(const char* id, EQBandType type, double freq, double gain, bool enabled = true,
                 std::optional<double> q = std::nullopt) {
    EQBandParam b;
    b.id = id;
    b.type = type;
    b.freq = freq;
    b.gain = gain;
    b.enabled = enabled;
    b.q = q;
    return b;
}

// The model of a list written in place.
DisplayEQResponse respond(const std::vector<EQBandParam>& bands, double intensity, double sampleRate) {
    return DisplayEQResponse(bands, intensity, sampleRate);
}

TEST(EQDBRangeTest, TwelveOrTwentyFourFromTheStoredGainsOfEnabledBellsAndShelves) {
    struct Case {
        const char* what;
        std::vector<EQBandParam> bands;
        double range;
    };
    const std::vector<Case> cases = {
        {"no bands", {}, 12},
        {"bell +13", {band("m", EQBandType::bell, 1000, 13)}, 24},
        {"bell -12.5", {band("m", EQBandType::bell, 1000, -12.5)}, 24},
        {"bell at exactly 12", {band("m", EQBandType::bell, 1000, 12)}, 12},
        {"bell at 12.01", {band("m", EQBandType::bell, 1000, 12.01)}, 24},
        {"the same bell disabled", {band("m", EQBandType::bell, 1000, 13, false)}, 12},
        {"high-pass of any gain", {band("hp", EQBandType::highpass, 30, 40)}, 12},
        {"low-pass of any gain", {band("lp", EQBandType::lowpass, 18000, -30)}, 12},
        {"high shelf +20", {band("hs", EQBandType::highShelf, 9000, 20)}, 24},
        {"a NaN gain is not a gain", {band("m", EQBandType::bell, 1000, NaN), band("pr", EQBandType::bell, 3000, 3)}, 12},
        {"an infinite gain is not a gain", {band("m", EQBandType::bell, 1000, Inf)}, 12},
    };
    for (const Case& c : cases) EXPECT_EQ(eqDBRange(c.bands), c.range) << c.what;
}

TEST(DisplayEQResponseTest, IntensityScalesBellsAndShelvesButKeepsPassFilterSlopes) {
    const std::vector<EQBandParam> shaped = {band("ls", EQBandType::lowShelf, 100, 6), band("m", EQBandType::bell, 1000, 6),
                                             band("hs", EQBandType::highShelf, 8000, -5)};
    const DisplayEQResponse flat(shaped, 0.0, 48000);
    for (const double f : {20.0, 100.0, 1000.0, 8000.0, 20000.0}) EXPECT_NEAR(flat.gainDB(f), 0.0, 1e-9) << f;

    // A second-order high-pass a decade below its corner: about 40 dB down (the analog prototype
    // (f/fc)^2 / sqrt((1 - (f/fc)^2)^2 + (f/fc)^2 / Q^2) gives -39.8 dB), at any intensity.
    const std::vector<EQBandParam> pass = {band("hp", EQBandType::highpass, 1000, 0)};
    const DisplayEQResponse off(pass, 0.0, 48000), full(pass, 1.0, 48000);
    const double ratio = 0.1;
    const double analog = 20 * std::log10(ratio * ratio / std::sqrt(std::pow(1 - ratio * ratio, 2) + ratio * ratio * 2.0));
    EXPECT_NEAR(off.gainDB(100), analog, 0.3);
    EXPECT_DOUBLE_EQ(off.gainDB(100), full.gainDB(100));
    EXPECT_NEAR(off.gainDB(1000), -3.0103, 0.01);

    // Half intensity: 6 x 0.5^0.8 at the centre of a cookbook bell, whose peak is its gain.
    const std::vector<EQBandParam> bell = {band("m", EQBandType::bell, 1000, 6)};
    EXPECT_NEAR(DisplayEQResponse(bell, 0.5, 48000).gainDB(1000), 3.4462, 0.001);
    EXPECT_NEAR(DisplayEQResponse(bell, 1.0, 48000).gainDB(1000), 6.0, 1e-9);
    // Above 1 counts as 1; not a number as 0.
    EXPECT_NEAR(DisplayEQResponse(bell, 3.0, 48000).gainDB(1000), 6.0, 1e-9);
    EXPECT_NEAR(DisplayEQResponse(bell, NaN, 48000).gainDB(1000), 0.0, 1e-9);
    // Gains beyond 24 dB are drawn at 24.
    EXPECT_NEAR(respond({band("m", EQBandType::bell, 1000, 40)}, 1.0, 48000).gainDB(1000), 24.0, 1e-9);
}

TEST(DisplayEQResponseTest, CornerHeldBelowTheNyquistGuard) {
    // 0.49 x 48000 = 23520 Hz: a 30 kHz low-pass is the 23520 Hz one, 3 dB down there.
    const DisplayEQResponse high = respond({band("lp", EQBandType::lowpass, 30000, 0)}, 1.0, 48000);
    const DisplayEQResponse guard = respond({band("lp", EQBandType::lowpass, 23520, 0)}, 1.0, 48000);
    const DisplayEQResponse below = respond({band("lp", EQBandType::lowpass, 23000, 0)}, 1.0, 48000);
    ASSERT_EQ(high.sections().size(), 1u);
    EXPECT_EQ(high.sections()[0], guard.sections()[0]);
    EXPECT_NE(high.sections()[0], below.sections()[0]);
    EXPECT_NEAR(high.gainDB(23520), -3.0103, 0.01);
    // A rate below 8000 Hz is drawn at 8000 Hz.
    EXPECT_EQ(DisplayEQResponse({}, 1.0, 100).sampleRate(), 8000.0);
    EXPECT_EQ(DisplayEQResponse({}, 1.0, 44100).sampleRate(), 44100.0);
    EXPECT_EQ(DisplayEQResponse({}, 1.0, 44100).gainDB(1000), 0.0);
}

TEST(DisplayEQResponseTest, EqualsTheLiveChainsEQBlockAtTwoHundredFrequencies) {
    std::vector<EQBandParam> bands = {
        band("hp", EQBandType::highpass, 40, 0),
        band("ls", EQBandType::lowShelf, 120, 3.5, true, 0.9),
        band("lm", EQBandType::bell, 300, -4, true, 2.5),
        band("m", EQBandType::bell, 1500, 2),
        band("pr", EQBandType::bell, 3000, 5, false),
        band("hm", EQBandType::bell, 5000, -2.5, true, 0.4),
        band("hs", EQBandType::highShelf, 10000, 4),
        band("lp", EQBandType::lowpass, 19000, 0),
    };
    bands[3].placement = model::EQBandPlacement::post;
    bands[5].scope = model::EQScopeMode::side;
    const double rate = 44100;
    const float intensity = 0.8f;

    std::vector<live::LiveEQBand> liveBands;
    for (const EQBandParam& b : bands) {
        live::LiveEQBand l;
        l.type = static_cast<live::EQBandType>(static_cast<int>(b.type));
        l.freq = b.freq;
        l.gain = b.gain;
        l.q = b.q;
        l.enabled = b.enabled;
        liveBands.push_back(l);
    }
    const LiveEQBlock block = live::LiveEQDesign::makeEQBlock(liveBands, intensity, live::LiveEQPhaseMode::minimum, rate);
    const DisplayEQResponse display(bands, intensity, rate);
    for (int i = 0; i < 200; ++i) {
        const double f = 20.0 * std::pow(1000.0, i / 199.0);
        const std::complex<double> z1 = std::polar(1.0, -2.0 * std::numbers::pi * f / rate);
        double expected = 0.0;
        for (int k = 0; k < block.count; ++k) {
            const VelmarEQBand& s = block.bands[k];
            const std::complex<double> h = (s.b0 + s.b1 * z1 + s.b2 * z1 * z1) / (1.0 + s.a1 * z1 + s.a2 * z1 * z1);
            expected += 20.0 * std::log10(std::abs(h));
        }
        EXPECT_NEAR(display.gainDB(f), expected, 1e-9) << f << " Hz";
    }
}

DynamicEQDisplay oneBand(double amount, double range, int revision, DynamicEQDirection direction = DynamicEQDirection::cut,
                         DynamicEQBandMode mode = DynamicEQBandMode::dynamic) {
    DynamicEQDisplay d;
    d.depths = {amount};
    d.rangeDB = {range};
    d.directions = {direction};
    d.mode = {mode};
    d.processingRevision = revision;
    return d;
}

TEST(DynamicEQDisplayTest, AssignedDepthsByRevisionDirectionAndMode) {
    const double fourDB = -20 * std::log10(1 - 0.369);  // the circuit's largest share
    struct Case {
        const char* what;
        DynamicEQDisplay dynEq;
        double depth;
    };
    const std::vector<Case> cases = {
        {"revision 3 cut, range 12, amount 1", oneBand(1, 12, 3), fourDB},
        {"revision 3 boost, range 12", oneBand(1, 12, 3, DynamicEQDirection::boost), -3.0},
        {"revision 3 boost, range 2", oneBand(1, 2, 3, DynamicEQDirection::boost), -2.0},
        {"revision 2 cut", oneBand(1, 12, 2), 12.0},
        {"revision 2 cut beyond 12", oneBand(1.5, 12, 2), 12.0},
        {"revision 2 boost", oneBand(1, 12, 2, DynamicEQDirection::boost), -3.0},
        {"revision 2 half of 4", oneBand(0.5, 4, 2), 2.0},
        // 4 dB of range would remove 1 - 10^-0.2 = 0.36904 of the band: held to 0.369, then halved.
        {"revision 3 half of 4", oneBand(0.5, 4, 3), -20 * std::log10(1 - 0.369 * 0.5)},
        // 2 dB: (1 - 10^-0.1) x 0.5 removed.
        {"revision 3 half of 2", oneBand(0.5, 2, 3), -20 * std::log10(1 - (1 - std::pow(10.0, -0.1)) * 0.5)},
        // Fixed: the range scaled by the amount, in dB: 2 dB.
        {"revision 3 fixed half of 4", oneBand(0.5, 4, 3, DynamicEQDirection::cut, DynamicEQBandMode::fixed), 2.0},
        {"revision 3 fixed, amount 1, range 2", oneBand(1, 2, 3, DynamicEQDirection::cut, DynamicEQBandMode::fixed), 2.0},
        {"revision 3 fixed, amount 0", oneBand(0, 4, 3, DynamicEQDirection::cut, DynamicEQBandMode::fixed), 0.0},
        {"revision 3 fixed, negative range", oneBand(0.5, -4, 3, DynamicEQDirection::cut, DynamicEQBandMode::fixed), 0.0},
        {"a depth within 0.0001 dB is none", oneBand(0.00001, 4, 2), 0.0},
        {"a NaN amount is none", oneBand(NaN, 4, 3), 0.0},
    };
    for (const Case& c : cases) EXPECT_NEAR(dynEqBandDepth(c.dynEq, 0, {}, true), c.depth, 1e-4) << c.what;
    // Missing entries: range 4, cut, not fixed; no band beyond the depths list.
    DynamicEQDisplay bare;
    bare.depths = {1.0};
    bare.processingRevision = 2;
    EXPECT_NEAR(dynEqBandDepth(bare, 0, {}, true), 4.0, 1e-12);
    EXPECT_EQ(dynEqBandDepth(bare, 1, {}, true), 0.0);
}

TEST(DynamicEQDisplayTest, LiveDepthFollowsTheMeterWithinTheAssignedDepthAndTheGhostShowsTheGap) {
    const DynamicEQDisplay cut = oneBand(0.5, 4, 2);  // 2 dB assigned
    const std::vector<float> silent = {0.0f}, reaching = {2.0f}, over = {5.0f}, lifting = {-1.0f};
    EXPECT_EQ(dynEqBandDepth(cut, 0, silent, false), 0.0);
    EXPECT_TRUE(dynEqGhostNeeded(cut, silent));
    EXPECT_NEAR(dynEqBandDepth(cut, 0, reaching, false), 2.0, 1e-12);
    EXPECT_FALSE(dynEqGhostNeeded(cut, reaching));
    EXPECT_NEAR(dynEqBandDepth(cut, 0, over, false), 2.0, 1e-12);
    EXPECT_EQ(dynEqBandDepth(cut, 0, lifting, false), 0.0);
    EXPECT_TRUE(dynEqGhostNeeded(cut, {}));  // a missing live value reads 0

    const DynamicEQDisplay boost = oneBand(0.5, 4, 2, DynamicEQDirection::boost);  // -2 dB assigned
    EXPECT_NEAR(dynEqBandDepth(boost, 0, std::vector<float>{-5.0f}, false), -2.0, 1e-12);
    EXPECT_NEAR(dynEqBandDepth(boost, 0, std::vector<float>{-1.0f}, false), -1.0, 1e-6);
    EXPECT_EQ(dynEqBandDepth(boost, 0, std::vector<float>{1.0f}, false), 0.0);

    // A fixed band shows its assigned depth whatever the meter says.
    const DynamicEQDisplay fixed = oneBand(0.5, 4, 3, DynamicEQDirection::cut, DynamicEQBandMode::fixed);
    EXPECT_NEAR(dynEqBandDepth(fixed, 0, silent, false), 2.0, 1e-4);
    EXPECT_NEAR(dynEqBandDepth(fixed, 0, over, false), 2.0, 1e-4);
    EXPECT_FALSE(dynEqGhostNeeded(fixed, silent));

    // The ghost's threshold: more than 0.08 dB assigned and apart.
    EXPECT_FALSE(dynEqGhostNeeded(oneBand(0.019, 4, 2), silent));  // 0.076 dB
    EXPECT_TRUE(dynEqGhostNeeded(oneBand(0.021, 4, 2), silent));   // 0.084 dB
    EXPECT_FALSE(dynEqGhostNeeded(oneBand(0.5, 4, 2), std::vector<float>{1.93f}));  // 0.07 apart
    EXPECT_TRUE(dynEqGhostNeeded(oneBand(0.5, 4, 2), std::vector<float>{1.9f}));    // 0.1 apart
    EXPECT_FALSE(dynEqGhostNeeded(DynamicEQDisplay{}, silent));
}

TEST(DynamicEQDisplayTest, ReductionOverFrequency) {
    // A 2 dB bell at 1 kHz, Q 0.7: all of it at the centre; an octave away the Gaussian whose
    // standard deviation is 0.4247 of the bell's bandwidth, N = 2/ln 2 x asinh(1/(2Q)) octaves.
    DynamicEQDisplay bell = oneBand(0.5, 4, 2);
    bell.freq = {1000};
    bell.q = {0.7};
    bell.type = {DynamicEQBandType::bell};
    const double sigma = 0.4247 * 2.0 / std::numbers::ln2 * std::asinh(1.0 / 1.4);
    EXPECT_NEAR(dynEqReduction(bell, 1000, {}, true), 2.0, 1e-9);
    EXPECT_NEAR(dynEqReduction(bell, 2000, {}, true), 2.0 * std::exp(-0.5 / (sigma * sigma)), 1e-6);
    EXPECT_NEAR(dynEqReduction(bell, 500, {}, true), 2.0 * std::exp(-0.5 / (sigma * sigma)), 1e-6);
    EXPECT_EQ(dynEqReduction(bell, 1000, {}, false), 0.0);  // nothing live

    // Older revisions draw shelves as smooth steps: half the depth at the corner.
    DynamicEQDisplay oldShelf = oneBand(0.5, 4, 2);
    oldShelf.freq = {100};
    oldShelf.type = {DynamicEQBandType::low_shelf};
    EXPECT_NEAR(dynEqReduction(oldShelf, 100, {}, true), 1.0, 1e-9);
    EXPECT_NEAR(dynEqReduction(oldShelf, 200, {}, true), 2.0 / 9.0, 1e-9);

    // Revision 3 shelves are the live shelf: the cookbook shelf of slope 1 is half its depth in
    // dB at the corner, all of it far below, none far above.
    DynamicEQDisplay shelf = oneBand(1, 12, 3, DynamicEQDirection::cut, DynamicEQBandMode::fixed);
    shelf.freq = {100};
    shelf.type = {DynamicEQBandType::low_shelf};
    shelf.sampleRate = 48000;
    const double depth = -20 * std::log10(1 - 0.369);
    EXPECT_NEAR(dynEqReduction(shelf, 100, {}, false), depth / 2.0, 0.02);
    EXPECT_NEAR(dynEqReduction(shelf, 5, {}, false), depth, 0.02);
    EXPECT_NEAR(dynEqReduction(shelf, 10000, {}, false), 0.0, 0.01);
    DynamicEQDisplay highShelf = shelf;
    highShelf.type = {DynamicEQBandType::high_shelf};
    highShelf.freq = {5000};
    EXPECT_NEAR(dynEqReduction(highShelf, 20000, {}, false), depth, 0.1);
    EXPECT_NEAR(dynEqReduction(highShelf, 50, {}, false), 0.0, 0.01);
    // Below 8000 Hz the exact shelves contribute nothing.
    shelf.sampleRate = 0;
    EXPECT_EQ(dynEqReduction(shelf, 20, {}, false), 0.0);

    // Missing entries: the default frequencies (Low at 100 Hz ... High at 10 kHz), bells, Q 0.7.
    DynamicEQDisplay six;
    six.depths = {0, 0, 0.5, 0, 0, 0};
    six.processingRevision = 2;
    EXPECT_NEAR(dynEqReduction(six, 1500, {}, true), 2.0, 1e-9);
}

TEST(DynamicEQDisplayTest, TheReductionAtFixedFrequenciesIsThePointwiseOneToTheLastBit) {
    // The curve's samples and a few awkward frequencies (the Nyquist limit, beyond it, zero, not
    // a number), for Dynamic EQs of both laws with bells, shelves, a band without a usable Q or
    // centre, a rate too low for the exact shelves, depths of both signs and zero.
    std::vector<double> frequencies;
    for (int i = 0; i <= EQ_CURVE_LAST_SAMPLE; ++i) frequencies.push_back(eqCurveSampleFrequency(i));
    for (const double f : {24000.0, 30000.0, 0.0, -5.0, NaN}) frequencies.push_back(f);
    struct Case {
        int revision;
        double rate;
        std::vector<DynamicEQBandType> types;
        std::vector<double> q, freq, depths;
    };
    const auto bell = DynamicEQBandType::bell, low = DynamicEQBandType::low_shelf, high = DynamicEQBandType::high_shelf;
    const std::vector<Case> cases = {
        {3, 48000, {low, bell, bell, bell, bell, high}, {0.7, 1.2, 0.7, 2, 0.7, 0.7}, {100, 300, 1500, 3000, 5000, 10000},
         {2.5, 1, 0, 3.5, -2, 1.7}},
        {2, 44100, {low, bell, bell, bell, bell, high}, {0.7, 0.7, 0.7, 0.7, 0.7, 0.7}, {80, 300, 1500, 3000, 5000, 12000},
         {4, 0.5, 2, 0, 1, -3}},
        {3, 6000, {low, bell, bell, bell, bell, high}, {0.7, NaN, 0.7, 0.7, 0.7, 0.7}, {100, 300, -1, 3000, 5000, 10000},
         {2, 2, 2, 2, 2, 2}},
        {3, 96000, {high, low}, {0.7}, {}, {1.5, 2.5, 1}},
    };
    for (const Case& c : cases) {
        DynamicEQDisplay dynEq;
        dynEq.processingRevision = c.revision;
        dynEq.sampleRate = c.rate;
        dynEq.type = c.types;
        dynEq.q = c.q;
        dynEq.freq = c.freq;
        dynEq.depths = std::vector<double>(c.depths.size(), 1.0);
        DynEQReductionSamples samples(dynEq, frequencies);
        std::vector<double> got;
        samples.reduce(c.depths, got);
        ASSERT_EQ(got.size(), frequencies.size());
        for (size_t k = 0; k < frequencies.size(); ++k) {
            const double want = dynEqReductionAt(dynEq, frequencies[k], c.depths);
            EXPECT_EQ(got[k], want) << "revision " << c.revision << " rate " << c.rate << " at " << frequencies[k];
        }
    }
}

TEST(DynamicEQDisplayTest, OneSetOfSamplesFollowsItsDepthsFromCallToCall) {
    // The live curve asks one set of samples for depth after depth: each answer is the pointwise
    // one for that call's depths, whatever the calls before it asked (a shelf's depth kept, moved,
    // taken back to an earlier one, dropped to zero and back; two shelves at one depth).
    std::vector<double> frequencies;
    for (int i = 0; i <= EQ_CURVE_LAST_SAMPLE; ++i) frequencies.push_back(eqCurveSampleFrequency(i));
    const auto bell = DynamicEQBandType::bell, low = DynamicEQBandType::low_shelf, high = DynamicEQBandType::high_shelf;
    DynamicEQDisplay dynEq;
    dynEq.processingRevision = 3;
    dynEq.sampleRate = 48000;
    dynEq.type = {low, bell, bell, bell, bell, high};
    dynEq.q = {0.7, 0.7, 0.7, 0.7, 0.7, 0.7};
    dynEq.freq = {100, 300, 1500, 3000, 5000, 10000};
    dynEq.depths = std::vector<double>(6, 1.0);
    DynEQReductionSamples samples(dynEq, frequencies);
    const std::vector<std::vector<double>> calls = {
        {2.5, 0, 0, 0, 0, 1.0},  {2.5, 0, 0, 0, 0, 1.0},  {2.5, 1, 0, 0, 0, 1.5}, {1.0, 1, 0, 0, 0, 1.5},
        {2.5, 0, 0, 0, 0, 1.0},  {0, 0, 0, 0, 0, 1.0},    {2.5, 0, 0, 0, 0, 0},   {1.7, 0, 0, 0, 0, 1.7},
        {-2, 0, 0, 0, 0, -2},    {1.7, 0, 0, 0, 0, -2},   {1.7, 0, 0, 0, 0, 1.7},
    };
    std::vector<double> got;
    for (size_t call = 0; call < calls.size(); ++call) {
        samples.reduce(calls[call], got);
        ASSERT_EQ(got.size(), frequencies.size());
        for (size_t k = 0; k < frequencies.size(); ++k)
            ASSERT_EQ(got[k], dynEqReductionAt(dynEq, frequencies[k], calls[call])) << "call " << call << " at " << frequencies[k];
    }
}

TEST(EQCurveSegmentsTest, ACurveBeyondTheRangeIsCutOnTheBorder) {
    // Two +10 dB bells on one frequency: a +20 dB peak, drawn in the 12 dB range.
    const std::vector<EQBandParam> bands = {band("a", EQBandType::bell, 1000, 10), band("b", EQBandType::bell, 1000, 10)};
    const DisplayEQResponse response(bands, 1.0, 48000);
    const QRectF plot(36, 18, 600, 200);
    const auto pieces = eqCurveSegments(response, nullptr, plot, 12.0);
    ASSERT_EQ(pieces.size(), 2u);
    EXPECT_NEAR(pieces[0].back().y(), plot.top(), 1e-9);
    EXPECT_NEAR(pieces[1].front().y(), plot.top(), 1e-9);
    for (const auto& piece : pieces) {
        for (const QPointF& p : piece) EXPECT_GE(p.y(), plot.top() - 1e-9);
    }
    // The crossings lie where the curve is 12 dB (interpolated between samples).
    const auto frequencyAt = [&](double x) { return std::pow(10.0, 3.0 * (x - plot.left()) / plot.width() + std::log10(20.0)); };
    EXPECT_NEAR(response.gainDB(frequencyAt(pieces[0].back().x())), 12.0, 0.2);
    EXPECT_NEAR(response.gainDB(frequencyAt(pieces[1].front().x())), 12.0, 0.2);
    // In the 24 dB range the same curve is one piece.
    EXPECT_EQ(eqCurveSegments(response, nullptr, plot, 24.0).size(), 1u);

    // A deep cut ends its pieces on the bottom border.
    const DisplayEQResponse cut = respond({band("a", EQBandType::bell, 1000, -10), band("b", EQBandType::bell, 1000, -10)}, 1.0, 48000);
    const auto low = eqCurveSegments(cut, nullptr, plot, 12.0);
    ASSERT_EQ(low.size(), 2u);
    EXPECT_NEAR(low[0].back().y(), plot.bottom(), 1e-9);
    EXPECT_NEAR(low[1].front().y(), plot.bottom(), 1e-9);

    // The reduction is taken off: a flat curve 20 dB down everywhere has no piece.
    EXPECT_TRUE(eqCurveSegments(DisplayEQResponse({}, 1, 48000), [](double) { return 20.0; }, plot, 12.0).empty());
}

TEST(EQCurveSegmentsTest, AFlatCurveSpansThePlotAndAThirdMore) {
    const auto pieces = eqCurveSegments(DisplayEQResponse({}, 1, 48000), nullptr, QRectF(36, 18, 600, 200), 12.0);
    ASSERT_EQ(pieces.size(), 1u);
    ASSERT_EQ(pieces[0].size(), 521u);
    EXPECT_NEAR(pieces[0].front().x(), 36 - 0.035 * 600, 1e-9);
    EXPECT_NEAR(pieces[0].back().x(), 36 + 1.035 * 600, 1e-9);
    EXPECT_NEAR(pieces[0][260].y(), 118, 1e-9);
}

TEST(EQCurveSegmentsTest, ACurveFilledIntoKeptStorageIsTheOneOfFreshStorage) {
    // Curves of three pieces, one, none and one shorter than the first piece before it, filled one
    // after another into the same storage: each is the curve worked out into empty storage, with
    // the piece sizes counted by hand (the samples inside the 12 dB range, and a border crossing
    // at each end where the curve leaves or re-enters it). A piece or point left over from the
    // curve before shows as a piece too many or a piece too long.
    const QRectF plot(36, 18, 600, 200);
    const auto levels = [](std::vector<std::pair<int, double>> from) {
        // From each starting sample on, its level, to the next one's start.
        std::vector<double> values(EQ_CURVE_LAST_SAMPLE + 1);
        for (size_t k = 0; k < from.size(); ++k) {
            const int end = k + 1 < from.size() ? from[k + 1].first : EQ_CURVE_LAST_SAMPLE + 1;
            for (int i = from[k].first; i < end; ++i) values[static_cast<size_t>(i)] = from[k].second;
        }
        return values;
    };
    struct Step {
        const char* name;
        std::vector<double> values;
        std::vector<size_t> sizes;
    };
    const std::vector<Step> steps = {
        {"three pieces", levels({{0, 0}, {100, 20}, {200, 0}, {300, -20}, {400, 0}}), {101, 102, 122}},
        {"one flat piece", levels({{0, 3}}), {521}},
        {"three again", levels({{0, 0}, {100, 20}, {200, 0}, {300, -20}, {400, 0}}), {101, 102, 122}},
        {"none", levels({{0, 20}}), {}},
        {"one shorter than the first before", levels({{0, 0}, {50, 20}}), {51}},
    };
    std::vector<std::vector<QPointF>> kept;
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        eqCurveSegmentsInto(step.values, plot, 12.0, kept);
        std::vector<size_t> sizes;
        for (const auto& piece : kept) sizes.push_back(piece.size());
        EXPECT_EQ(sizes, step.sizes);
        EXPECT_EQ(kept, eqCurveSegmentsOf(step.values, plot, 12.0));
    }
    // A plot that cannot be drawn leaves no piece of the curve before.
    eqCurveSegmentsInto(steps[0].values, plot, 12.0, kept);
    eqCurveSegmentsInto(steps[0].values, QRectF(36, 18, 0, 200), 12.0, kept);
    EXPECT_TRUE(kept.empty());
}

TEST(EQCurveSegmentsTest, BadInputNeverReachesAPath) {
    const std::vector<EQBandParam> bands = {band("nan", EQBandType::bell, 1000, NaN), band("freq", EQBandType::bell, NaN, 6),
                                            band("q", EQBandType::bell, 1000, 6, true, NaN),
                                            band("inf", EQBandType::highShelf, Inf, 3), band("m", EQBandType::bell, 300, 3)};
    const DisplayEQResponse response(bands, 1.0, 48000);
    EXPECT_EQ(response.sections().size(), 1u);  // only the finite bell
    EXPECT_NEAR(response.gainDB(300), 3.0, 1e-9);
    EXPECT_EQ(response.gainDB(NaN), 0.0);
    const auto pieces = eqCurveSegments(response, [](double) { return NaN; }, QRectF(36, 18, 600, 200), 12.0);
    EXPECT_TRUE(pieces.empty());
    const auto finite = eqCurveSegments(response, nullptr, QRectF(36, 18, 600, 200), 12.0);
    ASSERT_EQ(finite.size(), 1u);
    for (const QPointF& p : finite[0]) EXPECT_TRUE(std::isfinite(p.x()) && std::isfinite(p.y()));
    // A zero-width, empty or non-finite plot, or a range that is not positive: no piece.
    EXPECT_TRUE(eqCurveSegments(response, nullptr, QRectF(36, 18, 0, 200), 12.0).empty());
    EXPECT_TRUE(eqCurveSegments(response, nullptr, QRectF(36, 18, 600, 0), 12.0).empty());
    EXPECT_TRUE(eqCurveSegments(response, nullptr, QRectF(NaN, 18, 600, 200), 12.0).empty());
    EXPECT_TRUE(eqCurveSegments(response, nullptr, QRectF(36, 18, 600, 200), 0.0).empty());
    // The Dynamic EQ's bad entries draw nothing for their band.
    DynamicEQDisplay dynEq = oneBand(0.5, 4, 2);
    dynEq.freq = {NaN};
    EXPECT_EQ(dynEqReduction(dynEq, 1000, {}, true), 0.0);
    dynEq.freq = {1000};
    dynEq.q = {NaN};
    EXPECT_EQ(dynEqReduction(dynEq, 1000, {}, true), 0.0);
    EXPECT_EQ(dynEqBandDepth(oneBand(0.5, 4, 2), 0, std::vector<float>{std::nanf("")}, false), 0.0);
}

TEST(SmoothedPathTest, QuadraticsThroughTheMidpoints) {
    const std::vector<QPointF> three = {{0, 0}, {10, 10}, {20, 0}};
    const QPainterPath path = smoothedPath(three);
    // A move, two quadratics (each stored as one cubic: three elements) and a line.
    ASSERT_EQ(path.elementCount(), 8);
    EXPECT_EQ(QPointF(path.elementAt(0)), QPointF(0, 0));
    EXPECT_EQ(QPointF(path.elementAt(3)), QPointF(5, 5));
    EXPECT_EQ(QPointF(path.elementAt(6)), QPointF(15, 5));
    EXPECT_EQ(path.elementAt(7).type, QPainterPath::LineToElement);
    EXPECT_EQ(QPointF(path.elementAt(7)), QPointF(20, 0));

    const std::vector<QPointF> two = {{0, 0}, {10, 10}};
    const QPainterPath line = smoothedPath(two);
    ASSERT_EQ(line.elementCount(), 2);
    EXPECT_EQ(line.elementAt(1).type, QPainterPath::LineToElement);
    const std::vector<QPointF> one = {{3, 4}};
    EXPECT_EQ(smoothedPath(one).elementCount(), 1);
    EXPECT_TRUE(smoothedPath({}).isEmpty());
}

TEST(EQPlotGeometryTest, AxesOfThePlot) {
    const EQPlotGeometry g = EQPlotGeometry::of(QSizeF(654, 248), 0, 12);
    EXPECT_EQ(g.plot, QRectF(36, 18, 600, 200));
    EXPECT_NEAR(g.x(20), 36, 1e-9);
    EXPECT_NEAR(g.x(20000), 636, 1e-9);
    EXPECT_NEAR(g.x(632.4555320336759), 336, 1e-9);  // the middle decade's middle
    EXPECT_NEAR(g.x(5), 36, 1e-9);
    EXPECT_NEAR(g.x(40000), 636, 1e-9);
    EXPECT_NEAR(g.y(12), 18, 1e-9);
    EXPECT_NEAR(g.y(-30), 218, 1e-9);
    EXPECT_NEAR(g.y(6), 68, 1e-9);
    EXPECT_NEAR(g.frequencyAt(336), 632.4555320336759, 1e-9);
    EXPECT_EQ(EQPlotGeometry::of(QSizeF(654, 248), 48, 12).plot, QRectF(36, 48, 600, 170));
    EXPECT_EQ(EQPlotGeometry::of(QSizeF(0, 0), 0, 12).plot, QRectF(36, 18, 1, 1));
}

}  // namespace eq_display_response_test
}  // namespace velmar::ui::tone
