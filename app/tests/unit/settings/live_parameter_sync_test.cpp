// The settings sync over a recording chain: the deferred revision change, the one publication,
// the tonal EQ under the tone switch, the switch to the master, the kernels' inputs and the
// listening toggles the store hands on.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "settings/live_parameter_sync.h"
#include "settings/settings_store.h"

namespace live_parameter_sync_test {

using namespace velmar;
using settings::SettingsStore;

struct RecordingChain final : settings::LiveChain {
    live::LiveDSPProperties properties;
    bool deferring = false;
    std::function<void()> deferred;
    std::vector<std::string> calls;
    std::vector<std::pair<double, double>> kernelCrossovers;
    std::vector<model::EQBandParam> eqBands;
    bool original = false;

    live::LiveDSPProperties& dsp() override { return properties; }
    double sampleRate() const override { return 48000.0; }
    float sourceRMSDB() const override { return -20.0f; }
    bool deferProcessingRevisionChange(int, std::function<void()> apply) override {
        calls.push_back("defer");
        if (!deferring) return false;
        deferred = std::move(apply);
        return true;
    }
    void scheduleBassControlPrimeMeasurement() override { calls.push_back("prime"); }
    void keepPlayPositionInBounds() override { calls.push_back("position"); }
    void publishSaturatorKernels(double lower, double upper) override {
        calls.push_back("kernels");
        kernelCrossovers.emplace_back(lower, upper);
    }
    void publishWithGainMatch() override { calls.push_back("publish"); }
    void configureLiveEQ(const std::vector<model::EQBandParam>& bands, float, double) override {
        calls.push_back("eq");
        eqBands = bands;
    }
    bool playingOriginal() const override { return original; }
    void switchToMastered() override {
        calls.push_back("master");
        original = false;
    }
};

struct RecordingDocument final : settings::LiveSyncDocument {
    SettingsStore& store;
    bool song = false;
    bool fullMix = true;
    int invalidations = 0;
    int finished = 0;
    std::function<void()> resync;

