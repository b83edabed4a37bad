// The quick control catalogue over plain values: positions and value texts on each side of their
// limits, the stored selection's decoding and toggling, the Smart values and the Impact markers.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <vector>

#include "settings/settings_store.h"
#include "ui/studio/studio_control.h"

namespace velmar::ui::studio {
namespace {

using C = StudioControl;

struct NormalizedCase {
    C control;
    double raw;
    double position;
};

TEST(StudioControl, NormalizedMapsTheRangeAndClamps) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const std::vector<NormalizedCase> cases = {
        {C::compression, -5.0, 0.0}, {C::compression, 4.0, 1.0}, {C::compression, 0.25, 0.5},
        {C::width, 100.0, 0.5},      {C::width, 250.0, 1.0},     {C::inputGain, 0.0, 0.5},
        {C::inputGain, -18.0, 0.0},  {C::inputGain, 9.0, 0.75},  {C::monoBass, 125.0, 0.25},
        {C::limiterDrive, 1.5, 0.25}, {C::lowEnd, 0.3, 0.3},     {C::clarity, nan, 0.0},
        {C::air, nan, 0.0},
    };
    for (const NormalizedCase& c : cases)
        EXPECT_DOUBLE_EQ(studioControlNormalized(c.control, c.raw), c.position)
            << studioControlID(c.control).toStdString() << " " << c.raw;
}

TEST(StudioControl, RawFromPositionSquaresAmountsAndRoundsMonoBassWithItsOffZone) {
    const std::vector<NormalizedCase> cases = {
        // {control, expected raw, position}
        {C::compression, 0.25, 0.5}, {C::air, 1.0, 1.0},          {C::clarity, 0.5, 0.5},
        {C::monoBass, 0.0, 0.039},   {C::monoBass, 20.0, 0.04},    {C::monoBass, 250.0, 0.5},
        {C::monoBass, 500.0, 1.7},   {C::monoBass, 0.0, -1.0},     {C::monoBass, 63.0, 0.125},
        {C::width, 50.0, 0.25},      {C::inputGain, -18.0, -0.5},  {C::inputGain, 0.0, 0.5},
        {C::limiterDrive, 6.0, 1.0},
    };
    for (const NormalizedCase& c : cases)
        EXPECT_NEAR(studioControlRaw(c.control, c.position), c.raw, 1e-12)
            << studioControlID(c.control).toStdString() << " " << c.position;
    EXPECT_EQ(studioControlRaw(C::compression, std::numeric_limits<double>::quiet_NaN()), 0.0);
}

struct DisplayCase {
    C control;
    double raw;
    const char* text;
};

TEST(StudioControl, DisplayWritesTheClampedValueWithItsUnit) {
    const std::vector<DisplayCase> cases = {
        {C::monoBass, 19.9, "Off"},   {C::monoBass, 20.0, "20 Hz"},   {C::monoBass, 600.0, "500 Hz"},
        {C::monoBass, -3.0, "Off"},   {C::monoBass, 120.0, "120 Hz"}, {C::inputGain, -18.0, "-18.0 dB"},
        {C::inputGain, 25.0, "18.0 dB"}, {C::inputGain, 4.5, "4.5 dB"}, {C::inputGain, -3.0, "-3.0 dB"},
        {C::width, 100.0, "100%"},    {C::compression, 0.25, "25%"},   {C::compression, 2.0, "100%"},
        {C::lowEnd, 0.4, "40%"},      {C::limiterDrive, 1.5, "1.5 dB"}, {C::limiterDrive, -1.0, "0.0 dB"},
    };
    for (const DisplayCase& c : cases)
        EXPECT_EQ(studioControlDisplay(c.control, c.raw), QString::fromUtf8(c.text))
            << studioControlID(c.control).toStdString() << " " << c.raw;
    // A position's value text goes through its raw value.
    EXPECT_EQ(studioControlDisplay(C::compression, studioControlRaw(C::compression, 0.5)), "25%");
}

TEST(StudioControl, IdentifiersTitlesAndGuidance) {
    ASSERT_EQ(kStudioControls.size(), 12u);
    EXPECT_EQ(studioControlTitle(kStudioControls.front()), "Mono Bass");
    EXPECT_EQ(studioControlTitle(kStudioControls.back()), "Input Gain");
    for (C control : kStudioControls) EXPECT_EQ(studioControlNamed(studioControlID(control)), control);
    EXPECT_EQ(studioControlNamed(u"MonoBass"), std::nullopt);
    EXPECT_EQ(studioControlNamed(u" air"), std::nullopt);
    EXPECT_TRUE(studioControlGuidance(C::compression2).contains(QChar(0x2019)));
    EXPECT_TRUE(studioControlGuidance(C::clarity).contains(QChar(0x2019)));
    EXPECT_FALSE(studioControlGuidance(C::air).contains(QLatin1Char('\'')));
}

TEST(StudioControl, WritesReachTheirSettingAndClarityKeepsItsOtherFields) {
    settings::SettingsStore store;
    model::ClaritySettings clarity = store.clarity();
    clarity.enabled = true;
    store.setClarity(clarity);
    writeStudioControl(C::clarity, store, 0.8);
    EXPECT_TRUE(store.clarity().enabled);
    EXPECT_DOUBLE_EQ(store.clarity().amount, 0.8);
    writeStudioControl(C::monoBass, store, 123.4);
    writeStudioControl(C::limiterDrive, store, 2.5);
    const model::LiveSettings s = store.liveSettings();
    EXPECT_DOUBLE_EQ(studioControlValue(C::monoBass, s), 123.4);
    EXPECT_DOUBLE_EQ(s.limiterPushDB, 2.5);
    EXPECT_DOUBLE_EQ(studioControlValue(C::clarity, s), 0.8);
}

TEST(StudioControl, RunningStateReadsOnlyItsOwnSwitches) {
    settings::SettingsStore store;
    model::LiveSettings s = store.liveSettings();
    s.stereoEnabled = false;
    s.colorEnabled = false;
    s.analogDepthEnabled = true;
    EXPECT_FALSE(studioControlEnabled(C::monoBass, s));
    EXPECT_FALSE(studioControlEnabled(C::width, s));
    EXPECT_FALSE(studioControlEnabled(C::color, s));
    EXPECT_TRUE(studioControlEnabled(C::depth, s));  // Analog Depth does not follow Saturation
    EXPECT_TRUE(studioControlEnabled(C::inputGain, s));
    s.colorEnabled = true;
    s.saturatorMultiband = true;
    EXPECT_FALSE(studioControlEnabled(C::color, s));
    s.dynamicsEnabled = true;
    s.compressionEnabled = false;
    EXPECT_FALSE(studioControlEnabled(C::compression2, s));
    EXPECT_TRUE(studioControlEnabled(C::lowEnd, s));
    s.clarity.enabled = false;
    EXPECT_FALSE(studioControlEnabled(C::clarity, s));
}

struct DecodeCase {
    const char* text;
    std::vector<C> controls;
};

TEST(StudioQuickSelection, DecodeTakesExactKnownNamesOnceAndAtMostFour) {
    const std::vector<DecodeCase> cases = {
        {"", {}},
        {"air,air,width", {C::air, C::width}},
        {"air, width", {C::air}},
        {",,clarity,", {C::clarity}},
        {"x,monoBass,width,color,depth,air", {C::monoBass, C::width, C::color, C::depth}},
        {"Air,AIR", {}},
        {"monoBass,compression,limiterDrive", {C::monoBass, C::compression, C::limiterDrive}},
    };
    for (const DecodeCase& c : cases)
        EXPECT_EQ(StudioQuickSelection::decode(QString::fromUtf8(c.text)), c.controls) << c.text;
}

struct ToggleCase {
    C control;
    const char* text;
    const char* result;
};

TEST(StudioQuickSelection, ToggledPinsUnpinsAndNormalises) {
    const std::vector<ToggleCase> cases = {
        {C::air, StudioQuickSelection::DEFAULT_TEXT, "monoBass,compression,limiterDrive,air"},
        {C::air, "monoBass,width,color,depth", "monoBass,width,color,depth"},
        {C::monoBass, "monoBass", ""},
        {C::width, "monoBass,width,color,depth", "monoBass,color,depth"},
        {C::air, "", "air"},
        {C::width, "x, air,air,clarity", "air,clarity,width"},
    };
    for (const ToggleCase& c : cases)
        EXPECT_EQ(StudioQuickSelection::toggled(c.control, QString::fromUtf8(c.text)), QString::fromUtf8(c.result))
            << c.text;
}

model::SmartRecommendationState recommendation() {
    model::SmartRecommendationState r;
    r.bassMono = 117.3;
    r.widthPct = 120.0;
    r.compression = 0.4;
    r.impactLowAttack = -1.0;
    r.impactMidAttack = 0.0;
    r.impactHighAttack = 1.0;
    r.impactMidSustain = 0.5;
    return r;
}

TEST(StudioControl, SmartRawNeedsACapturedRecommendationAndAnOpenSection) {
    for (C control : kStudioControls) EXPECT_EQ(studioControlSmartRaw(control, std::nullopt, {}), std::nullopt);
    const auto r = std::optional(recommendation());
    EXPECT_EQ(studioControlSmartRaw(C::monoBass, r, {}), 117.3);
    EXPECT_EQ(studioControlSmartRaw(C::monoBass, r, {model::SmartSection::stereo}), std::nullopt);
    EXPECT_EQ(studioControlSmartRaw(C::width, r, {model::SmartSection::stereo}), std::nullopt);
    EXPECT_EQ(studioControlSmartRaw(C::compression, r, {model::SmartSection::stereo}), 0.4);
    // Optional fields the recommendation does not hold give no Smart value.
    EXPECT_EQ(studioControlSmartRaw(C::depth, r, {}), std::nullopt);
    EXPECT_EQ(studioControlSmartRaw(C::air, r, {}), std::nullopt);
    EXPECT_EQ(studioControlSmartRaw(C::clarity, r, {}), std::nullopt);
}

TEST(StudioImpactReference, MapsTheImpactRangeOntoTheKnob) {
    const auto r = std::optional(recommendation());
    EXPECT_EQ(studioImpactReference(3, false, r, {}), std::nullopt);
    EXPECT_EQ(studioImpactReference(-1, false, r, {}), std::nullopt);
    EXPECT_EQ(studioImpactReference(0, false, r, {}), 0.0);
    EXPECT_EQ(studioImpactReference(1, false, r, {}), 0.5);
    EXPECT_EQ(studioImpactReference(2, false, r, {}), 1.0);
    EXPECT_EQ(studioImpactReference(1, true, r, {}), 0.75);
    EXPECT_EQ(studioImpactReference(1, false, std::nullopt, {}), std::nullopt);
    EXPECT_EQ(studioImpactReference(1, false, r, {model::SmartSection::dynamics}), std::nullopt);
    auto infinite = recommendation();
    infinite.impactLowSustain = std::numeric_limits<double>::infinity();
    EXPECT_EQ(studioImpactReference(0, true, infinite, {}), std::nullopt);
}

}  // namespace
}  // namespace velmar::ui::studio
