// The full-song review: the refinement policy's proposals and safeguards, the review of a song
// through the fake engine (its outcomes, its accepted and rejected refinements, applying one,
// engine failures, refusals, cancelling mid-run, a new session, stale results), the identity of
// what a review is made for, and one review of the demo song by the engine built in this tree.
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "document/review/full_song_review.h"
#include "document/review/master_review_policy.h"
#include "playback/output/playback_coordinator.h"
#include "unit/document/full_song_review_fixture.h"

namespace velmar::document {
namespace full_song_review_test {

using namespace workflow_fixture;
using Evidence = model::MasterReviewEvidence;
using C = FullSongReviewController;

// ---- The policy ----

Evidence evidenceOf(double attack, double pumping, double bass) {
    Evidence e;
    e.attackLossDB = attack;
    e.pumpingDB = pumping;
    e.bassMovementDB = bass;
    return e;
}

bridge::MasterRenderRequest requestOf(double compression, double compression2, double limiterPush, double leveler) {
    bridge::MasterRenderRequest r;
    r.compression = compression;
    r.compression2 = compression2;
    r.limiterPushDB = limiterPush;
    r.bassControlAmount = leveler;
    return r;
}

TEST(MasterReviewPolicyTest, AnAttackConcernLowersBothCompressorsAndTheDriveButNotTheLeveler) {
    const auto refinement = MasterReviewPolicy::propose(requestOf(0.35, 0.20, 2.0, 0.5), evidenceOf(3.0, 0.5, 1.0),
                                                        2.0, model::SmartAnalysisPermissions::all());
    ASSERT_TRUE(refinement);
    EXPECT_NEAR(*refinement->compression, 0.28, 1e-12);
    EXPECT_NEAR(*refinement->compression2, 0.16, 1e-12);
    EXPECT_NEAR(*refinement->limiterPushDB, 1.5, 1e-12);
    EXPECT_FALSE(refinement->bassControlAmount);
    EXPECT_EQ(refinement->changes, (std::vector<std::string>{"Stage 1 compression 35.0% \u2192 28.0%",
                                                             "Stage 2 compression 20.0% \u2192 16.0%",
                                                             "Limiter Drive 2.00 \u2192 1.50 dB"}));
}

// The bounds hold on the step: a large value moves by at most the cap, a small one by at least
// the floor and may reach 0.
TEST(MasterReviewPolicyTest, StepsAreBoundedAndSmallValuesMayDropToZero) {
    struct Case {
        double compression, limiterPush;
        std::vector<std::string> lines;
    };
    const std::vector<Case> cases = {
        {0.5, 4.0, {"Stage 1 compression 50.0% \u2192 42.0%", "Limiter Drive 4.00 \u2192 3.25 dB"}},
        {0.03, 0.4, {"Stage 1 compression 3.0% \u2192 2.0%", "Limiter Drive 0.40 \u2192 0.25 dB"}},
        {0.005, 0.10, {"Stage 1 compression 0.5% \u2192 0.0%", "Limiter Drive 0.10 \u2192 0.00 dB"}},
        {0.0, 0.0, {}},  // controls already at 0 are never proposed
    };
    for (const Case& c : cases) {
        const auto refinement = MasterReviewPolicy::propose(requestOf(c.compression, 0.0, c.limiterPush, 0.0),
                                                            evidenceOf(0.0, 2.0, 0.0), 0.0,
                                                            model::SmartAnalysisPermissions::all());
        if (c.lines.empty()) {
            EXPECT_FALSE(refinement);
            continue;
        }
        ASSERT_TRUE(refinement) << c.compression;
        EXPECT_EQ(refinement->changes, c.lines);
        EXPECT_FALSE(refinement->compression2);  // stage 2 at 0
    }
    const auto big = MasterReviewPolicy::propose(requestOf(0.5, 0.0, 4.0, 0.0), evidenceOf(0.0, 2.0, 0.0), 0.0,
                                                 model::SmartAnalysisPermissions::all());
    EXPECT_NEAR(*big->compression, 0.42, 1e-12);
    EXPECT_NEAR(*big->limiterPushDB, 3.25, 1e-12);
    const auto tiny = MasterReviewPolicy::propose(requestOf(0.005, 0.0, 0.1, 0.0), evidenceOf(0.0, 2.0, 0.0), 0.0,
                                                  model::SmartAnalysisPermissions::all());
    EXPECT_EQ(*tiny->compression, 0.0);
    EXPECT_EQ(*tiny->limiterPushDB, 0.0);
}

TEST(MasterReviewPolicyTest, WhatCountsAsAConcernAndWhatMayChange) {
    model::SmartAnalysisPermissions noDynamics;
    noDynamics.dynamics = false;
    model::SmartAnalysisPermissions neither = noDynamics;
    neither.loudness = false;
    bridge::MasterRenderRequest dynamicsOff = requestOf(0.35, 0.0, 1.0, 0.5);
    dynamicsOff.dynamicsEnabled = false;
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        const char* name;
        bridge::MasterRenderRequest request;
        Evidence evidence;
        double limiterReduction;
        model::SmartAnalysisPermissions permissions;
        std::vector<std::string> lines;  // empty: no refinement
    };
    const auto all = model::SmartAnalysisPermissions::all();
    const std::vector<Case> cases = {
        {"attack exactly at its threshold", requestOf(0.35, 0, 0, 0), evidenceOf(2.5, 0, 0), 0, all,
         {"Stage 1 compression 35.0% \u2192 28.0%"}},
        {"pumping exactly at its threshold", requestOf(0.35, 0, 0, 0), evidenceOf(0, 1.5, 0), 0, all,
         {"Stage 1 compression 35.0% \u2192 28.0%"}},
        {"just below both", requestOf(0.35, 0, 1.0, 0.5), evidenceOf(2.49, 1.49, 1.99), 3.49, all, {}},
        {"bass exactly at its threshold", requestOf(0.35, 0, 0, 0.5), evidenceOf(0, 0, 2.0), 0, all,
         {"Low-End Leveler 50.0% \u2192 44.0%"}},
        {"a bass concern alone leaves the drive", requestOf(0.35, 0, 2.0, 0.5), evidenceOf(1.0, 0.5, 2.5), 2.0, all,
         {"Low-End Leveler 50.0% \u2192 44.0%"}},
        {"the limiter reduction alone lowers only the drive", requestOf(0.35, 0.2, 2.0, 0.5), evidenceOf(0, 0, 0),
         3.5, all, {"Limiter Drive 2.00 \u2192 1.50 dB"}},
        {"dynamics not permitted", requestOf(0.35, 0.2, 1.0, 0.5), evidenceOf(0, 2.0, 3.0), 0, noDynamics,
         {"Limiter Drive 1.00 \u2192 0.75 dB"}},
        {"dynamics switched off", dynamicsOff, evidenceOf(0, 2.0, 3.0), 0, all, {"Limiter Drive 1.00 \u2192 0.75 dB"}},
        {"nothing permitted", requestOf(0.35, 0.2, 1.0, 0.5), evidenceOf(5, 5, 5), 9, neither, {}},
        {"measures that are not numbers", requestOf(0.35, 0.2, 1.0, 0.5), evidenceOf(nan, nan, nan), nan, all, {}},
        {"a control that is not a number", requestOf(nan, 0, 0, 0), evidenceOf(3.0, 0, 0), 0, all, {}},
    };
    for (const Case& c : cases) {
        const auto refinement = MasterReviewPolicy::propose(c.request, c.evidence, c.limiterReduction, c.permissions);
        if (c.lines.empty()) {
            EXPECT_FALSE(refinement) << c.name;
        } else {
            ASSERT_TRUE(refinement) << c.name;
            EXPECT_EQ(refinement->changes, c.lines) << c.name;
        }
    }
}

Evidence::Window windowOf(double time, double attack, double pumping, double bass) {
    Evidence::Window w;
    w.timeSec = time;
    w.durationSec = 3.0;
    w.attackLossDB = attack;
    w.pumpingDB = pumping;
    w.bassMovementDB = bass;
    return w;
}

Evidence windowsEvidence(std::vector<Evidence::Window> windows) {
    Evidence e;
    e.reviewedFrames = 441000;
    e.sampleRate = 44100;
    e.windows = std::move(windows);
    return e;
}

// The baseline's one window has 1 dB of attack loss above its threshold: score 1 + 1 = 2.
TEST(MasterReviewPolicyTest, TheSafeguardsOfARefinement) {
    const Evidence baseline = windowsEvidence({windowOf(0.0, 3.5, 0.5, 1.0)});
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        const char* name;
        Evidence candidate;
        double baselineLUFS = -14.0, candidateLUFS = -14.0, baselineGR = 1.0, candidateGR = 1.0,
               candidatePeak = -1.0, ceiling = -1.0;
        bool accepted;
    };
    const Evidence better = windowsEvidence({windowOf(0.0, 3.375, 0.5, 1.0)});  // score 1.75: 0.25 lower
    Evidence frames = better;
    frames.reviewedFrames = 441001;
    Evidence rate = better;
    rate.sampleRate = 48000;
    std::vector<Case> cases = {
        {"a score 0.25 lower", better, -14, -14, 1, 1, -1, -1, true},
        {"a score only 0.15 lower", windowsEvidence({windowOf(0.0, 3.425, 0.5, 1.0)}), -14, -14, 1, 1, -1, -1, false},
        {"loudness within 0.75 LU", better, -14, -14.75, 1, 1, -1, -1, true},
        {"loudness 0.8 LU apart", better, -14, -14.8, 1, 1, -1, -1, false},
        {"true peak at ceiling + 0.05", better, -14, -14, 1, 1, -0.95, -1, true},
        {"true peak at ceiling + 0.09", better, -14, -14, 1, 1, -0.91, -1, false},
        {"other frame count", frames, -14, -14, 1, 1, -1, -1, false},
        {"other sample rate", rate, -14, -14, 1, 1, -1, -1, false},
        {"window counts differ",
         windowsEvidence({windowOf(0.0, 3.0, 0.5, 1.0), windowOf(3.0, 0.0, 0.0, 0.0)}), -14, -14, 1, 1, -1, -1, false},
        {"a window starting 0.002 s later", windowsEvidence({windowOf(0.002, 3.0, 0.5, 1.0)}), -14, -14, 1, 1, -1, -1,
         false},
        {"a window 0.41 dB worse in pumping", windowsEvidence({windowOf(0.0, 2.5, 0.91, 1.0)}), -14, -14, 1, 1, -1, -1,
         false},
        {"a negative window value", windowsEvidence({windowOf(0.0, 3.0, -0.1, 1.0)}), -14, -14, 1, 1, -1, -1, false},
        {"a loudness that is not a number", better, -14, nan, 1, 1, -1, -1, false},
        {"a limiter 0.5 dB harder", better, -14, -14, 1, 1.5, -1, -1, false},
        {"a limiter 0.4 dB harder", better, -14, -14, 1, 1.4, -1, -1, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(MasterReviewPolicy::accepts(baseline, c.candidate, c.baselineLUFS, c.candidateLUFS, c.baselineGR,
                                              c.candidateGR, c.candidatePeak, c.ceiling),
                  c.accepted)
            << c.name;
    }
    EXPECT_FALSE(MasterReviewPolicy::accepts(windowsEvidence({}), windowsEvidence({}), -14, -14, 1, 1, -1, -1));
}

// The limiter's share of the score: 0.4 per dB above 3.5 dB. With equal windows below every
// threshold, 5.0 dB scores 0.6; 4.4 dB scores 0.36 (0.24 lower, enough), 4.6 dB 0.44 (0.16, not).
TEST(MasterReviewPolicyTest, AGentlerLimiterAloneCanImproveTheScore) {
    const Evidence same = windowsEvidence({windowOf(0.0, 1.0, 0.5, 1.0)});
    EXPECT_TRUE(MasterReviewPolicy::accepts(same, same, -14, -14, 5.0, 4.4, -1, -1));   // 0.6 -> 0.36
    EXPECT_FALSE(MasterReviewPolicy::accepts(same, same, -14, -14, 5.0, 4.6, -1, -1));  // 0.6 -> 0.44
}

TEST(MasterReviewPolicyTest, AFindingIsKeyedByItsKindAndTime) {
    Evidence::Finding f;
    f.kind = "pumping_db";
    f.timeSec = 12.0;
    EXPECT_EQ(masterReviewFindingID(f), "pumping_db-12.0");
    f.timeSec = 0.3;
    EXPECT_EQ(masterReviewFindingID(f), "pumping_db-0.3");
}


TEST_F(FullSongReviewTest, AReviewWithoutConcernKeepsTheCurrentSoundAndItsFolder) {
    WorkflowModel& m = ready();
    ASSERT_TRUE(m.canReviewFullSong());
    script({{copying(), printing("master.json", masterJSON("-14.0", "2.0"))},
            {printing("review.json", evidenceJSON(1.0, 0.5, 0.5, false))}});
    FullSongReviewController& review = m.fullSongReview();
    std::vector<std::string> stages;
    QObject::connect(&review, &FullSongReviewController::changed, [&](ReviewProp p) {
        if (p == ReviewProp::stage) stages.push_back(review.stage());
    });
    review.start(m);
    EXPECT_TRUE(review.working());
    EXPECT_EQ(review.stage(), C::STAGE_RENDERING);
    EXPECT_FALSE(m.currentFullSongReviewReport());  // nothing while it runs
    drain(review);

    EXPECT_FALSE(review.working());
    EXPECT_EQ(review.stage(), "");
    EXPECT_FALSE(review.error());
    EXPECT_EQ(review.outcome(), C::OUTCOME_NO_CONCERN);
    EXPECT_EQ(stages, (std::vector<std::string>{C::STAGE_RENDERING, C::STAGE_CHECKING, ""}));
    ASSERT_TRUE(review.baseline());
    EXPECT_FALSE(review.alternative());
    EXPECT_FALSE(review.refinement());
    EXPECT_EQ(review.baseline()->report.after.lufs, -14.0);
    EXPECT_EQ(review.baseline()->evidence.windows.size(), 1u);
    ASSERT_TRUE(review.directory());
    const std::filesystem::path folder = *review.directory();
    EXPECT_EQ(folder.parent_path(), std::filesystem::path(renderFolder()));
    EXPECT_EQ(review.baseline()->file, (folder / "Current.wav").string());
    EXPECT_TRUE(std::filesystem::exists(folder / "Current.wav"));
    EXPECT_FALSE(std::filesystem::exists(folder / "Refined.wav"));
    EXPECT_TRUE(review.isCurrent(m));
    ASSERT_TRUE(m.currentFullSongReviewReport());
    EXPECT_EQ(m.currentFullSongReviewReport()->limiterGainReductionDB, 2.0);

    // One-shot runs only (no render worker): the render, then its review against the song.
    const auto r = runs();
    ASSERT_EQ(r.size(), 2u);
    EXPECT_EQ(r[0][0], "master");
    EXPECT_EQ(r[0][2], (folder / "Current.wav").string());
    EXPECT_EQ(r[1], (std::vector<std::string>{"review-master", song, (folder / "Current.wav").string(), "--trim-start",
                                              "0.0", "--trim-end", "0.0", "--fade-in", "0.0", "--fade-out", "0.0"}));

    // A changed setting makes the results stale; they stay until the next cancel.
    m.settings().setDrive(0.5);
    EXPECT_FALSE(review.isCurrent(m));
    EXPECT_FALSE(m.currentFullSongReviewReport());
    EXPECT_TRUE(review.baseline());
    review.cancel();
    EXPECT_FALSE(review.baseline());
    EXPECT_FALSE(review.directory());
    EXPECT_FALSE(std::filesystem::exists(folder));
}

// Nothing can be reduced, so no refinement is tried; the outcome says why.
TEST_F(FullSongReviewTest, TheOutcomeWithoutAProposal) {
    struct Case {
        bool finding;
        const char* limiterGR;
        const char* outcome;
    };
    const std::vector<Case> cases = {
        {true, "2.0", C::OUTCOME_MARKED_PASSAGES},
        {false, "3.5", C::OUTCOME_LIMITER_ELEVATED},
        {false, "2.0", C::OUTCOME_NO_CONCERN},
    };
    WorkflowModel& m = ready();
    m.settings().setCompression(0.0);
    m.settings().setCompression2(0.0);
    m.settings().setLimiterPushDB(0.0);
    for (const Case& c : cases) {
        script({{copying(), printing("master.json", masterJSON("-14.0", c.limiterGR))},
                {printing("review.json", evidenceJSON(c.finding ? 3.0 : 1.0, 0.5, 0.5, c.finding))}});
        m.fullSongReview().start(m);
        drain(m.fullSongReview());
        EXPECT_EQ(m.fullSongReview().outcome(), c.outcome) << c.limiterGR;
        EXPECT_EQ(runs().size(), 2u);
        std::filesystem::remove(scratch.file("runs.log"));
    }
    // Every start cancelled the review before it: one folder is left, the last one.
    EXPECT_EQ(reviewFolders().size(), 1u);
}

// Attack loss 3.5 dB with compression at its start value 0.35: stage 1 is tried at 0.28 and its
// review, 1 dB less attack loss in the one window, passes.
TEST_F(FullSongReviewTest, AnAcceptedRefinementIsOfferedAndAppliedAsOneUndoStep) {
    WorkflowModel& m = ready();
    script({{copying(), printing("master.json", masterJSON("-14.0", "1.0"))},
            {printing("review.json", evidenceJSON(3.5, 0.5, 0.5, true))},
            {copying(), printing("refined.json", masterJSON("-14.2", "1.0"))},
            {printing("refined-review.json", evidenceJSON(2.5, 0.5, 0.5, false))}});
    FullSongReviewController& review = m.fullSongReview();
    review.start(m);
    drain(review);
    ASSERT_FALSE(review.error()) << *review.error();
    EXPECT_EQ(review.outcome(), C::OUTCOME_ACCEPTED);
    ASSERT_TRUE(review.alternative());
    ASSERT_TRUE(review.refinement());
    EXPECT_NEAR(*review.refinement()->compression, 0.28, 1e-12);
    EXPECT_FALSE(review.refinement()->compression2);
    EXPECT_FALSE(review.refinement()->limiterPushDB);  // the drive is at 0
    EXPECT_EQ(review.refinement()->changes, (std::vector<std::string>{"Stage 1 compression 35.0% \u2192 28.0%"}));
    const std::filesystem::path folder = *review.directory();
    EXPECT_EQ(review.alternative()->file, (folder / "Refined.wav").string());
    EXPECT_TRUE(std::filesystem::exists(folder / "Refined.wav"));
    EXPECT_EQ(review.alternative()->report.after.lufs, -14.2);

    const auto r = runs();
    ASSERT_EQ(r.size(), 4u);
    EXPECT_EQ(r[2][0], "master");
    EXPECT_EQ(r[2][2], (folder / "Refined.wav").string());
    ASSERT_TRUE(argAfter(r[2], "--compression"));
    EXPECT_NEAR(std::stod(*argAfter(r[2], "--compression")), 0.28, 1e-9);
    EXPECT_NEAR(std::stod(*argAfter(r[0], "--compression")), 0.35, 1e-9);
    EXPECT_EQ(r[3][1], song);  // the same source as the current master's review
    EXPECT_EQ(r[3][2], (folder / "Refined.wav").string());

    // Applying writes the one changed control, once; undo restores it.
    EXPECT_EQ(m.settings().compression(), 0.35);
    EXPECT_TRUE(review.apply(m));
    EXPECT_NEAR(m.settings().compression(), 0.28, 1e-12);
    EXPECT_EQ(m.status(), C::APPLIED_STATUS);
    clock.advanceMs(3300);
    EXPECT_EQ(m.status(), "");  // a transient message; with a song open the line then empties
    EXPECT_FALSE(review.isCurrent(m));
    EXPECT_FALSE(review.apply(m));  // no longer current
    EXPECT_TRUE(review.alternative());  // the results stay until the next cancel
    m.undo();
    EXPECT_EQ(m.settings().compression(), 0.35);
}

TEST_F(FullSongReviewTest, ARejectedRefinementLeavesOnlyTheCurrentMaster) {
    WorkflowModel& m = ready();
    // The refined review is 0.5 dB worse in pumping in its window, although its score is better.
    script({{copying(), printing("master.json", masterJSON("-14.0", "1.0"))},
            {printing("review.json", evidenceJSON(3.5, 0.5, 0.5, true))},
            {copying(), printing("refined.json", masterJSON("-14.0", "1.0"))},
            {printing("refined-review.json", evidenceJSON(2.5, 1.0, 0.5, false))}});
    FullSongReviewController& review = m.fullSongReview();
    review.start(m);
    drain(review);
    EXPECT_EQ(review.outcome(), C::OUTCOME_REJECTED);
    EXPECT_FALSE(review.alternative());
    EXPECT_FALSE(review.refinement());
    ASSERT_TRUE(review.baseline());
    const std::filesystem::path folder = *review.directory();
    EXPECT_TRUE(std::filesystem::exists(folder / "Current.wav"));
    EXPECT_FALSE(std::filesystem::exists(folder / "Refined.wav"));
    EXPECT_FALSE(review.apply(m));
    EXPECT_EQ(m.settings().compression(), 0.35);
}

// A setting changed while the review runs: the results still land, but they describe the old
// settings, so they are stale and the refinement cannot be applied.
TEST_F(FullSongReviewTest, ASettingChangedDuringTheReviewLeavesItsResultsStale) {
    WorkflowModel& m = ready();
    script({{copying(), printing("master.json", masterJSON("-14.0", "1.0"))},
            {printing("review.json", evidenceJSON(3.5, 0.5, 0.5, true))},
            {copying(), printing("refined.json", masterJSON("-14.0", "1.0"))},
            {printing("refined-review.json", evidenceJSON(2.5, 0.5, 0.5, false))}});
    FullSongReviewController& review = m.fullSongReview();
    review.start(m);
    m.settings().setWidthPct(120.0);
    drain(review);
    ASSERT_TRUE(review.alternative());
    EXPECT_FALSE(review.isCurrent(m));
    EXPECT_FALSE(m.currentFullSongReviewReport());
    EXPECT_FALSE(review.apply(m));
    EXPECT_EQ(m.settings().compression(), 0.35);
}

TEST_F(FullSongReviewTest, AnEngineFailureEndsTheReviewWithItsMessageAndNoFolder) {
    struct Case {
        std::vector<std::vector<std::string>> blocks;
        std::string error;
    };
    WorkflowModel& m = ready();
    const std::vector<Case> cases = {
        {{{"stderr render exploded\\n", "exit 1"}}, "Review could not finish: Engine error: render exploded"},
        {{{copying(), printing("master.json", masterJSON("-14.0", "1.0"))}, {"write {\"windows\": []}"}},
         "Review could not finish: Could not parse engine output: {\"windows\": []}"},
    };
    for (const Case& c : cases) {
        script(c.blocks);
        m.fullSongReview().start(m);
        drain(m.fullSongReview());
        const FullSongReviewController& review = m.fullSongReview();
        EXPECT_EQ(review.error(), c.error);
        EXPECT_FALSE(review.working());
        EXPECT_EQ(review.stage(), "");
        EXPECT_FALSE(review.baseline());
        EXPECT_EQ(review.outcome(), "");
        EXPECT_TRUE(reviewFolders().empty());
    }
}

TEST_F(FullSongReviewTest, AReviewIsRefusedWhileTheModelIsBusyOrHasNoAnalysis) {
    WorkflowModel& m = ready();
    script({{copying(), printing("master.json", masterJSON("-14.0", "1.0"))},
            {printing("review.json", evidenceJSON(1.0, 0.5, 0.5, false))}});
    FullSongReviewController& review = m.fullSongReview();
    review.start(m);
    drain(review);
    ASSERT_TRUE(review.baseline());
    const std::filesystem::path folder = *review.directory();
    std::filesystem::remove(scratch.file("runs.log"));

    // "Review again" while an export runs: the earlier results and folder go, nothing runs.
    m.setIsExporting(true);
    EXPECT_FALSE(m.canReviewFullSong());
    review.start(m);
    EXPECT_EQ(review.error(), C::REFUSED);
    EXPECT_FALSE(review.working());
    EXPECT_FALSE(review.baseline());
    EXPECT_FALSE(std::filesystem::exists(folder));
    m.setIsExporting(false);
    EXPECT_TRUE(m.canReviewFullSong());

    // Opened with Skip Analysis and nothing running: the review says what it lacks; while the
    // analysis runs, it asks to wait for it.
    m.settings().setAnalysis(std::nullopt);
    EXPECT_FALSE(m.canReviewFullSong());
    review.start(m);
    EXPECT_EQ(review.error(), C::NEEDS_ANALYSIS);
    m.setIsAnalyzing(true);
    review.start(m);
    EXPECT_EQ(review.error(), C::REFUSED);
    m.setIsAnalyzing(false);
    m.setIsExporting(true);
    review.start(m);
    EXPECT_EQ(review.error(), C::NEEDS_ANALYSIS);
    m.setIsExporting(false);
    m.settings().setAnalysis(model::Analysis{});

    // The song's file is gone: there is nothing to say what a review would be made for.
    std::filesystem::rename(song, song + ".moved");
    ASSERT_TRUE(m.canReviewFullSong());
    review.start(m);
    EXPECT_EQ(review.error(), C::REFUSED);
    std::filesystem::rename(song + ".moved", song);
    drain(review);
    EXPECT_TRUE(runs().empty());
    EXPECT_TRUE(reviewFolders().empty());
    review.cancel();
    EXPECT_FALSE(review.error());
}

TEST_F(FullSongReviewTest, CancellingDuringTheRefinedRenderEndsItAndLeavesNothing) {
    WorkflowModel& m = ready();
    script({{copying(), printing("master.json", masterJSON("-14.0", "1.0"))},
            {printing("review.json", evidenceJSON(3.5, 0.5, 0.5, true))},
            {"hang"}});
    FullSongReviewController& review = m.fullSongReview();
    review.start(m);
    ASSERT_TRUE(waitUntil([&] { return runs().size() == 3u; }));
    EXPECT_EQ(review.stage(), C::STAGE_REFINING);
    EXPECT_EQ(reviewFolders().size(), 1u);
    review.cancel();
    EXPECT_FALSE(review.working());
    EXPECT_EQ(review.stage(), "");
    drain(review);  // returns only because the hanging engine was ended
    EXPECT_FALSE(review.error());
    EXPECT_FALSE(review.baseline());
    EXPECT_EQ(review.outcome(), "");
    EXPECT_TRUE(reviewFolders().empty());
}

TEST_F(FullSongReviewTest, ANewSessionStopsARunningReviewWithoutAMessage) {
    WorkflowModel& m = ready();
    script({{copying(), "hang"}});
    FullSongReviewController& review = m.fullSongReview();
    review.start(m);
    ASSERT_TRUE(waitUntil([&] { return runs().size() == 1u; }));
    m.cancelSessionWork();
    EXPECT_FALSE(review.working());
    drain(review);
    EXPECT_FALSE(review.error());
    EXPECT_FALSE(review.baseline());
    EXPECT_TRUE(reviewFolders().empty());
}

TEST_F(FullSongReviewTest, OfTwoQuickStartsOnlyTheSecondRunsAndLands) {
    WorkflowModel& m = ready();
    script({{copying(), printing("master.json", masterJSON("-14.0", "1.0"))},
            {printing("review.json", evidenceJSON(1.0, 0.5, 0.5, false))},
            {copying(), printing("master2.json", masterJSON("-13.0", "1.0"))},
            {printing("review2.json", evidenceJSON(1.0, 0.5, 0.5, false))}});
    FullSongReviewController& review = m.fullSongReview();
    review.start(m);
    review.start(m);
    drain(review);
    ASSERT_TRUE(review.baseline());
    EXPECT_EQ(runs().size(), 2u);
    EXPECT_EQ(reviewFolders(), (std::vector<std::string>{std::filesystem::path(*review.directory()).filename()}));
}

// An analysis that starts stops the review and forgets its results.
TEST_F(FullSongReviewTest, AnAnalysisStartingCancelsTheReview) {
    WorkflowModel& m = ready();
    script({{copying(), printing("master.json", masterJSON("-14.0", "1.0"))},
            {printing("review.json", evidenceJSON(1.0, 0.5, 0.5, false))}});
    FullSongReviewController& review = m.fullSongReview();
    review.start(m);
    drain(review);
    ASSERT_TRUE(review.baseline());
    m.cancelReviewAndSmartCheck();
    EXPECT_FALSE(review.baseline());
    EXPECT_EQ(review.outcome(), "");
    EXPECT_TRUE(reviewFolders().empty());
}

// A stem session is reviewed against the engine's own sum of its stems, written first; the
// renders still come from the stems.
TEST_F(FullSongReviewTest, AStemSessionIsReviewedAgainstTheEnginesStemSum) {
    WorkflowModel& m = ready();
    std::vector<model::Stem> stems;
    for (const char* name : {"drums.wav", "bass.wav"}) {
        writeSong(scratch.file(name), 0.25);
        stems.push_back(AppModel::newStem(scratch.file(name)));
    }
    m.setStems(stems);
    settle();
    std::filesystem::remove(scratch.file("runs.log"));
    const auto identity = model::parseJson(*m.fullSongReviewIdentity());
    ASSERT_EQ(identity["sources"].size(), 3u);  // the song's file, then each stem
    EXPECT_EQ(identity["sources"][2]["path"], scratch.file("bass.wav"));

    const std::string stemReport =
        R"({"count":2,"sample_rate":48000,"duration_sec":0.1,"names":["drums","bass"],"padded":[],"alignment":[],)"
        R"("duplicates":[],"stems":[{"name":"drums","gain_db":0,"peak_db":-6,"rms_db":-15},)"
        R"({"name":"bass","gain_db":0,"peak_db":-6,"rms_db":-15}],"summed_peak_db":-1.0,"headroom_trim_db":0.0})";
    script({{"copy 2 " + song, printing("stems.json", stemReport)},
            {copying(), printing("master.json", masterJSON("-14.0", "1.0"))},
            {printing("review.json", evidenceJSON(1.0, 0.5, 0.5, false))}});
    FullSongReviewController& review = m.fullSongReview();
    std::vector<std::string> stages;
    QObject::connect(&review, &FullSongReviewController::changed, [&](ReviewProp p) {
        if (p == ReviewProp::stage) stages.push_back(review.stage());
    });
    review.start(m);
    drain(review);
    EXPECT_EQ(stages, (std::vector<std::string>{C::STAGE_RENDERING, C::STAGE_STEM_SOURCE, C::STAGE_RENDERING,
                                                C::STAGE_CHECKING, ""}));
    const auto r = runs();
    ASSERT_EQ(r.size(), 3u) << review.error().value_or("");
    const std::filesystem::path folder = *review.directory();
    EXPECT_EQ(r[0][0], "stem-sum");
    EXPECT_EQ(r[0][1], (folder / "Source.wav").string());
    EXPECT_EQ(r[1][0], "master");
    EXPECT_TRUE(argAfter(r[1], "--stems"));  // rendered from the stems
    EXPECT_EQ(r[2][0], "review-master");
    EXPECT_EQ(r[2][1], (folder / "Source.wav").string());
    EXPECT_TRUE(std::filesystem::exists(folder / "Source.wav"));
}

// The identity names the song's file, its settings and boundaries and the song's edges; any of
// them changed, or the file gone, and it is different or absent.
TEST_F(FullSongReviewTest, TheIdentityOfWhatAReviewIsMadeFor) {
    WorkflowModel& m = make();
    EXPECT_FALSE(m.fullSongReviewIdentity());  // no song
    const std::string file = scratch.file("song.wav");
    writeSong(file, 0.5);
    m.load(file, std::nullopt, std::nullopt, false);
    settle();
    const auto first = m.fullSongReviewIdentity();
    ASSERT_TRUE(first);
    EXPECT_EQ(m.fullSongReviewIdentity(), first);  // byte for byte
    const model::Json record = model::parseJson(*first);
    for (const char* key : {"settings", "render", "permissions", "sources", "limiterPushDB", "trimStart", "trimEnd",
                            "fadeIn", "fadeOut", "fadeInShape", "fadeOutShape"}) {
        EXPECT_TRUE(record.contains(key)) << key;
    }
    ASSERT_EQ(record["sources"].size(), 1u);
    EXPECT_EQ(record["sources"][0]["path"], file);
    EXPECT_EQ(record["sources"][0]["bytes"], static_cast<int64_t>(std::filesystem::file_size(file)));
    const QByteArray permissions =
        QByteArray::fromBase64(QByteArray::fromStdString(record["permissions"].get<std::string>()));
    EXPECT_EQ(model::parseJson(permissions.toStdString()),
              model::parseJson(R"({"character":true,"color":true,"dynamics":true,"loudness":true,"stems":true,)"
                               R"("stereo":true,"suggestRepairs":true,"tone":true})"));

    struct Change {
        const char* name;
        std::function<void()> make, undo;
    };
    auto& s = m.settings();
    const std::vector<Change> changes = {
        {"trim", [&] { s.setTrimStart(0.5); }, [&] { s.setTrimStart(0.0); }},
        {"limiter drive", [&] { s.setLimiterPushDB(1.0); }, [&] { s.setLimiterPushDB(0.0); }},
        {"fade shape", [&] { s.setFadeOutShape(0.5); }, [&] { s.setFadeOutShape(0.0); }},
        {"permissions",
         [&] {
             auto p = model::SmartAnalysisPermissions::all();
             p.loudness = false;
             m.setSmartAnalysisPermissions(p);
         },
         [&] { m.setSmartAnalysisPermissions(model::SmartAnalysisPermissions::all()); }},
        {"file size", [&] { writeSong(file, 0.5, 9600); }, [] {}},
    };
    for (const Change& c : changes) {
        c.make();
        EXPECT_NE(m.fullSongReviewIdentity(), first) << c.name;
        c.undo();
    }
    std::filesystem::remove(file);
    EXPECT_FALSE(m.fullSongReviewIdentity());
    settle();
}

// ---- Listening ----


TEST_F(ReviewListeningTest, TheFirstListenStartsAtTheFirstFindingAndTheSameRenderAgainPauses) {
    WorkflowModel& m = reviewed();
    FullSongReviewController& review = m.fullSongReview();
    review.listen(false, m, std::nullopt);
    EXPECT_TRUE(review.preparingMonitoring());
    EXPECT_EQ(playback::PlaybackCoordinator::shared().owner(), ListenOwner::fullSongReview);
    ASSERT_TRUE(playing(review));
    ASSERT_FALSE(review.error()) << *review.error();
    EXPECT_FALSE(review.listeningToAlternative());
    playback::MonitoredAudioPlayer* first = review.player();
    ASSERT_NE(first, nullptr);
    EXPECT_NEAR(first->currentTime(), 1.25, 0.05);
    // The louder current master is turned down by 0.5 dB to the refinement's loudness.
    EXPECT_NEAR(first->auditionGain(), std::pow(10.0, -0.5 / 20.0), 1e-6);
    EXPECT_EQ(first->volume(), 1.0f);
    EXPECT_FLOAT_EQ(first->gainDuration(), 0.1f);

    review.listen(false, m, std::nullopt);  // pauses where it is
    EXPECT_FALSE(review.isPlaying());
    EXPECT_FALSE(first->isPlaying());
    EXPECT_EQ(review.player(), first);
    EXPECT_FALSE(playback::PlaybackCoordinator::shared().owner());
    const double paused = first->currentTime();

    review.listen(false, m, std::nullopt);  // resumes there, with a fresh player
    ASSERT_TRUE(playing(review));
    EXPECT_NE(review.player(), first);
    EXPECT_NEAR(review.player()->currentTime(), paused, 0.05);
}

TEST_F(ReviewListeningTest, SwitchingToTheRefinementHandsOverAtTheSamePoint) {
    WorkflowModel& m = reviewed();
    FullSongReviewController& review = m.fullSongReview();
    review.listen(false, m, 0.5);
    ASSERT_TRUE(playing(review));
    playback::MonitoredAudioPlayer* current = review.player();
    EXPECT_NEAR(current->currentTime(), 0.5, 0.05);
    review.listen(true, m, std::nullopt);
    EXPECT_TRUE(current->isPlaying());  // still heard while the refinement is prepared
    ASSERT_TRUE(playing(review));
    EXPECT_TRUE(review.listeningToAlternative());
    EXPECT_EQ(review.outgoing(), current);
    EXPECT_EQ(current->volume(), 0.0f);  // fading out
    EXPECT_EQ(review.player()->auditionGain(), 1.0f);  // the quieter render at unity
    EXPECT_NEAR(review.player()->currentTime(), current->currentTime(), 0.05);
    clock.advanceMs(140);
    EXPECT_EQ(review.outgoing(), nullptr);
    EXPECT_TRUE(review.isPlaying());

    // A position past the end is held 0.01 s before it.
    review.listen(true, m, 5.0);
    ASSERT_TRUE(playing(review));
    EXPECT_NEAR(review.player()->currentTime(), 1.99, 0.011);
}

TEST_F(ReviewListeningTest, RequestsWhilePreparingAreIgnoredAndAStopOrAClaimDiscardsThePlayer) {
    WorkflowModel& m = reviewed();
    FullSongReviewController& review = m.fullSongReview();
    review.listen(false, m, std::nullopt);
    review.listen(true, m, std::nullopt);  // ignored
    ASSERT_TRUE(playing(review));
    EXPECT_FALSE(review.listeningToAlternative());
    review.stopPlayback();

    // Stopped during the preparation: nothing plays when the player arrives.
    review.listen(true, m, std::nullopt);
    review.stopPlayback();
    EXPECT_FALSE(review.preparingMonitoring());
    settle();
    settle();
    EXPECT_EQ(review.player(), nullptr);
    EXPECT_FALSE(review.isPlaying());

    // Another player takes the slot during the preparation: listening stops.
    review.listen(true, m, std::nullopt);
    playback::PlaybackCoordinator::shared().claim(ListenOwner::codec);
    ASSERT_TRUE(waitUntil([&] { return !review.preparingMonitoring(); }));
    EXPECT_EQ(review.player(), nullptr);
    EXPECT_FALSE(review.isPlaying());
    EXPECT_FALSE(review.error());
    EXPECT_EQ(playback::PlaybackCoordinator::shared().owner(), ListenOwner::codec);
}

TEST_F(ReviewListeningTest, AStaleReviewIsNotHeardAndARenderThatCannotBeOpenedSaysSo) {
    WorkflowModel& m = reviewed();
    FullSongReviewController& review = m.fullSongReview();
    std::filesystem::remove(review.alternative()->file);
    review.listen(true, m, std::nullopt);
    ASSERT_TRUE(waitUntil([&] { return !review.preparingMonitoring(); }));
    ASSERT_TRUE(review.error());
    EXPECT_EQ(review.error()->rfind(C::PLAY_FAILED_PREFIX, 0), 0u) << *review.error();
    EXPECT_GT(review.error()->size(), std::string(C::PLAY_FAILED_PREFIX).size());
    EXPECT_FALSE(playback::PlaybackCoordinator::shared().owner());

    m.settings().setDrive(0.5);
    review.listen(false, m, std::nullopt);
    EXPECT_FALSE(review.preparingMonitoring());
    EXPECT_TRUE(review.error());  // the request was ignored, so the last message stays
}

// A render heard to its end stops there, gives up the slot and starts again from 0.
TEST_F(ReviewListeningTest, ARenderHeardToItsEndStartsAgainFromTheBeginning) {
    WorkflowModel& m = reviewed();
    FullSongReviewController& review = m.fullSongReview();
    review.listen(false, m, 1.9);
    ASSERT_TRUE(playing(review));
    ASSERT_TRUE(waitUntil([&] {
        clock.advanceMs(50);
        return !review.isPlaying();
    }));
    EXPECT_NE(review.player(), nullptr);
    EXPECT_FALSE(playback::PlaybackCoordinator::shared().owner());
    review.listen(false, m, std::nullopt);
    ASSERT_TRUE(playing(review));
    EXPECT_NEAR(review.player()->currentTime(), 0.0, 0.05);
}

TEST_F(ReviewListeningTest, CancellingTheReviewStopsListening) {
    WorkflowModel& m = reviewed();
    FullSongReviewController& review = m.fullSongReview();
    review.listen(false, m, std::nullopt);
    ASSERT_TRUE(playing(review));
    review.cancel();
    EXPECT_EQ(review.player(), nullptr);
    EXPECT_FALSE(review.isPlaying());
    EXPECT_FALSE(playback::PlaybackCoordinator::shared().owner());
}

// ---- One review by the engine built in this tree ----

TEST_F(FullSongReviewTest, TheDemoSongIsReviewedByTheRealEngine) {
    WorkflowModel& m = makeOnRealEngine();
    const std::string demo = scratch.file("demo.wav");
    bridge::test::makeDemoSong(demo, 3);
    m.load(demo, std::nullopt, std::nullopt, false);
    settle();
    m.settings().setAnalysis(model::Analysis{});
    ASSERT_TRUE(m.canReviewFullSong());
    FullSongReviewController& review = m.fullSongReview();
    review.start(m);
    ASSERT_TRUE(waitUntil([&] { return !review.working(); }, 120000));
    ASSERT_FALSE(review.error()) << *review.error();
    ASSERT_TRUE(review.baseline());
    const Evidence& evidence = review.baseline()->evidence;
    EXPECT_FALSE(evidence.windows.empty());
    EXPECT_GT(evidence.reviewedFrames, 0);
    EXPECT_NEAR(evidence.durationSec, 3.0, 0.1);
    EXPECT_NEAR(review.baseline()->report.after.lufs, -14.0, 1.5);
    EXPECT_TRUE(std::filesystem::exists(review.baseline()->file));
    const std::vector<std::string> outcomes = {C::OUTCOME_MARKED_PASSAGES, C::OUTCOME_LIMITER_ELEVATED,
                                               C::OUTCOME_NO_CONCERN, C::OUTCOME_ACCEPTED, C::OUTCOME_REJECTED};
    EXPECT_NE(std::find(outcomes.begin(), outcomes.end(), review.outcome()), outcomes.end()) << review.outcome();
    EXPECT_EQ(review.alternative().has_value(), review.refinement().has_value());
    EXPECT_TRUE(review.isCurrent(m));
    review.cancel();
    EXPECT_TRUE(reviewFolders().empty());
}

}  // namespace full_song_review_test
}  // namespace velmar::document