    explicit RecordingDocument(SettingsStore& s) : store(s) {}
    model::LiveSettings liveSettings() const override { return store.liveSettings(); }
    double sourceLoudnessLUFS() const override { return -20.0; }
    double chainLoudnessDeltaDB() const override { return 0.0; }
    bool passageMatchUsesFullMix() const override { return fullMix; }
    void invalidatePassageMatch() override { ++invalidations; }
    bool hasInputSong() const override { return song; }
    std::function<void()> replaySync() override { return resync; }
    void liveSyncFinished() override { ++finished; }
};

TEST(LiveSync, StepsRunInOrderAndPublishOnce) {
    SettingsStore store;
    RecordingChain chain;
    RecordingDocument document(store);
    settings::syncRTParams(store, chain, document);
    EXPECT_EQ(chain.calls, (std::vector<std::string>{"defer", "prime", "position", "kernels", "publish", "eq"}));
    EXPECT_TRUE(chain.properties.dsp_enabled);
    EXPECT_EQ(document.finished, 1);
    EXPECT_EQ(document.invalidations, 0);
}

TEST(LiveSync, RevisionChangeWhilePlayingTouchesNothingUntilTheFadeReplaysIt) {
    SettingsStore store;
    store.setWidthPct(150.0);
    RecordingChain chain;
    chain.deferring = true;
    RecordingDocument document(store);
    document.resync = [&] {
        chain.deferring = false;
        settings::syncRTParams(store, chain, document);
    };
    settings::syncRTParams(store, chain, document);
    EXPECT_EQ(chain.calls, std::vector<std::string>{"defer"});
    EXPECT_EQ(chain.properties.dsp_width, 1.0f);
    EXPECT_FALSE(chain.properties.dsp_enabled);
    EXPECT_EQ(document.finished, 0);
    ASSERT_TRUE(chain.deferred);
    chain.deferred();  // the engine's fade has run out
    EXPECT_EQ(chain.properties.dsp_width, 1.5f);
    EXPECT_EQ(document.finished, 1);
}

TEST(LiveSync, ToneOffSendsEveryBandDisabledWithItsValues) {
    SettingsStore store;
    std::vector<model::EQBandParam> bands = store.eqBands();
    bands[2].gain = 3.0;
    store.setEqBands(bands);
    store.setToneEnabled(false);
    RecordingChain chain;
    RecordingDocument document(store);
    settings::syncRTParams(store, chain, document);
    ASSERT_EQ(chain.eqBands.size(), bands.size());
    for (size_t i = 0; i < bands.size(); ++i) {
        EXPECT_FALSE(chain.eqBands[i].enabled) << i;
        model::EQBandParam same = chain.eqBands[i];
        same.enabled = bands[i].enabled;
        EXPECT_EQ(same, bands[i]) << i;
    }
    store.setToneEnabled(true);
    settings::syncRTParams(store, chain, document);
    EXPECT_EQ(chain.eqBands, bands);
}

TEST(LiveSync, AnEditWhileTheOriginalPlaysSwitchesToTheMaster) {
    SettingsStore store;
    RecordingChain chain;
    RecordingDocument document(store);
    chain.original = true;
    settings::syncRTParams(store, chain, document);
    EXPECT_TRUE(chain.original);  // no song loaded: nothing to switch
    document.song = true;
    settings::syncRTParams(store, chain, document);
    EXPECT_FALSE(chain.original);
    EXPECT_EQ(chain.calls.back(), "master");
}

TEST(LiveSync, ListeningAwayFromTheFullMixDropsPassageGainsEverySync) {
    SettingsStore store;
    RecordingChain chain;
    RecordingDocument document(store);
    document.fullMix = false;
    settings::syncRTParams(store, chain, document);
    settings::syncRTParams(store, chain, document);
    EXPECT_EQ(document.invalidations, 2);
}

TEST(LiveSync, ABandDriveAloneLeavesTheKernelInputsAlone) {
    SettingsStore store;
    RecordingChain chain;
    RecordingDocument document(store);
    settings::syncRTParams(store, chain, document);
    std::vector<model::SaturatorBandSettings> bands = store.saturatorBands();
    bands[1].drive = 0.8;
    store.setSaturatorBands(bands);
    settings::syncRTParams(store, chain, document);
    ASSERT_EQ(chain.kernelCrossovers.size(), 2u);
    EXPECT_EQ(chain.kernelCrossovers[0], chain.kernelCrossovers[1]);
    store.setSaturatorXover1(400.0);
    settings::syncRTParams(store, chain, document);
    EXPECT_EQ(chain.kernelCrossovers[2].first, 400.0);
}

TEST(LiveSync, ListeningTogglesAsTheChainHearsThem) {
    SettingsStore store;
    store.setSaturatorSoloBand(1);
    EXPECT_FALSE(settings::liveListening(store).saturatorSoloBand);  // single band: no solo
    store.setSaturatorMultiband(true);
    EXPECT_EQ(settings::liveListening(store).saturatorSoloBand, 1);
    store.setSaturatorSoloBand(3);
    EXPECT_FALSE(settings::liveListening(store).saturatorSoloBand);

    model::ResonanceNotch applied{"a", 500.0, 6.0, 3.0, true, 0.0, 0.0, model::ResonanceField::both};
    model::ResonanceNotch proposal{"b", 900.0, 6.0, 2.0, true, 0.0, 0.0, model::ResonanceField::mid};
    model::ResonanceNotch shadow = proposal;
    shadow.id = "a";
    shadow.freqHz = 700.0;
    store.setResonanceNotches({applied});
    store.setResonanceScanResults(std::vector<model::ResonanceNotch>{shadow, proposal});
    store.setResonanceListenID(std::string("a"));
    EXPECT_EQ(settings::liveListening(store).resonanceListen->freqHz, 500.0);  // the applied cut first
    store.setResonanceListenID(std::string("b"));
    EXPECT_EQ(settings::liveListening(store).resonanceListen->freqHz, 900.0);
    store.setResonanceListenID(std::string("c"));
    EXPECT_FALSE(settings::liveListening(store).resonanceListen);
}

TEST(LiveSync, PlayPositionKeptInsideThePlayableRange) {
    EXPECT_EQ(settings::playFrameInBounds(500.0, 1000, 2000), 1000);   // behind a loop: its start
    EXPECT_EQ(settings::playFrameInBounds(2000.0, 1000, 2000), 1999);  // at the end: the last frame
    EXPECT_EQ(settings::playFrameInBounds(1999.7, 1000, 2000), std::nullopt);
    EXPECT_EQ(settings::playFrameInBounds(1500.0, 1000, 2000), std::nullopt);
}

TEST(LiveSettingsValue, TheStoreHandsOnItsSettings) {
    SettingsStore store;
    store.setDrive(0.42);
    store.setSootheStereo("mid");
    store.setProcessingRevision(2);
    const model::LiveSettings s = store.liveSettings();
    EXPECT_EQ(s.drive, 0.42);
    EXPECT_EQ(s.sootheStereo, "mid");
    EXPECT_EQ(s.processingRevision, 2);
    EXPECT_EQ(s.compressionMode2, "punchy");  // the store's start value, not the neutral one
    EXPECT_EQ(s.eqBands, store.eqBands());
    EXPECT_EQ(s.selectedPresetID, "universal");  // the document's, left neutral
}

}  // namespace live_parameter_sync_test
