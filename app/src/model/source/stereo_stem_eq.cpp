#include "model/source/stereo_stem_eq.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <string_view>

namespace velmar::model {
namespace {

constexpr std::array<std::string_view, 4> STEREO_STEM_EQ_TARGET_NAMES = {"Vocals", "Drums", "Bass", "Other"};
constexpr std::size_t STEREO_STEM_EQ_BAND_COUNT = 7;
constexpr double STEREO_STEM_EQ_FILTER_Q = 0.70710678118;
constexpr double STEREO_STEM_EQ_BELL_Q = 1.41421356237;

bool stereoStemEQBandIsFinite(const EQBandParam& band) {
    return std::isfinite(band.freq) && std::isfinite(band.gain) && (!band.q || std::isfinite(*band.q));
}

EQBandParam stereoStemEQValidatedBand(const EQBandParam& stored) {
    EQBandParam band;
    band.id = stored.id;
    band.type = stored.type;
    band.placement = stored.placement;
    band.enabled = stored.enabled;
    band.freq = std::clamp(stored.freq, 20.0, 20000.0);
    band.gain = std::clamp(stored.gain, -12.0, 12.0);
    if (stored.isFilter()) {
        band.q = STEREO_STEM_EQ_FILTER_Q;
    } else {
        const double fallback = stored.type == EQBandType::bell ? STEREO_STEM_EQ_BELL_Q : STEREO_STEM_EQ_FILTER_Q;
        band.q = std::max(std::min(stored.q.value_or(fallback), 100.0), 0.3);
    }
    // The separated parts are processed in stereo, minimum phase, whatever the song's EQ uses.
    band.scope = EQScopeMode::stereo;
    band.scopeRouting = EQScopeRoutingMode::stereo;
    band.linearPhase = false;
    band.phaseMode = EQPhaseMode::minimum;
    return band;
}

}  // namespace

std::string StereoStemEQError::description(Kind kind, const std::string& carried) {
    switch (kind) {
    case Kind::failed:
        return "Could not prepare Stem EQ. " + carried;
    case Kind::unavailable:
        return "Stem EQ preparation is not installed in this preview. The stereo EQ remains available.";
    case Kind::invalidPreparation:
        return "The prepared targets do not match this stereo song. Prepare Stem EQ again.";
    case Kind::unsupportedSource:
        return "Stem EQ currently supports stereo songs up to ten minutes.";
    }
    return {};
}

std::optional<StereoStemTarget> stereoStemTargetAt(std::size_t index) {
    static constexpr StereoStemTarget order[] = {StereoStemTarget::vocals, StereoStemTarget::drums,
                                                 StereoStemTarget::bass, StereoStemTarget::other};
    if (index >= std::size(order)) return std::nullopt;
    return order[index];
}

std::size_t stereoStemTargetIndex(StereoStemTarget target) {
    switch (target) {
    case StereoStemTarget::vocals: return 0;
    case StereoStemTarget::drums: return 1;
    case StereoStemTarget::bass: return 2;
    case StereoStemTarget::other: return 3;
    }
    return 0;
}

std::vector<Stem> StereoStemEQState::processingSources() const {
    std::vector<Stem> out = sources;
    for (std::size_t i = 0; i < out.size(); ++i) {
        const auto target = stereoStemTargetAt(i);
        const bool acting = enabled && !(target && bypassedTargets.count(*target) > 0);
        if (acting) continue;
        for (EQBandParam& band : out[i].eq) band.enabled = false;
    }
    return out;
}

StereoStemEQState StereoStemEQState::validated() const {
    if (sources.size() != STEREO_STEM_EQ_TARGET_NAMES.size() || model != "htdemucs") throw StereoStemEQError();
    StereoStemEQState out = *this;
    for (std::size_t i = 0; i < sources.size(); ++i) {
        const Stem& stored = sources[i];
        if (stored.name != STEREO_STEM_EQ_TARGET_NAMES[i] || stored.eq.size() != STEREO_STEM_EQ_BAND_COUNT ||
            !std::all_of(stored.eq.begin(), stored.eq.end(), stereoStemEQBandIsFinite)) {
            throw StereoStemEQError();
        }
        // Only the curve acts on a separated part: the stem session's own processing stays off.
        Stem& source = out.sources[i];
        source.gainDB = 0.0;
        source.compression = 0.0;
        source.resonance = 0.0;
        source.saturation = 0.0;
        source.bakedRepair.reset();
        source.repairHistory.clear();
        for (EQBandParam& band : source.eq) band = stereoStemEQValidatedBand(band);
    }
    return out;
}

}  // namespace velmar::model
