// The main thread's side of the live tone stages: the tonal EQ bands of the document turned into
// the live chain's band records and published.
#include <vector>

#include "playback/realtime_engine.h"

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

void RealtimeEngine::configureLiveEQ(const std::vector<model::EQBandParam>& bands, float intensity,
                                     double sampleRate) {
    std::vector<live::LiveEQBand> live;
    live.reserve(bands.size());
    for (const model::EQBandParam& band : bands) live.push_back(liveBand(band));
    const auto mode = static_cast<live::LiveEQPhaseMode>(static_cast<int32_t>(model::inferredEQPhaseMode(bands)));
    liveEQPublisher_.configure(live, mode, intensity, sampleRate, dsp_.dsp_processingRevision, realtimeState_,
                               precisionEQ_.get());
}

}  // namespace velmar::playback
