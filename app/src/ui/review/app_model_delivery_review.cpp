#include "ui/review/app_model_delivery_review.h"

#include <QThreadPool>

#include <exception>
#include <filesystem>
#include <utility>

#include "bridge/engine_runner.h"
#include "document/app_model.h"
#include "exporting/delivery_archive_audio.h"
#include "playback/engine/monitored_audio_player.h"
#include "playback/engine/realtime_engine.h"
#include "playback/monitoring/monitoring_controls.h"

namespace velmar::ui::review {

namespace {

// The monitored player as the page drives it. play() reports a stream that will not start
// through its result only, so its onError is held back for the call.
class MonitoredDeliveryPlayer final : public DeliveryAuditionPlayer {
public:
    explicit MonitoredDeliveryPlayer(std::unique_ptr<playback::MonitoredAudioPlayer> player)
        : player_(std::move(player)) {
        player_->onFinish = [this](playback::MonitoredAudioPlayer&) {
            if (onFinish) onFinish();
        };
        player_->onError = [this](const std::string& message) {
            if (!holdErrors_ && onError) onError(message);
        };
    }
    ~MonitoredDeliveryPlayer() override {
        player_->stop();
        // Its own callbacks may be on the stack: the player goes once the event loop is back.
        player_.release()->deleteLater();
    }
    double duration() const override { return player_->duration(); }
    double currentTime() const override { return player_->currentTime(); }
    void setCurrentTime(double seconds) override { player_->setCurrentTime(seconds); }
    bool play() override {
        holdErrors_ = true;
        const bool playing = player_->play();
        holdErrors_ = false;
        return playing;
    }
    void stop() override {
        onFinish = nullptr;
        onError = nullptr;
        player_->stop();
    }

private:
    std::unique_ptr<playback::MonitoredAudioPlayer> player_;
    bool holdErrors_ = false;
};

void deliveryAdapterRemove(const std::string& path) {
    std::error_code ignored;
    std::filesystem::remove(path, ignored);
}

}  // namespace

AppModelDeliveryReview::AppModelDeliveryReview(document::AppModel& model, QObject* parent)
    : DeliveryReviewModel(parent), model_(&model) {
    connect(&model, &document::AppModel::documentChanged, this, [this](document::DocProp) { Q_EMIT changed(); });
    connect(&model, &document::AppModel::sessionGenerationChanged, this, [this] {
        Q_EMIT sessionChanged();
        Q_EMIT changed();
    });
    playback::RealtimeEngine& player = model.realtimePlayer();
    connect(&player, &playback::RealtimeEngine::isPlayingChanged, this, [this] { Q_EMIT changed(); });
    connect(&player.monitoring(), &playback::MonitoringControls::monoCheckEnabledChanged, this,
            [this] { Q_EMIT changed(); });
    connect(&player.monitoring(), &playback::MonitoringControls::gainMatchEnabledChanged, this,
            [this] { Q_EMIT changed(); });
}

std::vector<exporting::FinishedExportReview> AppModelDeliveryReview::finishedExportReviews() const {
    return model_ ? model_->finishedExportReviews() : std::vector<exporting::FinishedExportReview>{};
}
bool AppModelDeliveryReview::hasSong() const { return model_ && model_->inputURL().has_value(); }
bool AppModelDeliveryReview::isExporting() const { return model_ && model_->isExporting(); }
std::optional<model::MasterReport> AppModelDeliveryReview::report() const {
    return model_ ? model_->report() : std::nullopt;
}
bool AppModelDeliveryReview::isExportCurrent() const { return model_ && model_->isExportCurrent(); }
std::uint64_t AppModelDeliveryReview::sessionGeneration() const { return model_ ? model_->sessionGeneration() : 0; }
bool AppModelDeliveryReview::masterPlaying() const { return model_ && model_->realtimePlayer().isPlaying(); }
bool AppModelDeliveryReview::monoCheckEnabled() const {
    return model_ && model_->realtimePlayer().monitoring().monoCheckEnabled();
}
bool AppModelDeliveryReview::gainMatchEnabled() const {
    return model_ && model_->realtimePlayer().monitoring().gainMatchEnabled();
}
void AppModelDeliveryReview::pauseMaster() {
    if (model_) model_->realtimePlayer().pause();
}
void AppModelDeliveryReview::playMaster() {
    if (!model_) return;
    model_->realtimePlayer().switchTo(true);
    model_->realtimePlayer().play();
}
void AppModelDeliveryReview::setMonoCheck(bool on) {
    if (model_) model_->realtimePlayer().monitoring().setMonoCheck(on);
}
void AppModelDeliveryReview::setGainMatch(bool on) {
    if (model_) model_->realtimePlayer().monitoring().setGainMatchEnabled(on);
}

void AppModelDeliveryReview::extract(const std::string& entry, const std::string& archive, Extracted done) {
    QPointer<AppModelDeliveryReview> guard(this);
    QThreadPool::globalInstance()->start([guard, entry, archive, done = std::move(done)] {
        std::optional<std::string> path;
        try {
            path = exporting::DeliveryArchiveAudio::extract(entry, archive);
        } catch (const std::exception&) {
            path.reset();
        }
        // Back on the main thread; a page that went meanwhile leaves no file behind.
        QMetaObject::invokeMethod(
            QThreadPool::globalInstance(),
            [guard, path, done] {
                if (!guard) {
                    if (path) deliveryAdapterRemove(*path);
                    return;
                }
                done(path);
            },
            Qt::QueuedConnection);
    });
}

void AppModelDeliveryReview::makePlayer(const std::string& path, Made done) {
    if (!model_) return;
    QPointer<AppModelDeliveryReview> guard(this);
    std::shared_ptr<const bridge::EngineRunner> runner = model_->engine();
    // MP3 and AAC play from a decode; the decode runs off the main thread.
    QThreadPool::globalInstance()->start([guard, runner, path, done = std::move(done)] {
        std::optional<std::string> resolved;
        std::string failure;
        try {
            resolved = runner ? runner->decodeCache().resolvedPath(path, bridge::EngineRunner::nativeExtensions()) : path;
        } catch (const std::exception& error) {
            failure = error.what();
        }
        QMetaObject::invokeMethod(
            QThreadPool::globalInstance(),
            [guard, resolved, failure, done] {
                if (!guard) return;
                if (!resolved) {
                    done(nullptr, failure);
                    return;
                }
                guard->open(*resolved, done);
            },
            Qt::QueuedConnection);
    });
}

void AppModelDeliveryReview::open(const std::string& path, const Made& done) {
    if (!model_) return;
    playback::RealtimeEngine& engine = model_->realtimePlayer();
    playback::MonitorEngineLink link;
    link.headphones = &engine.headphones();
    link.monitoring = &engine.monitoring();
    link.devices = model_->codecPreviewState().devices;
    std::unique_ptr<playback::MonitoredAudioPlayer> player;
    try {
        player = playback::MonitoredAudioPlayer::open(path, std::move(link), model_->codecAuditionPlayerOptions());
    } catch (const std::exception& error) {
        done(nullptr, error.what());
        return;
    }
    playback::MonitoredAudioPlayer* preparing = player.get();
    auto held = std::make_shared<std::unique_ptr<playback::MonitoredAudioPlayer>>(std::move(player));
    preparing->prepare([held, done](std::optional<std::string> error) {
        if (error) {
            // Stopped by its own preparation; it goes once the event loop is back.
            if (*held) held->release()->deleteLater();
            done(nullptr, *error);
            return;
        }
        done(std::make_unique<MonitoredDeliveryPlayer>(std::move(*held)), {});
    });
}

}  // namespace velmar::ui::review
