#pragma once
// The settings sync: every live setting mapped onto the chain's parameters and handed to the
// render thread, in the order the chain relies on. Main thread.
//
// The sync writes only the engine's main-thread parameters; what the render thread reads
// arrives whole: the parameter block in one publication, the saturator split kernels through
// `publishSaturatorKernels`, the tonal EQ and its kernels through `configureLiveEQ`.
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "live/mapping/dsp_parameter_block.h"
#include "model/processing/eq_band.h"
#include "settings/live_parameter_mapping.h"
#include "settings/settings_store.h"

namespace velmar::playback {
class RealtimeEngine;
}

namespace velmar::settings {

// The live chain as the sync drives it.
class LiveChain {
public:
    virtual ~LiveChain() = default;
    virtual live::LiveDSPProperties& dsp() = 0;
    // The loaded song's rate (44,100 without one) and its RMS level.
    virtual double sampleRate() const = 0;
    virtual float sourceRMSDB() const = 0;
    // True when the change waits behind the revision fade, which then runs `apply`.
    virtual bool deferProcessingRevisionChange(int revision, std::function<void()> apply) = 0;
    virtual void scheduleBassControlPrimeMeasurement() = 0;
    // Moves the play position into the playable range when it lies outside.
    virtual void keepPlayPositionInBounds() = 0;
    virtual void publishSaturatorKernels(double lowerHz, double upperHz) = 0;
    // Sets the audition gains of the gain match and publishes the parameter block once.
    virtual void publishWithGainMatch() = 0;
    virtual void configureLiveEQ(const std::vector<model::EQBandParam>& bands, float intensity, double sampleRate) = 0;
    virtual bool playingOriginal() const = 0;
    virtual void switchToMastered() = 0;
    // After `dsp()` was written: tells the views of the observed values that changed.
    virtual void announceObservedValues() {}
};

// The engine itself as the live chain.
class RealtimeEngineChain final : public LiveChain {
public:
    explicit RealtimeEngineChain(playback::RealtimeEngine& engine) : engine_(engine) {}
    live::LiveDSPProperties& dsp() override;
    double sampleRate() const override;
    float sourceRMSDB() const override;
    bool deferProcessingRevisionChange(int revision, std::function<void()> apply) override;
    void scheduleBassControlPrimeMeasurement() override;
    void keepPlayPositionInBounds() override;
    void publishSaturatorKernels(double lowerHz, double upperHz) override;
    void publishWithGainMatch() override;
    void configureLiveEQ(const std::vector<model::EQBandParam>& bands, float intensity, double sampleRate) override;
    bool playingOriginal() const override;
    void switchToMastered() override;
    void announceObservedValues() override;

private:
    playback::RealtimeEngine& engine_;
};

// What the sync needs of the document.
class LiveSyncDocument {
public:
    virtual ~LiveSyncDocument() = default;
    // The settings as the chain plays them (`SettingsStore::liveSettings()` with the document's part).
    virtual model::LiveSettings liveSettings() const = 0;
    virtual double sourceLoudnessLUFS() const = 0;
    virtual double chainLoudnessDeltaDB() const = 0;
    // The live chain's lowering after its limiter, dB (0 none).
    virtual double postLimiterLoweringDB() const { return 0.0; }
    // The live limiter's ceiling below the target's, dB (0 none).
    virtual double limiterCeilingLoweringDB() const { return 0.0; }
    // False while a stem, a solo or a delta is heard instead of the full mix.
    virtual bool passageMatchUsesFullMix() const = 0;
    virtual void invalidatePassageMatch() = 0;
    virtual bool hasInputSong() const = 0;
    // Runs the sync again later, unless the document is gone by then.
    virtual std::function<void()> replaySync() = 0;
    // The Smart change state and the custom-preset state, after a complete sync.
    virtual void liveSyncFinished() = 0;
};

// The listening toggles of the store, gated as the chain hears them: the saturator solo only
// while multiband and 0..2; the auditioned notch the applied cut with the listened id, else
// the first scan proposal with it.
LiveListening liveListening(const SettingsStore& store);

// The playable frame for render position `position` in [start, end): none when it lies inside,
// else the nearest frame inside.
std::optional<int64_t> playFrameInBounds(double position, int64_t start, int64_t end);

// One sync, main thread: a revision change while music plays is deferred (and nothing else is
// done until the fade replays the sync); otherwise every parameter is written, the kernels and
// the block published, the tonal EQ configured (each band disabled while tone is off), and a
// song heard unprocessed switches to the master.
void syncRTParams(const SettingsStore& store, LiveChain& chain, LiveSyncDocument& document);

}  // namespace velmar::settings
