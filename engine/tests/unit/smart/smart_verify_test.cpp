// Smart verification: which alternatives are offered for a plan, the acceptance rules, the mono
// loss measure and the report of a short song (the end-to-end forms are in the cli tests).
#include "smart/smart_verify.h"

#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "analysis/source_analysis.h"
#include "cli/command_line.h"
#include "core/engine_error.h"
#include "demo_song.h"
#include "plan/master_plan.h"
#include "render/render_pool.h"

namespace velmar::master {
namespace smart_verify_test {

using text::Json;

Json plan_fixture() {
    return Json{{"eq", Json::array({Json{{"kind", "highpass"}, {"gain", 0.0}}, Json{{"kind", "lowpass"}, {"gain", 0.0}}})},
                {"precision", Json::object()},
                {"dyneq_low", 0.0}, {"dyneq_low_mid", 0.0}, {"dyneq_mid", 0.0},
                {"dyneq_presence", 0.0}, {"dyneq_high_mid", 0.0}, {"dyneq_high", 0.0},
                {"de_mud", 0.2}, {"de_ess", 0.0}, {"soothe", 0.0}, {"harshness", 0.0}, {"air", 0.0},
                {"clarity_amount", 0.0},
                {"width_low", 1.0}, {"width_low_mid", 1.2}, {"width_high_mid", 1.0}, {"width_high", 0.9},
                {"bass_control_amount", 0.3}, {"impact_low_attack", 0.2}, {"impact_low_sustain", 0.0},
                {"comp_amount", 0.4}, {"comp_amount_2", 0.0}, {"limiter_push_db", 0.0},
                {"target_lufs", -14.0}, {"ceiling_db", -1.0}};
}

const std::set<std::string> ALL = {"tone", "character", "stereo", "dynamics", "loudness"};

// A candidate's plan in its JSON form, read as a report would print it.
Json written(const VerifyCandidate& candidate) { return master_plan_json(candidate.plan); }

std::vector<std::string> titles(const std::vector<VerifyCandidate>& candidates) {
    std::vector<std::string> out;
    for (const VerifyCandidate& c : candidates) out.push_back(c.title);
    return out;
}

TEST(SmartAllowedSections, SplitsAtCommas) {
    const std::set<std::string> allowed = smart_allowed_sections("tone,dynamics,,bogus");
    EXPECT_EQ(allowed.count("tone"), 1u);
    EXPECT_EQ(allowed.count("dynamics"), 1u);
    EXPECT_EQ(allowed.count("loudness"), 0u);
    EXPECT_EQ(allowed.count("tone,dynamics"), 0u);
}

TEST(SmartVerifyCandidates, OnlyChangesThatMoveThePlanAreOffered) {
    const MasterPlan plan = read_master_plan(plan_fixture());
    // High-pass and low-pass bands only: no EQ candidate; cleanup 0.2: no Clarity; push 0: no
    // limiter candidate.
    const std::vector<VerifyCandidate> offered = smart_verify_candidates(plan, ALL, std::nullopt);
    EXPECT_EQ(titles(offered), (std::vector<std::string>{"Current settings", "Lighter cleanup", "No extra cleanup",
                                                         "Less widening", "Gentler low-end control",
                                                         "Lighter compression"}));
    EXPECT_EQ(offered[0].plan, plan);
    EXPECT_EQ(offered[0].patch, Json::object());
    EXPECT_EQ(written(offered[1]).at("de_mud").get<double>(), 0.1);
    EXPECT_EQ(offered[1].patch, (Json{{"cleanup_scale", 0.5}}));
    EXPECT_EQ(offered[1].section, "Character");
    EXPECT_EQ(written(offered[3]).at("width_low_mid").get<double>(), 1.1);
    EXPECT_EQ(written(offered[3]).at("width_high").get<double>(), 0.9);  // narrower bands stay
    EXPECT_EQ(written(offered[4]).at("bass_control_amount").get<double>(), 0.15);
    EXPECT_EQ(written(offered[4]).at("impact_low_attack").get<double>(), 0.1);
    EXPECT_EQ(written(offered[5]).at("comp_amount").get<double>(), 0.3);

    EXPECT_EQ(titles(smart_verify_candidates(plan, {}, std::nullopt)), std::vector<std::string>{"Current settings"});
}

TEST(SmartVerifyCandidates, ToneLoudnessClarityAndAdaptiveBalance) {
    Json plan = plan_fixture();
    plan["eq"].push_back(Json{{"kind", "bell"}, {"gain", 2.0}});
    plan["limiter_push_db"] = 0.5;
    plan["de_mud"] = 0.0;
    const Json adaptive{{"depths", Json::array({0.0, 0.2, 0.0, 0.0, 0.0, 0.0})},
                        {"ranges", Json::array({3, 3, 3, 3, 3, 3})},
                        {"frequencies", Json::array({90, 250, 1200, 3000, 6000, 11000})},
                        {"q", Json::array({0.7, 0.7, 0.7, 0.7, 0.7, 0.7})},
                        {"types", Json::array({"low_shelf", "bell", "bell", "bell", "bell", "high_shelf"})},
                        {"sensitivity", Json::array({0.5, 0.5, 0.5, 0.5, 0.5, 0.5})},
                        {"balance", "ignored"}};
    const std::vector<VerifyCandidate> offered = smart_verify_candidates(read_master_plan(plan), {"tone", "character", "loudness"}, adaptive);
    EXPECT_EQ(titles(offered), (std::vector<std::string>{"Current settings", "Lighter EQ", "No tonal boosts or cuts",
                                                         "Gentle Adaptive Balance", "Gentle Clarity",
                                                         "Less limiter drive"}));
    EXPECT_EQ(written(offered[1]).at("eq")[2].at("gain").get<double>(), 2.0 * 0.6);
    EXPECT_EQ(written(offered[2]).at("eq")[2].at("gain").get<double>(), 0.0);
    EXPECT_EQ(offered[3].name, "adaptive");
    EXPECT_EQ(written(offered[3]).at("dyneq_low_mid").get<double>(), 0.2);
    EXPECT_EQ(written(offered[3]).at("dyneq_mode"), Json::array({"balance", "balance", "balance", "balance", "balance", "balance"}));
    EXPECT_EQ(written(offered[3]).at("precision").at("routing")[0], "stereo");
    EXPECT_EQ(written(offered[3]).at("precision").at("directions")[5], "cut");
    EXPECT_EQ(offered[4].name, "clarity");
    EXPECT_EQ(written(offered[4]).at("clarity_amount").get<double>(), 0.08);
    EXPECT_NEAR(offered[5].patch.at("limiter_push_db").get<double>(), 0.2, 1e-12);
    EXPECT_EQ(written(offered[5]).at("limiter_push_db").get<double>(), 0.2);
    EXPECT_EQ(offered[5].section, "Loudness");

    // Tone switched off: nothing in its section even when allowed.
    plan["tone_enabled"] = false;
    EXPECT_EQ(titles(smart_verify_candidates(read_master_plan(plan), {"tone"}, adaptive)), std::vector<std::string>{"Current settings"});
    // A qualifying adaptive plan without its frequencies is an error.
    plan["tone_enabled"] = true;
    Json lacking = adaptive;
    lacking.erase("frequencies");
    EXPECT_THROW(smart_verify_candidates(read_master_plan(plan), {"tone"}, lacking), EngineError);
    // A depth of the wrong kind still offers the alternative, which then fails when measured
    // as a render of it would, naming the value.
    Json wrong = adaptive;
    wrong["depths"][0] = "deep";
    const std::vector<VerifyCandidate> with_wrong = smart_verify_candidates(read_master_plan(plan), {"tone"}, wrong);
    ASSERT_EQ(titles(with_wrong), (std::vector<std::string>{"Current settings", "Lighter EQ", "No tonal boosts or cuts",
                                                            "Gentle Adaptive Balance"}));
    ASSERT_TRUE(with_wrong[3].plan_error.has_value());
    EXPECT_EQ(with_wrong[3].plan_error->kind(), "TypeError");
    EXPECT_NE(with_wrong[3].plan_error->message().find("dyneq_low"), std::string::npos);
    EXPECT_FALSE(offered[3].plan_error.has_value());
}

PassageEvidence evidence(double score) {
    PassageEvidence e;
    e.score = score;
    e.peak = -1.5;
    e.lufs = -14.0;
    return e;
}

TEST(SmartVerifyAccepts, EachRuleRejectsItsOwnHarm) {
    const std::vector<PassageEvidence> base{evidence(2.0), evidence(3.0)};
    EXPECT_TRUE(smart_verify_accepts(base, base, -1.0));
    EXPECT_FALSE(smart_verify_accepts({}, {}, -1.0));
    EXPECT_FALSE(smart_verify_accepts(base, {evidence(1.0)}, -1.0));

    struct Case {
        const char* what;
        void (*harm)(PassageEvidence&);
        bool accepted;
    };
    const Case cases[] = {
        {"attack +0.4", [](PassageEvidence& e) { e.attack += 0.4; }, true},
        {"attack +0.41", [](PassageEvidence& e) { e.attack += 0.41; }, false},
        {"pumping +0.36", [](PassageEvidence& e) { e.pumping += 0.36; }, false},
        {"tone +0.36", [](PassageEvidence& e) { e.tone += 0.36; }, false},
        {"mono loss +0.36", [](PassageEvidence& e) { e.mono_loss += 0.36; }, false},
        {"bass rise 0.8", [](PassageEvidence& e) { e.bass_rise = 0.8; }, true},
        {"bass rise 0.81", [](PassageEvidence& e) { e.bass_rise = 0.81; }, false},
        {"peak over the ceiling", [](PassageEvidence& e) { e.peak = -0.9; }, false},
        {"score +0.16", [](PassageEvidence& e) { e.score += 0.16; }, false},
        {"score -1", [](PassageEvidence& e) { e.score -= 1.0; }, true},
        {"loudness 0.76 LU off", [](PassageEvidence& e) { e.lufs -= 0.76; }, false},
        {"not finite", [](PassageEvidence& e) { e.tone = NAN; }, false},
    };
    for (const Case& c : cases) {
        std::vector<PassageEvidence> candidate = base;
        c.harm(candidate[1]);
        EXPECT_EQ(smart_verify_accepts(base, candidate, -1.0), c.accepted) << c.what;
    }
    // Loudness stage off: the peak is judged against the current peak instead of the ceiling.
    std::vector<PassageEvidence> hotter = base;
    hotter[0].peak = -1.43;
    EXPECT_TRUE(smart_verify_accepts(base, hotter, -3.0, false));
    EXPECT_FALSE(smart_verify_accepts(base, hotter, -3.0, true));
    hotter[0].peak = -1.41;
    EXPECT_FALSE(smart_verify_accepts(base, hotter, 0.0, false));
}

TEST(SmartVerifyConfidence, GrowsWithImprovedPassagesUnderItsCap) {
    EXPECT_EQ(smart_verify_confidence(1, 1), 0.65);  // min(0.65, 0.4 + 0.35 + 0.025)
    EXPECT_EQ(smart_verify_confidence(0, 1), 0.425);
    EXPECT_EQ(smart_verify_confidence(2, 2), 0.8);   // 0.4 + 0.35 + 0.05
    EXPECT_EQ(smart_verify_confidence(1, 3), 0.592);  // 0.4 + 0.11667 + 0.075, three decimals
    EXPECT_EQ(smart_verify_confidence(4, 4), 0.85);  // 0.4 + 0.35 + 0.1
}

TEST(MonoLoss, CountsOnlyWhatFoldingToMonoLosesBeyondThreeDecibels) {
    AudioBuffer same(2, 100);
    AudioBuffer left_only(2, 100);
    AudioBuffer opposite(2, 100);
    for (std::size_t i = 0; i < 100; ++i) {
        const double x = std::sin(0.3 * static_cast<double>(i));
        same[0][i] = same[1][i] = x;
        left_only[0][i] = x;
        opposite[0][i] = x;
        opposite[1][i] = -x;
    }
    EXPECT_EQ(mono_loss_db(same), 0.0);
    // One channel: stereo power x^2/2, mono power x^2/4, 10 log10(2) - 3.
    EXPECT_NEAR(mono_loss_db(left_only), 10.0 * std::log10(2.0) - 3.0, 1e-12);
    // Anti-phase: the mono power is the 1e-15 floor.
    EXPECT_GT(mono_loss_db(opposite), 100.0);
}

TEST(SmartVerify, FadesThatCoverEveryPassageLeaveNothingToCheck) {
    AudioBuffer song(2, 10 * 8000);
    for (std::size_t i = 0; i < song.frames(); ++i) song[0][i] = song[1][i] = 0.3 * std::sin(0.1 * static_cast<double>(i));
    const Json analysis{{"decision_sections", Json::array({Json{{"start_sec", 4.0}, {"duration_sec", 6.0}, {"score_db", -9.0}}})}};
    Json plan = plan_fixture();
    plan["fade_out"] = 0.5;  // the only passage ends at the song's end
    const Json report = smart_verify(song, 8000, analysis, read_master_plan(plan), ALL, std::nullopt);
    EXPECT_EQ(text::dump_json(report, text::NonFinitePolicy::Refuse),
              R"({"status": "unavailable", "passages": 0, "tested": 0, "title": "No suitable passages to check", )"
              R"("patch": {}, "confidence": {}, "concerns": [], "evidence": []})");
}

TEST(SmartVerify, SameReportWhetherCandidatesRenderSideBySideOrOneByOne) {
    // Inside a render-pool task every nested render-pool call runs inline, one candidate after
    // the other; the report must not depend on it.
    const int rate = 22050;
    const AudioBuffer song = demo::make_demo_song({14.0, rate, 4});
    const Json analysis = analyze(song, rate);
    Json options = cli::option_defaults("master");
    options["input"] = "";
    options["output"] = "";
    options["intensity"] = 0.8;
    options["limiter_push_db"] = 0.6;
    const MasterPlan plan = plan_master(analysis, options);
    const auto verify = [&] { return smart_verify(song, rate, analysis, plan, ALL, std::nullopt); };
    const Json side_by_side = verify();
    const Json one_by_one = render_pool().map(1, [&](std::size_t) { return verify(); }).front();
    EXPECT_GE(side_by_side.at("tested").get<int>(), 3);
    EXPECT_EQ(text::dump_json(side_by_side, text::NonFinitePolicy::Write),
              text::dump_json(one_by_one, text::NonFinitePolicy::Write));
}

}  // namespace
}  // namespace velmar::master
