#include "playback/monitoring/headphone_setup.h"

#include <QString>
#include <QUuid>

#include <algorithm>
#include <cmath>

#include "model/records/graphemes.h"

namespace velmar::playback {

namespace {

bool unitInterval(double value) { return std::isfinite(value) && value >= 0.0 && value <= 1.0; }

}  // namespace

const char* speakerSetupText(HeadphoneSpeakerSetup setup) {
    switch (setup) {
        case HeadphoneSpeakerSetup::close: return "Close";
        case HeadphoneSpeakerSetup::reference: return "Reference";
        case HeadphoneSpeakerSetup::wide: return "Wide";
    }
    return "Reference";
}

const char* roomCharacterText(HeadphoneRoomCharacter character) {
    switch (character) {
        case HeadphoneRoomCharacter::direct: return "Direct";
        case HeadphoneRoomCharacter::natural: return "Natural";
        case HeadphoneRoomCharacter::ambient: return "Ambient";
    }
    return "Natural";
}

std::optional<HeadphoneSpeakerSetup> speakerSetupFromText(const std::string& text) {
    for (auto setup : {HeadphoneSpeakerSetup::close, HeadphoneSpeakerSetup::reference, HeadphoneSpeakerSetup::wide}) {
        if (text == speakerSetupText(setup)) return setup;
    }
    return std::nullopt;
}

std::optional<HeadphoneRoomCharacter> roomCharacterFromText(const std::string& text) {
    for (auto character :
         {HeadphoneRoomCharacter::direct, HeadphoneRoomCharacter::natural, HeadphoneRoomCharacter::ambient}) {
        if (text == roomCharacterText(character)) return character;
    }
    return std::nullopt;
}

const std::vector<HeadphoneRoomModel>& builtInRoomModels() {
    static const std::vector<HeadphoneRoomModel> models = {
        {"off", "Off"}, {"nearfield", "Nearfield"}, {"car", "Car"}, {"club", "Club"}};
    return models;
}

const HeadphoneRoomModel* findRoomModel(const std::string& id) {
    for (const HeadphoneRoomModel& model : builtInRoomModels()) {
        if (model.id == id) return &model;
    }
    return nullptr;
}

bool HeadphoneListeningPreset::isValid() const {
    const qsizetype characters = model::graphemeCount(QString::fromStdString(name));
    return characters >= 1 && characters <= PRESET_NAME_MAX_CHARACTERS && profile.isValidForMonitoring() &&
           unitInterval(crossfeed) && unitInterval(correctionAmount) && unitInterval(roomMix) &&
           std::isfinite(trimDB) && std::fabs(trimDB) <= 24.0 && calibration == calibration.sanitized() &&
           findRoomModel(roomID) != nullptr && speakerSetupFromText(speaker) && roomCharacterFromText(character);
}

std::string presetNameFrom(const std::string& name) {
    // Cut between user-perceived characters, never inside one (a flag, a letter with its accent).
    return model::graphemePrefix(QString::fromStdString(name).trimmed(), PRESET_NAME_MAX_CHARACTERS).toStdString();
}

std::string newUUIDText() { return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper().toStdString(); }

void prepareHeadphoneMonitor(const HeadphoneMonitoringConfiguration& configuration, live::HeadphoneMonitor& monitor,
                             double sampleRate, bool freezeProgramMatch) {
    if (configuration.imported) {
        const HeadphoneRoomAsset& room = *configuration.imported;
        if (room.frames <= 0 || !std::isfinite(room.sampleRate) || room.sampleRate <= 0.0) {
            throw HeadphoneRoomError(HEADPHONE_ROOM_MISSING);
        }
    }
    const HeadphoneListeningPreset& preset = configuration.preset;
    const bool frozen = freezeProgramMatch && preset.gainMatch && preset.programMatch;
    const float match = frozen ? configuration.learnedGainDB.value_or(0.0f) + monitor.gainMatchOffsetDB : 0.0f;
    const float reserve = frozen ? configuration.learnedReserveDB.value_or(0.0f) : 0.0f;
    if (monitor.meter != nullptr) velmar_headphone_meter_report(monitor.meter, 0.0f, 0.0f, match, frozen ? 1.0f : 0.0f, reserve);
    monitor.sampleRate = sampleRate;
    monitor.prepared = true;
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
