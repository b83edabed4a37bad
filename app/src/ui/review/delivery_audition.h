#pragma once
// The delivery review's audition: hearing one timed finding of a finished file, from 1.5 s
// before it to the end of the file, through a monitored player that owns the playback
// coordinator as `deliveryReview`. A finding in a file that exists only inside the finished
// ZIP is heard from a copy taken out of the package once and kept for the page's life (or
// until the session changes); a copy that vanished is taken out again.
//
// Two tokens keep late results from landing: the audition generation (renewed by every stop,
// hence by every new request) and the model's session generation; a late extraction's file is
// deleted, a late player stopped. Failures reach the page as one sentence in playError().
// Main thread only.
#include <QObject>
#include <QPointer>

#include <map>
#include <memory>
#include <optional>
#include <string>

#include "model/records/value_types.h"
#include "ui/review/delivery_review_model.h"

namespace velmar::ui::review {

inline constexpr const char* DELIVERY_REVIEW_OPEN_FAILED = "Could not open this file from the finished ZIP.";
inline constexpr const char* DELIVERY_REVIEW_PREPARE_FAILED = "Could not prepare this finished file for listening: ";
// What follows the prepare text when the made player does not start.
inline constexpr const char* DELIVERY_REVIEW_START_FAILED = "The audio output could not start.";
// The pre-roll before a finding, and how far before the end a start beyond it lands.
inline constexpr double DELIVERY_REVIEW_PRE_ROLL_SEC = 1.5;
inline constexpr double DELIVERY_REVIEW_END_MARGIN_SEC = 0.01;

// Where an audition of a finding at `position` starts in a file of `duration` seconds.
double deliveryAuditionStart(double duration, double position);

class DeliveryAudition final : public QObject {
    Q_OBJECT
public:
    explicit DeliveryAudition(DeliveryReviewModel& model, QObject* parent = nullptr);
    // As disappear().
    ~DeliveryAudition() override;

    // The page appeared: a claim by another player now stops this audition.
    void appear();
    // The page went: as a session change, then the coordinator's handler for `deliveryReview`
    // does nothing.
    void disappear();
    // The session changed: the audition stops and every extracted file is deleted.
    void sessionChanged();

    // A finding's button: stops what plays, then plays the review's file (or its copy from the
    // package) near the finding. Nothing for a review with a package but no entry name.
    void auditionHotspot(const model::ExportQualityHotspot& hotspot, const exporting::FinishedExportReview& review);
    // Plays the file at `path` from deliveryAuditionStart(its length, `position`).
    void play(const std::string& path, double position);
    // Ends any audition; every pending result of an earlier request lapses. playError stays.
    void stopAudition();

    // State the page shows.
    DeliveryAuditionPlayer* audition() const { return audition_.get(); }
    bool preparingOutput() const { return preparingOutput_; }
    const std::optional<std::string>& playError() const { return playError_; }
    const std::optional<std::string>& extractingID() const { return extractingID_; }
    // Package path, "|", entry name -> the extracted copy.
    const std::map<std::string, std::string>& extractedFiles() const { return extractedFiles_; }

Q_SIGNALS:
    void changed();

private:
    void deleteExtractedFiles();
    void retire(std::unique_ptr<DeliveryAuditionPlayer> player);
    void releaseOwnership();
    bool lapsed(const model::Uuid& generation, std::uint64_t session) const;

    QPointer<DeliveryReviewModel> model_;
    std::unique_ptr<DeliveryAuditionPlayer> audition_;
    bool preparingOutput_ = false;
    std::optional<std::string> playError_;
    std::optional<std::string> extractingID_;
    model::Uuid generation_ = model::Uuid::random();
    std::map<std::string, std::string> extractedFiles_;
    bool appeared_ = false;
};

}  // namespace velmar::ui::review
