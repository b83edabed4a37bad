// What the Guided workspace names before delivery: the first rule that applies among open delivery
// checks, moments to audition, settings to check and a refinement to compare; and nothing for a
// model without a current render, review or Smart check.
#include "document/guided/guided_attention.h"

#include "unit/document/workflow_fixture.h"

namespace velmar::document {
namespace guided_attention_test {

using namespace workflow_fixture;
using Destination = GuidedAttention::Destination;

TEST(GuidedAttentionMake, TheFirstRuleThatAppliesDecidesWithItsCount) {
    struct Case {
        int delivery, moments, settings;
        bool refinement;
        std::optional<GuidedAttention> expected;
    };
    const Case cases[] = {
        {1, 0, 0, false, GuidedAttention{"1 delivery check to review", Destination::delivery}},
        {3, 0, 0, false, GuidedAttention{"3 delivery checks to review", Destination::delivery}},
        {2, 4, 5, true, GuidedAttention{"2 delivery checks to review", Destination::delivery}},
        {0, 1, 5, true, GuidedAttention{"1 moment to audition", Destination::song}},
        {0, 12, 5, true, GuidedAttention{"12 moments to audition", Destination::song}},
        {0, 0, 1, true, GuidedAttention{"1 setting to check", Destination::details}},
        {0, 0, 2, false, GuidedAttention{"2 settings to check", Destination::details}},
        {0, 0, 0, true, GuidedAttention{"A refinement to compare", Destination::details}},
        {0, 0, 0, false, std::nullopt},
        {-1, -2, 0, false, std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(GuidedAttention::make(c.delivery, c.moments, c.settings, c.refinement), c.expected)
            << c.delivery << " " << c.moments << " " << c.settings << " " << c.refinement;
    }
}

TEST(GuidedAttentionMake, AMissedLoudnessTargetNamesItsShortfallBeforeAnyCount) {
    EXPECT_EQ(GuidedAttention::make(3, 2, 1, true, 1.5),
              (GuidedAttention{"Loudness target missed by 1.5 LU", GuidedAttention::Destination::delivery}));
    EXPECT_EQ(GuidedAttention::make(0, 0, 0, false, 0.4),
              (GuidedAttention{"Loudness target missed by 0.4 LU", GuidedAttention::Destination::delivery}));
    EXPECT_EQ(GuidedAttention::make(1, 0, 0, false, std::nullopt),
              (GuidedAttention{"1 delivery check to review", GuidedAttention::Destination::delivery}));
}

TEST(GuidedAttentionRefinement, ACheckedReportWithExactlyOnePatchedSettingIsARefinement) {
    const auto report = [](const std::string& status, int passages, int tested, int patches) {
        model::SmartVerificationReport r;
        r.status = status;
        r.passages = passages;
        r.tested = tested;
        for (int i = 0; i < patches; ++i) r.patch["setting" + std::to_string(i)] = 0.1 * (i + 1);
        return r;
    };
    EXPECT_TRUE(GuidedAttention::offersRefinement(report("checked", 2, 3, 1)));
    EXPECT_FALSE(GuidedAttention::offersRefinement(report("checked", 2, 3, 2)));
    EXPECT_FALSE(GuidedAttention::offersRefinement(report("checked", 2, 3, 0)));
    EXPECT_TRUE(GuidedAttention::offersRefinement(report("checked", 1, 2, 1)));
    EXPECT_FALSE(GuidedAttention::offersRefinement(report("checked", 0, 3, 1)));
    EXPECT_FALSE(GuidedAttention::offersRefinement(report("checked", 2, 1, 1)));
    EXPECT_FALSE(GuidedAttention::offersRefinement(report("unavailable", 2, 3, 1)));
    // No concerns and one patch: the attention is the refinement.
    EXPECT_EQ(GuidedAttention::make(0, 0, 0, GuidedAttention::offersRefinement(report("checked", 2, 3, 1))),
              (GuidedAttention{"A refinement to compare", Destination::details}));
    EXPECT_EQ(GuidedAttention::make(0, 0, 0, GuidedAttention::offersRefinement(report("checked", 2, 3, 2))),
              std::nullopt);
}

class GuidedAttentionTest : public WorkflowTest {};

TEST_F(GuidedAttentionTest, NothingIsNamedWithoutACurrentRenderReviewOrSmartCheck) {
    WorkflowModel& m = make(true);
    // Without an analysis the one note says so; it asks for no attention without a current render.
    const std::vector<model::ReleaseCheckItem> noAnalysis = {
        {model::ReleaseCheckSeverity::warn, "No analysis", "Load a track and run Smart Analysis first."}};
    EXPECT_EQ(m.releaseChecks(), noAnalysis);
    EXPECT_EQ(GuidedAttention::current(m), std::nullopt);
}

TEST_F(GuidedAttentionTest, ReleaseChecksReadTheModelOnEveryCall) {
    WorkflowModel& m = make(true);
    model::MasterReport report;
    report.after.truePeakDB = -1.0;
    report.after.lufs = -14.2;
    report.after.crestFactorDB = 8.0;
    report.after.correlation = 0.6;
    report.limiterGainReductionDB = 1.0;
    m.settings().setFadeIn(1.0);
    m.setReport(report);
    m.setIsExportCurrent(true);
    // Judged from the report alone: every rule passes, so nothing is named.
    auto checks = m.releaseChecks();
    ASSERT_EQ(checks.size(), 7u);
    for (const auto& item : checks) EXPECT_EQ(item.severity, model::ReleaseCheckSeverity::pass) << item.title;
    EXPECT_EQ(GuidedAttention::current(m), std::nullopt);

    // A setting changed after the read shows in the next one.
    m.settings().setTruePeakSafetyLock(false);
    m.settings().setFadeIn(0.0);
    // (A settings edit may mark the render stale; these rules are about a current one.)
    m.setIsExportCurrent(true);
    checks = m.releaseChecks();
    ASSERT_EQ(checks.size(), 8u);
    EXPECT_EQ(checks[1].severity, model::ReleaseCheckSeverity::warn);
    EXPECT_EQ(checks[7].title, "Fades");
    EXPECT_EQ(GuidedAttention::current(m), (GuidedAttention{"2 delivery checks to review", Destination::delivery}));
}

}  // namespace guided_attention_test
}  // namespace velmar::document
