#include "playback/monitoring/headphone_setup.h"

#include <QSettings>
#include <QUuid>

#include <algorithm>
#include <cmath>
#include <mutex>
#include <utility>

#include "playback/output/denormals.h"

namespace velmar::playback {

std::string newUUIDText() { return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper().toStdString(); }

namespace {

// 0..1; a value that is not finite reads as `fallback`.
float headphoneSetupUnit(double value, double fallback) {
    return static_cast<float>(std::isfinite(value) ? std::clamp(value, 0.0, 1.0) : fallback);
}

// A profile of only `bands`, for the summed peak boost.
HeadphoneProfile headphoneBandsProfile(const char* id, const char* name, std::vector<HeadphoneProfile::Band> bands) {
    HeadphoneProfile profile;
    profile.id = id;
    profile.name = name;
    profile.source = headphones::ProfileSource::generic;
    profile.preampDB = 0.0;
    profile.bands = std::move(bands);
    profile.measurementSource.clear();
    profile.measurementRig.clear();
    profile.formFactor = headphones::FormFactor::overEar;
    return profile;
}

std::vector<live::HeadphoneFilterBand> headphoneMonitorBands(const std::vector<HeadphoneProfile::Band>& bands) {
    std::vector<live::HeadphoneFilterBand> out;
    out.reserve(bands.size());
    for (const HeadphoneProfile::Band& band : bands) out.push_back(monitorBand(band));
    return out;
}

// Everything the gain match's measurement runs through: the monitor's rate, room, crossfeed,
// filters, mix and gains as the preparation sets them, before the match.
struct GainMatchKey {
    double sampleRate = 0.0;
    std::vector<float> leftToLeft, leftToRight, rightToLeft, rightToRight;
    float crossfeed = 0.0f;
    std::vector<live::HeadphoneFilterBand> correction, targets;
    float amount = 0.0f, mix = 0.0f, mixSmoothing = 0.0f;
    float preampGain = 0.0f, targetPreampGain = 0.0f, autoLevelRelease = 0.0f;
    // The measurement sets the trim aside; kept in the key all the same, so that a trim never
    // decides what a match is taken from.
    float trimGain = 0.0f;
    bool operator==(const GainMatchKey&) const = default;
};

struct GainMatchResult {
    double db = 0.0;
    float gain = 1.0f;
};

// The last matches measured. The measurement plays over a second of noise through the whole
// monitor, and a monitor is prepared again for every change of the setup, for each song opened
// and at every start, mostly with a setup matched before; the match is fixed by its key.
// Preparations run on more than one thread.
class GainMatchMemory {
public:
    std::optional<GainMatchResult> find(const GainMatchKey& key) {
        const std::lock_guard lock(mutex_);
        for (const auto& [kept, result] : entries_)
            if (kept == key) return result;
        return std::nullopt;
    }
    void keep(GainMatchKey key, GainMatchResult result) {
        const std::lock_guard lock(mutex_);
        if (entries_.size() >= 4) entries_.erase(entries_.begin());
        entries_.emplace_back(std::move(key), result);
    }

private:
    std::mutex mutex_;
    std::vector<std::pair<GainMatchKey, GainMatchResult>> entries_;
};

GainMatchMemory& gain_match_memory() {
    static GainMatchMemory memory;
    return memory;
}

}  // namespace

live::HeadphoneFilterBand monitorBand(const HeadphoneProfile::Band& band) {
    live::EQBandType type = live::EQBandType::bell;
    switch (band.type) {
        case headphones::EQBandType::highpass: type = live::EQBandType::highpass; break;
        case headphones::EQBandType::lowShelf: type = live::EQBandType::lowShelf; break;
        case headphones::EQBandType::bell: type = live::EQBandType::bell; break;
        case headphones::EQBandType::highShelf: type = live::EQBandType::highShelf; break;
        case headphones::EQBandType::lowpass: type = live::EQBandType::lowpass; break;
    }
    return {type, band.frequency, band.gainDB, band.q};
}

void HeadphoneMonitoringConfiguration::prepare(live::HeadphoneMonitor& monitor, double r,
                                               bool freezeProgramMatch) const {
    // The room: everything that can fail happens before the monitor is touched.
    const std::vector<HeadphoneRoomModel>& models = BinauralRoomResponse::models();
    const HeadphoneRoomModel* chosen = &models.front();
    for (const HeadphoneRoomModel& model : models) {
        if (model.id == preset.roomID) {
            chosen = &model;
            break;
        }
    }
    const HeadphoneSpeakerSetup speaker = speakerSetupFromText(preset.speaker).value_or(HeadphoneSpeakerSetup::reference);
    const HeadphoneRoomCharacter character =
        roomCharacterFromText(preset.character).value_or(HeadphoneRoomCharacter::natural);
    const HeadphoneRoomModel model = BinauralRoomResponse::configured(*chosen, speaker, character);
    BinauralRoomResponse response;
    if (imported) {
        QSettings unused{QString(), QSettings::IniFormat};
        const HeadphoneRoomLibrary library(
            unused, importedRoomDirectory.empty() ? HeadphoneRoomLibrary::defaultDirectory() : importedRoomDirectory);
        response = library.response(*imported, r);
    } else if (model.id != "off") {
        if (std::optional<BinauralRoomResponse> baked = BinauralRoomResponse::loadBaked(model.id, r)) {
            response = std::move(*baked);
        } else if (!model.isMeasured()) {
            response = BinauralRoomResponse::synthesisePhysics(model, r);
        }
    }
    if (!imported && model.isMeasured() && response.leftToLeft.empty()) {
        throw BinauralRoomResponse::RoomError(BinauralRoomResponse::RoomError::Kind::measuredResponseMissing);
    }

    const HeadphoneCalibration calibration = preset.calibration.sanitized();
    const std::vector<HeadphoneProfile::Band> correction = calibration.correctionBands(preset.profile, r);
    const double correctionPeak = headphoneBandsProfile("effective", "Effective correction", correction).peakBoostDB(r);
    const std::vector<HeadphoneProfile::Band> targets = calibration.targetShelves();
    const double targetPeak = headphoneBandsProfile("target", "Listening target", targets).peakBoostDB(r);
    const bool roomLoaded = !response.leftToLeft.empty();
    const float crossfeed = headphoneSetupUnit(preset.crossfeed, 0.0);
    const double trimDB = std::isfinite(preset.trimDB) ? preset.trimDB : 0.0;
    const float amount = headphoneSetupUnit(preset.correctionAmount, 1.0);
    const float mix = headphoneSetupUnit(preset.roomMix, 1.0);

    monitor.sampleRate = std::max(r, 8000.0);
    const double rate = monitor.sampleRate;
    monitor.programMatch = live::HeadphoneProgramMatch{};
    monitor.fixedLatency = true;
    if (roomLoaded) {
        monitor.loadRoom(response.leftToLeft, response.leftToRight, response.rightToLeft, response.rightToRight);
    } else {
        monitor.clearRoom();
    }
    monitor.setCrossfeed(roomLoaded ? 0.0f : crossfeed);
    std::vector<live::HeadphoneFilterBand> correctionBands = headphoneMonitorBands(correction);
    std::vector<live::HeadphoneFilterBand> targetBands = headphoneMonitorBands(targets);
    monitor.setEQ(correctionBands, targetBands);
    monitor.correctionAmount = amount;
    monitor.roomMix = mix;
    monitor.smoothedRoomMix = mix;
    monitor.roomMixSmoothing = 1.0f - std::exp(-1.0f / (0.02f * static_cast<float>(rate)));
    const double preampDB = std::clamp(std::min(preset.profile.preampDB, -correctionPeak), -48.0, 12.0);
    monitor.preampGain = preampDB >= 12.0 ? 3.981072f : static_cast<float>(std::pow(10.0, preampDB / 20.0));
    monitor.targetPreampGain =
        targetPeak > 0.0 ? static_cast<float>(std::pow(10.0, -std::min(targetPeak, 12.0) / 20.0)) : 1.0f;
    const double trim = std::clamp(trimDB, -24.0, 48.0);
    monitor.trimGain = trim >= 48.0 ? 251.1887f : static_cast<float>(std::pow(10.0, trim / 20.0));
    monitor.matchGain = 1.0f;
    monitor.gainMatchDB = 0.0;
    monitor.autoLevelRelease = 1.0f - std::exp(-1.0f / (0.25f * static_cast<float>(std::max(rate, 1.0))));
    monitor.autoLevelGain = 1.0f;
    monitor.reset();
    if (preset.gainMatch) {
        GainMatchKey key{rate,
                         response.leftToLeft,
                         response.leftToRight,
                         response.rightToLeft,
                         response.rightToRight,
                         monitor.crossfeedAmount,
                         std::move(correctionBands),
                         std::move(targetBands),
                         amount,
                         mix,
                         monitor.roomMixSmoothing,
                         monitor.preampGain,
                         monitor.targetPreampGain,
                         monitor.autoLevelRelease,
                         monitor.trimGain};
        // As on the render thread: denormals flushed, so the match does not depend on the thread.
        const ScopedDenormalFlush flush;
        if (const std::optional<GainMatchResult> known = gain_match_memory().find(key)) {
            monitor.takeGainMatch(known->db, known->gain);
        } else {
            monitor.calibrateGainMatch();
            gain_match_memory().keep(std::move(key), {monitor.gainMatchDB, monitor.matchGain});
        }
    }
    monitor.programMatch.prepare(rate, preset.gainMatch && preset.programMatch && !freezeProgramMatch,
                                 monitor.trimGain);
    // The calibration's readings are not the listener's.
    velmar_headphone_meter_peak(monitor.meter);
    velmar_headphone_meter_protection(monitor.meter);
    velmar_headphone_meter_report(monitor.meter, 0.0f, 0.0f, static_cast<float>(monitor.gainMatchDB), 0.0f, 0.0f);
    monitor.prepared = true;
    if (freezeProgramMatch && preset.gainMatch && preset.programMatch) {
        monitor.programMatch.freeze(learnedGainDB.value_or(0.0f), learnedReserveDB.value_or(0.0f));
        velmar_headphone_meter_report(monitor.meter, 0.0f, 0.0f,
                                      monitor.programMatch.additionalDB + static_cast<float>(monitor.gainMatchDB), 1.0f,
                                      monitor.programMatch.reserveDB);
    }
}

void prepareHeadphoneMonitor(const HeadphoneMonitoringConfiguration& configuration, live::HeadphoneMonitor& monitor,
                             double sampleRate, bool freezeProgramMatch) {
    configuration.prepare(monitor, sampleRate, freezeProgramMatch);
}

const char* translationPerspectiveText(TranslationPerspective perspective) {
    switch (perspective) {
        case TranslationPerspective::normal: return "normal";
        case TranslationPerspective::mono: return "mono";
        case TranslationPerspective::nearfield: return "nearfield";
        case TranslationPerspective::car: return "car";
        case TranslationPerspective::club: return "club";
    }
    return "normal";
}

std::optional<TranslationPerspective> translationPerspectiveFromText(const std::string& text) {
    for (auto perspective : {TranslationPerspective::normal, TranslationPerspective::mono,
                             TranslationPerspective::nearfield, TranslationPerspective::car,
                             TranslationPerspective::club}) {
        if (text == translationPerspectiveText(perspective)) return perspective;
    }
    return std::nullopt;
}

bool isRoomPerspective(TranslationPerspective perspective) {
    return perspective == TranslationPerspective::nearfield || perspective == TranslationPerspective::car ||
           perspective == TranslationPerspective::club;
}

}  // namespace velmar::playback
