// The Guided finish: the fine-tune trims of the model around a Smart baseline (and around the
// neutral values without one), the audible story over plain settings, and the views over a
// model without an engine: the fine-tune block and its status, the processing details, the
// delivery summary and the finish bar.
#include <QApplication>
#include <QSettings>
#include <QTemporaryDir>
#include <QThreadPool>

#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QTest>

#include "document/app_model.h"
#include "document/review/full_song_review.h"
#include "document/smart/smart_verification.h"
#include "support/offline_model.h"
#include "ui/guided/guided_audible_story.h"
#include "ui/guided/guided_delivery_summary.h"
#include "ui/guided/guided_details.h"
#include "ui/guided/guided_finish_bar.h"
#include "ui/guided/guided_mastering_view.h"
#include "ui/kit/buttons.h"
#include "ui/kit/mini_slider.h"
#include "ui/kit/text.h"
#include "ui/main/content_view.h"
#include "ui/main/main_screen.h"
#include "ui/main/main_window_state.h"
#include "unit/comma_locale.h"
#include "view_test.h"

namespace velmar::ui::guided {
namespace guided_finish_test {

using main::ProcessingTab;

// ---- The audible story over plain settings ----

// Every shaping value neutral: EQ gains 0 dB, amounts 0, widths 100 %, every switch on.
model::LiveSettings flatSettings() {
    model::LiveSettings s;
    s.eqBands = model::defaultEQBands();
    for (model::EQBandParam& band : s.eqBands) band.enabled = true;
    s.toneEnabled = s.characterEnabled = s.dynamicsEnabled = s.stereoEnabled = s.colorEnabled = true;
    s.cleanupEnabled = s.smoothnessEnabled = s.airEnabled = s.compressionEnabled = s.lowEndLevelerEnabled = true;
    s.drive = 0.0;
    s.analogDepthEnabled = true;
    s.analogDepth = 0.0;
    return s;
}

void setGain(model::LiveSettings& s, const std::string& id, double gain, bool enabled = true) {
    for (model::EQBandParam& band : s.eqBands) {
        if (band.id == id) {
            band.gain = gain;
            band.enabled = enabled;
        }
    }
}

std::vector<std::string> moveIDs(const model::LiveSettings& s) {
    std::vector<std::string> ids;
    for (const GuidedAudibleMove& move : GuidedAudibleStory::moves(s)) ids.push_back(move.id);
    return ids;
}

TEST(GuidedAudibleStory, EachMoveFollowsItsStrictThresholdAndSectionSwitch) {
    using Edit = std::function<void(model::LiveSettings&)>;
    struct Case {
        const char* what;
        Edit edit;
        std::vector<std::string> expected;
    };
    const std::vector<Case> cases = {
        {"flat", [](model::LiveSettings&) {}, {}},
        {"ls -0.6", [](model::LiveSettings& s) { setGain(s, "ls", -0.6); }, {"low-cut"}},
        {"ls -0.5 exactly", [](model::LiveSettings& s) { setGain(s, "ls", -0.5); }, {}},
        {"ls and lm +0.3 each", [](model::LiveSettings& s) { setGain(s, "ls", 0.3), setGain(s, "lm", 0.3); },
         {"low-boost"}},
        {"a disabled ls", [](model::LiveSettings& s) { setGain(s, "ls", -3.0, false); }, {}},
        {"the m band", [](model::LiveSettings& s) { setGain(s, "m", 6.0); }, {}},
        {"pr, hm, hs +0.25 each", [](model::LiveSettings& s) { setGain(s, "pr", 0.25), setGain(s, "hm", 0.25), setGain(s, "hs", 0.25); },
         {"high-boost"}},
        {"hs -0.7 exactly", [](model::LiveSettings& s) { setGain(s, "hs", -0.7); }, {}},
        {"Tone's own shelf +0.8", [](model::LiveSettings& s) { s.eqBands = document::guidedToneBands(s.eqBands, 0.8); },
         {"high-boost"}},
        {"hs -0.8", [](model::LiveSettings& s) { setGain(s, "hs", -0.8); }, {"high-cut"}},
        {"tone off", [](model::LiveSettings& s) { setGain(s, "ls", -3.0), s.toneEnabled = false; }, {}},
        {"low cut and high boost in order", [](model::LiveSettings& s) { setGain(s, "hs", 2.0), setGain(s, "lm", -1.0); },
         {"low-cut", "high-boost"}},
        {"character", [](model::LiveSettings& s) { s.deMud = 0.09, s.soothe = 0.09, s.air = 0.09; },
         {"cleanup", "resonance", "air"}},
        {"character at 0.08", [](model::LiveSettings& s) { s.deMud = 0.08, s.soothe = 0.08, s.air = 0.08; }, {}},
        {"character off", [](model::LiveSettings& s) { s.deMud = s.soothe = s.air = 0.5, s.characterEnabled = false; },
         {}},
        {"air switch off", [](model::LiveSettings& s) { s.air = 0.5, s.airEnabled = false; }, {}},
        {"second compressor", [](model::LiveSettings& s) { s.compression2 = 0.07; }, {"compression"}},
        {"compression at 0.06", [](model::LiveSettings& s) { s.compression = 0.06; }, {}},
        {"low-end leveler", [](model::LiveSettings& s) { s.bassControlAmount = 0.07; }, {"low-level"}},
        {"dynamics off", [](model::LiveSettings& s) { s.compression = 0.5, s.dynamicsEnabled = false; }, {}},
        {"mono bass", [](model::LiveSettings& s) { s.bassMono = 0.09; }, {"mono-bass"}},
        {"mean width 105", [](model::LiveSettings& s) { s.widthLowPct = 90, s.widthLowMidPct = 100, s.widthHighMidPct = 110, s.widthHighPct = 120; },
         {}},
        {"mean width 95", [](model::LiveSettings& s) { s.widthLowPct = s.widthLowMidPct = s.widthHighMidPct = s.widthHighPct = 95; }, {}},
        {"mean width 105.25", [](model::LiveSettings& s) { s.widthHighPct = 121; }, {"wider"}},
        {"mean width 94.75", [](model::LiveSettings& s) { s.widthLowPct = 79; }, {"narrower"}},
        {"stereo off", [](model::LiveSettings& s) { s.bassMono = 0.5, s.widthHighPct = 200, s.stereoEnabled = false; }, {}},
        {"single-band drive", [](model::LiveSettings& s) { s.drive = 0.07, s.colorMix = 0.02; }, {"saturation"}},
        {"drive with the mix at 0.01", [](model::LiveSettings& s) { s.drive = 0.5, s.colorMix = 0.01; }, {}},
        {"multiband: one live band", [](model::LiveSettings& s) {
             s.saturatorMultiband = true;
             s.drive = 0.0;
             for (auto& band : s.saturatorBands) band.drive = 0.0;
             s.saturatorBands[1].drive = 0.002;
             s.saturatorBands[1].mix = 0.002;
         }, {"saturation"}},
        {"multiband: the live band bypassed", [](model::LiveSettings& s) {
             s.saturatorMultiband = true;
             for (auto& band : s.saturatorBands) band.drive = 0.0;
             s.saturatorBands[1].drive = 0.5;
             s.saturatorBands[1].bypass = true;
             s.drive = 0.5;
         }, {}},
        {"analog depth with colour off", [](model::LiveSettings& s) { s.analogDepth = 0.061, s.colorEnabled = false; },
         {"analog"}},
        {"analog depth 0.06", [](model::LiveSettings& s) { s.analogDepth = 0.06; }, {}},
        {"analog depth switched off", [](model::LiveSettings& s) { s.analogDepth = 0.5, s.analogDepthEnabled = false; },
         {}},
    };
    for (const Case& c : cases) {
        model::LiveSettings s = flatSettings();
        for (auto& band : s.saturatorBands) band.drive = 0.0;
        c.edit(s);
        EXPECT_EQ(moveIDs(s), c.expected) << c.what;
    }
}

TEST(GuidedAudibleStory, EverythingOnGivesElevenMovesInOrderWithTheirWordsAndTabs) {
    model::LiveSettings s = flatSettings();
    setGain(s, "ls", 2.0);
    setGain(s, "hs", -2.0);
    s.deMud = s.soothe = s.air = 0.5;
    s.compression = 0.5;
    s.compressionMode = "punchy";
    s.bassControlAmount = 0.5;
    s.bassMono = 0.5;
    s.widthLowPct = s.widthLowMidPct = s.widthHighMidPct = s.widthHighPct = 130;
    s.drive = 0.5;
    s.colorMix = 1.0;
    s.analogDepth = 0.5;
    const std::vector<GuidedAudibleMove> moves = GuidedAudibleStory::moves(s);
    const std::vector<std::string> ids{"low-boost", "high-cut", "cleanup", "resonance", "air", "compression",
                                       "low-level", "mono-bass", "wider", "saturation", "analog"};
    ASSERT_EQ(moves.size(), ids.size());
    for (size_t i = 0; i < ids.size(); ++i) EXPECT_EQ(moves[i].id, ids[i]);
    EXPECT_EQ(moves[0], (GuidedAudibleMove{"low-boost", "Added low-end weight", "Bass and warmth were lifted.",
                                           "waveform.path", ProcessingTab::tone}));
    EXPECT_EQ(moves[1].title, "Smoothed the top end");
    EXPECT_EQ(moves[1].icon, "sparkles");
    EXPECT_EQ(moves[4].icon, "wind");
    EXPECT_EQ(moves[4].tab, ProcessingTab::character);
    EXPECT_EQ(moves[5].title, "Kept hits forward");
    EXPECT_EQ(moves[5].tab, ProcessingTab::dynamics);
    EXPECT_EQ(moves[8].title, "Gently widened the image");
    EXPECT_EQ(moves[8].tab, ProcessingTab::stereo);
    EXPECT_EQ(moves[10], (GuidedAudibleMove{"analog", "Added analog depth", "The analog circuit is active.",
                                            "dial.high", ProcessingTab::color}));
    // Punchy only names the first compressor's move.
    s.compression = 0.0;
    s.compression2 = 0.5;
    EXPECT_EQ(GuidedAudibleStory::moves(s)[5].title, "Controlled level movement");
}

// ---- The trims over the model ----

// Records the style and target each Smart Analysis was asked to keep; starts nothing.
class GuidedFinishAnalysis final : public document::SmartAnalysisRun {
public:
    void analyzeAudio(document::AppModel&, const std::optional<model::CustomPresetSettings>&,
                      const std::optional<std::string>& style, const std::optional<model::MasterTarget>& target) override {
        styles.push_back(style);
        targets.push_back(target);
    }
    std::vector<std::optional<std::string>> styles;
    std::vector<std::optional<model::MasterTarget>> targets;
};

class GuidedTrimTest : public testing::ViewTest {
protected:
    void SetUp() override {
        ViewTest::SetUp();
        ASSERT_TRUE(dir.isValid());
        prefs = std::make_unique<QSettings>(dir.filePath("prefs.ini"), QSettings::IniFormat);
        document::AppModelServices services = test::offlineModelServices(prefs.get(), &scheduler(), dir.path());
        services.smartAnalysis = analysis;
        model = std::make_unique<document::AppModel>(std::move(services));
    }
    void TearDown() override {
        QThreadPool::globalInstance()->waitForDone();
        model.reset();
        ViewTest::TearDown();
    }
    // A baseline holding these recommended values (the rest as captured from the settings).
    void baseline(std::optional<double> air, double soothe, double widthPct, double attack = 0.0) {
        model->captureSmartRecommendationState();
        model::SmartRecommendationState state = *model->smartRecommendationState();
        state.air = air;
        state.soothe = soothe;
        state.widthPct = widthPct;
        state.impactLowAttack = state.impactMidAttack = state.impactHighAttack = attack;
        model->setSmartRecommendationState(state);
    }
    settings::SettingsStore& store() { return model->settings(); }

