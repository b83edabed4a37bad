// The Smart check on the model: its options and analysis text, a run through the fake engine
// (the arguments it gets, the report that lands, the one failure sentence, cancelling, a second
// start, edits while it runs, the guards, the deep review), applying the winning change as one
// undo step and what apply refuses, and one check of a generated song by the real engine.
#include <QCoreApplication>

#include <cmath>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <map>
#include <string>
#include <vector>

#include "document/smart/smart_verification.h"
#include "model/records/json_io.h"
#include "ui/smart/smart_verification_view.h"
#include "unit/document/workflow_fixture.h"

namespace velmar::document {
namespace smart_verification_test {

using namespace workflow_fixture;
using bridge::test::ScopedEnv;
using Json = model::Json;

struct ReviewCounts {
    int starts = 0;
    int cancels = 0;
    bool working = false;
};

class SmartCheckModel final : public AppModel {
public:
    SmartCheckModel(AppModelServices services, std::shared_ptr<ReviewCounts> review)
        : AppModel(std::move(services)), review_(std::move(review)) {}
    using AppModel::cancelReviewAndSmartCheck;
    using AppModel::cancelSessionWork;
    using AppModel::startSmartCheck;
    bool fullSongReviewWorking() const override { return review_->working; }
    void startFullSongReview() override { ++review_->starts; }
    void cancelFullSongReview() override { ++review_->cancels; }

private:
    std::shared_ptr<ReviewCounts> review_;
};

// A report as the engine prints it, with the keys the application does not read.
std::string engineReport(const std::string& title, const std::string& patch, const std::string& values,
                         int passages = 2, int tested = 6) {
    std::string text = R"({"status": "checked", "passages": )" + std::to_string(passages) +
                       R"(, "tested": )" + std::to_string(tested) + R"(, "title": ")" + title +
                       R"(", "patch": )" + patch + R"(, "confidence": {"Dynamics": 0.7}, "concerns": ["Busy top end"])";
    if (!values.empty()) text += R"(, "values": )" + values;
    return text + R"(, "skipped": [], "evidence": {"passages": []}})";
}

const std::string COMPRESSION_REPORT =
    engineReport("Lighter compression", R"({"compression_scale": 0.8})", R"({"comp_amount": 0.28, "comp_amount_2": 0.04})");

class SmartVerificationTest : public WorkflowTest {
protected:
    void TearDown() override {
        if (checkModel) checkModel->smartVerification().cancel();
        checkModel.reset();
        WorkflowTest::TearDown();
    }
    SmartCheckModel& makeCheckModel(const std::string& program) {
        checkModel = std::make_unique<SmartCheckModel>(services(program), review);
        return *checkModel;
    }
    // A model on the fake engine with a loaded song and an analysis.
    SmartCheckModel& analysed() {
        SmartCheckModel& m = makeCheckModel(bridge::test::fakeEnginePath());
        song = scratch.file("song.wav");
        writeSong(song, 0.5);
        m.load(song, std::nullopt, std::nullopt, false);
        settle();
        m.settings().setAnalysis(model::Analysis{});
        clock.runDue();
        std::filesystem::remove(runLog);  // the presets load ran the engine once
        return m;
    }
    SmartVerificationController& check() { return checkModel->smartVerification(); }
    std::string renderFolder() const { return checkModel->renderFolder(); }
    bool finished() {
        return waitUntil([this] { return !check().working(); });
    }
    // Runs a check whose engine prints `report` and waits for it to land.
    void runCheckPrinting(const std::string& report) {
        ScopedEnv out("VELMAR_FAKE_STDOUT", report);
        check().start(*checkModel);
        ASSERT_TRUE(check().working());
        ASSERT_TRUE(finished());
        QThreadPool::globalInstance()->waitForDone();
    }
    std::vector<std::string> loggedArguments() const {
        std::vector<std::string> args;
        std::ifstream in(argLog);
        for (std::string line; std::getline(in, line);) {
            if (line.rfind("arg ", 0) == 0) args.push_back(line.substr(4));
        }
        return args;
    }
    int engineStarts() const {
        std::ifstream in(runLog);
        int starts = 0;
        for (std::string line; std::getline(in, line);) ++starts;
        return starts;
    }
    size_t undoSteps() const { return checkModel->history().undoStack().size(); }
    // Every mastering setting as text, so that a difference shows where it is. An undo writes the
    // tonal EQ's list-wide scope and phase mode into every band; their defaults are left out here.
    std::string settingsText() const {
        Json state = model::toJson(checkModel->currentMasteringState());
        for (Json& band : state["eqBands"]) {
            if (band.value("scopeRouting", "stereo") == "stereo") band.erase("scopeRouting");
            if (!band.value("linearPhase", false)) band.erase("linearPhase");
            if (band.value("phaseMode", "minimum") == "minimum") band.erase("phaseMode");
        }
        return model::writeJson(state);
    }

    std::string song;
    std::string argLog = scratch.file("args.log");
    std::string runLog = scratch.file("runs.log");
    ScopedEnv argEnv{"VELMAR_FAKE_REPORT", argLog};
    ScopedEnv runEnv{"VELMAR_FAKE_RUN_LOG", runLog};
    std::shared_ptr<ReviewCounts> review = std::make_shared<ReviewCounts>();
    std::unique_ptr<SmartCheckModel> checkModel;
};

// ---- Options and the analysis text ----

