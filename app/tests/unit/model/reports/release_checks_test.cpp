// Release checks: the single "No analysis" row, the measured and unmeasured texts, each
// threshold from both sides, the optional "Fades" row and the decimal point under a
// comma-decimal locale. Expected texts are written out by hand.
#include "model/reports/release_checks.h"

#include <gtest/gtest.h>

#include <string>

#include "unit/comma_locale.h"

namespace velmar::model {
namespace release_checks_test {

using Severity = ReleaseCheckSeverity;

Analysis analysisOf(double truePeakDB, double lufs, double crestDB, double correlation) {
    Analysis a;
    a.truePeakDB = truePeakDB;
    a.lufs = lufs;
    a.crestFactorDB = crestDB;
    a.correlation = correlation;
    return a;
}

// A source analysis and a current render whose master is clean on every rule, fades set.
ReleaseCheckInputs measuredInputs() {
    ReleaseCheckInputs in;
    in.analysis = analysisOf(-0.2, -18.0, 4.5, 0.42);
    MasterReport report;
    report.before = analysisOf(-0.2, -18.0, 4.5, 0.42);
    report.after = analysisOf(-1.0, -14.0, 8.0, 0.8);
    report.limiterGainReductionDB = 1.0;
    in.report = report;
    in.isExportCurrent = true;
    in.targetLUFS = -14.0;
    in.fadeInSec = 0.5;
    return in;
}

const ReleaseCheckItem& row(const std::vector<ReleaseCheckItem>& rows, const std::string& title) {
    for (const ReleaseCheckItem& item : rows)
        if (item.title == title) return item;
    throw std::runtime_error("no row " + title);
}

TEST(ReleaseChecks, NoAnalysisAndNoCurrentRenderIsOneWarning) {
    ReleaseCheckInputs in;
    const auto rows = releaseChecks(in);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0], (ReleaseCheckItem{Severity::warn, "No analysis", "Load a track and run Smart Analysis first."}));
    EXPECT_EQ(rows[0].id(), "No analysisLoad a track and run Smart Analysis first.");

    // A report that is stale gives no source either.
    in.report = measuredInputs().report;
    in.isExportCurrent = false;
    EXPECT_EQ(releaseChecks(in).size(), 1u);
}

TEST(ReleaseChecks, CurrentRenderWithoutAnalysisJudgesFromTheReport) {
    ReleaseCheckInputs in = measuredInputs();
    in.analysis.reset();
    const auto rows = releaseChecks(in);
    ASSERT_EQ(rows.size(), 7u);
    const char* titles[] = {"True peak",          "Safety lock",   "Loudness", "Limiter stress",
                            "Mono compatibility", "Low-end width", "Dynamics"};
    for (size_t i = 0; i < 7; ++i) EXPECT_EQ(rows[i].title, titles[i]);
    EXPECT_EQ(rows[0], (ReleaseCheckItem{Severity::pass, "True peak", "Final peak -1.0 dBTP."}));
    EXPECT_EQ(rows[1], (ReleaseCheckItem{Severity::pass, "Safety lock", "Final true-peak safety pass is enabled."}));
    EXPECT_EQ(rows[2], (ReleaseCheckItem{Severity::pass, "Loudness", "Target -14 LUFS \u00b7 current -14.0 LUFS."}));
    EXPECT_EQ(rows[3], (ReleaseCheckItem{Severity::pass, "Limiter stress", "1.0 dB limiter reduction."}));
    EXPECT_EQ(rows[4], (ReleaseCheckItem{Severity::pass, "Mono compatibility", "Stereo image is mono-safe."}));
    EXPECT_EQ(rows[5], (ReleaseCheckItem{Severity::pass, "Low-end width", "Low-end stereo is controlled."}));
    EXPECT_EQ(rows[6], (ReleaseCheckItem{Severity::pass, "Dynamics", "Crest factor 8.0 dB."}));
}

TEST(ReleaseChecks, StaleRenderAsksToVerifyAndReadsTheSource) {
    ReleaseCheckInputs in = measuredInputs();
    in.isExportCurrent = false;
    const auto rows = releaseChecks(in);
    ASSERT_EQ(rows.size(), 7u);
    EXPECT_EQ(rows[0], (ReleaseCheckItem{Severity::warn, "True peak", "Verify or export to measure the current true peak."}));
    EXPECT_EQ(rows[2],
              (ReleaseCheckItem{Severity::warn, "Loudness", "Verify or export to measure loudness; the target is a setting."}));
    EXPECT_EQ(rows[3], (ReleaseCheckItem{Severity::warn, "Limiter stress", "Verify or export to measure limiter activity."}));
    EXPECT_EQ(rows[4], (ReleaseCheckItem{Severity::pass, "Mono compatibility",
                                         "Source stereo correlation is 0.42; check the master in mono."}));
    EXPECT_EQ(rows[6], (ReleaseCheckItem{Severity::warn, "Dynamics", "Source crest factor 4.5 dB; verify the master."}));

    // The same without any report at all.
    in.report.reset();
    EXPECT_EQ(releaseChecks(in), rows);
}

