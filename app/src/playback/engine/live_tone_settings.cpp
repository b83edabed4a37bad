// The main thread's side of the live tone stages: the tonal EQ bands of the document turned into
// the live chain's band records and published.
#include <QMetaObject>
#include <QPointer>

#include <cmath>
#include <vector>

#include "playback/engine/realtime_engine.h"

namespace velmar::playback {

namespace {

// The live records use the stored raw values of the model's enumerations.
static_assert(static_cast<int>(model::EQBandType::lowpass) == static_cast<int>(live::EQBandType::lowpass));
static_assert(static_cast<int>(model::EQBandType::bell) == static_cast<int>(live::EQBandType::bell));
static_assert(static_cast<int>(model::EQBandPlacement::post) == 1);
static_assert(static_cast<int>(model::EQScopeMode::side) == 2);
static_assert(static_cast<int>(model::EQScopeRoutingMode::perBand) == 3);
static_assert(static_cast<int>(model::EQPhaseMode::mixed) == static_cast<int>(live::LiveEQPhaseMode::mixed));

template <typename Enum>
std::optional<int32_t> rawValue(const std::optional<Enum>& value) {
    if (!value) return std::nullopt;
    return static_cast<int32_t>(*value);
}

live::LiveEQBand liveBand(const model::EQBandParam& band) {
    live::LiveEQBand out;
    out.type = static_cast<live::EQBandType>(static_cast<int32_t>(band.type));
    out.freq = band.freq;
    out.gain = band.gain;
    out.q = band.q;
    out.placement = rawValue(band.placement);
    out.enabled = band.enabled;
    out.scope = rawValue(band.scope);
    out.scopeRouting = rawValue(band.scopeRouting);
    return out;
}

}  // namespace

namespace {

std::vector<live::LiveEQBand> liveBands(const std::vector<model::EQBandParam>& bands) {
    std::vector<live::LiveEQBand> live;
    live.reserve(bands.size());
    for (const model::EQBandParam& band : bands) live.push_back(liveBand(band));
    return live;
}

}  // namespace

double RealtimeEngine::eqGainDB(const std::vector<model::EQBandParam>& bands, double frequency, float intensity,
                                double sampleRate) {
    return live::LiveEQDesign::eqGainDB(liveBands(bands), frequency, intensity, sampleRate);
}

std::vector<float> RealtimeEngine::postFromPre(const std::vector<float>& pre, const std::vector<model::EQBandParam>& bands,
                                               float intensity, double sampleRate) {
    return live::LiveEQDesign::postFromPre(pre, liveBands(bands), intensity, sampleRate);
}

void RealtimeEngine::configureLiveEQ(const std::vector<model::EQBandParam>& bands, float intensity,
                                     double sampleRate) {
    const std::vector<live::LiveEQBand> live = liveBands(bands);
    const auto mode = static_cast<live::LiveEQPhaseMode>(static_cast<int32_t>(model::inferredEQPhaseMode(bands)));
    liveEQPublisher_.configure(live, mode, intensity, sampleRate, dsp_.dsp_processingRevision, realtimeState_,
                               precisionEQ_.get());
}

float RealtimeEngine::measureBassPrimeLevel(const AudioData& song, float cutoff, const std::stop_token* stop) {
    return live::measureBassPrimeLevel(song.l, song.r, song.total, song.sr, cutoff, stop);
}

void RealtimeEngine::scheduleBassControlPrimeMeasurement() {
    if (!(dsp_.dsp_bassControl > 0.005f) || !audioBox_) return;
    const float frequency = dsp_.dsp_bassControlFreq;
    if (!(std::abs(frequency - bcPrimeFreq_) > 0.5f)) return;
    bcPrimeFreq_ = frequency;
    if (bcPrimeTask_) bcPrimeTask_->request_stop();
    std::stop_source stop;
    bcPrimeTask_ = stop;
    QPointer<RealtimeEngine> self(this);
    startWorker(
        [this, self, song = audioBox_, frequency](std::stop_token token) {
            const float level = measureBassPrimeLevel(*song, frequency, &token);
            if (token.stop_requested()) return;
            // The engine joins its workers before it goes, so `this` is valid here; the queued
            // call is dropped if the engine is gone by the time it would run.
            QMetaObject::invokeMethod(
                this,
                [self, token, frequency, level] {
                    if (!self || token.stop_requested()) return;
                    if (std::abs(self->bcPrimeFreq_ - frequency) < 0.5f) self->bcPrimeLevel_.store(level);
                },
                Qt::QueuedConnection);
        },
        stop);
}

}  // namespace velmar::playback
