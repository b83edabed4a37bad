#include "playback/monitoring/headphone_setup.h"

#include <QUuid>

#include <cmath>

namespace velmar::playback {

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
