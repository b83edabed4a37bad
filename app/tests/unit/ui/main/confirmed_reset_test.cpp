// Section resets after the reset alert: the ten alerts word for word, one undo step per reset that
// returns to the state before it, what each reset leaves alone, and the alert's "Reset" button
// resetting through the window.
#include <QAbstractButton>
#include <QMessageBox>
#include <QSettings>
#include <QTemporaryDir>
#include <QThreadPool>

#include <memory>
#include <string>

#include <sndfile.h>

#include "bridge/engine_runner.h"
#include "bridge/private_temp_folder.h"
#include "document/app_model.h"
#include "model/processing/eq_band.h"
#include "support/offline_model.h"
#include "ui/main/confirmed_reset.h"
#include "ui/main/content_view.h"
#include "unit/bridge/test_support.h"
#include "view_test.h"

namespace velmar::ui::main {
namespace confirmed_reset_test {

class ConfirmedResetTest : public testing::ViewTest {
protected:
    void SetUp() override {
        ViewTest::SetUp();
        ASSERT_TRUE(dir.isValid());
        prefs = std::make_unique<QSettings>(dir.filePath("prefs.ini"), QSettings::IniFormat);
        model = std::make_unique<document::AppModel>(test::offlineModelServices(prefs.get(), &scheduler(), dir.path()));
    }
    void TearDown() override {
        QThreadPool::globalInstance()->waitForDone();
        model.reset();
        ViewTest::TearDown();
    }
    settings::SettingsStore& s() { return model->settings(); }
    size_t undoSteps() const { return model->history().undoStack().size(); }
    // Moves every section away from its factory values.
    void changeEverything() {
        std::vector<model::EQBandParam> bands = s().eqBands();
        for (auto& band : bands) {
            if (!band.isFilter()) band.gain = 2.5;
        }
        s().setEqBands(bands);
        s().setDynEqLowAmt(0.6);
        s().setDynEqSensitivity(std::vector<double>(6, 0.9));
        s().setDynEqSoloBand(2);
        model::PrecisionSettings precision = s().precision();
        precision.match.enabled = true;
        precision.match.amount = 0.9;
        precision.temporal.enabled = true;
        precision.temporal.sensitivity = 0.8;
        precision.stereo.recoverEnabled = true;
        s().setPrecision(precision);
        s().setInputGainDB(3.0);
        s().setLimiterPushDB(2.0);
        s().setIntensity(0.5);
        s().setTruePeakSafetyLock(false);
        s().setExportSampleRate(model::ExportSampleRate::hz96000);
        s().setWidthPct(140.0);
        s().setWidthLowPct(80.0);
        s().setBassMono(0.5);
        s().setHarshness(0.4);
        s().setSoothe(0.7);
        s().setAir(0.5);
        s().setResonanceNotches({model::ResonanceNotch{}});
        s().setDrive(0.6);
        s().setColorMix(0.5);
        s().setAnalogDepth(0.7);
        s().setSaturatorLinearPhase(true);
        s().setCompression(0.5);
        s().setCompressionMode("punchy");
        s().setBassControlAmount(0.4);
        s().setImpactLowAttack(0.5);
        s().setImpactHighSustain(-0.4);
        // A restore writes the bands in the history's own form (phase and scope routing stated):
        // one round trip puts the state there, so "the state before" compares like for like.
        model->checkpoint();
        s().setWidthPct(141.0);
        model->undo();
    }