    QTemporaryDir dir;
    std::unique_ptr<QSettings> prefs;
    std::shared_ptr<GuidedFinishAnalysis> analysis = std::make_shared<GuidedFinishAnalysis>();
    std::unique_ptr<document::AppModel> model;
};

// The gain of Tone's own shelf in the store's tonal EQ; NaN without one.
double toneGain(settings::SettingsStore& s) {
    for (const model::EQBandParam& band : s.eqBands()) {
        if (band.id == "tone") return band.gain;
    }
    return std::nan("");
}

TEST_F(GuidedTrimTest, ToneIsAStereoShelfOfItsOwnTwoDbEachWayAndPutsAirAndSmoothnessBack) {
    // The recommended EQ's own shelf works on the side only; Tone leaves it as it is.
    std::vector<model::EQBandParam> recommended = model::defaultEQBands();
    for (model::EQBandParam& band : recommended) {
        if (band.id == "hs") band.gain = 1.5, band.scope = model::EQScopeMode::side;
        band.scopeRouting = model::EQScopeRoutingMode::perBand;
    }
    store().setEqBands(recommended);
    baseline(0.3, 0.2, 100.0);
    store().setToneEnabled(false);
    store().setAir(0.9);
    store().setSoothe(0.6);
    model->setGuidedToneTrim(1.0);
    ASSERT_EQ(store().eqBands().size(), recommended.size() + 1);
    const model::EQBandParam& shelf = store().eqBands().back();
    EXPECT_EQ(shelf.id, "tone");
    EXPECT_EQ(shelf.type, model::EQBandType::highShelf);
    EXPECT_DOUBLE_EQ(shelf.freq, 10000.0);
    EXPECT_DOUBLE_EQ(shelf.gain, 2.0);  // Airy
    EXPECT_EQ(shelf.scope, model::EQScopeMode::stereo);
    EXPECT_EQ(shelf.scopeRouting, model::EQScopeRoutingMode::perBand);
    EXPECT_TRUE(shelf.enabled);
    EXPECT_TRUE(std::equal(recommended.begin(), recommended.end(), store().eqBands().begin()));
    EXPECT_TRUE(store().toneEnabled());
    EXPECT_DOUBLE_EQ(store().air(), 0.3);
    EXPECT_DOUBLE_EQ(store().soothe(), 0.2);
    EXPECT_NEAR(model->guidedToneTrim(), 1.0, 1e-12);
    model->setGuidedToneTrim(-0.6);
    EXPECT_NEAR(toneGain(store()), -1.2, 1e-12);
    EXPECT_NEAR(model->guidedToneTrim(), -0.6, 1e-12);
    model->setGuidedToneTrim(-1.0);
    EXPECT_DOUBLE_EQ(toneGain(store()), -2.0);  // Soft
    // Back to 0: exactly the recommended list.
    model->setGuidedToneTrim(0.0);
    EXPECT_EQ(store().eqBands(), recommended);
    EXPECT_DOUBLE_EQ(model->guidedToneTrim(), 0.0);
}

TEST_F(GuidedTrimTest, ToneHoldsItsShelfToTheLimitAndReadsBackWhatItReached) {
    store().setEqBands(document::guidedToneBands(store().eqBands(), 11.0));
    baseline(std::nullopt, 0.0, 100.0);
    EXPECT_DOUBLE_EQ(model->guidedToneTrim(), 0.0);  // the baseline holds the shelf already
    model->setGuidedToneTrim(1.0);
    EXPECT_DOUBLE_EQ(toneGain(store()), 12.0);
    EXPECT_NEAR(model->guidedToneTrim(), 0.5, 1e-12);
    model->setGuidedToneTrim(0.0);
    EXPECT_DOUBLE_EQ(toneGain(store()), 11.0);
}

TEST_F(GuidedTrimTest, WidthClampsTo200AndReadsTheRestOfTheRange) {
    baseline(std::nullopt, 0.0, 190.0);
    model->setGuidedWidthTrim(1.0);
    EXPECT_DOUBLE_EQ(store().widthPct(), 200.0);
    EXPECT_DOUBLE_EQ(model->guidedWidthTrim(), 0.5);
    model->setGuidedWidthTrim(-1.0);
    EXPECT_DOUBLE_EQ(store().widthPct(), 170.0);
    EXPECT_DOUBLE_EQ(model->guidedWidthTrim(), -1.0);
    // Beyond the range the argument is held to it first.
    model->setGuidedWidthTrim(-7.0);
    EXPECT_DOUBLE_EQ(store().widthPct(), 170.0);
}

TEST_F(GuidedTrimTest, WithoutABaselineTheNeutralValuesStandIn) {
    ASSERT_FALSE(model->smartRecommendationState());
    store().setWidthPct(150.0);
    store().setEqBands(document::guidedToneBands(store().eqBands(), 0.4));
    EXPECT_DOUBLE_EQ(model->guidedWidthTrim(), 1.0);  // (150 - 100) / 20, held to 1
    EXPECT_NEAR(model->guidedToneTrim(), 0.2, 1e-12);  // 0.4 dB of Tone's shelf over none
    model->setGuidedWidthTrim(0.0);
    EXPECT_DOUBLE_EQ(store().widthPct(), 100.0);
    store().setAir(0.3);
    store().setSoothe(0.2);
    model->setGuidedToneTrim(0.0);
    EXPECT_TRUE(std::isnan(toneGain(store())));  // no shelf left
    EXPECT_EQ(store().eqBands(), model::defaultEQBands());
    EXPECT_DOUBLE_EQ(store().air(), 0.0);
    EXPECT_DOUBLE_EQ(store().soothe(), 0.0);
}

TEST_F(GuidedTrimTest, AStudioEditShowsInTheTrimAndTheSliderReplacesIt) {
    baseline(0.0, 0.4, 100.0);
    EXPECT_NEAR(model->guidedToneTrim(), 0.0, 1e-12);
    store().setEqBands(document::guidedToneBands(store().eqBands(), -0.4));
    EXPECT_NEAR(model->guidedToneTrim(), -0.2, 1e-12);
    model->setGuidedToneTrim(0.2);
    EXPECT_NEAR(toneGain(store()), 0.4, 1e-12);
    EXPECT_NEAR(model->guidedToneTrim(), 0.2, 1e-12);
    // An edit of the air or the smoothness is no Tone trim any more.
    store().setSoothe(0.9);
    EXPECT_NEAR(model->guidedToneTrim(), 0.2, 1e-12);
}

TEST_F(GuidedTrimTest, PunchMovesTheThreeAttacksAndTurnsItsSectionsOn) {
    baseline(std::nullopt, 0.0, 100.0, 0.9);
    store().setDynamicsEnabled(false);
    store().setImpactEnabled(false);
    store().setToneEnabled(false);
    store().setStereoEnabled(false);
    model->setGuidedPunchTrim(0.8);
    EXPECT_TRUE(store().dynamicsEnabled());
    EXPECT_TRUE(store().impactEnabled());
    EXPECT_DOUBLE_EQ(store().impactLowAttack(), 1.0);  // 0.9 + 0.2, held to 1
    EXPECT_DOUBLE_EQ(store().impactMidAttack(), 1.0);
    EXPECT_DOUBLE_EQ(store().impactHighAttack(), 1.0);
    EXPECT_NEAR(model->guidedPunchTrim(), 0.4, 1e-12);
    model->setGuidedPunchTrim(-0.4);
    EXPECT_NEAR(store().impactMidAttack(), 0.8, 1e-12);
    EXPECT_NEAR(model->guidedPunchTrim(), -0.4, 1e-12);
    // Back to 0: exactly the recommendation, the sections stay on.
    model->setGuidedPunchTrim(0.0);
    EXPECT_DOUBLE_EQ(store().impactLowAttack(), 0.9);
    EXPECT_TRUE(store().dynamicsEnabled());
    EXPECT_TRUE(store().impactEnabled());
    // The other trims switch their own sections on.
    model->setGuidedToneTrim(0.1);
    model->setGuidedWidthTrim(0.1);
    EXPECT_TRUE(store().toneEnabled());
    EXPECT_TRUE(store().stereoEnabled());
}

TEST_F(GuidedTrimTest, ANewBaselineFromTheCurrentSettingsReadsZero) {
    store().setWidthPct(140.0);
    store().setAir(0.6);
    store().setImpactHighAttack(0.3);
    model->captureSmartRecommendationState();
    EXPECT_DOUBLE_EQ(model->guidedToneTrim(), 0.0);
    EXPECT_DOUBLE_EQ(model->guidedPunchTrim(), 0.0);
    EXPECT_DOUBLE_EQ(model->guidedWidthTrim(), 0.0);
}

// ---- Texts ----

TEST(GuidedFinishTexts, TrimTextsAndTheFineTuneStatusFollowTheSmartBand) {
    test::CommaLocale comma;
    EXPECT_EQ(guidedTrimText(0.0), "Smart");
    EXPECT_EQ(guidedTrimText(0.02), "Smart");
    EXPECT_EQ(guidedTrimText(-0.0249), "Smart");
    EXPECT_EQ(guidedTrimText(0.03), "+3%");
    EXPECT_EQ(guidedTrimText(0.4), "+40%");
    EXPECT_EQ(guidedTrimText(-0.2), "-20%");
    EXPECT_EQ(guidedTrimText(-1.0), "-100%");
    EXPECT_EQ(guidedFineTuneStatus(0.02, -0.01, 0.0249), "Optional");
    EXPECT_EQ(guidedFineTuneStatus(0.3, 0.0, -0.1), "Tone +30% · Width -10%");
    EXPECT_EQ(guidedFineTuneStatus(0.02, 0.03, 0.0), "Punch +3%");
    EXPECT_EQ(guidedFigure(-13.96), "-14.0");
    EXPECT_EQ(guidedFigure(-0.04), "-0.0");
    EXPECT_EQ(guidedFigure(-1.0), "-1.0");
}

// ---- The delivery summary's reading ----

model::ReleaseCheckItem check(model::ReleaseCheckSeverity severity, const char* title, const char* message) {
    model::ReleaseCheckItem item;
    item.severity = severity;
    item.title = title;
    item.message = message;
    return item;
}

model::Analysis measured(double lufs, double peak) {
    model::Analysis a;
    a.lufs = lufs;
    a.truePeakDB = peak;
    return a;
}

GuidedDeliveryInputs streamingInputs() {
    GuidedDeliveryInputs in;
    in.target = *model::MasterTarget::withID("streaming");
    in.canMeasure = true;
    return in;
}

TEST(GuidedDeliveryReading, NothingMeasuredShowsTheTargetAndInvitesAMeasurement) {
    GuidedDeliveryInputs in = streamingInputs();
    GuidedDeliveryReading r = GuidedDeliveryReading::of(in);
    EXPECT_EQ(r.title, "Ready to measure");
    EXPECT_EQ(r.sentence, "Measure the full render to check loudness and peaks.");
    EXPECT_EQ(r.tone, GuidedDeliveryReading::Tone::accent);
    EXPECT_EQ(r.symbol, std::optional<QString>("waveform.badge.magnifyingglass"));
    EXPECT_EQ(r.loudnessTitle, "Loudness target");
    EXPECT_EQ(r.loudnessValue, "-14.0");
    EXPECT_EQ(r.loudnessDetail, QString::fromStdString(in.target.label));
    EXPECT_EQ(r.peakTitle, "Peak ceiling");
    EXPECT_EQ(r.peakValue, guidedFigure(in.target.ceilingDBTP));
    EXPECT_EQ(r.peakDetail, "Delivery setting");
    EXPECT_FALSE(r.measured);
    EXPECT_EQ(r.measureTitle, "Measure master");
    EXPECT_TRUE(r.measureEnabled);
    EXPECT_FALSE(r.showsStemChip);
    in.loudnessEnabled = false;
    EXPECT_EQ(GuidedDeliveryReading::of(in).loudnessDetail, "Loudness bypassed");
}

TEST(GuidedDeliveryReading, ACurrentRenderIsJudgedByItsFailuresThenItsWarnings) {
    using Severity = model::ReleaseCheckSeverity;
    GuidedDeliveryInputs in = streamingInputs();
    in.currentRender = measured(-13.96, -0.04);
    in.releaseChecks = {check(Severity::pass, "True peak", "Fine."),
                        check(Severity::warn, "Low end", "Bass is heavy."),
                        check(Severity::fail, "Loudness", "Too loud for the target.")};
    GuidedDeliveryReading r = GuidedDeliveryReading::of(in);
    EXPECT_EQ(r.title, "Needs attention before export");
    EXPECT_EQ(r.sentence, "Too loud for the target.");
    EXPECT_EQ(r.tone, GuidedDeliveryReading::Tone::warning);
    EXPECT_EQ(r.symbol, std::optional<QString>("exclamationmark.triangle"));
    EXPECT_EQ(r.loudnessTitle, "Measured loudness");
    EXPECT_EQ(r.loudnessValue, "-14.0");
    EXPECT_EQ(r.loudnessDetail, "Target -14.0 LUFS");
    EXPECT_EQ(r.peakTitle, "Measured peak");
    EXPECT_EQ(r.peakValue, "-0.0");
    EXPECT_EQ(r.peakDetail, "Ceiling " + guidedFigure(in.target.ceilingDBTP) + " dBTP");
    EXPECT_TRUE(r.measured);

    in.releaseChecks.pop_back();
    r = GuidedDeliveryReading::of(in);
    EXPECT_EQ(r.title, "Review before export");
    EXPECT_EQ(r.sentence, "Low end: Bass is heavy.");

    in.releaseChecks = {check(Severity::pass, "True peak", "Fine.")};
    r = GuidedDeliveryReading::of(in);
    EXPECT_EQ(r.title, "Render checks look clear");
    EXPECT_EQ(r.sentence, "Current render passed the available delivery checks.");
    EXPECT_EQ(r.tone, GuidedDeliveryReading::Tone::positive);
    EXPECT_EQ(r.symbol, std::optional<QString>("checkmark.seal"));
}

TEST(GuidedDeliveryReading, AMissedTargetIsTheSentenceAheadOfOtherWarningsAndMarksTheLoudness) {
    using Severity = model::ReleaseCheckSeverity;
    GuidedDeliveryInputs in = streamingInputs();
    in.currentRender = measured(-15.5, -1.0);
    in.releaseChecks = {check(Severity::warn, "True peak", "Final peak -0.4 dBTP."),
                        check(Severity::warn, "Loudness", "Target -14 LUFS missed by 1.5 LU: why.")};
    in.targetMiss = "Target -14 LUFS missed by 1.5 LU: why.";
    in.targetShortfallLU = 1.5;
    GuidedDeliveryReading r = GuidedDeliveryReading::of(in);
    EXPECT_EQ(r.title, "Review before export");
    EXPECT_EQ(r.sentence, "Target -14 LUFS missed by 1.5 LU: why.");
    EXPECT_EQ(r.loudnessDetail, "Target -14.0 LUFS · missed by 1.5 LU");
    // A failure still comes first.
    in.releaseChecks.push_back(check(Severity::fail, "True peak", "Peak is too close to clipping."));
    EXPECT_EQ(GuidedDeliveryReading::of(in).sentence, "Peak is too close to clipping.");
}

TEST(GuidedFinishReading, AMeasuredMasterThatMissedItsTargetSaysByHowMuch) {
    GuidedFinishInputs in;
    in.analysed = true;
    in.measured = true;
    in.targetShortfallLU = 1.5;
    EXPECT_EQ(GuidedFinishReading::of(in).statusText, "Current master measured · Target missed by 1.5 LU");
    in.targetShortfallLU.reset();
    EXPECT_EQ(GuidedFinishReading::of(in).statusText, "Current master measured · Ready to export");
}

TEST(GuidedDeliveryReading, AReviewMeasurementNamesNoFailuresAndPreparingTakesFirstPlace) {
    GuidedDeliveryInputs in = streamingInputs();
    in.review = measured(-15.0, -1.5);
    in.releaseChecks = {check(model::ReleaseCheckSeverity::fail, "Loudness", "Too loud.")};
    GuidedDeliveryReading r = GuidedDeliveryReading::of(in);
    EXPECT_EQ(r.title, "Full-song measured");
    EXPECT_EQ(r.sentence, "Measured in Full-song Review. Open Review for listening findings.");
    EXPECT_EQ(r.tone, GuidedDeliveryReading::Tone::positive);
    EXPECT_EQ(r.symbol, std::optional<QString>("waveform.badge.magnifyingglass"));
    EXPECT_EQ(r.loudnessValue, "-15.0");

    GuidedDeliveryInputs preparing = streamingInputs();
    preparing.preparing = true;
    preparing.canMeasure = false;
    preparing.stemSession = true;
    r = GuidedDeliveryReading::of(preparing);
    EXPECT_EQ(r.title, "Measuring your master");
    EXPECT_EQ(r.sentence, "Rendering the complete song at your delivery target.");
    EXPECT_EQ(r.symbol, std::nullopt);
    EXPECT_EQ(r.measureTitle, "Measuring…");
    EXPECT_FALSE(r.measureEnabled);
    EXPECT_TRUE(r.showsStemChip);
}

TEST(GuidedDeliveryReading, TheSentenceRuleStandsOnItsOwn) {
    using Severity = model::ReleaseCheckSeverity;
    const auto fail = check(Severity::fail, "Peak", "Over the ceiling.");
    const auto warn = check(Severity::warn, "Fades", "No fade out.");
    EXPECT_EQ(GuidedDeliveryReading::detail({fail}, {warn}, false),
              "Measure the full render to check loudness and peaks.");
    EXPECT_EQ(GuidedDeliveryReading::detail({fail}, {warn}, true), "Over the ceiling.");
    EXPECT_EQ(GuidedDeliveryReading::detail({}, {warn}, true), "Fades: No fade out.");
    EXPECT_EQ(GuidedDeliveryReading::detail({}, {}, true), "Current render passed the available delivery checks.");
}

// ---- The finish bar's reading ----

TEST(GuidedFinishReading, TheFirstStatusRuleThatAppliesDecidesAndTheStepFollowsTheMeasurement) {
    struct Case {
        const char* what;
        GuidedFinishInputs in;
        const char* status;
        GuidedFinishStep step;
        bool enabled;
    };
    const auto with = [](auto edit) {
        GuidedFinishInputs in;
        in.analysed = true;
        edit(in);
        return in;
    };
    const Case cases[] = {
        {"no analysis", GuidedFinishInputs{}, "Start with Smart Analysis", GuidedFinishStep::create, true},
        {"analysed", with([](auto&) {}), "Ready for a full-song review", GuidedFinishStep::review, true},
        {"measured", with([](auto& in) { in.measured = true; }), "Current master measured · Ready to export",
         GuidedFinishStep::exportMaster, true},
        {"busy", with([](auto& in) { in.busy = true, in.stemsStale = true, in.measured = true; }),
         "Updating your master…", GuidedFinishStep::exportMaster, false},
        {"stale stems", with([](auto& in) { in.stemsStale = true; }), "Stems changed · Recheck in More options",
         GuidedFinishStep::review, true},
        {"smart check", with([](auto& in) { in.smartChecking = true, in.reviewing = true, in.measured = true; }),
         "Checking settings in the background", GuidedFinishStep::exportMaster, true},
        {"review", with([](auto& in) { in.reviewing = true; }), "Reviewing the complete master",
         GuidedFinishStep::review, true},
        {"exporting", with([](auto& in) { in.measured = true, in.exporting = true; }),
         "Current master measured · Ready to export", GuidedFinishStep::exportMaster, false},
    };
    for (const Case& c : cases) {
        const GuidedFinishReading r = GuidedFinishReading::of(c.in);
        EXPECT_EQ(r.statusText, c.status) << c.what;
        EXPECT_EQ(r.step, c.step) << c.what;
        EXPECT_EQ(r.chipsEnabled, c.enabled) << c.what;
        EXPECT_FALSE(r.link) << c.what;
    }
    // An attention item becomes the link, except while busy or while the stems are stale.
    GuidedFinishInputs in = with([](auto& in) { in.measured = true; });
    in.attention = document::GuidedAttention::make(1, 0, 0, false);
    EXPECT_EQ(GuidedFinishReading::of(in).link, in.attention);
    in.busy = true;
    EXPECT_FALSE(GuidedFinishReading::of(in).link);
    in.busy = false;
    in.stemsStale = true;
    EXPECT_FALSE(GuidedFinishReading::of(in).link);
}

// ---- The views over a model ----

class GuidedFinishViewTest : public GuidedTrimTest {
protected:
    void settle() {
        scheduler().runDue();
        QApplication::processEvents();
    }
    std::vector<QString> chipTitles(const GuidedFinishBar& bar) {
        std::vector<QString> titles;
        for (kit::VelmarChip* chip : {bar.secondaryChip(), bar.primaryChip()})
            if (chip) titles.push_back(chip->title());
        return titles;
    }
};

TEST_F(GuidedFinishViewTest, TheBarsChipsFollowTheStepAndTheirActions) {
    int details = 0, reviews = 0, deliveries = 0, exports = 0;
    GuidedFinishActions actions{[&] { ++details; }, [&] { ++reviews; }, [&] { ++deliveries; }, [&] { ++exports; }};
    GuidedFinishBar bar(*model, actions);
    show(bar, {1080, 80});
    EXPECT_EQ(bar.statusLabel()->text(), "Start with Smart Analysis");
    EXPECT_EQ(chipTitles(bar), std::vector<QString>{"Create master"});
    EXPECT_EQ(bar.primaryChip()->kind(), kit::VelmarChipKind::primary);
    EXPECT_FALSE(bar.attentionLink()->isVisibleTo(&bar));
    EXPECT_EQ(bar.accessibleName(), "Finish your master");

    GuidedFinishInputs in;
    in.analysed = true;
    bar.setInputsSource([&] { return in; });
    EXPECT_EQ(bar.statusLabel()->text(), "Ready for a full-song review");
    EXPECT_EQ(chipTitles(bar), (std::vector<QString>{"Export…", "Review master"}));
    EXPECT_EQ(bar.secondaryChip()->kind(), kit::VelmarChipKind::quiet);
    bar.secondaryChip()->click();
    bar.primaryChip()->click();
    EXPECT_EQ(exports, 1);
    EXPECT_EQ(reviews, 1);

    in.measured = true;
    bar.setInputsSource([&] { return in; });
    EXPECT_EQ(bar.statusLabel()->text(), "Current master measured · Ready to export");
    EXPECT_EQ(chipTitles(bar), (std::vector<QString>{"Review master", "Export master…"}));
    bar.primaryChip()->click();
    EXPECT_EQ(exports, 2);

    // One open delivery check: the link in the status's place, to the delivery review.
    in.attention = document::GuidedAttention::make(1, 0, 0, false);
    bar.setInputsSource([&] { return in; });
    ASSERT_TRUE(bar.attentionLink()->isVisibleTo(&bar));
    EXPECT_FALSE(bar.status()->isVisibleTo(&bar));
    EXPECT_EQ(bar.attentionLink()->accessibleName(), "1 delivery check to review");
    bar.attentionLink()->click();
    EXPECT_EQ(deliveries, 1);
    in.attention = document::GuidedAttention::make(0, 0, 2, false);
    bar.setInputsSource([&] { return in; });
    bar.attentionLink()->click();
    EXPECT_EQ(details, 1);

    in.attention.reset();
    in.busy = true;
    bar.setInputsSource([&] { return in; });
    EXPECT_EQ(bar.statusLabel()->text(), "Updating your master…");
    EXPECT_FALSE(bar.primaryChip()->isEnabled());
    EXPECT_FALSE(bar.secondaryChip()->isEnabled());
}

TEST_F(GuidedFinishViewTest, TheBarAndTheSummaryFollowTheBackgroundCheckAndTheReviewWithoutADocumentChange) {
    GuidedFinishBar bar(*model, {});
    GuidedFinishInputs in;
    in.analysed = true;
    in.smartChecking = true;
    bar.setInputsSource([&] { return in; });
    show(bar, {1080, 80});
    EXPECT_EQ(bar.statusLabel()->text(), "Checking settings in the background");
    // The check ends: only its own part says so.
    in.smartChecking = false;
    Q_EMIT model->smartVerification().changed(document::SmartVerificationProp::working);
    settle();
    EXPECT_EQ(bar.statusLabel()->text(), "Ready for a full-song review");
    in.reviewing = true;
    Q_EMIT model->fullSongReview().changed(document::ReviewProp::working);
    settle();
    EXPECT_EQ(bar.statusLabel()->text(), "Reviewing the complete master");

    GuidedDeliverySummary card(*model, [](ProcessingTab) {});
    GuidedDeliveryInputs delivery = streamingInputs();
    delivery.canMeasure = false;
    card.setInputsSource([&] { return delivery; });
    show(card, {520, 300});
    EXPECT_FALSE(card.measureChip()->isEnabled());
    delivery.canMeasure = true;
    Q_EMIT model->smartVerification().changed(document::SmartVerificationProp::working);
    settle();
    EXPECT_TRUE(card.measureChip()->isEnabled());
    delivery.canMeasure = false;
    Q_EMIT model->fullSongReview().changed(document::ReviewProp::working);
    settle();
    EXPECT_FALSE(card.measureChip()->isEnabled());
}

TEST_F(GuidedFinishViewTest, ANarrowBarStandsTheStatusAboveTheChips) {
    GuidedFinishBar bar(*model, {});
    GuidedFinishInputs in;
    in.analysed = true;
    bar.setInputsSource([&] { return in; });
    show(bar, {1000, 80});
    ASSERT_TRUE(bar.sideBySide());
    const int wideHeight = bar.heightForWidth(1000);
    bar.resize(360, bar.heightForWidth(360));
    settle();
    EXPECT_FALSE(bar.sideBySide());
    EXPECT_GT(bar.heightForWidth(360), wideHeight);
    const QRect status = bar.status()->geometry();
    const QRect chips = bar.chips()->geometry();
    EXPECT_EQ(status.left(), GuidedFinishBar::INSET_X);
    EXPECT_EQ(chips.left(), GuidedFinishBar::INSET_X);
    EXPECT_GE(chips.top(), status.bottom() + 1 + GuidedFinishBar::STACK_SPACING - 1);
}

TEST_F(GuidedFinishViewTest, CreateMasterCheckpointsAndAnalysesWithTheGuidedStyleAndTarget) {
    GuidedFinishBar bar(*model, {});
    model->setSelectedPresetID("warm");
    store().setTarget(*model::MasterTarget::withID("club"));
    store().setWidthPct(130.0);
    const size_t before = model->history().undoStack().size();
    bar.primaryChip()->click();
    EXPECT_EQ(model->history().undoStack().size(), before + 1);
    ASSERT_EQ(analysis->styles.size(), 1u);
    EXPECT_EQ(analysis->styles[0], std::optional<std::string>("warm"));
    ASSERT_TRUE(analysis->targets[0]);
    EXPECT_EQ(analysis->targets[0]->id, "club");
    // A preset that is no Guided style is not kept.
    model->setSelectedPresetID("edm");
    bar.createMaster();
    ASSERT_EQ(analysis->styles.size(), 2u);
    EXPECT_EQ(analysis->styles[1], std::nullopt);
}

TEST_F(GuidedFinishViewTest, TheSummaryCardShowsItsReadingAndItsStemChipStaysOn) {
    std::vector<ProcessingTab> tabs;
    GuidedDeliverySummary card(*model, [&](ProcessingTab tab) { tabs.push_back(tab); });
    show(card, {520, 300});
    EXPECT_EQ(card.titleLabel()->text(), "Ready to measure");
    EXPECT_TRUE(card.measureChip()->isVisibleTo(&card));
    EXPECT_FALSE(card.measuredLabel()->isVisibleTo(&card));
    EXPECT_FALSE(card.stemChip()->isVisibleTo(&card));
    // Nothing loaded: the model cannot measure.
    EXPECT_FALSE(card.measureChip()->isEnabled());
    GuidedDeliveryInputs in = streamingInputs();
    in.preparing = true;
    in.canMeasure = false;
    in.stemSession = true;
    card.setInputsSource([&] { return in; });
    EXPECT_EQ(card.measureChip()->title(), "Measuring…");
    EXPECT_FALSE(card.measureChip()->isEnabled());
    ASSERT_TRUE(card.stemChip()->isVisibleTo(&card));
    EXPECT_TRUE(card.stemChip()->isEnabled());
    card.stemChip()->click();
    EXPECT_EQ(tabs, std::vector<ProcessingTab>{ProcessingTab::stems});
    in = streamingInputs();
    in.currentRender = measured(-14.2, -1.1);
    card.setInputsSource([&] { return in; });
    EXPECT_FALSE(card.measureChip()->isVisibleTo(&card));
    EXPECT_TRUE(card.measuredLabel()->isVisibleTo(&card));
    EXPECT_EQ(card.titleLabel()->text(), "Render checks look clear");
}

TEST_F(GuidedFinishViewTest, ASliderDragIsOneUndoStepAndResetFollowsTheSmartBand) {
    baseline(0.0, 0.0, 100.0);
    GuidedFineTune block(*model);
    show(block, {900, 120});
    GuidedTrimSlider* width = block.width();
    EXPECT_EQ(width->valueText(), "Smart");
    EXPECT_FALSE(width->resetButton()->isEnabled());
    kit::MiniSlider* slider = width->slider();
    const size_t before = model->history().undoStack().size();
    const int y = slider->height() / 2;
    QTest::mousePress(slider, Qt::LeftButton, {}, QPoint(slider->width() / 2, y));
    QTest::mouseMove(slider, QPoint(slider->width() * 3 / 4, y));
    QTest::mouseMove(slider, QPoint(slider->width() - 1, y));
    QTest::mouseRelease(slider, Qt::LeftButton, {}, QPoint(slider->width() - 1, y));
    EXPECT_EQ(model->history().undoStack().size(), before + 1);
    EXPECT_DOUBLE_EQ(store().widthPct(), 120.0);
    EXPECT_EQ(width->valueText(), "+100%");
    EXPECT_TRUE(width->resetButton()->isEnabled());
    width->resetButton()->click();
    EXPECT_EQ(model->history().undoStack().size(), before + 2);
    EXPECT_DOUBLE_EQ(store().widthPct(), 100.0);
    EXPECT_FALSE(width->resetButton()->isEnabled());
    // 0.02 reads Smart with Reset off; 0.03 reads +3% with Reset on.
    store().setWidthPct(100.4);
    block.refresh();
    EXPECT_EQ(width->valueText(), "Smart");
    EXPECT_FALSE(width->resetButton()->isEnabled());
    store().setWidthPct(100.6);
    block.refresh();
    EXPECT_EQ(width->valueText(), "+3%");
    EXPECT_TRUE(width->resetButton()->isEnabled());
    EXPECT_EQ(slider->accessibleName(), "Width fine tune");
}

TEST_F(GuidedFinishViewTest, TheCardsOptionalControlsOpenTheirBlocks) {
    GuidedMasteringActions actions;
    std::vector<ProcessingTab> tabs;
    actions.openStudio = [&](ProcessingTab tab) { tabs.push_back(tab); };
    // A new song's compression is the only audible move it starts with.
    store().setCompression(0.0);
    store().setCompression2(0.0);
    GuidedMasteringView view(*model, nullptr, nullptr, actions);
    show(view, {1080, 900});
    view.flush();
    EXPECT_EQ(view.optionalControls()->objectName(), "guided-details-heading");
    EXPECT_EQ(view.fineTuneButton()->detail(), "Optional");
    EXPECT_EQ(view.fineTuneButton()->accessibleValue(), "Collapsed");
    EXPECT_FALSE(view.fineTuneControls()->isVisibleTo(&view));
    view.fineTuneButton()->click();
    view.flush();
    EXPECT_EQ(view.fineTuneButton()->accessibleValue(), "Expanded");
    ASSERT_TRUE(view.fineTuneControls()->isVisibleTo(&view));
    // Without an analysis the block is off and the details say why nothing is listed.
    EXPECT_FALSE(view.fineTuneControls()->isEnabled());
    view.detailsButton()->click();
    view.flush();
    ASSERT_TRUE(view.processingDetails()->isVisibleTo(&view));
    EXPECT_EQ(view.processingDetails()->emptyLine()->text(), "Analyze to see your mastering decisions.");
    EXPECT_TRUE(view.processingDetails()->emptyLine()->isVisibleTo(&view));
    view.processingDetails()->allControlsButton()->click();
    EXPECT_EQ(tabs, std::vector<ProcessingTab>{ProcessingTab::direction});

    // Trims away from Smart show in the status; an analysis turns the block on and lists moves.
    model->setGuidedToneTrim(0.5);
    model->setGuidedWidthTrim(-0.1);
    model->settings().setAnalysis(model::Analysis{});
    settle();
    view.flush();
    EXPECT_EQ(view.fineTuneButton()->detail(), "Tone +50% · Width -10%");
    EXPECT_TRUE(view.fineTuneControls()->isEnabled());
    EXPECT_EQ(view.fineTuneControls()->tone()->valueText(), "+50%");
    const std::vector<kit::KitButtonBase*> moves = view.processingDetails()->moveButtons();
    ASSERT_EQ(moves.size(), 1u);  // Tone's +1 dB shelf; air and soothe stay at their recommendation
    EXPECT_EQ(moves[0]->accessibleName(), "Opened the top end");
    moves[0]->click();
    EXPECT_EQ(tabs.back(), ProcessingTab::tone);
}

// The card and the bar in the main window, in place of their stand-ins.
TEST_F(GuidedFinishViewTest, TheMainWindowDocksTheBarAndAnchorsTheCardsOptionalControls) {
    main::ContentViewHooks hooks;
    hooks.guidedViews.workspace = makeGuidedMasteringView;
    hooks.guidedViews.finishBar = makeGuidedFinishBar;
    auto window = std::make_unique<main::ContentView>(*model, nullptr, false, main::ContentController::Actions{}, hooks);
    show(*window, {1280, 880});
    main::MainScreen* screen = window->mainScreen();
    auto* card = qobject_cast<GuidedMasteringView*>(screen->guidedCard());
    ASSERT_NE(card, nullptr);
    EXPECT_EQ(screen->guidedDetailsHeading(), card->optionalControls());
    EXPECT_EQ(screen->findChild<main::WorkspacePlaceholder*>(QStringLiteral("guidedDetails")), nullptr);
    auto* bar = screen->guidedFinishDock()->findChild<GuidedFinishBar*>();
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(screen->findChild<main::WorkspacePlaceholder*>(QStringLiteral("guidedFinishBar")), nullptr);
    // A details link of the bar opens the card's details through the window state.
    window->controller().openGuidedDetails();
    settle();
    card->flush();
    EXPECT_TRUE(card->processingDetails()->isVisibleTo(card));
    window.reset();
}

}  // namespace guided_finish_test
}  // namespace velmar::ui::guided
