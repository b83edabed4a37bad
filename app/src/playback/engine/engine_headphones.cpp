// The live engine's headphone setup hand-off and translation check, wired to its state, its
// headphone stage, its stream and its transport.
#include <QPointer>

#include "headphones/headphone_profile_store.h"
#include "headphones/headphone_room_library.h"
#include "playback/engine/realtime_engine.h"
#include "playback/output/playback_coordinator.h"

namespace velmar::playback {

void RealtimeEngine::setUpHeadphones() {
    HeadphoneHandoffHost host;
    host.state = realtimeState_;
    host.stage = &headphoneOutput_;
    host.clock = clock_;
    host.audioEngineRunning = [this] { return audioEngineRunning_; };
    // The rate the source plays at, else the analysis rate.
    host.buildRate = [this] { return audioBox_ ? audioBox_->sr : analysisSampleRate_; };
    host.sourceIdentity = [this] {
        const AudioData* source = originalAudioBox_ ? originalAudioBox_.get() : audioBox_.get();
        std::string identity = std::to_string(audioLoadGeneration_.load()) + ":";
        if (source == nullptr) return identity + "no-source";
        return identity + std::to_string(reinterpret_cast<uintptr_t>(source));
    };
    // A finished build's readouts are the monitoring controls' headphone readouts, which the
    // meter tick refreshes from then on.
    host.showBuildReadouts = [this](float progress, float matchDB, float reserveDB) {
        monitoring_->showHeadphoneBuild(progress, matchDB, reserveDB);
    };
    headphones_ = std::make_unique<HeadphoneHandoff>(std::move(host));
    if (QSettings* preferences = options_.headphonePreferences) {
        // The stored default is where the engine starts, not a choice to remember.
        headphones_->setProfile(headphones::HeadphoneProfileStore(*preferences).startingProfile());
        headphones_->setProfileRemembered(
            [preferences](const HeadphoneProfile& profile) { headphones::HeadphoneProfileStore(*preferences).remember(profile); });
        // A preset recalls its imported room from the library the window imports into; the list
        // lives in the preferences, so the folder does not matter for reading it.
        headphones_->setImportedRooms([preferences] {
            return headphones::HeadphoneRoomLibrary(*preferences, headphones::HeadphoneRoomLibrary::defaultDirectory())
                .assets();
        });
    }

    TranslationCheckHost check;
    check.headphones = headphones_.get();
    check.monitoring = monitoring_.get();
    check.playingReference = [this] { return playingReference_; };
    check.isPlaying = [this] { return isPlaying_; };
    check.pause = [this] { pause(); };
    check.play = [this] { play(); };
    check.switchTo = [this](bool mastered) { switchTo(mastered); };
    check.stopCurrentAudition = [] { PlaybackCoordinator::shared().stopCurrentAudition(); };
    translationCheck_ = std::make_unique<TranslationCheck>(std::move(check));

    // The transport ends a running check on every switch to the reference, and counts the room's
    // tail in its drain while a room is heard.
    setEndTranslationCheck([this] { translationCheck_->end(); });
    setHeadphoneRoomHeard([this] {
        return headphones_->enabled() && headphones_->room().id != "off" && headphones_->roomMix() > 0.0;
    });
}

}  // namespace velmar::playback
