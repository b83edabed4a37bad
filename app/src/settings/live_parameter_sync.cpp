#include "settings/live_parameter_sync.h"

#include <algorithm>
#include <cmath>

#include "playback/engine/realtime_engine.h"

namespace velmar::settings {

live::LiveDSPProperties& RealtimeEngineChain::dsp() { return engine_.dsp(); }
double RealtimeEngineChain::sampleRate() const { return engine_.sampleRate(); }
float RealtimeEngineChain::sourceRMSDB() const { return engine_.sourceRMSDB(); }

bool RealtimeEngineChain::deferProcessingRevisionChange(int revision, std::function<void()> apply) {
    return engine_.deferProcessingRevisionChange(revision, std::move(apply));
}

void RealtimeEngineChain::scheduleBassControlPrimeMeasurement() { engine_.scheduleBassControlPrimeMeasurement(); }

void RealtimeEngineChain::keepPlayPositionInBounds() {
    const playback::RealtimeEngine::FrameRange bounds = engine_.playbackBounds();
    RealtimeState* state = engine_.realtimeState();
    if (const auto frame = playFrameInBounds(velmar_realtime_get_render_position(state), bounds.start, bounds.end)) {
        velmar_realtime_set_frame_position(state, *frame);
        velmar_realtime_set_render_position(state, static_cast<double>(*frame));
    }
    if (playback::FilePlayer* fallback = engine_.origPlayer()) {
        const double rate = engine_.sampleRate();
        const double start = static_cast<double>(bounds.start) / rate;
        const double end = static_cast<double>(std::max(bounds.end - 1, bounds.start)) / rate;
        const double now = fallback->currentTime();
        if (now < start || now > end) fallback->setCurrentTime(std::min(end, std::max(start, now)));
    }
}

void RealtimeEngineChain::publishSaturatorKernels(double lowerHz, double upperHz) {
    engine_.publishSaturatorKernels(lowerHz, upperHz);
}

void RealtimeEngineChain::publishWithGainMatch() { engine_.monitoring().applyGainMatch(); }

void RealtimeEngineChain::configureLiveEQ(const std::vector<model::EQBandParam>& bands, float intensity,
                                          double sampleRate) {
    engine_.configureLiveEQ(bands, intensity, sampleRate);
}

bool RealtimeEngineChain::playingOriginal() const {
    return engine_.playbackSource() == model::PlaybackSource::original;
}

void RealtimeEngineChain::switchToMastered() { engine_.switchTo(true); }

void RealtimeEngineChain::announceObservedValues() { engine_.announceObservedDsp(); }

LiveListening liveListening(const SettingsStore& store) {
    LiveListening l;
    l.bassControlDeltaListen = store.bassControlDeltaListen();
    l.colorDeltaListen = store.colorDeltaListen();
    l.sootheDeltaListen = store.sootheDeltaListen();
    l.sootheSoloBand = store.sootheSoloBand();
    l.clarityDeltaListen = store.clarityDeltaListen();
    l.airDeltaListen = store.airDeltaListen();
    l.dynEqDeltaListen = store.dynEqDeltaListen();
    l.dynEqSoloBand = store.dynEqSoloBand();
    const std::optional<int> solo = store.saturatorSoloBand();
    if (store.saturatorMultiband() && solo && *solo >= 0 && *solo <= 2) l.saturatorSoloBand = solo;
    if (const std::optional<std::string>& id = store.resonanceListenID()) {
        for (const model::ResonanceNotch& notch : store.resonanceNotches()) {
            if (notch.id == *id) {
                l.resonanceListen = notch;
                break;
            }
        }
        if (!l.resonanceListen && store.resonanceScanResults()) {
            for (const model::ResonanceNotch& notch : *store.resonanceScanResults()) {
                if (notch.id == *id) {
                    l.resonanceListen = notch;
                    break;
                }
            }
        }
    }
    return l;
}

std::optional<int64_t> playFrameInBounds(double position, int64_t start, int64_t end) {
    if (!std::isfinite(position)) return start;
    const double p = std::trunc(position);
    if (p >= static_cast<double>(start) && p < static_cast<double>(end)) return std::nullopt;
    const double last = static_cast<double>(std::max(end - 1, start));
    return static_cast<int64_t>(std::min(std::max(static_cast<double>(start), p), last));
}

void syncRTParams(const SettingsStore& store, LiveChain& chain, LiveSyncDocument& document) {
    if (chain.deferProcessingRevisionChange(store.processingRevision(), document.replaySync())) return;
    if (!document.passageMatchUsesFullMix()) document.invalidatePassageMatch();

    const model::LiveSettings settings = document.liveSettings();
    LiveSyncContext context;
    context.sampleRate = chain.sampleRate();
    context.sourceRMSDB = chain.sourceRMSDB();
    context.sourceLoudnessLUFS = document.sourceLoudnessLUFS();
    context.chainLoudnessDeltaDB = document.chainLoudnessDeltaDB();
    context.postLimiterLoweringDB = document.postLimiterLoweringDB();
    context.limiterCeilingLoweringDB = document.limiterCeilingLoweringDB();
    writeLiveParameters(chain.dsp(), settings, liveListening(store), context);
    chain.announceObservedValues();

    chain.scheduleBassControlPrimeMeasurement();
    chain.keepPlayPositionInBounds();
    chain.publishSaturatorKernels(settings.saturatorXover1, settings.saturatorXover2);
    chain.publishWithGainMatch();

    std::vector<model::EQBandParam> bands = settings.eqBands;
    if (!settings.toneEnabled) {
        for (model::EQBandParam& band : bands) band.enabled = false;
    }
    chain.configureLiveEQ(bands, 1.0f, context.sampleRate);

    if (document.hasInputSong() && chain.playingOriginal()) chain.switchToMastered();
    document.liveSyncFinished();
}

}  // namespace velmar::settings
