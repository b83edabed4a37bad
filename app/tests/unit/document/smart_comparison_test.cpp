// Compare strengths over the model on the fake engine: the identity, the run of three intents
// and its failures, choosing, and the listening rules as pure values.
#include <QImage>
#include <QPainter>
#include <QTest>

#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "document/smart/smart_comparison.h"
#include "playback/output/playback_coordinator.h"
#include "ui/compare/smart_comparison_view.h"
#include "scheduling/manual_scheduler.h"
#include "ui/kit/buttons.h"
#include "ui/kit/meter_chrome.h"
#include "ui/kit/motion.h"
#include "ui/kit/text.h"
#include "ui/kit/theme_state.h"
#include "ui/tools/tool_window_store.h"
#include "unit/document/workflow_fixture.h"

namespace velmar::document {
namespace smart_comparison_test {

using namespace workflow_fixture;
using bridge::test::ScopedEnv;
using bridge::test::ScratchFolder;
using C = SmartComparisonController;
using model::SmartIntent;

const std::string ANALYSIS =
    R"({"sample_rate": 44100, "duration_sec": 1.0, "channels": 2, "lufs": -14.0, "sample_peak_db": -1.0, )"
    R"("true_peak_db": -0.9, "crest_factor_db": 12.0, "correlation": 0.9, "spectral_balance": )"
    R"({"sub": 0, "low": 0, "low_mid": 0, "mid": 0, "high_mid": 0, "presence": 0, "air": 0}})";

// A master report on one line, as the render worker answers.
std::string workerReport() { return fakeMasterReport("0.1", "-20.0", "-11.0"); }

TEST(SmartComparisonRules, TimeLabelsTruncateToWholeSecondsWithoutHours) {
    const std::vector<std::pair<double, std::string>> cases = {
        {0.0, "0:00"}, {-3.0, "0:00"}, {std::nan(""), "0:00"}, {INFINITY, "0:00"},
        {59.99, "0:59"}, {60.0, "1:00"}, {65.2, "1:05"}, {4230.0, "70:30"}};
    for (const auto& [seconds, label] : cases) EXPECT_EQ(smartComparisonTimeLabel(seconds), label) << seconds;
}

// The position slider runs from 0 to the file's length, or to 0.01 s for a shorter (or no) length.
TEST(SmartComparisonRules, ThePositionRangeIsTheLengthButNeverBelowAHundredthOfASecond) {
    const std::vector<std::pair<double, double>> cases = {
        {180.0, 180.0}, {0.02, 0.02}, {0.0100001, 0.0100001}, {0.01, 0.01}, {0.0099, 0.01},
        {0.0, 0.01},    {-4.0, 0.01}, {std::nan(""), 0.01},    {INFINITY, 0.01}};
    for (const auto& [duration, span] : cases) EXPECT_EQ(smartComparisonPositionSpan(duration), span) << duration;
}

TEST(SmartComparisonRules, MeasurementsShowOneDecimal) {
    EXPECT_EQ(smartComparisonValue(-9.04), "-9.0");
    EXPECT_EQ(smartComparisonValue(2.96), "3.0");
    EXPECT_EQ(smartComparisonValue(-0.96), "-1.0");
}

TEST(SmartComparisonRules, LouderMastersAreTurnedDownToTheQuietestNeverUp) {
    const std::vector<double> all = {-14.2, -11.0, -9.5};
    // 10^(-3.2/20) and 10^(-4.7/20), worked by hand.
    EXPECT_FLOAT_EQ(smartComparisonAuditionGain(-14.2, all), 1.0f);
    EXPECT_NEAR(smartComparisonAuditionGain(-11.0, all), 0.6918, 1e-4);
    EXPECT_NEAR(smartComparisonAuditionGain(-9.5, all), 0.5821, 1e-4);
    EXPECT_FLOAT_EQ(smartComparisonAuditionGain(-9.5, {-9.5}), 1.0f);
    EXPECT_FLOAT_EQ(smartComparisonAuditionGain(-9.5, {}), 1.0f);
}

TEST(SmartComparisonRules, ASwitchCarriesThePositionUnlessAtTheEnd) {
    EXPECT_DOUBLE_EQ(smartComparisonStartPosition(83.4, 200.0), 83.4);
    EXPECT_DOUBLE_EQ(smartComparisonStartPosition(-1.0, 200.0), 0.0);
    // Within the last 10 ms, or past the end: from the beginning.
    EXPECT_DOUBLE_EQ(smartComparisonStartPosition(199.995, 200.0), 0.0);
    EXPECT_DOUBLE_EQ(smartComparisonStartPosition(250.0, 200.0), 0.0);
    EXPECT_DOUBLE_EQ(smartComparisonStartPosition(199.98, 200.0), 199.98);
}

// Three renders by their crest and limiting, in intent order.
std::vector<SmartComparisonCandidate> rendered(std::array<double, 3> crest, std::array<double, 3> limiting) {
    std::vector<SmartComparisonCandidate> out;
    for (std::size_t i = 0; i < 3; ++i) {
        SmartComparisonCandidate c;
        c.intent = SMART_COMPARISON_INTENTS[i];
        c.report.after.crestFactorDB = crest[i];
        c.report.limiterGainReductionDB = limiting[i];
        out.push_back(c);
    }
    return out;
}

TEST(SmartComparisonRules, DirectionsThatDoNotStepInDynamicsAreToldAlike) {
    // Each neighbour apart by 0.3 dB of crest or of limiting: no note.
    EXPECT_FALSE(smartComparisonAlikeNote(rendered({12.0, 11.7, 11.0}, {0.0, 0.0, 0.0})));
    EXPECT_FALSE(smartComparisonAlikeNote(rendered({12.0, 12.0, 12.0}, {0.5, 0.8, 1.4})));
    EXPECT_FALSE(smartComparisonAlikeNote(rendered({13.0, 12.5, 12.0}, {1.0, 1.5, 2.0})));
    // Under the step on one side: alike.
    const std::string alike =
        "The three directions came out alike in dynamics on this song: crest Gentle 12.8, Balanced 12.8, Bold 13.3 dB; "
        "limiting 0.0, 0.0, 0.0 dB. Choose by listening.";
    EXPECT_EQ(smartComparisonAlikeNote(rendered({12.81, 12.84, 13.28}, {0.0, 0.0, 0.0})), alike);
    EXPECT_TRUE(smartComparisonAlikeNote(rendered({12.0, 11.75, 11.0}, {0.0, 0.0, 0.0})));
    // Apart by crest but the other way round by limiting (Gentle limits more): alike too.
    EXPECT_TRUE(smartComparisonAlikeNote(rendered({12.0, 11.5, 11.0}, {0.9, 0.5, 1.2})));
    // The order of the list does not matter; a missing direction gives no note.
    std::vector<SmartComparisonCandidate> shuffled = rendered({12.81, 12.84, 13.28}, {0.0, 0.0, 0.0});
    std::swap(shuffled[0], shuffled[2]);
    EXPECT_EQ(smartComparisonAlikeNote(shuffled), alike);
    shuffled.pop_back();
    EXPECT_FALSE(smartComparisonAlikeNote(shuffled));
}

TEST(SmartComparisonRules, NamesAndDescriptionsFollowTheIntents) {
    std::vector<std::string> names;
    for (SmartIntent intent : SMART_COMPARISON_INTENTS) names.push_back(smartComparisonName(intent));
    EXPECT_EQ(names, (std::vector<std::string>{"Gentle", "Balanced", "Bold"}));
    EXPECT_EQ(smartComparisonDescription(SmartIntent::transparent), "Preserve dynamics; lighter processing");
    EXPECT_EQ(smartComparisonDescription(SmartIntent::balanced), "Measured all-purpose master");
    EXPECT_EQ(smartComparisonDescription(SmartIntent::competitive), "Denser when the mix can take it");
    SmartComparisonCandidate candidate;
    candidate.intent = SmartIntent::competitive;
    EXPECT_EQ(candidate.id(), "competitive");
}

TEST(SmartComparisonRules, TheUsersValuesStayWhereSmartMayNotChangeThem) {
    bridge::MasterRenderRequest smart;
    smart.eqJSON = "smart-eq";
    smart.widthPct = 130.0;
    smart.trimStart = 0.0;
    smart.compression = 0.4;
    smart.soothe = 0.3;
    SmartComparisonCapture capture;
    capture.base.eqJSON = "user-eq";
    capture.base.widthPct = 90.0;
    capture.base.trimStart = 1.5;
    capture.permissions.tone = false;
    const bridge::MasterRenderRequest r = smartComparisonRequest(smart, capture);
    EXPECT_EQ(r.eqJSON, "user-eq");       // tone barred
    EXPECT_EQ(r.widthPct, 130.0);         // stereo allowed
    EXPECT_EQ(r.trimStart, 1.5);          // always the user's
    EXPECT_EQ(r.compression, 0.4);
    // A module switched off is silent in every direction.
    capture.switches.compressionEnabled = false;
    capture.switches.smoothnessEnabled = false;
    const bridge::MasterRenderRequest off = smartComparisonRequest(smart, capture);
    EXPECT_EQ(off.compression, 0.0);
    EXPECT_EQ(off.soothe, 0.0);
    capture.base.dynamicsEnabled = false;
    smart.bassControlAmount = 0.5;
    EXPECT_EQ(smartComparisonRequest(smart, capture).bassControlAmount, 0.0);
}

class SmartComparisonTest : public WorkflowTest {
protected:
    void SetUp() override {
        WorkflowTest::SetUp();
        playback::PlaybackCoordinator::shared().setOwner(std::nullopt);
    }
    WorkflowModel& loaded() {
        WorkflowModel& m = make();
        song = scratch.file("song.wav");
        writeSong(song, 0.5);
        m.load(song, std::nullopt, std::nullopt, false);
        settle();
        return m;
    }
    // A controller whose refinement gives every analysis a suggestion (or none), counting calls;
    // `throwAt` makes that call fail.
    std::unique_ptr<C> controller(WorkflowModel& m, bool suggest = true, int throwAt = 0) {
        auto calls = std::make_shared<std::atomic<int>>(0);
        refinements = calls;
        SmartComparisonRefiner refiner = [suggest, throwAt, calls](const model::Analysis& analysis, const std::string&) {
            const int n = ++*calls;
            if (n == throwAt) throw std::runtime_error("The engine could not read the song.");
            model::Analysis refined = analysis;
            if (suggest) {
                model::Suggestion s;
                s.preset = "universal";
                s.target = "streaming";
                refined.suggestion = s;
            }
            return refined;
        };
        return std::make_unique<C>(m, nullptr, std::move(refiner), clock);
    }
    void drain(C& c) {
        for (int i = 0; i < 200 && c.working(); ++i) {
            QThreadPool::globalInstance()->waitForDone();
            QCoreApplication::processEvents();
        }
        settle();
    }
    std::vector<std::string> compareFiles() const {
        std::vector<std::string> out;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(scratch.path())) {
            if (entry.path().filename().string().rfind(C::FILE_PREFIX, 0) == 0) out.push_back(entry.path().string());
        }
        return out;
    }
    std::vector<std::vector<std::string>> runs() const {
        std::vector<std::vector<std::string>> out;
        std::ifstream in(scratch.file("runs.log"));
        for (std::string line; std::getline(in, line);) {
            std::vector<std::string> args;
            std::string arg;
            std::istringstream parts(line);
            while (std::getline(parts, arg, '\x1f')) args.push_back(arg);
            out.push_back(args);
        }
        return out;
    }