TEST(ReleaseChecks, TruePeakBounds) {
    struct Case {
        double tp;
        Severity severity;
        const char* message;
    };
    const Case cases[] = {
        {-0.05, Severity::fail, "Peak is too close to clipping."},
        {0.3, Severity::fail, "Peak is too close to clipping."},
        {-0.1, Severity::warn, "Final peak -0.1 dBTP."},
        {-0.3, Severity::warn, "Final peak -0.3 dBTP."},
        {-0.5, Severity::pass, "Final peak -0.5 dBTP."},
        {-0.51, Severity::pass, "Final peak -0.5 dBTP."},
    };
    for (const Case& c : cases) {
        ReleaseCheckInputs in = measuredInputs();
        in.report->after.truePeakDB = c.tp;
        EXPECT_EQ(row(releaseChecks(in), "True peak"), (ReleaseCheckItem{c.severity, "True peak", c.message})) << c.tp;
    }
}

// The engine's note of a target it could not reach turns the loudness row into the miss, with
// the shortfall of the delivered master and the engine's own reason, even within 1 LU.
TEST(ReleaseChecks, ATargetTheEngineCouldNotReachIsTheLoudnessRowWithItsReason) {
    ReleaseCheckInputs in = measuredInputs();
    in.targetLUFS = -7.0;
    in.report->after.lufs = -7.8;
    in.report->plan.notes = {"Limiter push +0.3 dB.",
                             "Loudness reached -7.8 LUFS, 0.8 LU short of the -7.0 LUFS target: the limiter reached "
                             "its drive limit at -0.3 dBTP (its last 4.6 dB of makeup gained only 0.52 LU)."};
    const std::string miss =
        "Target -7 LUFS missed by 0.8 LU \u00b7 current -7.8 LUFS: the limiter reached its drive limit at -0.3 dBTP "
        "(its last 4.6 dB of makeup gained only 0.52 LU).";
    EXPECT_EQ(row(releaseChecks(in), "Loudness"), (ReleaseCheckItem{Severity::warn, "Loudness", miss}));
    EXPECT_EQ(loudnessTargetMiss(*in.report, -7.0), miss);
    EXPECT_EQ(loudnessTargetShortfallLU(*in.report, -7.0), 0.8);
    // Without the note the old rule stands: within 1 LU passes.
    in.report->plan.notes.pop_back();
    EXPECT_FALSE(loudnessTargetMiss(*in.report, -7.0));
    EXPECT_FALSE(loudnessTargetShortfallLU(*in.report, -7.0));
    EXPECT_EQ(row(releaseChecks(in), "Loudness").severity, Severity::pass);
    // A note without a reason still says the miss.
    in.report->plan.notes.push_back("Loudness reached -7.8 LUFS");
    EXPECT_EQ(loudnessTargetMiss(*in.report, -7.0), "Target -7 LUFS missed by 0.8 LU \u00b7 current -7.8 LUFS.");
}

TEST(ReleaseChecks, LoudnessAgainstTheTarget) {
    struct Case {
        double lufs;
        double target;
        Severity severity;
        const char* message;
    };
    const Case cases[] = {
        {-14.3, -14.0, Severity::pass, "Target -14 LUFS \u00b7 current -14.3 LUFS."},
        {-15.2, -14.0, Severity::warn, "Target -14 LUFS \u00b7 current -15.2 LUFS."},
        {-13.0, -14.0, Severity::pass, "Target -14 LUFS \u00b7 current -13.0 LUFS."},  // exactly 1 LU
        {-12.9, -14.0, Severity::warn, "Target -14 LUFS \u00b7 current -12.9 LUFS."},
        {-9.0, -9.0, Severity::pass, "Target -9 LUFS \u00b7 current -9.0 LUFS."},
    };
    for (const Case& c : cases) {
        ReleaseCheckInputs in = measuredInputs();
        in.report->after.lufs = c.lufs;
        in.targetLUFS = c.target;
        EXPECT_EQ(row(releaseChecks(in), "Loudness"), (ReleaseCheckItem{c.severity, "Loudness", c.message})) << c.lufs;
    }
    ReleaseCheckInputs off = measuredInputs();
    off.loudnessEnabled = false;
    EXPECT_EQ(row(releaseChecks(off), "Loudness"),
              (ReleaseCheckItem{Severity::warn, "Loudness",
                                "Loudness processing is bypassed; the delivery target is not applied."}));
}

TEST(ReleaseChecks, LimiterStressBounds) {
    struct Case {
        double reduction;
        Severity severity;
        const char* message;
    };
    const Case cases[] = {
        {6.5, Severity::fail, "6.5 dB limiter reduction."},
        {6.0, Severity::warn, "6.0 dB limiter reduction."},
        {3.01, Severity::warn, "3.0 dB limiter reduction."},
        {3.0, Severity::pass, "3.0 dB limiter reduction."},
        {0.0, Severity::pass, "0.0 dB limiter reduction."},
    };
    for (const Case& c : cases) {
        ReleaseCheckInputs in = measuredInputs();
        in.report->limiterGainReductionDB = c.reduction;
        EXPECT_EQ(row(releaseChecks(in), "Limiter stress"), (ReleaseCheckItem{c.severity, "Limiter stress", c.message}))
            << c.reduction;
    }
}