TEST_F(SmartVerificationTest, TheAllowedSectionsFollowTheBoundariesAndTheSectionSwitches) {
    SmartCheckModel& m = analysed();
    struct Case {
        const char* name;
        std::function<void(SmartCheckModel&)> arrange;
        std::vector<std::string> allowed;
        bool proposal;
    };
    const std::vector<Case> cases = {
        {"everything allowed", [](SmartCheckModel&) {}, {"tone", "character", "stereo", "dynamics", "loudness"}, true},
        {"tone allowed, tone switched off", [](SmartCheckModel& x) { x.settings().setToneEnabled(false); },
         {"character", "stereo", "dynamics", "loudness"}, false},
        {"character and loudness barred",
         [](SmartCheckModel& x) {
             model::SmartAnalysisPermissions p;
             p.character = false;
             p.loudness = false;
             p.color = false;  // plays no part
             x.setSmartAnalysisPermissions(p);
         },
         {"tone", "stereo", "dynamics"}, true},
        {"stereo and dynamics switched off",
         [](SmartCheckModel& x) {
             x.settings().setStereoEnabled(false);
             x.settings().setDynamicsEnabled(false);
         },
         {"tone", "character", "loudness"}, true},
        {"the Dynamic EQ in use", [](SmartCheckModel& x) { x.settings().setDynEqHighMidAmt(0.006); },
         {"tone", "character", "stereo", "dynamics", "loudness"}, false},
        {"a Dynamic EQ amount at the idle limit", [](SmartCheckModel& x) { x.settings().setDynEqLowAmt(0.005); },
         {"tone", "character", "stereo", "dynamics", "loudness"}, true},
        {"a Dynamic EQ amount that is not a number",
         [](SmartCheckModel& x) { x.settings().setDynEqMidAmt(std::numeric_limits<double>::quiet_NaN()); },
         {"tone", "character", "stereo", "dynamics", "loudness"}, false},
        {"no analysis", [](SmartCheckModel& x) { x.settings().setAnalysis(std::nullopt); },
         {"tone", "character", "stereo", "dynamics", "loudness"}, false},
        {"every section off",
         [](SmartCheckModel& x) {
             x.settings().setToneEnabled(false);
             x.settings().setCharacterEnabled(false);
             x.settings().setStereoEnabled(false);
             x.settings().setDynamicsEnabled(false);
             x.settings().setLoudnessEnabled(false);
         },
         {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from everything on and allowed, an analysis and an idle Dynamic EQ.
        m.setSmartAnalysisPermissions(model::SmartAnalysisPermissions::all());
        for (auto set : {&settings::SettingsStore::setToneEnabled, &settings::SettingsStore::setCharacterEnabled,
                         &settings::SettingsStore::setStereoEnabled, &settings::SettingsStore::setDynamicsEnabled,
                         &settings::SettingsStore::setLoudnessEnabled}) {
            (m.settings().*set)(true);
        }
        m.restoreDynamicEQProfile(model::DynamicEQProfile{
            {0, 0, 0, 0, 0, 0}, {0.5, 0.5, 0.5, 0.5, 0.5, 0.5}, {4, 4, 4, 4, 4, 4},
            std::vector<model::DynamicEQResponse>(6, model::DynamicEQResponse::balanced), {0.7, 0.7, 0.7, 0.7, 0.7, 0.7},
            {model::DynamicEQBandType::low_shelf, model::DynamicEQBandType::bell, model::DynamicEQBandType::bell,
             model::DynamicEQBandType::bell, model::DynamicEQBandType::bell, model::DynamicEQBandType::high_shelf},
            std::vector<model::DynamicEQBandMode>(6, model::DynamicEQBandMode::dynamic),
            {100, 300, 1500, 3000, 5000, 10000}, std::nullopt, std::nullopt});
        m.settings().setAnalysis(model::Analysis{});
        c.arrange(m);

        const bridge::SmartVerificationOptions options = makeSmartVerificationOptions(m);
        EXPECT_EQ(options.allowed, c.allowed);
        EXPECT_EQ(options.adaptiveDepths.size(), c.proposal ? 6u : 0u);
        EXPECT_EQ(options.adaptiveRanges.size(), c.proposal ? 6u : 0u);
        // The layout always travels; only the depths and ranges are missing without a proposal.
        const Json plan = model::parseJson(options.adaptiveJSON);
        ASSERT_TRUE(plan.is_object());
        EXPECT_EQ(plan.size(), 6u);
        EXPECT_EQ(plan["frequencies"], Json::parse("[100, 300, 1500, 3000, 5000, 10000]"));
        EXPECT_EQ(plan["q"], Json::parse("[0.7, 0.7, 0.7, 0.7, 0.7, 0.7]"));
        EXPECT_EQ(plan["types"], Json::parse(R"(["low_shelf", "bell", "bell", "bell", "bell", "high_shelf"])"));
        EXPECT_EQ(plan["sensitivity"], Json::parse("[0.5, 0.5, 0.5, 0.5, 0.5, 0.5]"));
        EXPECT_EQ(plan["depths"].size(), c.proposal ? 6u : 0u);
        EXPECT_EQ(plan["ranges"].size(), c.proposal ? 6u : 0u);
    }
}

TEST_F(SmartVerificationTest, AProposalHalvesAndCapsTheDepthsAndCapsTheRangesToTwoDecimals) {
    model::AdaptiveBalancePlan plan;
    plan.amounts = {0.3, 0.72, 0.01, 0.0, 0.5, 0.2468};
    plan.rangesDB = {2.6, 1.537, 1.5, 3.0, 2.0, 1.994};
    const settings::SmartCheckAdaptiveProposal proposal = smartCheckProposal(plan);
    EXPECT_EQ(proposal.depths, (std::vector<double>{0.15, 0.25, 0.01, 0.0, 0.25, 0.12}));
    EXPECT_EQ(proposal.ranges, (std::vector<double>{2.0, 1.54, 1.5, 2.0, 2.0, 1.99}));
}

TEST_F(SmartVerificationTest, TheAnalysisTextCarriesTheDocumentsSuggestionPlanTargetAndContext) {
    model::Analysis analysis;
    analysis.toneTarget = model::SpectralBalance{0.5, 1.0, 0.0, 0.0, 0.0, -1.0, -0.5};
    model::Suggestion suggestion;
    suggestion.preset = "warm";
    suggestion.target = "streaming";
    analysis.suggestion = suggestion;
    // No tonal plan and no music context: the engine's own are removed.
    const std::string raw =
        R"({"zeta": 1, "lufs": -9.5, "tonal_plan": {"preset": "old"}, "music_context": {"x": 1}, "alpha": "a/b"})";
    const std::string enriched = enrichedSmartAnalysisJSON(raw, analysis);
    const Json object = model::parseJson(enriched);
    std::vector<std::string> keys;
    for (const auto& item : object.items()) keys.push_back(item.key());
    EXPECT_EQ(keys, (std::vector<std::string>{"alpha", "lufs", "suggestion", "tone_target", "zeta"}));
    EXPECT_EQ(object["alpha"], "a/b");
    EXPECT_EQ(object["lufs"], -9.5);
    EXPECT_EQ(object["zeta"], 1);
    EXPECT_EQ(object["suggestion"]["preset"], "warm");
    EXPECT_EQ(object["tone_target"]["low"], 1.0);
    EXPECT_EQ(object["tone_target"]["presence"], -1.0);
    EXPECT_EQ(enriched.find('\n'), std::string::npos);

    model::Analysis notFinite = analysis;
    notFinite.lufs = std::numeric_limits<double>::infinity();
    struct Case {
        const char* name;
        std::string raw;
        std::optional<model::Analysis> analysis;
    };
    for (const Case& c : std::vector<Case>{{"no analysis", raw, std::nullopt},
                                           {"empty text", "", analysis},
                                           {"not JSON", "{\"a\": ", analysis},
                                           {"not an object", "[1, 2]", analysis},
                                           {"an analysis that cannot be written", raw, notFinite}}) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(enrichedSmartAnalysisJSON(c.raw, c.analysis), c.raw);
    }
}

// ---- Running a check ----

TEST_F(SmartVerificationTest, ACheckRunsSmartVerifyOnTheSettingsAndKeepsItsCurrentReport) {
    SmartCheckModel& m = analysed();
    m.setAnalysisRawJSON(std::string(R"({"lufs": -12.0, "tonal_plan": {"preset": "old"}})"));
    model::SmartAnalysisPermissions p;
    p.character = false;
    m.setSmartAnalysisPermissions(p);
    m.settings().setDynEqLowAmt(0.2);  // no proposal
    clock.runDue();
    std::vector<SmartVerificationProp> heard;
    QObject listener;
    QObject::connect(&check(), &SmartVerificationController::changed, &listener,
                     [&heard](SmartVerificationProp prop) { heard.push_back(prop); });

    runCheckPrinting(COMPRESSION_REPORT);
    EXPECT_FALSE(check().error());
    ASSERT_TRUE(check().report());
    EXPECT_TRUE(check().isCurrent(m));
    EXPECT_EQ(check().report()->title, "Lighter compression");
    EXPECT_EQ(check().report()->patch, (std::map<std::string, double>{{"compression_scale", 0.8}}));
    EXPECT_EQ(check().report()->concerns, std::vector<std::string>{"Busy top end"});
    EXPECT_EQ(check().report()->values, (std::map<std::string, double>{{"comp_amount", 0.28}, {"comp_amount_2", 0.04}}));
    EXPECT_EQ(review->starts, 0);  // no deep review
    // The start clears the report (every assignment of it notifies), the result stores it; the
    // run turns working on and off once.
    EXPECT_EQ(std::count(heard.begin(), heard.end(), SmartVerificationProp::report), 2);
    EXPECT_EQ(std::count(heard.begin(), heard.end(), SmartVerificationProp::working), 2);
    EXPECT_EQ(std::count(heard.begin(), heard.end(), SmartVerificationProp::error), 0);

    const std::vector<std::string> args = loggedArguments();
    ASSERT_GE(args.size(), 7u);
    EXPECT_EQ(args[0], "smart-verify");
    EXPECT_EQ(args[2], (std::filesystem::path(renderFolder()) / "velmar-smart-unused.wav").string());
    EXPECT_EQ(std::vector<std::string>(args.end() - 4, args.end() - 1),
              (std::vector<std::string>{"--smart-allowed", "tone,stereo,dynamics,loudness", "--smart-adaptive"}));
    const Json plan = model::parseJson(args.back());
    EXPECT_EQ(plan["depths"], Json::array());
    EXPECT_EQ(plan["ranges"], Json::array());
    // The analysis the engine compares with: the document's, without the engine's tonal plan.
    const auto analysisArg = std::find(args.begin(), args.end(), "--analysis-json");
    ASSERT_NE(analysisArg, args.end());
    EXPECT_EQ(*(analysisArg + 1), R"({"lufs":-12.0})");
    // The sub-command writes no audio: nothing is left in the private folder.
    EXPECT_FALSE(std::filesystem::exists(args[2]));
    EXPECT_EQ(bridge::test::ScratchFolder::entriesOf(renderFolder(), "velmar"), std::vector<std::string>{});

    // Any later edit makes the report stale without touching it; a new session does too.
    const double compression = m.settings().compression();
    m.settings().setCompression(compression + 0.2);
    EXPECT_FALSE(check().isCurrent(m));
    m.settings().setCompression(compression);
    EXPECT_TRUE(check().isCurrent(m));
    m.setSessionGeneration(m.sessionGeneration() + 1);
    EXPECT_FALSE(check().isCurrent(m));
    EXPECT_TRUE(check().report());
}

// The report's currency after each kind of edit, and again once the edit is taken back: a setting
// the render hears, one only the saved settings carry, the permissions, the song file on disk, and
// a view-only setting that leaves the report current throughout.
TEST_F(SmartVerificationTest, TheReportIsCurrentExactlyWhileEverythingItWasMadeForIsUnchanged) {
    SmartCheckModel& m = analysed();
    runCheckPrinting(COMPRESSION_REPORT);
    ASSERT_TRUE(check().report());
    ASSERT_TRUE(check().isCurrent(m));
    const double compression = m.settings().compression();
    const double fadeIn = m.settings().fadeIn();
    const model::VisualQualityMode quality = m.settings().visualQuality();
    const double viewStart = m.settings().repairViewStart();
    const auto written = std::filesystem::last_write_time(song);
    struct Case {
        const char* name;
        std::function<void()> edit;
        std::function<void()> restore;
        bool currentWhileEdited;
    };
    const std::vector<Case> cases{
        {"compression", [&] { m.settings().setCompression(compression + 0.2); },
         [&] { m.settings().setCompression(compression); }, false},
        {"the smallest compression step", [&] { m.settings().setCompression(std::nextafter(compression, 2.0)); },
         [&] { m.settings().setCompression(compression); }, false},
        {"fade in", [&] { m.settings().setFadeIn(fadeIn + 1.5); }, [&] { m.settings().setFadeIn(fadeIn); }, false},
        {"visual quality",
         [&] {
             m.settings().setVisualQuality(quality == model::VisualQualityMode::standard
                                                ? model::VisualQualityMode::high
                                                : model::VisualQualityMode::standard);
         },
         [&] { m.settings().setVisualQuality(quality); }, false},
        {"permissions",
         [&] {
             model::SmartAnalysisPermissions p;
             p.stereo = false;
             m.setSmartAnalysisPermissions(p);
         },
         [&] { m.setSmartAnalysisPermissions(model::SmartAnalysisPermissions{}); }, false},
        {"the song file rewritten",
         [&] { std::filesystem::last_write_time(song, written + std::chrono::seconds(5)); },
         [&] { std::filesystem::last_write_time(song, written); }, false},
        {"the repair view", [&] { m.settings().setRepairViewStart(viewStart + 0.25); },
         [&] { m.settings().setRepairViewStart(viewStart); }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.edit();
        clock.runDue();
        EXPECT_EQ(check().isCurrent(m), c.currentWhileEdited);
        c.restore();
        clock.runDue();
        EXPECT_TRUE(check().isCurrent(m));
    }
    // Undo back to the checked settings makes the report current again, as the edit's own reversal does.
    m.checkpoint();
    m.settings().setCompression(compression + 0.1);
    clock.runDue();
    EXPECT_FALSE(check().isCurrent(m));
    m.undo();
    clock.runDue();
    EXPECT_TRUE(check().isCurrent(m));
    // A new session outweighs settings that match again.
    m.setSessionGeneration(m.sessionGeneration() + 1);
    EXPECT_FALSE(check().isCurrent(m));
}

TEST_F(SmartVerificationTest, EngineFailuresShowTheOneSentenceAndChangeNoSetting) {
    analysed();
    struct Case {
        const char* name;
        std::string exitStatus;
        std::string out;
    };
    for (const Case& c : std::vector<Case>{{"the process fails", "1", COMPRESSION_REPORT},
                                           {"the output is not JSON", "0", "verify: done"},
                                           {"a required key is missing", "0",
                                            R"({"status": "checked", "passages": 1, "tested": 2, "title": "x", )"
                                            R"("patch": {}, "confidence": {}})"}}) {
        SCOPED_TRACE(c.name);
        const std::string before = settingsText();
        ScopedEnv exit("VELMAR_FAKE_EXIT", c.exitStatus);
        runCheckPrinting(c.out);
        EXPECT_EQ(check().error(), std::optional<std::string>("Final settings could not be checked. Your settings are unchanged."));
        EXPECT_FALSE(check().report());
        EXPECT_EQ(settingsText(), before);
        EXPECT_EQ(undoSteps(), 0u);
    }
    // The next start clears the failure.
    runCheckPrinting(COMPRESSION_REPORT);
    EXPECT_FALSE(check().error());
    EXPECT_TRUE(check().report());
}

TEST_F(SmartVerificationTest, CancellingMidRunEndsTheEngineAndNothingLands) {
    struct Case {
        const char* name;
        std::function<void(SmartCheckModel&)> cancel;
    };
    for (const Case& c : std::vector<Case>{
             {"the controller's cancel", [](SmartCheckModel& x) { x.smartVerification().cancel(); }},
             {"the session's work cancelled", [](SmartCheckModel& x) { x.cancelSessionWork(); }},
             {"an analysis begins", [](SmartCheckModel& x) { x.cancelReviewAndSmartCheck(); }},
         }) {
        SCOPED_TRACE(c.name);
        SmartCheckModel& m = analysed();
        {
            ScopedEnv hang("VELMAR_FAKE_HANG", "1");
            ScopedEnv out("VELMAR_FAKE_STDOUT", COMPRESSION_REPORT);
            m.startSmartCheck();  // as a fresh analysis ends
            ASSERT_TRUE(check().working());
            ASSERT_TRUE(waitUntil([&] { return engineStarts() == 1; }));
        }
        c.cancel(m);
        EXPECT_FALSE(check().working());
        // The terminated engine returns; its late failure is ignored.
        QThreadPool::globalInstance()->waitForDone();
        settle();
        EXPECT_FALSE(check().working());
        EXPECT_FALSE(check().report());
        EXPECT_FALSE(check().error());
        EXPECT_FALSE(check().options());
        EXPECT_FALSE(check().isCurrent(m));
        EXPECT_EQ(bridge::test::ScratchFolder::entriesOf(renderFolder(), "velmar"), std::vector<std::string>{});
    }
}

TEST_F(SmartVerificationTest, ASecondStartEndsTheFirstRunAndOnlyItsReportLands) {
    SmartCheckModel& m = analysed();
    {
        // The first run's terminated engine returns while the second still runs: the second
        // keeps running.
        ScopedEnv hang("VELMAR_FAKE_HANG", "1");
        check().start(m);
        ASSERT_TRUE(waitUntil([&] { return engineStarts() == 1; }));
        check().start(m);
        ASSERT_TRUE(waitUntil([&] { return engineStarts() == 2; }));
        ASSERT_TRUE(waitUntil([] { return QThreadPool::globalInstance()->activeThreadCount() == 1; }));
        // Its answer is queued by now; the pool still runs the second, so no settle() here.
        for (int i = 0; i < 4; ++i) QCoreApplication::processEvents();
        EXPECT_TRUE(check().working());
        EXPECT_TRUE(check().options());
        EXPECT_FALSE(check().error());
        check().cancel();
        QThreadPool::globalInstance()->waitForDone();
        settle();
        EXPECT_FALSE(check().working());
        EXPECT_FALSE(check().error());
    }
    std::filesystem::remove(runLog);
    {
        ScopedEnv hang("VELMAR_FAKE_HANG", "1");
        ScopedEnv out("VELMAR_FAKE_STDOUT", engineReport("First", R"({"limiter_push_db": 1.0})", ""));
        check().start(m);
        ASSERT_TRUE(waitUntil([&] { return engineStarts() == 1; }));
    }
    runCheckPrinting(COMPRESSION_REPORT);
    settle();
    EXPECT_EQ(engineStarts(), 2);
    ASSERT_TRUE(check().report());
    EXPECT_EQ(check().report()->title, "Lighter compression");
    EXPECT_FALSE(check().error());
}

TEST_F(SmartVerificationTest, AnEditWhileRunningDropsTheResultAndSilencesAFailure) {
    SmartCheckModel& m = analysed();
    {
        ScopedEnv out("VELMAR_FAKE_STDOUT", COMPRESSION_REPORT);
        check().start(m);
        m.settings().setWidthHighPct(120.0);  // before the result can land on this thread
        ASSERT_TRUE(finished());
    }
    EXPECT_FALSE(check().report());
    EXPECT_FALSE(check().error());
    EXPECT_FALSE(check().isCurrent(m));
    EXPECT_FALSE(check().apply(m));

    {
        ScopedEnv exit("VELMAR_FAKE_EXIT", "1");
        check().start(m);
        m.settings().setWidthHighPct(110.0);
        ASSERT_TRUE(finished());
    }
    EXPECT_FALSE(check().error());
    EXPECT_FALSE(check().report());
}

TEST_F(SmartVerificationTest, AStartWhoseGuardsFailStartsNothingAndClearsTheLastResult) {
    struct Case {
        const char* name;
        std::function<void(SmartCheckModel&)> arrange;
    };
    const std::vector<Case> cases = {
        {"no analysis", [](SmartCheckModel& x) { x.settings().setAnalysis(std::nullopt); }},
        {"an analysis runs", [](SmartCheckModel& x) { x.setIsAnalyzing(true); }},
        {"an export runs", [](SmartCheckModel& x) { x.setIsExporting(true); }},
        {"a repair runs", [](SmartCheckModel& x) { x.setIsRepairing(true); }},
        {"stems are being summed", [](SmartCheckModel& x) { x.setIsSummingStems(true); }},
        {"other work runs", [](SmartCheckModel& x) { x.setIsWorking(true); }},
        {"the full-song review runs", [this](SmartCheckModel&) { review->working = true; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SmartCheckModel& m = analysed();
        review->working = false;
        runCheckPrinting(COMPRESSION_REPORT);
        ASSERT_TRUE(check().report());
        std::filesystem::remove(runLog);
        c.arrange(m);
        check().start(m);
        EXPECT_FALSE(check().working());
        EXPECT_FALSE(check().report());
        EXPECT_FALSE(check().options());
        settle();
        EXPECT_EQ(engineStarts(), 0);
    }
    review->working = false;

    // Without an engine nothing starts either.
    SmartCheckModel& m = makeCheckModel(scratch.file("nowhere/velmar-engine"));
    m.setInputURL(scratch.file("song.wav"));
    m.settings().setAnalysis(model::Analysis{});
    EXPECT_FALSE(m.engine());
    m.smartVerification().start(m);
    EXPECT_FALSE(m.smartVerification().working());
}

TEST_F(SmartVerificationTest, TheDeepReviewChoiceIsStoredAndChainsTheReviewAfterACurrentCheck) {
    analysed();
    EXPECT_FALSE(check().deepReview());
    runCheckPrinting(COMPRESSION_REPORT);
    EXPECT_EQ(review->starts, 0);

    check().setDeepReview(true);
    EXPECT_TRUE(prefs->value("velmar.smartDeepReview").toBool());
    runCheckPrinting(COMPRESSION_REPORT);
    ASSERT_TRUE(check().report());
    EXPECT_EQ(review->starts, 1);

    // A failed check chains nothing.
    {
        ScopedEnv exit("VELMAR_FAKE_EXIT", "1");
        runCheckPrinting(COMPRESSION_REPORT);
    }
    EXPECT_EQ(review->starts, 1);

    // The next model (the next launch) starts with the stored choice.
    SmartVerificationController relaunched(*prefs);
    EXPECT_TRUE(relaunched.deepReview());
}

// ---- Applying the change ----

TEST_F(SmartVerificationTest, ThePanelOffersALandedRefinementForgetsItAfterAnEditAndAppliesItFromItsChip) {
    SmartCheckModel& m = analysed();
    ui::main::SmartCheckPlacement placement;
    placement.flat = true;
    ui::smartcheck::SmartVerificationView view(m, placement);
    ui::smartcheck::SmartVerificationPanel* panel = view.panel();
    view.flush();
    EXPECT_EQ(panel->state().title, QStringLiteral("Ready to check"));

    runCheckPrinting(COMPRESSION_REPORT);
    view.flush();
    EXPECT_EQ(panel->state().title, QStringLiteral("A refinement to try"));
    EXPECT_EQ(panel->state().detail, QStringLiteral("Lighter compression. Apply it only if you want to try it."));
    EXPECT_EQ(panel->state().concernNote, QStringLiteral("Busy top end"));
    EXPECT_EQ(panel->state().passages, QStringLiteral("2 passages"));
    EXPECT_EQ(panel->state().comparisons, QStringLiteral("6 comparisons"));
    EXPECT_EQ(panel->chipTitles(), (QStringList{QStringLiteral("Use refinement"), QStringLiteral("Check again")}));
    ASSERT_NE(panel->chip(QStringLiteral("Use refinement")), nullptr);
    EXPECT_TRUE(panel->chip(QStringLiteral("Use refinement"))->isEnabled());
    EXPECT_EQ(panel->chip(QStringLiteral("Use refinement"))->focusPolicy(), Qt::NoFocus);

    // A control changed after the check: the old result is not shown.
    m.settings().setWidthHighPct(120.0);
    clock.runDue();
    view.flush();
    EXPECT_EQ(panel->state().title, QStringLiteral("Ready to check"));
    EXPECT_EQ(panel->chipTitles(), QStringList{QStringLiteral("Check settings")});

    runCheckPrinting(COMPRESSION_REPORT);
    view.flush();
    const size_t undoBefore = undoSteps();
    panel->chip(QStringLiteral("Use refinement"))->click();
    EXPECT_EQ(undoSteps(), undoBefore + 1);
    EXPECT_EQ(m.settings().compression(), 0.28);
    view.flush();
    EXPECT_EQ(panel->state().title, QStringLiteral("Ready to check"));  // an applied check is over
}

TEST_F(SmartVerificationTest, ApplyingTheChangeIsOneUndoStepAndLeavesTheCheckIdle) {
    SmartCheckModel& m = analysed();
    m.settings().setCompression(0.35);
    m.settings().setCompression2(0.1);
    clock.runDue();
    runCheckPrinting(COMPRESSION_REPORT);
    const size_t undoBefore = undoSteps();
    const int cancelsBefore = review->cancels;

    ASSERT_TRUE(check().apply(m));
    EXPECT_EQ(m.settings().compression(), 0.28);
    EXPECT_EQ(m.settings().compression2(), 0.04);
    EXPECT_EQ(undoSteps(), undoBefore + 1);
    EXPECT_EQ(m.status(), "Applied lighter compression. Undo restores your previous settings.");
    EXPECT_EQ(review->cancels, cancelsBefore + 1);
    EXPECT_FALSE(check().report());
    EXPECT_FALSE(check().options());
    EXPECT_FALSE(check().isCurrent(m));
    EXPECT_FALSE(check().apply(m));  // idle now

    clock.advanceMs(3199);
    EXPECT_EQ(m.status(), "Applied lighter compression. Undo restores your previous settings.");
    clock.advanceMs(2);
    EXPECT_NE(m.status(), "Applied lighter compression. Undo restores your previous settings.");

    m.undo();
    EXPECT_EQ(m.settings().compression(), 0.35);
    EXPECT_EQ(m.settings().compression2(), 0.1);
}

TEST_F(SmartVerificationTest, ApplyRefusesWhatTheCheckDoesNotVouchFor) {
    struct Case {
        const char* name;
        std::string report;
        std::function<void(SmartCheckModel&)> before = {};
    };
    const std::string cleanupValues = R"({"de_mud": 0.1, "de_ess": 0.1, "soothe": 0.1, "harshness": 0.1, "air": 0.1})";
    const std::vector<Case> cases = {
        {"the current settings won", engineReport("Current settings", "{}", "")},
        {"two changes", engineReport("Both", R"({"limiter_push_db": 1.0, "eq_gain_scale": 0.5})", "")},
        {"one passage tested once", engineReport("Push", R"({"limiter_push_db": 1.0})", "", 1, 1)},
        {"no passage", engineReport("Push", R"({"limiter_push_db": 1.0})", "", 0, 4)},
        {"unavailable",
         R"({"status": "unavailable", "passages": 0, "tested": 0, "title": "No suitable passages to check", )"
         R"("patch": {}, "confidence": {}, "concerns": []})"},
        {"an unknown key", engineReport("Other", R"({"drive_scale": 0.5})", "")},
        {"clarity other than 0.08", engineReport("Clarity", R"({"clarity_amount": 0.081})", "")},
        {"a limiter push above 6 dB", engineReport("Push", R"({"limiter_push_db": 6.01})", "")},
        {"a negative limiter push", engineReport("Push", R"({"limiter_push_db": -0.1})", "")},
        {"a width scale above 1",
         engineReport("Width", R"({"width_scale": 1.2})",
                      R"({"width_low": 1, "width_low_mid": 1, "width_high_mid": 1, "width_high": 1})")},
        {"cleanup values without air",
         engineReport("Cleanup", R"({"cleanup_scale": 0.5})",
                      R"({"de_mud": 0.1, "de_ess": 0.1, "soothe": 0.1, "harshness": 0.1})"),
         [](SmartCheckModel& x) { x.settings().setAirEnabled(false); }},
        {"a cleanup value of 2.5",
         engineReport("Cleanup", R"({"cleanup_scale": 0.5})",
                      R"({"de_mud": 2.5, "de_ess": 0.1, "soothe": 0.1, "harshness": 0.1, "air": 0.1})")},
        {"compression without values", engineReport("Lighter compression", R"({"compression_scale": 0.8})", "")},
        {"adaptive without a proposal", engineReport("Adaptive balance", R"({"adaptive": 1})", ""),
         [](SmartCheckModel& x) { x.settings().setDynEqLowAmt(0.3); }},
        {"a section the boundaries bar", engineReport("Cleanup", R"({"cleanup_scale": 0.5})", cleanupValues),
         [](SmartCheckModel& x) {
             model::SmartAnalysisPermissions p;
             p.character = false;
             x.setSmartAnalysisPermissions(p);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SmartCheckModel& m = analysed();
        if (c.before) c.before(m);
        clock.runDue();
        runCheckPrinting(c.report);
        ASSERT_TRUE(check().report());
        const std::string before = settingsText();
        EXPECT_FALSE(check().apply(m));
        EXPECT_EQ(settingsText(), before);
        EXPECT_EQ(undoSteps(), 0u);
        EXPECT_TRUE(check().report());  // a refusal keeps the report
    }

    // A current, valid report is refused while the model works or after an edit.
    SmartCheckModel& m = analysed();
    runCheckPrinting(COMPRESSION_REPORT);
    const double compression = m.settings().compression();
    m.setIsExporting(true);
    EXPECT_FALSE(check().apply(m));
    m.setIsExporting(false);
    m.settings().setDrive(0.2);
    EXPECT_FALSE(check().apply(m));
    EXPECT_EQ(m.settings().compression(), compression);
}

TEST_F(SmartVerificationTest, EachChangeSetsOnlyWhatItsKeyNames) {
    struct Case {
        const char* name;
        std::string report;
        std::function<void(SmartCheckModel&)> before;
        std::function<void(const settings::SettingsStore&)> expect;
    };
    const std::vector<Case> cases = {
        {"eq gains scaled to 0",
         engineReport("Flatter tone", R"({"eq_gain_scale": 0})", ""),
         [](SmartCheckModel& x) {
             x.settings().editEqBands([](std::vector<model::EQBandParam>& bands) {
                 for (model::EQBandParam& band : bands) band.gain = 2.5;
             });
         },
         [](const settings::SettingsStore& s) {
             for (const model::EQBandParam& band : s.eqBands()) {
                 SCOPED_TRACE(band.id);
                 EXPECT_EQ(band.gain, band.id == "hp" || band.id == "lp" ? 2.5 : 0.0);
             }
             EXPECT_EQ(s.eqBands()[2].freq, 300.0);
         }},
        {"eq gains halved", engineReport("Lighter tone", R"({"eq_gain_scale": 0.5})", ""),
         [](SmartCheckModel& x) {
             x.settings().editEqBands([](std::vector<model::EQBandParam>& bands) { bands[1].gain = -3.0; });
         },
         [](const settings::SettingsStore& s) { EXPECT_EQ(s.eqBands()[1].gain, -1.5); }},
        {"widths as percentages",
         engineReport("Narrower", R"({"width_scale": 0.9})",
                      R"({"width_low": 1.125, "width_low_mid": 0.5, "width_high_mid": 0.95, "width_high": 1.0})"),
         [](SmartCheckModel&) {},
         [](const settings::SettingsStore& s) {
             EXPECT_EQ(s.widthLowPct(), 112.5);
             EXPECT_EQ(s.widthLowMidPct(), 50.0);
             EXPECT_EQ(s.widthHighMidPct(), 95.0);
             EXPECT_EQ(s.widthHighPct(), 100.0);
             EXPECT_EQ(s.widthPct(), 100.0);
         }},
        {"cleanup with the cleanup module off",
         engineReport("Lighter cleanup", R"({"cleanup_scale": 0.5})",
                      R"({"de_mud": 0.1, "de_ess": 0.2, "soothe": 0.3, "harshness": 0.4, "air": 0.25})"),
         [](SmartCheckModel& x) {
             x.settings().setCleanupEnabled(false);
             x.settings().setDeMud(0.6);
         },
         [](const settings::SettingsStore& s) {
             EXPECT_EQ(s.deMud(), 0.6);
             EXPECT_EQ(s.deEss(), 0.0);
             EXPECT_EQ(s.harshness(), 0.0);
             EXPECT_EQ(s.soothe(), 0.3);
             EXPECT_EQ(s.air(), 0.25);
         }},
        {"low end with impact off",
         engineReport("Lighter low end", R"({"low_end_scale": 0.5})",
                      R"({"bass_control_amount": 0.2, "impact_low_attack": -0.5, "impact_low_sustain": 0.5})"),
         [](SmartCheckModel& x) { x.settings().setImpactEnabled(false); },
         [](const settings::SettingsStore& s) {
             EXPECT_EQ(s.bassControlAmount(), 0.2);
             EXPECT_EQ(s.impactLowAttack(), 0.0);
             EXPECT_EQ(s.impactLowSustain(), 0.0);
         }},
        {"a limiter push of 6 dB", engineReport("More push", R"({"limiter_push_db": 6})", ""),
         [](SmartCheckModel&) {}, [](const settings::SettingsStore& s) { EXPECT_EQ(s.limiterPushDB(), 6.0); }},
        {"clarity", engineReport("Gentle clarity", R"({"clarity_amount": 0.08})", ""),
         [](SmartCheckModel&) {},
         [](const settings::SettingsStore& s) {
             EXPECT_TRUE(s.clarity().enabled);
             EXPECT_EQ(s.clarity().amount, 0.08);
             EXPECT_EQ(s.clarity().tilt, 0.25);
             EXPECT_EQ(s.clarity().maxCutDB, 3.0);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SmartCheckModel& m = analysed();
        c.before(m);
        clock.runDue();
        runCheckPrinting(c.report);
        const std::string before = settingsText();
        ASSERT_TRUE(check().apply(m));
        c.expect(m.settings());
        EXPECT_EQ(undoSteps(), 1u);
        m.undo();
        EXPECT_EQ(settingsText(), before);
    }
}

TEST_F(SmartVerificationTest, AdaptiveBalanceAppliesTheCheckedLayoutAndOneUndoRestoresTheDynamicEQ) {
    SmartCheckModel& m = analysed();
    // A song whose highs stand well above a flat style curve: the plan corrects the high bands.
    model::Analysis analysis;
    analysis.spectralBalance = model::SpectralBalance{0.0, 0.0, 0.0, 0.0, 6.0, 8.0, 9.0};
    model::TonalPlan plan;
    plan.schema = 1;
    plan.styleCurve = model::SpectralBalance{};
    analysis.tonalPlan = plan;
    m.settings().setAnalysis(analysis);
    m.settings().setDynEqRangeDB({5, 5, 5, 5, 5, 5});
    clock.runDue();
    const model::DynamicEQProfile previous = m.currentDynamicEQProfile();
    const std::string before = settingsText();

    runCheckPrinting(engineReport("Adaptive balance", R"({"adaptive": 1})", ""));
    ASSERT_TRUE(check().options());
    const bridge::SmartVerificationOptions options = *check().options();
    ASSERT_EQ(options.adaptiveDepths.size(), 6u);
    ASSERT_GT(*std::max_element(options.adaptiveDepths.begin(), options.adaptiveDepths.end()), 0.005);
    // What the engine was sent is what gets applied.
    EXPECT_EQ(model::parseJson(loggedArguments().back())["depths"], Json(options.adaptiveDepths));

    ASSERT_TRUE(check().apply(m));
    const settings::SettingsStore& s = m.settings();
    EXPECT_EQ(s.adaptiveBalancePreviousDynamicEQ(), previous);
    EXPECT_EQ((std::vector<double>{s.dynEqLowAmt(), s.dynEqLowMidAmt(), s.dynEqMidAmt(), s.dynEqPresenceAmt(),
                                   s.dynEqHighMidAmt(), s.dynEqHighAmt()}),
              options.adaptiveDepths);
    EXPECT_EQ(s.dynEqRangeDB(), options.adaptiveRanges);
    EXPECT_EQ(s.dynEqSensitivity(), (std::vector<double>{0.5, 0.5, 0.5, 0.5, 0.5, 0.5}));
    EXPECT_EQ(s.dynEqFreq(), (std::vector<double>{100, 300, 1500, 3000, 5000, 10000}));
    EXPECT_EQ(s.dynEqQ(), (std::vector<double>{0.7, 0.7, 0.7, 0.7, 0.7, 0.7}));
    EXPECT_EQ(s.dynEqMode(), std::vector<model::DynamicEQBandMode>(6, model::DynamicEQBandMode::balance));
    EXPECT_EQ(s.dynEqResponse(), std::vector<model::DynamicEQResponse>(6, model::DynamicEQResponse::smooth));
    EXPECT_EQ(s.precision().directions, std::vector<model::DynamicEQDirection>(6, model::DynamicEQDirection::cut));
    EXPECT_EQ(s.precision().routing, std::vector<model::DynamicEQRouting>(6, model::DynamicEQRouting::stereo));
    EXPECT_TRUE(m.isAdaptiveBalanceActive());
    EXPECT_EQ(undoSteps(), 1u);

    m.undo();
    EXPECT_EQ(settingsText(), before);
    EXPECT_FALSE(m.settings().adaptiveBalancePreviousDynamicEQ());
    EXPECT_EQ(m.currentDynamicEQProfile(), previous);
}

// ---- The real engine ----

TEST_F(SmartVerificationTest, TheRealEngineChecksAShortGeneratedSong) {
    SmartCheckModel& m = makeCheckModel(bridge::test::enginePath());
    song = scratch.file("demo.wav");
    bridge::test::makeDemoSong(song, 8);
    m.load(song, std::nullopt, std::nullopt, false);
    settle();
    const model::EngineDocument<model::Analysis> analysis =
        m.engine()->analyze(song, model::SmartIntent::balanced, 3);
    m.settings().setAnalysis(analysis.record);
    m.setAnalysisRawJSON(analysis.text);
    clock.runDue();

    check().start(m);
    ASSERT_TRUE(check().working());
    ASSERT_TRUE(waitUntil([&] { return !check().working(); }, 60000));
    ASSERT_TRUE(check().report()) << check().error().value_or("");
    const model::SmartVerificationReport& report = *check().report();
    EXPECT_TRUE(report.status == "checked" || report.status == "unavailable") << report.status;
    EXPECT_LE(report.patch.size(), 1u);
    if (report.status == "checked") {
        EXPECT_GE(report.passages, 1);
        EXPECT_GE(report.tested, 1);
    }
    EXPECT_TRUE(check().isCurrent(m));
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(renderFolder()) / "velmar-smart-unused.wav"));
    // Whatever won, applying it either changes the settings in one step or refuses.
    const size_t before = undoSteps();
    const bool applied = check().apply(m);
    EXPECT_EQ(undoSteps(), before + (applied ? 1u : 0u));
}

}  // namespace smart_verification_test
}  // namespace velmar::document
