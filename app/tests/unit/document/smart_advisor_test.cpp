// Learning after export on the application model: what is compared with what, when nothing is
// learned, and under which signature the example is kept. The personalization file lives in a
// temporary folder and is read back through the store.
#include <QCoreApplication>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "bridge/engine_runner.h"
#include "bridge/private_temp_folder.h"
#include "document/app_model.h"
#include "scheduling/manual_scheduler.h"
#include "smart/advisor_features.h"
#include "smart/personalization_store.h"
#include "unit/playback/engine_test_support.h"

namespace smart_advisor_test {

using namespace velmar;

class LearningTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (QCoreApplication::instance() == nullptr) {
            static int argc = 1;
            static char name[] = "velmar_app_document_tests";
            static char* argv[] = {name, nullptr};
            static QCoreApplication application(argc, argv);
        }
        ASSERT_TRUE(dir.isValid());
        prefs = std::make_unique<QSettings>(dir.filePath("prefs.ini"), QSettings::IniFormat);
        document::AppModelServices s;
        s.preferences = prefs.get();
        s.scheduler = &clock;
        s.playerOptions.backend = playback::AudioBackendKind::null;
        s.playerOptions.outputSampleRate = 48000.0;
        s.purgeFolder = dir.filePath("purge").toStdString();
        s.anotherInstanceIsRunning = [] { return false; };
        s.processorCores = 4;
        s.personalizationFile = dataPath().toStdString();
        const std::string missing = dir.filePath("nowhere/velmar-engine").toStdString();
        const std::string temp = dir.path().toStdString();
        s.makeEngine = [missing, temp]() -> std::shared_ptr<const bridge::EngineRunner> {
            return std::make_shared<const bridge::EngineRunner>(missing, bridge::PrivateTempFolder::under(temp));
        };
        m = std::make_unique<document::AppModel>(std::move(s));
        clock.runAll();
    }

    QString dataPath() const { return dir.filePath("data/SmartPreferences.json"); }

    model::Analysis song() const {
        model::Analysis analysis;
        analysis.lufs = -12.0;
        analysis.truePeakDB = -2.0;
        analysis.crestFactorDB = 9.0;
        analysis.correlation = 0.5;
        model::Suggestion s;
        s.preset = "universal";
        s.target = "streaming";
        s.compression = 0.3;
        s.drive = 0.1;
        analysis.suggestion = s;
        return analysis;
    }

    // Smart applied to `analysis`, then compression raised by 0.5 (stored as +0.2).
    void applyAndChange(const model::Analysis& analysis) {
        m->settings().setAnalysis(analysis);
        clock.runAll();
        m->applySuggestion(true);
        clock.runAll();
        m->settings().setCompression(m->settings().compression() + 0.5);
        clock.runAll();
        ASSERT_TRUE(m->hasSmartRecommendationChanges());
    }

    std::vector<smart::SmartPreferenceExample> examples() const {
        return smart::SmartPersonalizationStore(*prefs, dataPath()).loadUnlocked();
    }

    QTemporaryDir dir;
    std::unique_ptr<QSettings> prefs;
    scheduling::ManualScheduler clock;
    std::unique_ptr<document::AppModel> m;
};

TEST_F(LearningTest, AChangedSettingIsLearnedAsItsClampedDifference) {
    applyAndChange(song());
    m->recordSmartPersonalizationAfterExport();
    const auto learned = examples();
    ASSERT_EQ(learned.size(), 1u);
    EXPECT_EQ(learned[0].controlDeltas.at("compression"), 0.2);
    EXPECT_EQ(learned[0].controlDeltas.at("drive"), 0.0);
    EXPECT_EQ(learned[0].controlDeltas.count("dynMid"), 0u);
    EXPECT_EQ(learned[0].controlDeltas.size(), 30u);  // 32 keys, two never learned
}

TEST_F(LearningTest, NoChangeSinceSmartLearnsNothing) {
    m->settings().setAnalysis(song());
    clock.runAll();
    m->applySuggestion(true);
    clock.runAll();
    ASSERT_FALSE(m->hasSmartRecommendationChanges());
    m->recordSmartPersonalizationAfterExport();
    EXPECT_FALSE(QFile::exists(dataPath()));
}

TEST_F(LearningTest, SwitchedOffInTheModelTheFileIsNeitherReadNorWritten) {
    applyAndChange(song());
    m->setSmartPersonalizationEnabled(false);  // the preference itself still allows it
    // A file that does not decode: a store that read it would set it aside and replace it.
    ASSERT_TRUE(QDir().mkpath(dir.filePath("data")));
    {
        QFile file(dataPath());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("not json");
    }
    m->recordSmartPersonalizationAfterExport();
    QFile file(dataPath());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), QByteArray("not json"));
    const QString aside = smart::SmartPersonalizationStore(*prefs, dataPath()).unreadableCopyFileName();
    EXPECT_FALSE(QFile::exists(aside));
}

