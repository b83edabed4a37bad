#pragma once
// The single arbiter of what is audible: the application has several independent players (the
// live transport and a handful of previews and auditions) and only one may sound at a time. A
// player that starts sounding claims the coordinator under its own owner; the coordinator then
// stops the previous owner through the stop handler that player registered. The coordinator
// holds no audio and starts nothing.
//
// Main thread only: claims, handler registrations, owner changes and the handlers themselves all
// run there; handlers are called synchronously and nothing is locked.
#include <QObject>

#include <functional>
#include <map>
#include <optional>

namespace velmar::playback {

class PlaybackCoordinator : public QObject {
    Q_OBJECT

public:
    // The players that can own playback, compared by case (no payload).
    enum class Owner {
        transport,       // the live mastering engine's transport
        repair,          // the source repair preview
        stemRepair,      // the stem repair preview
        codec,           // the codec audition of an export format
        album,           // the album track editor's preview
        qualityPreview,  // the master quality preview
        deliveryReview,  // the delivery review audition
        smartCompare,    // the Smart comparison player
        fullSongReview,  // the full-song review player
    };

    // A stop handler silences its player at once, on the calling thread. It never claims the
    // coordinator; it may clear the owner only while the owner is still its own case.
    using StopHandler = std::function<void()>;

    explicit PlaybackCoordinator(QObject* parent = nullptr);

    // The one coordinator every player, view and the application model use; made on first use.
    static PlaybackCoordinator& shared();

    // The registered stop handler of each owner. Players register, replace or neutralise their
    // handler by writing here; a view that goes away writes an empty handler. Writing has no
    // other effect.
    std::map<Owner, StopHandler> stops;

    // Who owns playback now; none before the first claim or after the owner gave it up. Pausing a
    // player does not clear it.
    std::optional<Owner> owner() const { return owner_; }
    // Writes the owner; observers are told only when the value changes. A player that stops on
    // its own clears the owner only while it still is its own case (see clearOwner).
    void setOwner(std::optional<Owner> value);
    // The rule for a player that stopped by itself: none is written only when the owner still is
    // `own`, so it never clears another player's ownership.
    void clearOwner(Owner own);

    // Makes `claimer` the owner. When it differs from the previous owner, the new owner is
    // recorded first and then the previous owner's handler (if any) runs.
    void claim(Owner claimer);
    // Stops whatever audition owns playback, except the main transport: the owner's handler runs
    // and the owner becomes none unless the handler cleared it or something claimed meanwhile.
    void stopCurrentAudition();

Q_SIGNALS:
    void ownerChanged();

private:
    std::optional<Owner> owner_;
};

}  // namespace velmar::playback