    QTemporaryDir dir;
    std::unique_ptr<QSettings> prefs;
    std::unique_ptr<document::AppModel> model;
};

TEST_F(ConfirmedResetTest, TheTenAlertsSayWhatTheyReset) {
    struct Row {
        AppResetTarget target;
        const char* id;
        const char* title;
        const char* message;
    };
    const Row rows[] = {
        {AppResetTarget::tone, "tone", "Reset Tone?",
         "This resets Tonal EQ, Dynamic EQ and Spectrum Match. Other processors and Stem EQ stay unchanged."},
        {AppResetTarget::loudness, "loudness", "Reset Loudness?",
         "This returns the delivery target, input gain and limiter controls to their defaults. Export format and "
         "other processors stay unchanged."},
        {AppResetTarget::stereo, "stereo", "Reset Stereo?",
         "This returns all four band widths to 100% and turns Mono Bass off. Other processing sections are not "
         "changed."},
        {AppResetTarget::character, "character", "Reset Character?",
         "This returns Cleanup, Smoothness, Clarity and Air to their defaults and clears Fixed Cuts. Color is not "
         "changed."},
        {AppResetTarget::colorSingle, "colorSingle", "Reset Color & Analog Depth?",
         "This returns single-band Color and Analog Depth to their defaults. Your multiband bands and crossovers "
         "are not changed."},
        {AppResetTarget::colorMultiband, "colorMultiband", "Reset Multiband Color & Analog Depth?",
         "This clears all three saturator bands, resets Analog Depth, and returns the crossovers, phase and "
         "oversampling to their defaults. The single-band Color amount and character are not changed."},
        {AppResetTarget::dynamics, "dynamics", "Reset Dynamics?",
         "This turns off both compressors, the Low-End Leveler, and all Impact shaping. Other processing sections "
         "are not changed."},
        {AppResetTarget::impact, "impact", "Reset Impact?",
         "This returns Attack and Sustain to zero in all three Impact bands. Compression and the Low-End Leveler "
         "are not changed."},
        {AppResetTarget::stemTrims, "stemTrims", "Reset All Stem Trims?",
         "This returns every stem trim to 0.0 dB. Per-stem EQ, Compression, Resonance, and Repair settings are not "
         "changed."},
        {AppResetTarget::allRepairs, "allRepairs", "Revert All Repairs?",
         "This discards every applied master repair and returns to the original source. This can be undone from "
         "the edit history."},
    };
    ASSERT_EQ(model::allCases<AppResetTarget>().size(), std::size(rows));
    for (const Row& row : rows) {
        EXPECT_EQ(model::EnumWords<AppResetTarget>::words[size_t(row.target)], row.id);
        EXPECT_EQ(resetTitle(row.target), row.title) << row.id;
        EXPECT_EQ(resetMessage(row.target), row.message) << row.id;
    }
}

TEST_F(ConfirmedResetTest, EachResetIsOneUndoStepBackToTheStateBefore) {
    for (const AppResetTarget target :
         {AppResetTarget::tone, AppResetTarget::loudness, AppResetTarget::stereo, AppResetTarget::character,
          AppResetTarget::colorSingle, AppResetTarget::colorMultiband, AppResetTarget::dynamics,
          AppResetTarget::impact}) {
        changeEverything();
        const model::MasteringState before = model->currentMasteringState();
        const size_t steps = undoSteps();
        performConfirmedReset(*model, target);
        const std::string name(model::EnumWords<AppResetTarget>::words[size_t(target)]);
        EXPECT_EQ(undoSteps(), steps + 1) << name;
        EXPECT_FALSE(model->currentMasteringState() == before) << name;
        model->undo();
        EXPECT_TRUE(model->currentMasteringState() == before) << name;
    }
}

TEST_F(ConfirmedResetTest, ToneGoesBackToTheEightFactoryBandsAndKeepsTheTemporalShaper) {
    changeEverything();
    // A reference match in force is forgotten, not restored: the reset writes the settings.
    s().setReferenceProfileMatched(true);
    s().setEqBandsBeforeReferenceMatch(s().eqBands());
    model->setReferenceMatchSnapshot(model->captureReferenceMatchSnapshot());
    performConfirmedReset(*model, AppResetTarget::tone);
    EXPECT_FALSE(s().referenceProfileMatched());
    EXPECT_FALSE(s().eqBandsBeforeReferenceMatch());
    EXPECT_FALSE(model->referenceMatchSnapshot());
    struct Band {
        const char* id;
        model::EQBandType type;
        double freq;
        bool enabled;
    };
    using T = model::EQBandType;
    const Band expected[] = {{"hp", T::highpass, 30, false}, {"ls", T::lowShelf, 100, true},
                             {"lm", T::bell, 300, true},     {"m", T::bell, 1500, true},
                             {"pr", T::bell, 3000, true},    {"hm", T::bell, 5000, true},
                             {"hs", T::highShelf, 10000, true}, {"lp", T::lowpass, 20000, false}};
    const auto& bands = s().eqBands();
    ASSERT_EQ(bands.size(), std::size(expected));
    for (size_t i = 0; i < bands.size(); ++i) {
        EXPECT_EQ(bands[i].id, expected[i].id);
        EXPECT_EQ(bands[i].type, expected[i].type) << expected[i].id;
        EXPECT_EQ(bands[i].freq, expected[i].freq) << expected[i].id;
        EXPECT_EQ(bands[i].enabled, expected[i].enabled) << expected[i].id;
        EXPECT_EQ(bands[i].gain, 0.0) << expected[i].id;
        EXPECT_FALSE(bands[i].q.has_value()) << expected[i].id;
    }
    EXPECT_EQ(s().dynEqLowAmt(), 0.0);
    EXPECT_EQ(s().dynEqSensitivity(), std::vector<double>(6, 0.5));
    EXPECT_EQ(s().dynEqFreq(), std::vector<double>({100, 300, 1500, 3000, 5000, 10000}));
    EXPECT_EQ(s().dynEqSoloBand(), std::nullopt);
    EXPECT_FALSE(s().precision().match.enabled);
    EXPECT_EQ(s().precision().match.amount, 0.4);
    // Not the Tone section's: the temporal shaper, stereo detail and the other processors.
    EXPECT_TRUE(s().precision().temporal.enabled);
    EXPECT_TRUE(s().precision().stereo.recoverEnabled);
    EXPECT_EQ(s().compression(), 0.5);
    EXPECT_EQ(s().widthPct(), 140.0);
}

TEST_F(ConfirmedResetTest, LoudnessLeavesTheExportFormatAndOtherProcessors) {
    changeEverything();
    performConfirmedReset(*model, AppResetTarget::loudness);
    EXPECT_EQ(s().target().id, "streaming");
    EXPECT_EQ(s().target().lufs, -14.0);
    EXPECT_EQ(s().intensity(), 1.0);
    EXPECT_EQ(s().inputGainDB(), 0.0);
    EXPECT_EQ(s().limiterPushDB(), 0.0);
    EXPECT_TRUE(s().truePeakSafetyLock());
    EXPECT_EQ(s().exportSampleRate(), model::ExportSampleRate::hz96000);
    EXPECT_EQ(s().compression(), 0.5);
    EXPECT_EQ(s().drive(), 0.6);
}

TEST_F(ConfirmedResetTest, DynamicsTurnsImpactOffAndImpactLeavesCompression) {
    changeEverything();
    performConfirmedReset(*model, AppResetTarget::impact);
    EXPECT_EQ(s().impactLowAttack(), 0.0);
    EXPECT_EQ(s().impactHighSustain(), 0.0);
    EXPECT_EQ(s().compression(), 0.5);
    EXPECT_EQ(s().bassControlAmount(), 0.4);
    changeEverything();
    performConfirmedReset(*model, AppResetTarget::dynamics);
    EXPECT_EQ(s().impactLowAttack(), 0.0);
    EXPECT_EQ(s().impactHighSustain(), 0.0);
    EXPECT_EQ(s().compression(), 0.0);
    EXPECT_EQ(s().compressionMode(), "glue");
    EXPECT_EQ(s().compressionMode2(), "punchy");
    EXPECT_EQ(s().bassControlAmount(), 0.0);
    EXPECT_FALSE(s().precision().temporal.enabled);
    EXPECT_EQ(s().precision().temporal.sensitivity, 0.5);
    // Spectrum Match shares the record and is the Tone section's.
    EXPECT_TRUE(s().precision().match.enabled);
}

TEST_F(ConfirmedResetTest, ColorResetsKeepTheOtherHalf) {
    changeEverything();
    performConfirmedReset(*model, AppResetTarget::colorMultiband);
    EXPECT_EQ(s().drive(), 0.6);
    EXPECT_EQ(s().colorMix(), 0.5);
    EXPECT_FALSE(s().saturatorLinearPhase());
    EXPECT_EQ(s().saturatorXover1(), 200.0);
    EXPECT_EQ(s().saturatorXover2(), 3000.0);
    EXPECT_EQ(s().analogDepth(), 0.0);
    EXPECT_EQ(s().analogWeight(), 0.55);
    changeEverything();
    performConfirmedReset(*model, AppResetTarget::colorSingle);
    EXPECT_EQ(s().drive(), 0.0);
    EXPECT_EQ(s().colorMix(), 1.0);
    EXPECT_TRUE(s().saturatorLinearPhase());
    EXPECT_EQ(s().analogDepth(), 0.0);
}

TEST_F(ConfirmedResetTest, CharacterClearsFixedCutsAndOutdatesARunningScan) {
    changeEverything();
    const int generation = s().resonanceScanGeneration();
    performConfirmedReset(*model, AppResetTarget::character);
    EXPECT_TRUE(s().resonanceNotches().empty());
    EXPECT_EQ(s().resonanceScanGeneration(), generation + 1);
    EXPECT_EQ(s().harshness(), 0.0);
    EXPECT_EQ(s().sootheMaxReductionDB(), 9.0);
    EXPECT_TRUE(s().dcRemove());
    EXPECT_EQ(s().drive(), 0.6);
}

TEST_F(ConfirmedResetTest, StereoIsOneStepAndRepairsWithNothingAppliedNone) {
    changeEverything();
    size_t steps = undoSteps();
    performConfirmedReset(*model, AppResetTarget::stereo);
    EXPECT_EQ(undoSteps(), steps + 1);
    EXPECT_EQ(s().widthPct(), 100.0);
    EXPECT_EQ(s().widthLowPct(), 100.0);
    EXPECT_EQ(s().bassMono(), 0.0);
    EXPECT_FALSE(s().precision().stereo.recoverEnabled);
    changeEverything();
    steps = undoSteps();
    const model::MasteringState before = model->currentMasteringState();
    performConfirmedReset(*model, AppResetTarget::allRepairs);
    EXPECT_EQ(undoSteps(), steps);
    EXPECT_TRUE(model->currentMasteringState() == before);
    // Stem trims without stems: nothing else changes.
    performConfirmedReset(*model, AppResetTarget::stemTrims);
    EXPECT_TRUE(model->currentMasteringState() == before);
}

TEST_F(ConfirmedResetTest, AllRepairsIsOneUndoStepBackToTheRepairedSource) {
    // On an engine whose private temporary folder is this test's, where the revert prunes.
    document::AppModelServices services = test::offlineModelServices(prefs.get(), &scheduler(), dir.path());
    const std::string temp = dir.path().toStdString();
    services.makeEngine = [temp]() -> std::shared_ptr<const bridge::EngineRunner> {
        return std::make_shared<const bridge::EngineRunner>(bridge::test::fakeEnginePath(),
                                                            bridge::PrivateTempFolder::under(temp));
    };
    model.reset();
    model = std::make_unique<document::AppModel>(std::move(services));
    ASSERT_NE(model->engine(), nullptr);
    const std::string repaired = model->renderFolder() + "/velmar_repair_applied.wav";
    bridge::test::writeAudio(repaired, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 48000, 2, 4800,
                             [](long i, int) { return 0.1f * static_cast<float>(i % 100) / 100.0f; });
    model::RepairHistoryEntry applied;
    applied.tool = model::RepairTool::deClick;
    model->setRepairedSourceURL(repaired);
    model->setRepairHistory({applied});
    model->setRepairUndoStack({std::nullopt});
    changeEverything();
    const model::MasteringState before = model->currentMasteringState();
    const size_t steps = undoSteps();
    performConfirmedReset(*model, AppResetTarget::allRepairs);
    EXPECT_EQ(undoSteps(), steps + 1);
    EXPECT_FALSE(model->repairedSourceURL());
    EXPECT_TRUE(model->repairHistory().empty());
    // Only the repairs: the processing stays as it was.
    EXPECT_EQ(s().widthPct(), 140.0);
    model->undo();
    EXPECT_TRUE(model->currentMasteringState() == before);
    EXPECT_EQ(model->repairedSourceURL(), std::optional<std::string>(repaired));
}

TEST_F(ConfirmedResetTest, TheAlertsResetButtonResets) {
    ContentView view(*model, nullptr, false);
    show(view, QSize(1280, 880));
    changeEverything();
    view.state().setPendingAppReset(AppResetTarget::impact);
    QMessageBox* alert = view.resetAlert();
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->text(), QStringLiteral("Reset Impact?"));
    QAbstractButton* reset = nullptr;
    QStringList names;
    for (QAbstractButton* button : alert->buttons()) {
        names << button->text();
        if (button->text() == QStringLiteral("Reset")) reset = button;
    }
    EXPECT_TRUE(names.contains(QStringLiteral("Cancel")));
    ASSERT_NE(reset, nullptr);
    // Cancel changes nothing; Reset resets.
    for (QAbstractButton* button : alert->buttons()) {
        if (button->text() == QStringLiteral("Cancel")) button->click();
    }
    scheduler().runDue();
    QCoreApplication::processEvents();
    EXPECT_EQ(s().impactLowAttack(), 0.5);
    EXPECT_EQ(view.state().pendingAppReset(), std::nullopt);
    view.state().setPendingAppReset(AppResetTarget::impact);
    ASSERT_NE(view.resetAlert(), nullptr);
    for (QAbstractButton* button : view.resetAlert()->buttons()) {
        if (button->text() == QStringLiteral("Reset")) {
            button->click();
            break;
        }
    }
    scheduler().runDue();
    QCoreApplication::processEvents();
    EXPECT_EQ(s().impactLowAttack(), 0.0);
    EXPECT_EQ(s().compression(), 0.5);
    EXPECT_EQ(view.state().pendingAppReset(), std::nullopt);
}

}  // namespace confirmed_reset_test
}  // namespace velmar::ui::main