TEST(ReleaseChecks, MonoCompatibilityBounds) {
    struct Case {
        double correlation;
        Severity severity;
        const char* measured;
        const char* source;
    };
    const Case cases[] = {
        {-0.01, Severity::fail, "Stereo correlation is low; check mono.",
         "Source stereo correlation is -0.01; check the master in mono."},
        {0.0, Severity::warn, "Stereo correlation is low; check mono.",
         "Source stereo correlation is 0.00; check the master in mono."},
        {0.24, Severity::warn, "Stereo correlation is low; check mono.",
         "Source stereo correlation is 0.24; check the master in mono."},
        {0.25, Severity::pass, "Stereo image is mono-safe.", "Source stereo correlation is 0.25; check the master in mono."},
    };
    for (const Case& c : cases) {
        ReleaseCheckInputs in = measuredInputs();
        in.report->after.correlation = c.correlation;
        EXPECT_EQ(row(releaseChecks(in), "Mono compatibility"),
                  (ReleaseCheckItem{c.severity, "Mono compatibility", c.measured}))
            << c.correlation;
        ReleaseCheckInputs stale = measuredInputs();
        stale.isExportCurrent = false;
        stale.analysis->correlation = c.correlation;
        EXPECT_EQ(row(releaseChecks(stale), "Mono compatibility"),
                  (ReleaseCheckItem{c.severity, "Mono compatibility", c.source}))
            << c.correlation;
    }
}

TEST(ReleaseChecks, LowEndWidthAndDynamicsBounds) {
    struct Width {
        bool stereo;
        double width;
        Severity severity;
        const char* message;
    };
    const Width widths[] = {
        {true, 115.0, Severity::pass, "Low-end stereo is controlled."},
        {true, 115.5, Severity::warn, "Low-end band is very wide; check mono playback."},
        {false, 150.0, Severity::pass, "Stereo imaging is bypassed."},
    };
    for (const Width& w : widths) {
        ReleaseCheckInputs in = measuredInputs();
        in.stereoEnabled = w.stereo;
        in.widthLowPct = w.width;
        EXPECT_EQ(row(releaseChecks(in), "Low-end width"), (ReleaseCheckItem{w.severity, "Low-end width", w.message}));
    }
    ReleaseCheckInputs crest = measuredInputs();
    crest.report->after.crestFactorDB = 6.0;
    EXPECT_EQ(row(releaseChecks(crest), "Dynamics"), (ReleaseCheckItem{Severity::pass, "Dynamics", "Crest factor 6.0 dB."}));
    crest.report->after.crestFactorDB = 5.96;
    EXPECT_EQ(row(releaseChecks(crest), "Dynamics"), (ReleaseCheckItem{Severity::warn, "Dynamics", "Crest factor 6.0 dB."}));
}

TEST(ReleaseChecks, SafetyLockOff) {
    ReleaseCheckInputs in = measuredInputs();
    in.truePeakSafetyLock = false;
    EXPECT_EQ(row(releaseChecks(in), "Safety lock"),
              (ReleaseCheckItem{Severity::warn, "Safety lock", "True Peak Safety Lock is off; export carefully."}));
}

TEST(ReleaseChecks, FadesRowOnlyWhenBothFadesAreZero) {
    ReleaseCheckInputs in = measuredInputs();
    in.fadeInSec = 0.5;
    in.fadeOutSec = 0.0;
    EXPECT_EQ(releaseChecks(in).size(), 7u);
    in.fadeInSec = 0.0;
    in.fadeOutSec = 0.001;
    EXPECT_EQ(releaseChecks(in).size(), 7u);
    in.fadeOutSec = 0.0;
    const auto rows = releaseChecks(in);
    ASSERT_EQ(rows.size(), 8u);
    EXPECT_EQ(rows[7],
              (ReleaseCheckItem{Severity::warn, "Fades", "No fades set. Add fades if the file starts/ends abruptly."}));
}

TEST(ReleaseChecks, DecimalPointUnderACommaLocale) {
    velmar::test::CommaLocale comma;
    if (!comma.active()) GTEST_SKIP() << "no comma-decimal locale installed";
    ReleaseCheckInputs in = measuredInputs();
    in.report->after.lufs = -14.3;
    in.report->after.truePeakDB = -0.5;
    const auto rows = releaseChecks(in);
    EXPECT_EQ(rows[0].message, "Final peak -0.5 dBTP.");
    EXPECT_EQ(rows[2].message, "Target -14 LUFS \u00b7 current -14.3 LUFS.");
    in.isExportCurrent = false;
    EXPECT_EQ(row(releaseChecks(in), "Mono compatibility").message,
              "Source stereo correlation is 0.42; check the master in mono.");
}

}  // namespace release_checks_test
}  // namespace velmar::model
