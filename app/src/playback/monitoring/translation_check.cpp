#include "playback/monitoring/translation_check.h"

#include "playback/monitoring/headphone_handoff.h"
#include "playback/monitoring/monitoring_controls.h"

namespace velmar::playback {

TranslationCheck::TranslationCheck(TranslationCheckHost host, QObject* parent)
    : QObject(parent), host_(std::move(host)) {}

void TranslationCheck::setPerspective(std::optional<TranslationPerspective> value) {
    if (perspective_ == value) return;
    perspective_ = value;
    Q_EMIT perspectiveChanged();
}

void TranslationCheck::begin() {
    if (baseline_) return;
    HeadphoneHandoff& headphones = *host_.headphones;
    baseline_ = Baseline{headphones.preset(BASELINE_NAME), headphones.importedRoom(), headphones.enabled(),
                         host_.monitoring->monitorMode(), host_.monitoring->channelMute()};
    setPerspective(TranslationPerspective::normal);
}

void TranslationCheck::restoreModeAndMute(const Baseline& baseline) {
    host_.monitoring->clearChannelMute();
    host_.monitoring->setMonitorMode(baseline.mode);
    if (baseline.mute != model::OutputChannelMute::none) host_.monitoring->toggleChannelMute(baseline.mute);
}

void TranslationCheck::select(TranslationPerspective perspective) {
    if (host_.playingReference && host_.playingReference()) {
        const bool wasPlaying = host_.isPlaying && host_.isPlaying();
        if (host_.pause) host_.pause();
        if (host_.switchTo) host_.switchTo(true);
        if (wasPlaying && host_.play) host_.play();
    }
    begin();
    if (host_.stopCurrentAudition) host_.stopCurrentAudition();

    const Baseline& baseline = *baseline_;
    HeadphoneListeningPreset preset = baseline.preset;
    const bool room = isRoomPerspective(perspective);
    if (room) {
        preset.roomID = translationPerspectiveText(perspective);
        preset.importedRoomID.reset();
        preset.speaker = speakerSetupText(HeadphoneSpeakerSetup::reference);
        preset.character = roomCharacterText(HeadphoneRoomCharacter::natural);
        preset.roomMix = 1.0;
        preset.gainMatch = true;
        preset.programMatch = true;
    }
    HeadphoneHandoff& headphones = *host_.headphones;
    headphones.setBatchUpdate(true);
    headphones.setEnabled(room ? true : baseline.enabled);
    headphones.setBatchUpdate(false);
    headphones.applyPreset(preset, room ? std::nullopt : baseline.imported);

    host_.monitoring->clearChannelMute();
    if (perspective == TranslationPerspective::mono) {
        host_.monitoring->setMonitorMode(model::MonitorMode::mono);
    } else if (room) {
        host_.monitoring->setMonitorMode(model::MonitorMode::stereo);
    } else {
        host_.monitoring->setMonitorMode(baseline.mode);
        if (baseline.mute != model::OutputChannelMute::none) host_.monitoring->toggleChannelMute(baseline.mute);
    }
    setPerspective(perspective);
}

void TranslationCheck::end() {
    if (!baseline_) return;
    const Baseline baseline = *baseline_;
    baseline_.reset();
    setPerspective(std::nullopt);
    HeadphoneHandoff& headphones = *host_.headphones;
    headphones.setBatchUpdate(true);
    headphones.setEnabled(baseline.enabled);
    headphones.setBatchUpdate(false);
    headphones.applyPreset(baseline.preset, baseline.imported);
    restoreModeAndMute(baseline);
}

}  // namespace velmar::playback
