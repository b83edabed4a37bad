#pragma once
// What the delivery review page reads of the application and asks of it, as a narrow interface:
// the finished files of the last export, the song and export state, the last render, the live
// transport's listening switches, and the two jobs that leave the main thread (taking a file
// out of a finished ZIP, making a monitored player). The application's form is
// AppModelDeliveryReview; tests give a fake. Main thread only.
#include <QObject>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "exporting/export_review.h"
#include "model/reports/master_report.h"

namespace velmar::ui::review {

// One audition player as the page drives it: paused at 0 when made.
class DeliveryAuditionPlayer {
public:
    virtual ~DeliveryAuditionPlayer() = default;
    // The file's length in seconds.
    virtual double duration() const = 0;
    virtual double currentTime() const = 0;
    virtual void setCurrentTime(double seconds) = 0;
    // Starts; false when the output cannot start (onError is not called for that).
    virtual bool play() = 0;
    // Ends the player for good; its handlers are dropped. A second call does nothing.
    virtual void stop() = 0;

    // The file reached its end (the player has paused there).
    std::function<void()> onFinish;
    // A runtime failure while playing, with a readable message (the player has paused).
    std::function<void(const std::string&)> onError;
};

class DeliveryReviewModel : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~DeliveryReviewModel() override = default;

    // One per file written by the last export, in export order.
    virtual std::vector<exporting::FinishedExportReview> finishedExportReviews() const = 0;
    virtual bool hasSong() const = 0;
    virtual bool isExporting() const = 0;
    // The last render's report and whether it matches the current settings.
    virtual std::optional<model::MasterReport> report() const = 0;
    virtual bool isExportCurrent() const = 0;
    // Raised whenever the open song or session is replaced or closed.
    virtual std::uint64_t sessionGeneration() const = 0;

    // The live transport.
    virtual bool masterPlaying() const = 0;
    virtual bool monoCheckEnabled() const = 0;
    virtual bool gainMatchEnabled() const = 0;
    virtual void pauseMaster() = 0;
    // Makes the master the heard source, then plays.
    virtual void playMaster() = 0;
    virtual void setMonoCheck(bool on) = 0;
    virtual void setGainMatch(bool on) = 0;

    // Takes `entry` out of the package at `archive` off the main thread; `done` runs later on
    // the main thread with the new temporary file, or none when it failed. The caller owns the
    // file. Never calls `done` synchronously.
    using Extracted = std::function<void(std::optional<std::string> path)>;
    virtual void extract(const std::string& entry, const std::string& archive, Extracted done) = 0;
    // Makes a prepared player for the file at `path` heard through the live monitoring; `done`
    // runs later on the main thread with the player, or none and a readable reason.
    using Made = std::function<void(std::unique_ptr<DeliveryAuditionPlayer> player, std::string error)>;
    virtual void makePlayer(const std::string& path, Made done) = 0;

Q_SIGNALS:
    // Something the page shows changed.
    void changed();
    // The session generation moved on (another song, the import screen).
    void sessionChanged();
};

}  // namespace velmar::ui::review