TEST_F(LearningTest, ABaselineWithoutTheOptionalValuesComparesAgainstTheirDefaults) {
    applyAndChange(song());
    model::SmartRecommendationState baseline = *m->smartRecommendationState();
    baseline.colorMix.reset();
    baseline.sootheMaxReductionDB.reset();
    baseline.sootheSelectivity.reset();
    baseline.air.reset();
    baseline.airSelectivity.reset();
    baseline.airMaxReductionDB.reset();
    m->setSmartRecommendationState(baseline);
    // Current values 0.1 above 1, 6, 0.5, 0, 0.5 and 6 (colour mix 0.1 below its top).
    m->settings().setColorMix(0.9);
    m->settings().setSootheMaxReductionDB(6.1);
    m->settings().setSootheSelectivity(0.6);
    m->settings().setAir(0.1);
    m->settings().setAirSelectivity(0.6);
    m->settings().setAirMaxReductionDB(6.1);
    clock.runAll();
    m->recordSmartPersonalizationAfterExport();
    const auto learned = examples();
    ASSERT_EQ(learned.size(), 1u);
    const auto& d = learned[0].controlDeltas;
    EXPECT_NEAR(d.at("colorMix"), -0.1, 1e-12);
    EXPECT_NEAR(d.at("sootheMaxDepth"), 0.1, 1e-12);
    EXPECT_NEAR(d.at("sootheSelectivity"), 0.1, 1e-12);
    EXPECT_NEAR(d.at("air"), 0.1, 1e-12);
    EXPECT_NEAR(d.at("airSelectivity"), 0.1, 1e-12);
    EXPECT_NEAR(d.at("airMaxDepth"), 0.1, 1e-12);
}

TEST_F(LearningTest, OnlyBandsInBothListsGiveEQDeltas) {
    applyAndChange(song());
    std::vector<model::EQBandParam> bands = m->settings().eqBands();
    ASSERT_FALSE(bands.empty());
    const std::string moved = bands[0].id;
    bands[0].gain += 1.0;
    model::EQBandParam added = bands[0];
    added.id = "user-added";
    added.gain = 3.0;
    bands.push_back(added);
    m->settings().setEqBands(bands);
    clock.runAll();
    m->recordSmartPersonalizationAfterExport();
    const auto learned = examples();
    ASSERT_EQ(learned.size(), 1u);
    EXPECT_NEAR(learned[0].eqGainDeltas.at(moved), 1.0, 1e-12);
    EXPECT_EQ(learned[0].eqGainDeltas.count("user-added"), 0u);
}

TEST_F(LearningTest, AChosenSoundContextStillRecordsTheAutomaticOne) {
    model::SmartGenreGuidance chosen;
    chosen.primary = model::MusicGenreFamily::rockMetal;
    chosen.secondary = model::MusicGenreFamily::jazz;
    m->setSmartGenreGuidance(chosen);

    // Without a music context: {unknown: 1}, so position 35 reads 1 / 0.35 and 26-34 read 0.
    applyAndChange(song());
    m->recordSmartPersonalizationAfterExport();
    auto learned = examples();
    ASSERT_EQ(learned.size(), 1u);
    for (std::size_t i = 25; i < 34; ++i) EXPECT_EQ(learned[0].featureSignature[i], 0.0) << i;
    EXPECT_NEAR(learned[0].featureSignature[34], 1.0 / 0.35, 1e-12);

    // With one: the context's own probabilities, not the guided ones.
    model::Analysis withContext = song();
    withContext.lufs = -6.0;  // another song, so a second example
    model::MusicContext context;
    context.music = 0.9;
    context.electronic = 0.6;
    context.sectionAgreement = 1.0;
    context.sectionsAnalyzed = 4;
    withContext.musicContext = context;
    applyAndChange(withContext);
    m->recordSmartPersonalizationAfterExport();
    learned = examples();
    ASSERT_EQ(learned.size(), 2u);
    const model::AnalysisFocus focus = model::analysisFocus(withContext);
    const auto automatic = smart::SmartPersonalizationStore::normalizedSignature(
        smart::SmartAIAnalysisFeatures(focus, context, model::SmartGenreGuidance{}));
    const auto guided =
        smart::SmartPersonalizationStore::normalizedSignature(smart::SmartAIAnalysisFeatures(focus, context, chosen));
    ASSERT_NE(automatic, guided);  // the fixture's premise: the choice would show
    EXPECT_EQ(learned[1].featureSignature, automatic);
}

}  // namespace smart_advisor_test
