#include "ui/review/delivery_audition.h"

#include <filesystem>
#include <utility>

#include "exporting/export_review.h"
#include "playback/output/playback_coordinator.h"

namespace velmar::ui::review {

namespace {

using AuditionOwner = playback::PlaybackCoordinator::Owner;

void deliveryAuditionRemove(const std::string& path) {
    std::error_code ignored;
    std::filesystem::remove(path, ignored);
}

bool deliveryAuditionFileExists(const std::string& path) {
    std::error_code ignored;
    return std::filesystem::is_regular_file(path, ignored);
}

}  // namespace

double deliveryAuditionStart(double duration, double position) {
    double start = position - DELIVERY_REVIEW_PRE_ROLL_SEC;
    const double latest = duration - DELIVERY_REVIEW_END_MARGIN_SEC;
    if (start >= latest) start = latest;
    if (!(start >= 0.0)) start = 0.0;  // negative or not a number
    return start;
}

DeliveryAudition::DeliveryAudition(DeliveryReviewModel& model, QObject* parent) : QObject(parent), model_(&model) {
    connect(&model, &DeliveryReviewModel::sessionChanged, this, &DeliveryAudition::sessionChanged);
}

DeliveryAudition::~DeliveryAudition() {
    blockSignals(true);
    disappear();
}

void DeliveryAudition::appear() {
    appeared_ = true;
    QPointer<DeliveryAudition> guard(this);
    playback::PlaybackCoordinator::shared().stops[AuditionOwner::deliveryReview] = [guard] {
        if (guard) guard->stopAudition();
    };
}

void DeliveryAudition::disappear() {
    sessionChanged();
    if (!appeared_) return;
    appeared_ = false;
    playback::PlaybackCoordinator::shared().stops[AuditionOwner::deliveryReview] = [] {};
}

void DeliveryAudition::sessionChanged() {
    stopAudition();
    deleteExtractedFiles();
}

void DeliveryAudition::deleteExtractedFiles() {
    if (extractedFiles_.empty()) return;
    for (const auto& [key, path] : extractedFiles_) deliveryAuditionRemove(path);
    extractedFiles_.clear();
    Q_EMIT changed();
}

void DeliveryAudition::releaseOwnership() { playback::PlaybackCoordinator::shared().clearOwner(AuditionOwner::deliveryReview); }

bool DeliveryAudition::lapsed(const model::Uuid& generation, std::uint64_t session) const {
    return generation_ != generation || !model_ || model_->sessionGeneration() != session;
}

// A player may be ended from inside one of its own handlers: it is stopped now and let go once
// the event loop is back.
void DeliveryAudition::retire(std::unique_ptr<DeliveryAuditionPlayer> player) {
    if (!player) return;
    player->stop();
    std::shared_ptr<DeliveryAuditionPlayer> held(std::move(player));
    QMetaObject::invokeMethod(this, [held] {}, Qt::QueuedConnection);
}

void DeliveryAudition::stopAudition() {
    releaseOwnership();
    generation_ = model::Uuid::random();
    preparingOutput_ = false;
    extractingID_.reset();
    retire(std::move(audition_));
    Q_EMIT changed();
}

void DeliveryAudition::auditionHotspot(const model::ExportQualityHotspot& hotspot,
                                       const exporting::FinishedExportReview& review) {
    stopAudition();
    if (!model_) return;
    const model::Uuid generation = generation_;
    const std::uint64_t session = model_->sessionGeneration();
    const double position = hotspot.timeSec;
    if (review.fileURL) {
        play(*review.fileURL, position);
        return;
    }
    if (!review.archiveURL || !review.archiveEntryName) return;
    const std::string key = *review.archiveURL + "|" + *review.archiveEntryName;
    if (const auto cached = extractedFiles_.find(key); cached != extractedFiles_.end()) {
        if (deliveryAuditionFileExists(cached->second)) {
            play(cached->second, position);
            return;
        }
        extractedFiles_.erase(cached);
    }
    extractingID_ = exporting::hotspotIdentity(hotspot);
    Q_EMIT changed();
    QPointer<DeliveryAudition> guard(this);
    model_->extract(*review.archiveEntryName, *review.archiveURL,
                    [guard, generation, session, key, position](std::optional<std::string> path) {
                        if (!guard || guard->lapsed(generation, session)) {
                            if (path) deliveryAuditionRemove(*path);
                            return;
                        }
                        guard->extractingID_.reset();
                        if (!path) {
                            guard->playError_ = DELIVERY_REVIEW_OPEN_FAILED;
                            Q_EMIT guard->changed();
                            return;
                        }
                        // A copy the cache already held for this entry is replaced.
                        if (const auto old = guard->extractedFiles_.find(key);
                            old != guard->extractedFiles_.end() && old->second != *path) {
                            deliveryAuditionRemove(old->second);
                        }
                        guard->extractedFiles_[key] = *path;
                        guard->play(*path, position);
                    });
}

void DeliveryAudition::play(const std::string& path, double position) {
    if (!model_) return;
    playback::PlaybackCoordinator::shared().claim(AuditionOwner::deliveryReview);
    const model::Uuid generation = generation_;
    const std::uint64_t session = model_->sessionGeneration();
    preparingOutput_ = true;
    Q_EMIT changed();
    QPointer<DeliveryAudition> guard(this);
    auto fail = [guard, generation, session](const std::string& reason) {
        if (!guard || guard->lapsed(generation, session)) return;
        guard->preparingOutput_ = false;
        guard->releaseOwnership();
        guard->playError_ = std::string(DELIVERY_REVIEW_PREPARE_FAILED) + reason;
        Q_EMIT guard->changed();
    };
    model_->makePlayer(path, [guard, generation, session, position, fail](std::unique_ptr<DeliveryAuditionPlayer> made,
                                                                          std::string error) {
        if (!made) {
            fail(error);
            return;
        }
        if (!guard || guard->lapsed(generation, session) ||
            playback::PlaybackCoordinator::shared().owner() != AuditionOwner::deliveryReview) {
            made->stop();
            return;
        }
        made->setCurrentTime(deliveryAuditionStart(made->duration(), position));
        DeliveryAuditionPlayer* player = made.get();
        made->onFinish = [guard, player] {
            if (!guard || guard->audition_.get() != player) return;
            guard->releaseOwnership();
        };
        made->onError = [guard, generation](const std::string& message) {
            if (!guard || guard->generation_ != generation) return;
            guard->playError_ = message;
            guard->stopAudition();
        };
        guard->retire(std::move(guard->audition_));
        guard->audition_ = std::move(made);
        guard->preparingOutput_ = false;
        if (guard->audition_->play()) {
            guard->playError_.reset();
            Q_EMIT guard->changed();
            return;
        }
        guard->retire(std::move(guard->audition_));
        fail(DELIVERY_REVIEW_START_FAILED);
    });
}

}  // namespace velmar::ui::review