    std::string song;
    std::shared_ptr<std::atomic<int>> refinements;
    ScopedEnv analysis{"VELMAR_FAKE_STDOUT", ANALYSIS};
    ScopedEnv log{"VELMAR_FAKE_RUN_LOG", scratch.file("runs.log")};
    ScopedEnv reply{"VELMAR_FAKE_WORKER_REPLY", workerReport() + "\\n"};
    ScopedEnv copy{"VELMAR_FAKE_WORKER_COPY_FROM", scratch.file("song.wav")};
};

TEST_F(SmartComparisonTest, IdentityFollowsTheSongSettingsAndNormalisedSoundContext) {
    WorkflowModel& m = make();
    EXPECT_FALSE(m.smartComparisonIdentity().has_value());
    song = scratch.file("song.wav");
    writeSong(song, 0.5);
    m.load(song, std::nullopt, std::nullopt, false);
    settle();
    const auto first = m.smartComparisonIdentity();
    ASSERT_TRUE(first.has_value());
    EXPECT_EQ(m.smartComparisonIdentity(), first);

    model::SmartGenreGuidance g;
    g.primary = model::MusicGenreFamily::jazz;
    g.primaryWeight = 0.85;
    m.setSmartGenreGuidance(g);
    const auto heavy = m.smartComparisonIdentity();
    EXPECT_NE(heavy, first);
    // Both clamp to 0.8.
    g.primaryWeight = 0.95;
    m.setSmartGenreGuidance(g);
    EXPECT_EQ(m.smartComparisonIdentity(), heavy);
    g.primaryWeight = 0.5;
    m.setSmartGenreGuidance(g);
    const auto half = m.smartComparisonIdentity();
    g.primaryWeight = 0.6;
    m.setSmartGenreGuidance(g);
    EXPECT_NE(m.smartComparisonIdentity(), half);

    const auto before = m.smartComparisonIdentity();
    m.settings().setTrimStart(0.02);
    EXPECT_NE(m.smartComparisonIdentity(), before);
    m.settings().setTrimStart(0.0);
    EXPECT_EQ(m.smartComparisonIdentity(), before);
    m.settings().setFadeIn(0.05);
    EXPECT_NE(m.smartComparisonIdentity(), before);
    m.settings().setFadeIn(0.0);
    ASSERT_EQ(m.smartComparisonIdentity(), before);

    // A setting, a permission and the song replaced on disk each leave the comparison behind.
    m.settings().setLimiterPushDB(1.0);
    EXPECT_NE(m.smartComparisonIdentity(), before) << "a setting";
    m.settings().setLimiterPushDB(0.0);
    auto permissions = model::SmartAnalysisPermissions::all();
    permissions.tone = false;
    m.setSmartAnalysisPermissions(permissions);
    EXPECT_NE(m.smartComparisonIdentity(), before) << "a permission";
    m.setSmartAnalysisPermissions(model::SmartAnalysisPermissions::all());
    ASSERT_EQ(m.smartComparisonIdentity(), before);
    writeSong(song, 0.5, 9600);
    EXPECT_NE(m.smartComparisonIdentity(), before) << "the song replaced";
}

TEST_F(SmartComparisonTest, WithoutASongNothingRuns) {
    WorkflowModel& m = make();
    auto c = controller(m);
    c->render();
    EXPECT_FALSE(c->working());
    EXPECT_EQ(c->stage(), "");
    EXPECT_FALSE(c->error().has_value());
    EXPECT_FALSE(c->comparisonsCurrent());
    settle();
    for (const auto& args : runs()) {
        ASSERT_FALSE(args.empty());
        EXPECT_NE(args[0], "analyze");
        EXPECT_NE(args[0], "master");
    }
}

TEST_F(SmartComparisonTest, ThreeIntentsRenderInOrderAndStayCurrentUntilASettingChanges) {
    WorkflowModel& m = loaded();
    auto c = controller(m);
    EXPECT_FALSE(c->comparisonsCurrent());
    c->render();
    EXPECT_TRUE(c->working());
    drain(*c);
    ASSERT_EQ(c->candidates().size(), 3u);
    EXPECT_FALSE(c->error().has_value()) << *c->error();
    std::vector<std::string> ids;
    for (const auto& candidate : c->candidates()) {
        ids.push_back(candidate.id());
        EXPECT_TRUE(std::filesystem::exists(candidate.file));
        EXPECT_EQ(std::filesystem::path(candidate.file).extension(), ".wav");
        EXPECT_EQ(candidate.rawAnalysis, ANALYSIS);
        EXPECT_EQ(candidate.report.after.lufs, -11.0);
    }
    EXPECT_EQ(ids, (std::vector<std::string>{"transparent", "balanced", "competitive"}));
    EXPECT_EQ(c->preparedIntents().size(), 3u);
    EXPECT_EQ(c->stage(), "");
    EXPECT_TRUE(c->comparisonsCurrent());
    // Each intent's analysis covers the whole song, whatever the trims.
    std::vector<std::string> intents;
    for (const auto& args : runs()) {
        if (args.empty() || args[0] != "analyze") continue;
        ASSERT_EQ(args.size(), 10u);
        intents.push_back(args[3]);
        EXPECT_EQ(args[7], "0.000");
        EXPECT_EQ(args[9], "0.000");
    }
    EXPECT_EQ(intents, (std::vector<std::string>{"transparent", "balanced", "competitive"}));

    m.settings().setTrimStart(0.02);
    EXPECT_FALSE(c->comparisonsCurrent());
    m.settings().setTrimStart(0.0);
    EXPECT_TRUE(c->comparisonsCurrent());

    // Stale: listening is refused with the message.
    m.settings().setFadeOut(0.05);
    c->play(c->candidates().front());
    EXPECT_EQ(c->error(), std::optional<std::string>(C::STALE));
    EXPECT_FALSE(c->choose(c->candidates().front()));

    const std::vector<std::string> files = compareFiles();
    EXPECT_EQ(files.size(), 3u);
    c->cancel();
    EXPECT_TRUE(c->candidates().empty());
    EXPECT_TRUE(compareFiles().empty());
}

TEST_F(SmartComparisonTest, NoSuggestionFailsTheFirstIntentAndLeavesNoFile) {
    WorkflowModel& m = loaded();
    auto c = controller(m, false);
    c->render();
    drain(*c);
    EXPECT_EQ(c->error(), std::optional<std::string>("Could not complete the comparison: Smart Analysis did not "
                                                     "return a usable direction."));
    EXPECT_TRUE(c->candidates().empty());
    EXPECT_TRUE(c->preparedIntents().empty());
    EXPECT_FALSE(c->working());
    EXPECT_TRUE(compareFiles().empty());
}

TEST_F(SmartComparisonTest, AFailureInTheThirdIntentDeletesTheFirstTwoFiles) {
    WorkflowModel& m = loaded();
    auto c = controller(m, true, 3);
    c->render();
    drain(*c);
    EXPECT_EQ(c->error(),
              std::optional<std::string>("Could not complete the comparison: The engine could not read the song."));
    EXPECT_TRUE(c->candidates().empty());
    EXPECT_TRUE(c->preparedIntents().empty());
    EXPECT_TRUE(compareFiles().empty());
}

TEST_F(SmartComparisonTest, RenderingAgainMidRunPublishesOnlyTheNewRun) {
    WorkflowModel& m = loaded();
    auto c = controller(m);
    c->render();
    // Let the first intent of the first run finish, then start again.
    for (int i = 0; i < 200 && c->preparedIntents().empty(); ++i) {
        QThreadPool::globalInstance()->waitForDone();
        QCoreApplication::processEvents();
    }
    c->render();
    EXPECT_TRUE(c->preparedIntents().empty());
    drain(*c);
    ASSERT_EQ(c->candidates().size(), 3u);
    EXPECT_FALSE(c->error().has_value());
    // Only the published run's files are left.
    EXPECT_EQ(compareFiles().size(), 3u);
}

TEST_F(SmartComparisonTest, ChoosingAdoptsTheDirectionAsOneStepAndKeepsTheTarget) {
    WorkflowModel& m = loaded();
    const model::MasterTarget target = *model::MasterTarget::withID("cd");
    m.settings().setTarget(target);
    auto c = controller(m);
    c->render();
    drain(*c);
    ASSERT_EQ(c->candidates().size(), 3u);
    ASSERT_TRUE(c->choose(c->candidates().back()));
    EXPECT_EQ(m.smartIntent(), SmartIntent::competitive);
    EXPECT_EQ(m.settings().target().id, "cd");
    EXPECT_EQ(m.analysisRawJSON(), std::optional<std::string>(ANALYSIS));
    EXPECT_EQ(m.status(), "Applied Smart settings.");
    EXPECT_TRUE(m.canUndo());
}

// ---- The view ----

// Every text of the labels under `root` whose ancestor is named `name`, in creation order.
QStringList compareTexts(QWidget& root, const QString& name) {
    QStringList out;
    auto* card = root.findChild<QWidget*>(name);
    if (card == nullptr) return out;
    for (auto* label : card->findChildren<ui::kit::TextLabel*>()) out.append(label->text());
    return out;
}

TEST_F(SmartComparisonTest, TheViewShowsIdleCardsThenTheRenderingStatesThenStaleness) {
    WorkflowModel& m = loaded();
    ui::compare::SmartComparisonView view(m, controller(m), nullptr, std::nullopt, {});
    view.refresh();
    QCoreApplication::processEvents();
    EXPECT_EQ(view.sizeHint().width(), ui::compare::SMART_COMPARISON_INLINE_WIDTH);
    const QStringList gentle = compareTexts(view, QStringLiteral("CompareCard.transparent"));
    EXPECT_EQ(gentle, (QStringList{"Gentle", "Preserve dynamics; lighter processing", "Full-quality audio",
                                   "Render all three to audition", "Ready to render"}));
    const QStringList balanced = compareTexts(view, QStringLiteral("CompareCard.balanced"));
    EXPECT_EQ(balanced, (QStringList{"Balanced", "Current", "Measured all-purpose master", "Full-quality audio",
                                     "Render all three to audition", "Ready to render"}));
    EXPECT_TRUE(compareTexts(view, QStringLiteral("CompareCard.competitive")).contains("Denser when the mix can take it"));
    EXPECT_EQ(view.findChild<ui::kit::VelmarChip*>(QStringLiteral("CompareListen")), nullptr);

    C& c = view.comparison();
    c.render();
    for (int i = 0; i < 400 && c.preparedIntents().empty(); ++i) {
        QThreadPool::globalInstance()->waitForDone(5);
        QCoreApplication::processEvents();
    }
    ASSERT_EQ(c.preparedIntents().size(), 1u);
    view.refresh();
    EXPECT_TRUE(compareTexts(view, QStringLiteral("CompareCard.transparent")).contains("Render prepared"));
    EXPECT_TRUE(compareTexts(view, QStringLiteral("CompareCard.transparent")).contains("Prepared"));
    const QStringList second = compareTexts(view, QStringLiteral("CompareCard.balanced"));
    EXPECT_TRUE(second.contains(QString::fromUtf8("Analyzing Balanced\u2026"))) << second.join('|').toStdString();
    EXPECT_TRUE(second.contains("Preparing this direction"));
    EXPECT_TRUE(second.contains("In progress"));
    const QStringList third = compareTexts(view, QStringLiteral("CompareCard.competitive"));
    EXPECT_TRUE(third.contains("Queued for rendering"));
    EXPECT_TRUE(third.contains("Waiting"));
    EXPECT_EQ(view.findChild<ui::kit::TextLabel*>(QStringLiteral("CompareProgress"))->text(),
              QStringLiteral("1 of 3 directions prepared"));
    auto* progress = view.findChild<ui::kit::ProgressBar*>(QStringLiteral("CompareProgressBar"));
    ASSERT_NE(progress, nullptr);
    EXPECT_DOUBLE_EQ(progress->progress(), 1.0 / 3.0);
    EXPECT_EQ(ui::compare::smartComparisonProgress(2), QStringLiteral("2 of 3 directions prepared"));

    drain(c);
    view.refresh();
    ASSERT_EQ(c.candidates().size(), 3u);
    EXPECT_EQ(view.findChild<ui::kit::TextLabel*>(QStringLiteral("CompareStale")), nullptr);
    // The fake engine gives the three the same report: the panel says they came out alike.
    EXPECT_NE(view.findChild<QWidget*>(QStringLiteral("CompareAlike")), nullptr);
    for (auto* chip : view.findChildren<ui::kit::VelmarChip*>(QStringLiteral("CompareListen"))) EXPECT_TRUE(chip->isEnabled());
    auto* stop = view.findChild<ui::kit::VelmarChip*>(QStringLiteral("CompareStop"));
    ASSERT_NE(stop, nullptr);
    EXPECT_FALSE(stop->isEnabled());
    EXPECT_EQ(stop->disabledReason(), std::optional<QString>(QStringLiteral("Listen to a direction first.")));

    m.settings().setTrimStart(0.02);
    view.refresh();
    EXPECT_NE(view.findChild<QWidget*>(QStringLiteral("CompareStale")), nullptr);
    EXPECT_EQ(view.findChild<QWidget*>(QStringLiteral("CompareAlike")), nullptr);  // stale figures say nothing
    for (auto* chip : view.findChildren<ui::kit::VelmarChip*>(QStringLiteral("CompareUse"))) EXPECT_FALSE(chip->isEnabled());
    m.settings().setTrimStart(0.0);
    view.refresh();
    EXPECT_EQ(view.findChild<QWidget*>(QStringLiteral("CompareStale")), nullptr);

    // Closing discards the rendered files.
    view.closeView();
    EXPECT_TRUE(compareFiles().empty());
}

TEST_F(SmartComparisonTest, TheFooterExplainsWhyRenderingIsUnavailable) {
    WorkflowModel& m = make();
    ui::compare::SmartComparisonView view(m, controller(m), nullptr, std::nullopt, {});
    view.refresh();
    auto* render = view.findChild<ui::kit::VelmarChip*>(QStringLiteral("CompareRender"));
    ASSERT_NE(render, nullptr);
    EXPECT_FALSE(render->isEnabled());
    EXPECT_EQ(render->disabledReason(), std::optional<QString>(QStringLiteral("Load audio to compare directions.")));
}

TEST_F(SmartComparisonTest, WhileAnExportRunsRenderingWaitsForIt) {
    WorkflowModel& m = loaded();
    ui::compare::SmartComparisonView view(m, controller(m), nullptr, std::nullopt, {});
    m.setIsExporting(true);
    view.refresh();
    auto* render = view.findChild<ui::kit::VelmarChip*>(QStringLiteral("CompareRender"));
    ASSERT_NE(render, nullptr);
    EXPECT_FALSE(render->isEnabled());
    EXPECT_EQ(render->disabledReason(), std::optional<QString>(QStringLiteral("Wait for the export to finish.")));
    // Return does not start it either.
    QTest::keyClick(&view, Qt::Key_Return);
    EXPECT_FALSE(view.comparison().working());
    m.setIsExporting(false);
    view.refresh();
    EXPECT_TRUE(view.findChild<ui::kit::VelmarChip*>(QStringLiteral("CompareRender"))->isEnabled());
}

TEST_F(SmartComparisonTest, EscapeClosesTheViewAndDiscardsTheRenderedFiles) {
    WorkflowModel& m = loaded();
    int closed = 0;
    ui::compare::SmartComparisonView view(m, controller(m), nullptr, std::nullopt, [&closed] { ++closed; });
    view.comparison().render();
    drain(view.comparison());
    ASSERT_EQ(view.comparison().candidates().size(), 3u);
    ASSERT_EQ(compareFiles().size(), 3u);
    QTest::keyClick(&view, Qt::Key_Escape);
    EXPECT_EQ(closed, 1);
    EXPECT_TRUE(view.comparison().candidates().empty());
    EXPECT_TRUE(compareFiles().empty());
}

TEST_F(SmartComparisonTest, DetachingHandsTheFilesToTheWindowWhereNothingPlaysOrIsSelected) {
    WorkflowModel& m = loaded();
    ui::tools::ToolWindowStore store(m);
    int closed = 0;
    auto inlineView = std::make_unique<ui::compare::SmartComparisonView>(m, controller(m), &store, std::nullopt,
                                                                          [&closed] { ++closed; });
    inlineView->show();
    QCoreApplication::processEvents();
    auto* detach = inlineView->findChild<QWidget*>(QStringLiteral("SmartComparisonDetach"));
    ASSERT_NE(detach, nullptr);
    C& first = inlineView->comparison();
    first.render();
    inlineView->refresh();
    EXPECT_FALSE(detach->isEnabled()) << "a comparison being rendered stays";
    // A hand-over asked for mid-run is refused: nothing moves.
    inlineView->handOver();
    EXPECT_FALSE(store.comparisonSnapshot().has_value());
    drain(first);
    inlineView->refresh();
    EXPECT_TRUE(detach->isEnabled());
    ASSERT_EQ(first.candidates().size(), 3u);
    const std::vector<std::string> files = compareFiles();
    ASSERT_EQ(files.size(), 3u);

    inlineView->handOver();
    EXPECT_EQ(closed, 1);
    ASSERT_TRUE(store.comparisonSnapshot().has_value());
    EXPECT_EQ(store.comparisonSnapshot()->candidates.size(), 3u);
    EXPECT_TRUE(first.candidates().empty());
    // The sheet goes (its disappearance cancels): no file is deleted.
    inlineView.reset();
    EXPECT_EQ(compareFiles(), files);

    ui::compare::SmartComparisonView window(m, controller(m), &store, ui::tools::ToolWindow::comparisons, {});
    EXPECT_EQ(window.findChild<QWidget*>(QStringLiteral("SmartComparisonDetach")), nullptr);
    window.show();
    QCoreApplication::processEvents();
    C& taken = window.comparison();
    EXPECT_FALSE(store.comparisonSnapshot().has_value());
    ASSERT_EQ(taken.candidates().size(), 3u);
    EXPECT_TRUE(taken.comparisonsCurrent());
    EXPECT_EQ(taken.selected(), std::nullopt);
    EXPECT_EQ(taken.playing(), nullptr);
    EXPECT_EQ(playback::PlaybackCoordinator::shared().owner(), std::nullopt);
    window.refresh();
    const auto listens = window.findChildren<ui::kit::VelmarChip*>(QStringLiteral("CompareListen"));
    ASSERT_EQ(listens.size(), 3u);
    for (auto* chip : listens) EXPECT_TRUE(chip->isEnabled());
    EXPECT_TRUE(compareTexts(window, QStringLiteral("CompareCard.balanced")).contains(QStringLiteral("-11.0")));
    EXPECT_EQ(compareFiles(), files);
    window.closeView();
    EXPECT_TRUE(compareFiles().empty());
}

TEST_F(SmartComparisonTest, ANewSessionReturnsTheCardsToIdleAndDeletesTheRenders) {
    WorkflowModel& m = loaded();
    ui::compare::SmartComparisonView view(m, controller(m), nullptr, std::nullopt, {});
    view.comparison().render();
    drain(view.comparison());
    ASSERT_EQ(view.comparison().candidates().size(), 3u);
    m.cancelSessionWork();
    settle();
    EXPECT_TRUE(view.comparison().candidates().empty());
    EXPECT_TRUE(view.comparison().preparedIntents().empty());
    EXPECT_TRUE(compareFiles().empty());
    view.refresh();
    for (const char* card : {"CompareCard.transparent", "CompareCard.balanced", "CompareCard.competitive"}) {
        const QStringList texts = compareTexts(view, QString::fromLatin1(card));
        EXPECT_TRUE(texts.contains(QStringLiteral("Ready to render"))) << card;
        EXPECT_TRUE(texts.contains(QStringLiteral("Render all three to audition"))) << card;
    }
    EXPECT_EQ(view.findChild<ui::kit::VelmarChip*>(QStringLiteral("CompareListen")), nullptr);
}

// The card alone (no children) drawn over transparency.
QImage compareCardImage(QWidget& card) {
    QImage image(card.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    card.render(&image, QPoint(), QRegion(), QWidget::DrawWindowBackground);
    return image;
}

int compareDistance(QRgb a, QRgb b) {
    return std::abs(qRed(a) - qRed(b)) + std::abs(qGreen(a) - qGreen(b)) + std::abs(qBlue(a) - qBlue(b)) +
           std::abs(qAlpha(a) - qAlpha(b));
}

TEST_F(SmartComparisonTest, UnderIncreasedContrastTheCardOutlineIsOneAndThreeQuarterPointsWide) {
    EXPECT_EQ(ui::compare::smartComparisonCardBorderWidth(false), 1.0);
    EXPECT_EQ(ui::compare::smartComparisonCardBorderWidth(true), 1.75);
    WorkflowModel& m = make();
    ui::compare::SmartComparisonView view(m, controller(m), nullptr, std::nullopt, {});
    view.refresh();
    view.resize(view.sizeHint());
    view.show();
    QCoreApplication::processEvents();
    auto* card = view.findChild<QWidget*>(QStringLiteral("CompareCard.transparent"));
    ASSERT_NE(card, nullptr);
    ASSERT_GT(card->height(), 40);
    auto& theme = ui::kit::ThemeState::instance();
    const bool contrast = theme.increasedContrast();
    const int y = card->height() / 2;
    // At the straight left edge: pixel 0 is all outline; pixel 1 is the fill with a one-point
    // outline, three quarters outline with a 1.75-point one.
    theme.setIncreasedContrast(false);
    const QImage normal = compareCardImage(*card);
    theme.setIncreasedContrast(true);
    const QImage high = compareCardImage(*card);
    theme.setIncreasedContrast(contrast);
    const QRgb fill = normal.pixel(8, y);
    const QRgb edge = normal.pixel(0, y);
    ASSERT_GT(compareDistance(edge, fill), 4) << "the outline shows against the fill";
    EXPECT_LE(compareDistance(normal.pixel(1, y), fill), 2);
    EXPECT_EQ(high.pixel(8, y), fill);
    EXPECT_LT(compareDistance(high.pixel(1, y), high.pixel(0, y)), compareDistance(high.pixel(1, y), fill));
}

// ---- Listening (null audio backend) ----

using ListenOwner = playback::PlaybackCoordinator::Owner;

TEST_F(SmartComparisonTest, ListeningSwitchesAtTheSamePositionPausesAndIgnoresASecondRequest) {
    WorkflowModel& m = make();
    song = scratch.file("song.wav");
    writeSong(song, 0.5, 96000);
    m.load(song, std::nullopt, std::nullopt, false);
    settle();
    ASSERT_TRUE(waitUntil([&m] { return m.realtimePlayer().hasData(); }));
    C listening(m, C::standardOpener(m), [](const model::Analysis& a, const std::string&) {
        model::Analysis refined = a;
        model::Suggestion s;
        s.preset = "universal";
        s.target = "streaming";
        refined.suggestion = s;
        return refined;
    }, clock);
    listening.render();
    drain(listening);
    ASSERT_EQ(listening.candidates().size(), 3u);
    auto& coordinator = playback::PlaybackCoordinator::shared();

    listening.play(listening.candidates()[0]);
    EXPECT_TRUE(listening.preparingMonitoring());
    // A second request while the first is prepared has no effect.
    listening.play(listening.candidates()[2]);
    ASSERT_TRUE(waitUntil([&] { return !listening.preparingMonitoring(); }));
    ASSERT_NE(listening.playing(), nullptr);
    EXPECT_EQ(listening.selected(), std::optional<SmartIntent>(SmartIntent::transparent));
    EXPECT_EQ(coordinator.owner(), std::optional<ListenOwner>(ListenOwner::smartCompare));

    listening.playing()->setCurrentTime(1.25);
    // The seek glides over the player's own clock.
    clock.advanceMs(50);
    playback::MonitoredAudioPlayer* first = listening.playing();
    const double carried = first->currentTime();
    ASSERT_NEAR(carried, 1.25, 0.1);
    // The next master starts where the first was and plays on in real time while the test waits
    // for it (longer on a loaded machine or under the sanitizers).
    const auto switched = std::chrono::steady_clock::now();
    listening.play(listening.candidates()[1]);
    ASSERT_TRUE(waitUntil([&] { return !listening.preparingMonitoring(); }));
    ASSERT_NE(listening.playing(), first);
    // Read before the time waited, so that the bound holds however long either takes.
    const double startedAt = listening.playing()->currentTime();
    const double waitedSec = std::chrono::duration<double>(std::chrono::steady_clock::now() - switched).count();
    EXPECT_GE(startedAt, carried - 0.1);
    EXPECT_LE(startedAt, carried + waitedSec + 0.1);
    EXPECT_EQ(listening.outgoing(), first);
    EXPECT_EQ(listening.selected(), std::optional<SmartIntent>(SmartIntent::balanced));
    // The replaced master is stopped 0.15 s after the switch.
    clock.advanceMs(140);
    EXPECT_EQ(listening.outgoing(), first);
    clock.advanceMs(20);
    EXPECT_EQ(listening.outgoing(), nullptr);

    // The sounding direction again pauses it and frees the coordinator.
    listening.play(listening.candidates()[1]);
    ASSERT_NE(listening.playing(), nullptr);
    EXPECT_FALSE(listening.playing()->isPlaying());
    EXPECT_EQ(coordinator.owner(), std::nullopt);

    // The transport claiming playback during a preparation discards the new player silently.
    listening.play(listening.candidates()[2]);
    coordinator.setOwner(ListenOwner::transport);
    ASSERT_TRUE(waitUntil([&] { return !listening.preparingMonitoring(); }));
    EXPECT_EQ(listening.playing(), nullptr);
    EXPECT_FALSE(listening.error().has_value());
    coordinator.setOwner(std::nullopt);
    listening.cancel();
}

TEST_F(SmartComparisonTest, ASelectedCardsOutlineEasesToTheAccentAndUnderReduceMotionFadesSooner) {
    WorkflowModel& m = make();
    song = scratch.file("song.wav");
    writeSong(song, 0.5, 96000);
    m.load(song, std::nullopt, std::nullopt, false);
    settle();
    ASSERT_TRUE(waitUntil([&m] { return m.realtimePlayer().hasData(); }));
    auto* frames = dynamic_cast<scheduling::ManualScheduler*>(&ui::kit::uiScheduler());
    ASSERT_NE(frames, nullptr);
    auto& theme = ui::kit::ThemeState::instance();
    const bool animations = theme.animationsEnabled();
    const bool reduce = theme.reduceMotion();
    theme.setAnimationsEnabled(true);
    theme.setReduceMotion(true);
    auto view = std::make_unique<ui::compare::SmartComparisonView>(
        m,
        std::make_unique<C>(m, C::standardOpener(m),
                            [](const model::Analysis& a, const std::string&) {
                                model::Analysis refined = a;
                                model::Suggestion s;
                                s.preset = "universal";
                                s.target = "streaming";
                                refined.suggestion = s;
                                return refined;
                            },
                            clock),
        nullptr, std::nullopt, std::function<void()>{});
    C& c = view->comparison();
    c.render();
    drain(c);
    ASSERT_EQ(c.candidates().size(), 3u);
    view->refresh();
    EXPECT_EQ(view->selectionEmphasis(SmartIntent::balanced), 0.0);

    // Reduce motion: the 0.12 s fade, over after eight frames (0.133 s).
    c.play(c.candidates()[1]);
    ASSERT_TRUE(waitUntil([&] { return !c.preparingMonitoring(); }));
    view->refresh();
    ASSERT_EQ(c.selected(), std::optional<SmartIntent>(SmartIntent::balanced));
    EXPECT_EQ(view->selectionEmphasis(SmartIntent::balanced), 0.0);
    frames->advanceMs(135);
    EXPECT_EQ(view->selectionEmphasis(SmartIntent::balanced), 1.0);

    // The micro motion lasts 0.14 s: at the same frame the switch is still easing both ways.
    theme.setReduceMotion(false);
    c.play(c.candidates()[2]);
    ASSERT_TRUE(waitUntil([&] { return !c.preparingMonitoring(); }));
    view->refresh();
    ASSERT_EQ(c.selected(), std::optional<SmartIntent>(SmartIntent::competitive));
    frames->advanceMs(135);
    EXPECT_GT(view->selectionEmphasis(SmartIntent::competitive), 0.5);
    EXPECT_LT(view->selectionEmphasis(SmartIntent::competitive), 1.0);
    EXPECT_GT(view->selectionEmphasis(SmartIntent::balanced), 0.0);
    frames->advanceMs(20);
    EXPECT_EQ(view->selectionEmphasis(SmartIntent::competitive), 1.0);
    EXPECT_EQ(view->selectionEmphasis(SmartIntent::balanced), 0.0);
    EXPECT_EQ(view->selectionEmphasis(SmartIntent::transparent), 0.0);

    c.cancel();
    view.reset();
    theme.setReduceMotion(reduce);
    theme.setAnimationsEnabled(animations);
}

}  // namespace smart_comparison_test
}  // namespace velmar::document
