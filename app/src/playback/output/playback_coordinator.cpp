#include "playback/output/playback_coordinator.h"

namespace velmar::playback {

PlaybackCoordinator::PlaybackCoordinator(QObject* parent) : QObject(parent) {}

PlaybackCoordinator& PlaybackCoordinator::shared() {
    static PlaybackCoordinator* const instance = new PlaybackCoordinator();  // lives for the whole run
    return *instance;
}

void PlaybackCoordinator::setOwner(std::optional<Owner> value) {
    if (owner_ == value) return;
    owner_ = value;
    Q_EMIT ownerChanged();
}

void PlaybackCoordinator::clearOwner(Owner own) {
    if (owner_ == own) setOwner(std::nullopt);
}

void PlaybackCoordinator::claim(Owner claimer) {
    if (owner_ == claimer) return;
    const std::optional<Owner> previous = owner_;
    setOwner(claimer);
    if (!previous) return;
    // Copied: the handler may rewrite the map while it runs.
    const auto found = stops.find(*previous);
    if (found == stops.end() || !found->second) return;
    const StopHandler handler = found->second;
    handler();
}

void PlaybackCoordinator::stopCurrentAudition() {
    const std::optional<Owner> current = owner_;
    if (!current || *current == Owner::transport) return;
    const auto found = stops.find(*current);
    if (found != stops.end() && found->second) {
        const StopHandler handler = found->second;
        handler();
    }
    if (owner_ == current) setOwner(std::nullopt);
}

}  // namespace velmar::playback
