// The live master against the export, through the model on the real engine: rows of edit
// sequences (support/live_master_parity.h) each rendering the live chain offline against the
// engine's render of the same settings. The quick rows run on every build; the whole table
// (Studio sections, Guided choices, seeks, switches, undo) is a slow entry of its own. Also what
// a session opening converts: the compressors' reference follows the song's own level.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <thread>

#include "support/live_master_parity.h"

namespace velmar::document {
namespace live_master_parity_test {

using parity::ParityDriver;
using parity::ParityFigures;
using parity::ParityRow;
using parity::typicalStudio;

constexpr double SONG_SECONDS = 6.0;

std::string describe(const ParityRow& row, const ParityFigures& f) {
    char text[512];
    std::snprintf(text, sizeof text,
                  "%s: short-term %+.2f LU at %d s (bound %.1f), true peak %+.2f dB (bound %.2f), limiter %+.2f dB "
                  "(live %.2f, export %.2f; bound %.1f), integrated %.2f / %.2f LUFS %s",
                  row.name.c_str(), f.worstShortTermLU, f.worstSecond, row.shortTermBoundLU, f.truePeakDiffDB,
                  row.truePeakBoundDB, f.reductionDiffDB, f.liveReductionDB, f.exportReductionDB, row.reductionBoundDB,
                  f.liveLUFS, f.exportLUFS, f.failure.c_str());
    return text;
}

class LiveMasterParity : public ::testing::TestWithParam<size_t> {};

TEST_P(LiveMasterParity, TheLiveChainPlaysTheExportsLevel) {
    const std::vector<ParityRow> rows = parity::parityRows();
    std::vector<const ParityRow*> fast;
    for (const ParityRow& row : rows) {
        if (row.fast) fast.push_back(&row);
    }
    ASSERT_LT(GetParam(), fast.size());
    const ParityRow& row = *fast[GetParam()];
    const ParityFigures f = parity::runParityRow(VELMAR_ENGINE_PATH, row, SONG_SECONDS);
    std::printf("%s\n", describe(row, f).c_str());
    EXPECT_TRUE(parity::parityRowHolds(row, f)) << describe(row, f);
}

// One entry per quick row: a fresh state, the compression edit, a one-pass and a two-pass edit
// after an export, a bypass off and on, a session opened then edited.
INSTANTIATE_TEST_SUITE_P(QuickRows, LiveMasterParity, ::testing::Range<size_t>(0, 6));

TEST(LiveMasterParityTable, EveryRowHoldsItsBounds) {
    double worst = 0.0;
    std::string worstRow;
    for (const ParityRow& row : parity::parityRows()) {
        if (row.fast) continue;
        const ParityFigures f = parity::runParityRow(VELMAR_ENGINE_PATH, row, SONG_SECONDS);
        EXPECT_TRUE(parity::parityRowHolds(row, f)) << describe(row, f);
        if (std::abs(f.worstShortTermLU) >= std::abs(worst)) worst = f.worstShortTermLU, worstRow = row.name;
    }
    std::printf("worst short-term difference %+.2f LU (%s)\n", worst, worstRow.c_str());
}

// Services whose song decoding waits while `hold` is set, as on a slow disk: a session opened
// with them has its settings on the live chain before its song is known.
std::function<void(AppModelServices&)> decodingHeldWhile(const std::shared_ptr<std::atomic<bool>>& hold) {
    return [hold](AppModelServices& services) {
        services.playerOptions.systemMemory = [hold] {
            while (hold->load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
            return playback::SystemMemory::read();
        };
    };
}

TEST(LiveMasterSessionOpen, TheCompressorsAreSetAgainstTheSongsOwnLevel) {
    // The session's song is held back in its decoding until its settings have reached the live
    // chain, as on a slow disk: its level is known only after them.
    ParityDriver saved(VELMAR_ENGINE_PATH, SONG_SECONDS);
    saved.edit([](AppModel& m) {
        m.settings().setCompression(0.7);
        m.settings().setInputGainDB(2.0);
    });
    const std::string package = saved.saveSession();
    // Opened by a program that has played nothing yet.
    auto hold = std::make_shared<std::atomic<bool>>(true);
    ParityDriver d(VELMAR_ENGINE_PATH, SONG_SECONDS, false, decodingHeldWhile(hold), false);
    d.openSession(package);
    d.pass();
    ParityDriver::spinUntil([] { return false; }, 0.05);
    hold->store(false);
    d.settle();
    playback::RealtimeEngine& engine = d.model().realtimePlayer();
    const DSPParameterBlock opened = velmar_realtime_read_dsp_parameters(engine.realtimeState());
    // The song's own level, not the -20 dB the engine starts with, sets the reference.
    EXPECT_NE(engine.sourceRMSDB(), -20.0f);
    // What a re-sync publishes: an edit elsewhere converts every setting again.
    d.edit([](AppModel& m) { m.settings().setWidthPct(m.settings().widthPct() + 1.0); });
    const DSPParameterBlock resynced = velmar_realtime_read_dsp_parameters(engine.realtimeState());
    EXPECT_EQ(opened.compReferenceDB, resynced.compReferenceDB);
    EXPECT_EQ(opened.thresh, resynced.thresh);
    EXPECT_EQ(opened.comp2Thresh, resynced.comp2Thresh);
}

TEST(LiveMasterSessionOpen, TheSavedLimiterCorrectionPlaysBeforeAnyMeasurement) {
    // Exported with the limiter pushed: the render lowered its master after the limiter, and the
    // live chain with it.
    ParityDriver saved(VELMAR_ENGINE_PATH, SONG_SECONDS);
    saved.edit([](AppModel& m) {
        typicalStudio(m);
        m.settings().setLimiterPushDB(2.0);
    });
    saved.exportMaster();
    const DSPParameterBlock exported =
        velmar_realtime_read_dsp_parameters(saved.model().realtimePlayer().realtimeState());
    ASSERT_LT(exported.postLimiterGain, 1.0f);
    const std::string package = saved.saveSession();
    // Opened with its song held back in decoding, so that no measurement of the chain can start:
    // what plays is what the session stored.
    auto hold = std::make_shared<std::atomic<bool>>(true);
    ParityDriver d(VELMAR_ENGINE_PATH, SONG_SECONDS, false, decodingHeldWhile(hold), false);
    d.openSession(package);
    d.pass();
    const DSPParameterBlock opened = velmar_realtime_read_dsp_parameters(d.model().realtimePlayer().realtimeState());
    hold->store(false);
    EXPECT_EQ(opened.postLimiterGain, exported.postLimiterGain);
    EXPECT_EQ(opened.ceiling, exported.ceiling);
    d.settle();
}

TEST(LiveMasterStatus, LiveMonitoringIsReadyOnlyOnceTheLiveMasterIsLoaded) {
    ParityDriver d(VELMAR_ENGINE_PATH, 2.0);
    AppModel& m = d.model();
    EXPECT_EQ(m.status(), "Loaded without Smart Analysis. Live monitoring ready.");
    // Opened again: the status is set before the song is decoded.
    m.load(m.inputURL().value(), std::nullopt, std::nullopt, false);
    EXPECT_FALSE(m.realtimePlayer().masteredReady());
    EXPECT_EQ(m.status(), "Loaded without Smart Analysis.");
    ASSERT_TRUE(ParityDriver::spinUntil([&] { return m.realtimePlayer().masteredReady(); }));
    EXPECT_EQ(m.status(), "Loaded without Smart Analysis. Live monitoring ready.");
}

}  // namespace live_master_parity_test
}  // namespace velmar::document
