// A stem session's monitoring controls as the live engine hears them: mute and solo as per-stem
// gains, the level each stem's processing is referenced to, exclusive resonance listening, and
// the stereo stem EQ's audition while the document has no stems. Monitoring only: the summed
// file and the renders never see any of it.
#include <algorithm>
#include <limits>

#include "document/app_model.h"

namespace velmar::document {

namespace {

constexpr double STEM_MONITOR_UNREPORTED_DB = -20.0;
constexpr double STEM_MONITOR_PEAK_TO_RMS_DB = 14.0;

double stemMonitorRate(const playback::RealtimeEngine& player) {
    const double rate = player.outputSampleRate();
    return rate > 8000.0 ? rate : 48000.0;
}

}  // namespace

double StemsJob::stemMonitorGainDB(const model::Stem& stem) const {
    return isMonitored(stem) ? stem.gainDB : -std::numeric_limits<double>::infinity();
}

std::vector<float> StemsJob::liveStemGainsDB() const {
    std::vector<float> gains;
    gains.reserve(stems_.size());
    for (const model::Stem& stem : stems_) gains.push_back(static_cast<float>(stemMonitorGainDB(stem)));
    return gains;
}

void StemsJob::applyMonitorGains() {
    if (stems_.empty()) return;
    std::vector<double> gains;
    gains.reserve(stems_.size());
    for (const model::Stem& stem : stems_) gains.push_back(stemMonitorGainDB(stem));
    player_->updateStemGains(gains, stemHeadroomDB_);
}

std::vector<double> StemsJob::stemReferenceLevelsDB() const {
    std::vector<double> levels;
    levels.reserve(stems_.size());
    for (size_t i = 0; i < stems_.size(); ++i) {
        if (stemReport_ && i < stemReport_->stems.size()) {
            const auto& contribution = stemReport_->stems[i];
            levels.push_back(contribution.rmsDB ? *contribution.rmsDB
                                                : contribution.peakDB - STEM_MONITOR_PEAK_TO_RMS_DB);
        } else {
            // Stems added since the last sum have no measured level yet.
            levels.push_back(STEM_MONITOR_UNREPORTED_DB);
        }
    }
    return levels;
}

void StemsJob::publishStemMonitorControls() {
    player_->updateStemEQ(stems_, stemMonitorRate(*player_), stemReferenceLevelsDB(), listeningStems_, false);
    applyMonitorGains();
}

void StemsJob::publishStereoStemEQControls() {
    const auto& state = store_.stereoStemEQ();
    // A stem session's own mix takes precedence.
    if (!state || !stems_.empty()) return;
    player_->updateStemEQ(state->processingSources(), stemMonitorRate(*player_), {}, {}, true);
    std::optional<int> solo;
    if (stereoStemEQSolo_) solo = static_cast<int>(*stereoStemEQSolo_);
    player_->updateStereoStemEQAudition(solo, stereoStemEQDelta_);
}

void StemsJob::stemMonitorSetAssigned(DocProp prop) {
    passageMatch_.invalidate(*passagePlayer_);
    switch (prop) {
    case DocProp::mutedStems:
    case DocProp::soloedStems:
        applyMonitorGains();
        break;
    case DocProp::stereoStemEQSolo:
    case DocProp::stereoStemEQDelta:
        publishStereoStemEQControls();
        break;
    default:
        break;
    }
}

void StemsJob::toggleResonanceListen(const model::Stem& stem) {
    if (listeningStems_.count(stem.id) > 0) {
        modifyListeningStems([&stem](StemSet& listening) { listening.erase(stem.id); });
    } else {
        setListeningStems({stem.id});
    }
    // A reload publishes the controls itself when its stems are in.
    if (!work_.task(WorkTask::stemReloadTask)) publishStemMonitorControls();
}

void StemsJob::stopResonanceListen(const model::Stem& stem) {
    const bool wasListening = listeningStems_.count(stem.id) > 0;
    modifyListeningStems([&stem](StemSet& listening) { listening.erase(stem.id); });
    if (wasListening && !work_.task(WorkTask::stemReloadTask)) publishStemMonitorControls();
}

}  // namespace velmar::document
