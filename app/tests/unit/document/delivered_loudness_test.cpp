// The loudness a master is delivered at, end to end through the real engine: the settings Smart
// Analysis gives each strength, the request the app builds from them, the engine's render and
// what the release check and the receipt say of it. Each target lands within 0.3 LU, or the
// words shown to the user say by how much it was missed and why.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <sys/resource.h>
#include <string>
#include <vector>

#include "bridge/engine_runner.h"
#include "bridge/master_render_request.h"
#include "bridge/private_temp_folder.h"
#include "document/album/album_plan.h"
#include "document/album/album_processor.h"
#include "document/guided/guided_job.h"
#include "document/smart/smart_comparison.h"
#include "exporting/export_review.h"
#include "model/processing/eq_band.h"
#include "model/processing/master_target.h"
#include "model/reports/release_checks.h"
#include "settings/suggestion_apply.h"
#include "text/decimal_rounding.h"
#include "unit/bridge/test_support.h"

namespace velmar::document {
namespace delivered_loudness_test {

struct Delivered {
    double lufs = 0.0;
    std::optional<std::string> miss;  // the release check's and the receipt's words for a miss
};

// The settings of Smart Analysis's suggestion for `intent`, as applying it sets them.
model::LiveSettings strengthSettings(const bridge::EngineRunner& runner, const std::string& song,
                                     model::SmartIntent intent) {
    const model::EngineDocument<model::Analysis> analysis = runner.analyze(song, intent, 1);
    model::LiveSettings s;
    s.analysisRawJSON = analysis.text;
    settings::applySuggestionValues(s, analysis.record, *analysis.record.suggestion, {},
                                    [](const model::AnalysisFocus&, const std::string&) { return model::defaultEQBands(); });
    return s;
}

// Six targets (the four of the style choice and two platforms) at each of the three strengths.
TEST(DeliveredLoudness, EachTargetAndStrengthLandsOnTheTargetOrTheMissIsToldWithItsReason) {
    bridge::test::ScratchFolder scratch;
    const std::string song = scratch.file("song.wav");
    bridge::test::makeDemoSong(song, 8);
    bridge::EngineRunner runner(bridge::test::enginePath(), bridge::PrivateTempFolder::under(scratch.path()));

    // The renders run in the engine's processes: their processor time is the children's.
    const auto childSeconds = [] {
        rusage usage{};
        getrusage(RUSAGE_CHILDREN, &usage);
        return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
               1e-6 * double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec);
    };
    const double started = childSeconds();
    const char* targets[] = {"streaming", "cd", "club", "ultra", "apple", "youtube"};
    const model::SmartIntent strengths[] = {model::SmartIntent::transparent, model::SmartIntent::balanced,
                                            model::SmartIntent::competitive};
    int reached = 0;
    for (const model::SmartIntent strength : strengths) {
        model::LiveSettings s = strengthSettings(runner, song, strength);
        for (const char* id : targets) {
            s.target = *model::MasterTarget::withID(id);
            const std::string out = scratch.file(std::string("out_") + id + ".wav");
            const bridge::MasterRenderRequest request =
                bridge::makeMasterRenderRequest(s, song, out, 0, 0.0, std::nullopt);
            const model::MasterReport report = runner.master(request, false);
            const double lufs = report.after.lufs;
            const std::optional<std::string> miss = model::loudnessTargetMiss(report, s.target.lufs);
            std::printf("%-11s %-8s target %6.1f  delivered %6.2f  limiter %5.2f dB%s%s\n",
                        std::string(model::word(strength)).c_str(), id, s.target.lufs, lufs,
                        report.limiterGainReductionDB, miss ? "  · " : "", miss ? miss->c_str() : "");
            if (std::fabs(lufs - s.target.lufs) <= 0.3) {
                ++reached;
                EXPECT_FALSE(miss) << id << ": " << *miss;
                continue;
            }
            // Never above: a strength's push limits harder, it does not overshoot the target.
            EXPECT_LT(lufs, s.target.lufs) << id;
            ASSERT_TRUE(miss) << id << " delivered " << lufs << " with no word of the miss";
            // The words say the target, the shortfall and the engine's own reason.
            const std::string shortfall = text::fixed_text(s.target.lufs - lufs, 1);
            EXPECT_NE(miss->find("missed by " + shortfall + " LU"), std::string::npos) << *miss;
            EXPECT_TRUE(miss->find("the limiter reached its drive limit at") != std::string::npos ||
                        miss->find("makeup gain stops") != std::string::npos ||
                        miss->find("the limiter would need more than") != std::string::npos ||
                        miss->find("loudness gate") != std::string::npos)
                << *miss;
            // The release check and the receipt carry those words.
            model::ReleaseCheckInputs in;
            in.report = report;
            in.isExportCurrent = true;
            in.targetLUFS = s.target.lufs;
            bool checked = false;
            for (const model::ReleaseCheckItem& row : model::releaseChecks(in)) {
                if (row.title != "Loudness") continue;
                checked = true;
                EXPECT_EQ(row.severity, model::ReleaseCheckSeverity::warn);
                EXPECT_EQ(row.message, *miss);
            }
            EXPECT_TRUE(checked);
        }
    }
    // The streaming-level targets are in reach of every strength on this song.
    EXPECT_GE(reached, 12);
    std::printf("engine processor time %.1f s\n", childSeconds() - started);
}

// Guided Tone at its ends, on the demo song's balanced master: "Airy" lifts the 8-20 kHz band of
// the finished master against the rest, "Soft" lowers it (the engine's own band levels, each
// relative to the mean of its seven bands, so the loudness normalisation does not count).
TEST(GuidedToneSound, AiryLiftsAndSoftLowersTheTopOctaves) {
    bridge::test::ScratchFolder scratch;
    const std::string song = scratch.file("song.wav");
    bridge::test::makeDemoSong(song, 6);
    bridge::EngineRunner runner(bridge::test::enginePath(), bridge::PrivateTempFolder::under(scratch.path()));
    const model::LiveSettings smart = strengthSettings(runner, song, model::SmartIntent::balanced);
    const double recommended = guidedToneGainDB(smart.eqBands);
    const auto air_at = [&](double trim) {
        model::LiveSettings s = smart;
        s.eqBands = guidedToneBands(s.eqBands, recommended + GUIDED_TONE_SHELF_DB * trim);
        const model::MasterReport report =
            runner.master(bridge::makeMasterRenderRequest(s, song, scratch.file("tone.wav"), 0, 0.0, std::nullopt), false);
        return std::pair{report.after.spectralBalance.air, report.after.spectralBalance.mid};
    };
    const auto [smartAir, smartMid] = air_at(0.0);
    const auto [airyAir, airyMid] = air_at(1.0);
    const auto [softAir, softMid] = air_at(-1.0);
    std::printf("air band: soft %.2f, smart %.2f, airy %.2f dB (mid %.2f, %.2f, %.2f)\n", softAir, smartAir, airyAir,
                softMid, smartMid, airyMid);
    EXPECT_GT(airyAir - smartAir, 0.8);
    EXPECT_LT(softAir - smartAir, -0.8);
    // The middle of the spectrum is left where it was.
    EXPECT_NEAR(airyMid, smartMid, 0.5);
    EXPECT_NEAR(softMid, smartMid, 0.5);
}

// Compare strengths' three directions of one song, each rendered as the comparison renders it.
// All three land on the target (the comparison hears dynamics, not level); Gentle keeps more
// dynamics than Balanced and Balanced more than Bold (more crest or less limiting), or the panel
// says they came out alike, with their figures.
TEST(CompareStrengthsSound, TheDirectionsStepInDynamicsOrThePanelSaysTheyCameOutAlike) {
    bridge::test::ScratchFolder scratch;
    const std::string song = scratch.file("song.wav");
    bridge::test::makeDemoSong(song, 8);
    bridge::EngineRunner runner(bridge::test::enginePath(), bridge::PrivateTempFolder::under(scratch.path()));
    SmartComparisonCapture capture;
    capture.targetID = "streaming";
    capture.targetLUFS = -14.0;
    capture.base = bridge::makeMasterRenderRequest(model::LiveSettings{}, song, song, 0, 0.0, std::nullopt);
    std::vector<SmartComparisonCandidate> candidates;
    for (const model::SmartIntent intent : SMART_COMPARISON_INTENTS) {
        const model::EngineDocument<model::Analysis> analysis = runner.analyze(song, intent, 1);
        const std::string out = scratch.file(std::string("compare_") + std::string(model::word(intent)) + ".wav");
        const bridge::MasterRenderRequest request = smartComparisonRequest(
            albumplan::makeAlbumSmartRequest(AlbumAnalysisSnapshot{analysis.record, analysis.text}, song, out,
                                             capture.targetID, capture.targetLUFS),
            capture);
        const model::MasterReport report = runner.master(request, false);
        std::printf("%-11s crest %5.2f dB  limiting %5.2f dB  %6.2f LUFS\n", std::string(model::word(intent)).c_str(),
                    report.after.crestFactorDB, report.limiterGainReductionDB, report.after.lufs);
        EXPECT_NEAR(report.after.lufs, -14.0, 0.3 + 1e-9) << model::word(intent);
        candidates.push_back({intent, analysis.record, analysis.text, report, out});
    }
    const auto crest = [&](std::size_t i) { return candidates[i].report.after.crestFactorDB; };
    const auto limiting = [&](std::size_t i) { return candidates[i].report.limiterGainReductionDB; };
    const auto apart = [&](std::size_t gentler) {
        return crest(gentler) - crest(gentler + 1) >= 0.3 || limiting(gentler + 1) - limiting(gentler) >= 0.3;
    };
    const auto reversed = [&](std::size_t gentler) {
        return crest(gentler + 1) - crest(gentler) >= 0.3 || limiting(gentler) - limiting(gentler + 1) >= 0.3;
    };
    const bool stepped = apart(0) && apart(1) && !reversed(0) && !reversed(1);
    const std::optional<std::string> alike = smartComparisonAlikeNote(candidates);
    std::printf("%s\n", alike ? alike->c_str() : "the directions step in dynamics");
    EXPECT_EQ(alike.has_value(), !stepped);
    if (alike) {
        EXPECT_NE(alike->find("crest Gentle " + smartComparisonValue(crest(0))), std::string::npos) << *alike;
        EXPECT_NE(alike->find("Bold " + smartComparisonValue(crest(2)) + " dB"), std::string::npos) << *alike;
    }
}

}  // namespace delivered_loudness_test
}  // namespace velmar::document
