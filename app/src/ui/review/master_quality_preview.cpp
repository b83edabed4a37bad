#include "ui/review/master_quality_preview.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QHideEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QShowEvent>
#include <QSlider>
#include <QThreadPool>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <utility>

#include "bridge/audio_decode.h"
#include "bridge/engine_runner.h"
#include "bridge/master_render_request.h"
#include "bridge/render_process_handle.h"
#include "document/app_model.h"
#include "document/core/work_errors.h"
#include "playback/engine/monitored_audio_player.h"
#include "playback/engine/realtime_engine.h"
#include "playback/output/playback_coordinator.h"
#include "ui/kit/buttons.h"
#include "ui/kit/glyph_view.h"
#include "ui/kit/spinner.h"
#include "ui/kit/text.h"
#include "ui/kit/theme.h"
#include "ui/kit/theme_state.h"
#include "ui/review/review_rules.h"
#include "ui/tools/tool_window_store.h"

namespace velmar::ui::review {

namespace {

using Owner = playback::PlaybackCoordinator::Owner;
constexpr const char* PREVIEW_PLAYBACK_FAILED = "Unable to start audio playback.";

void previewDeleteFile(const std::string& file) {
    std::error_code ignored;
    std::filesystem::remove(file, ignored);
}

std::optional<std::string> previewBytes(const std::optional<QByteArray>& bytes) {
    if (!bytes) return std::nullopt;
    return bytes->toStdString();
}

std::optional<QByteArray> previewQBytes(const std::optional<std::string>& bytes) {
    if (!bytes) return std::nullopt;
    return QByteArray::fromStdString(*bytes);
}

}  // namespace

// ---- Controller ----

QualityPreviewController::QualityPreviewController(document::AppModel& model, tools::ToolWindowStore* toolWindows,
                                                   std::optional<tools::ToolWindow> detachedTool, QObject* parent)
    : QObject(parent), model_(model), toolWindows_(toolWindows), detachedTool_(detachedTool) {
    lastFingerprint_ = model_.currentRenderFingerprintData();
    lastRate_ = model::sampleRateHz(model_.settings().exportSampleRate());
    lastSession_ = model_.sessionGeneration();
    // Settings reach the fingerprint through the document and the settings store alike; each
    // change is compared with what the preview was rendered from.
    connect(&model_, &document::AppModel::documentChanged, this, [this] { settingsMayHaveChanged(); });
    connect(&model_.settings(), &settings::SettingsStore::propertyChanged, this, [this] { settingsMayHaveChanged(); });
    connect(&model_, &document::AppModel::sessionGenerationChanged, this, [this] { settingsMayHaveChanged(); });
}

QualityPreviewController::~QualityPreviewController() { stop(); }

void QualityPreviewController::settingsMayHaveChanged() {
    const uint64_t session = model_.sessionGeneration();
    if (session != lastSession_) {
        lastSession_ = session;
        stop();
        Q_EMIT changed();
    }
    const auto fingerprint = model_.currentRenderFingerprintData();
    if (fingerprint != lastFingerprint_) {
        lastFingerprint_ = fingerprint;
        if (!previewFingerprintsMatch(renderedFingerprint_, fingerprint)) invalidatePlayback();
    }
    const int rate = model::sampleRateHz(model_.settings().exportSampleRate());
    if (rate != lastRate_) {
        lastRate_ = rate;
        if (rate != renderedRate_) invalidatePlayback();
    }
    Q_EMIT changed();
}

void QualityPreviewController::release() {
    playback::PlaybackCoordinator& coordinator = playback::PlaybackCoordinator::shared();
    if (coordinator.owner() == Owner::qualityPreview) coordinator.setOwner(std::nullopt);
}

void QualityPreviewController::pausePlayer() {
    if (player_) player_->pause();
}

bool QualityPreviewController::isPlaying() const { return player_ && player_->isPlaying(); }
double QualityPreviewController::position() const { return player_ ? player_->currentTime() : 0.0; }
double QualityPreviewController::duration() const { return player_ ? player_->duration() : 0.0; }

bool QualityPreviewController::isStale() const {
    return previewIsStale(renderedFingerprint_, renderedRate_, model_.currentRenderFingerprintData(),
                          model_.settings().exportSampleRate());
}

void QualityPreviewController::stop() {
    release();
    ++generation_;
    if (stopSource_) stopSource_->request_stop(), stopSource_.reset();
    if (handle_) handle_->terminate(), handle_.reset();
    running_ = false;
    preparingMonitoring_ = false;
    if (player_) {
        player_->stop();
        player_.release()->deleteLater();
    }
    if (output_) {
        previewDeleteFile(*output_);
        output_.reset();
    }
    Q_EMIT changed();
}

void QualityPreviewController::invalidatePlayback() {
    ++generation_;
    if (stopSource_) stopSource_->request_stop(), stopSource_.reset();
    if (handle_) handle_->terminate(), handle_.reset();
    running_ = false;
    preparingMonitoring_ = false;
    pausePlayer();
    release();
    Q_EMIT changed();
}

bool QualityPreviewController::currentFor(uint64_t token, uint64_t session, const std::optional<std::string>& fingerprint,
                                          int rate) const {
    return generation_ == token && playback::PlaybackCoordinator::shared().owner() == Owner::qualityPreview &&
           model_.sessionGeneration() == session &&
           previewFingerprintsMatch(fingerprint, model_.currentRenderFingerprintData()) &&
           rate == model::sampleRateHz(model_.settings().exportSampleRate());
}

void QualityPreviewController::render() {
    stop();
    const auto input = model_.effectiveInputURL();
    std::shared_ptr<const bridge::EngineRunner> engine = model_.engine();
    if (model_.isWorking() || model_.isExporting() || !input || !engine) return;
    playback::PlaybackCoordinator::shared().claim(Owner::qualityPreview);
    const uint64_t token = generation_;
    const uint64_t session = model_.sessionGeneration();
    const auto fingerprint = model_.currentRenderFingerprintData();
    const int rate = model::sampleRateHz(model_.settings().exportSampleRate());
    std::string file;
    try {
        file = engine->tempFolder().createFile("velmar_quality_", ".wav").keep();
    } catch (const std::exception& failure) {
        release();
        error_ = failure.what();
        Q_EMIT changed();
        return;
    }
    // The export's final render: its rate mapping and no loudness override; a preview never
    // names a stems folder.
    const bridge::MasterRenderRequest request =
        bridge::makeMasterRenderRequest(model_.liveSettings(), *input, file, rate, 0.0, std::nullopt);
    handle_ = std::make_shared<bridge::RenderProcessHandle>();
    stopSource_ = std::make_shared<std::stop_source>();
    running_ = true;
    error_.reset();
    requestedRate_ = rate;
    Q_EMIT changed();
    QPointer<QualityPreviewController> guard(this);
    std::shared_ptr<bridge::RenderProcessHandle> handle = handle_;
    std::stop_token stopToken = stopSource_->get_token();
    QThreadPool::globalInstance()->start([guard, engine, request, handle, stopToken, token, session, fingerprint, rate,
                                          file] {
        std::exception_ptr error;
        try {
            // Through the long-lived worker with the stop: the handle only ever holds a one-shot
            // engine, so a cancel must reach a request the worker is answering through the stop
            // (it ends the worker, and no one-shot render follows).
            engine->masterOn(engine->masterWorker(), request, stopToken,
                             [handle](const std::shared_ptr<bridge::ChildProcess>& process) { handle->set(process); });
            if (stopToken.stop_requested()) throw bridge::OperationCancelled();
        } catch (...) {
            error = stopToken.stop_requested() ? std::make_exception_ptr(bridge::OperationCancelled())
                                               : std::current_exception();
        }
        QMetaObject::invokeMethod(qApp, [guard, token, session, fingerprint, rate, file, error, stopToken] {
            if (!guard) {
                previewDeleteFile(file);
                return;
            }
            std::exception_ptr outcome = error;
            if (!outcome && stopToken.stop_requested()) outcome = std::make_exception_ptr(bridge::OperationCancelled());
            guard->renderFinished(token, session, fingerprint, rate, file, outcome);
        }, Qt::QueuedConnection);
    });
}

void QualityPreviewController::renderFinished(uint64_t token, uint64_t session, std::optional<std::string> fingerprint,
                                              int rate, std::string file, std::exception_ptr error) {
    const bool mine = generation_ == token;
    if (error) {
        previewDeleteFile(file);
        if (!mine) return;
        running_ = false;
        preparingMonitoring_ = false;
        handle_.reset();
        stopSource_.reset();
        release();
        if (!document::isCancellation(error)) error_ = document::errorDescription(error);
        Q_EMIT changed();
        return;
    }
    if (!currentFor(token, session, fingerprint, rate)) {
        previewDeleteFile(file);
        if (!mine) return;
        running_ = false;
        handle_.reset();
        stopSource_.reset();
        release();
        error_ = PREVIEW_SETTINGS_CHANGED;
        Q_EMIT changed();
        return;
    }
    running_ = false;
    handle_.reset();
    preparingMonitoring_ = true;
    Q_EMIT changed();
    QPointer<QualityPreviewController> guard(this);
    makePlayer(file, [guard, token, session, fingerprint, rate, file](
                         std::unique_ptr<playback::MonitoredAudioPlayer> player, std::optional<std::string> failure) {
        if (!guard) {
            if (player) player->stop();
            previewDeleteFile(file);
            return;
        }
        QualityPreviewController& self = *guard;
        const bool own = self.generation_ == token;
        if (failure || !self.currentFor(token, session, fingerprint, rate)) {
            if (player) player->stop();
            previewDeleteFile(file);
            if (!own) return;
            self.preparingMonitoring_ = false;
            self.stopSource_.reset();
            self.release();
            self.error_ = failure ? *failure : std::string(PREVIEW_SETTINGS_CHANGED);
            Q_EMIT self.changed();
            return;
        }
        player->setVolume(0.0f);
        self.renderedFingerprint_ = fingerprint;
        self.renderedRate_ = rate;
        self.player_ = std::move(player);
        self.output_ = file;
        self.preparingMonitoring_ = false;
        self.stopSource_.reset();
        self.attachCallbacks(*self.player_, token);
        self.startPlayer();
        Q_EMIT self.changed();
    });
}

void QualityPreviewController::makePlayer(
    const std::string& file,
    std::function<void(std::unique_ptr<playback::MonitoredAudioPlayer>, std::optional<std::string>)> done) {
    playback::RealtimeEngine& engine = model_.realtimePlayer();
    playback::MonitorEngineLink link;
    link.headphones = &engine.headphones();
    link.monitoring = &engine.monitoring();
    link.devices = model_.codecPreviewState().devices;
    std::unique_ptr<playback::MonitoredAudioPlayer> player;
    try {
        player = playback::MonitoredAudioPlayer::open(file, std::move(link), model_.codecAuditionPlayerOptions());
    } catch (const std::exception& failure) {
        done(nullptr, std::string(failure.what()));
        return;
    }
    playback::MonitoredAudioPlayer* preparing = player.get();
    auto held = std::make_shared<std::unique_ptr<playback::MonitoredAudioPlayer>>(std::move(player));
    preparing->prepare([held, done](std::optional<std::string> failure) {
        if (failure) {
            // Stopped by its own preparation; it goes once the event loop is back.
            if (*held) held->release()->deleteLater();
            done(nullptr, failure);
            return;
        }
        done(std::move(*held), std::nullopt);
    });
}

void QualityPreviewController::attachCallbacks(playback::MonitoredAudioPlayer& player, uint64_t token) {
    QPointer<QualityPreviewController> guard(this);
    playback::MonitoredAudioPlayer* finished = &player;
    player.onFinish = [guard, token, finished](playback::MonitoredAudioPlayer&) {
        if (!guard || guard->generation_ != token || guard->player_.get() != finished) return;
        guard->release();
        Q_EMIT guard->changed();
    };
    player.onError = [guard, token, finished](const std::string& message) {
        if (!guard || guard->generation_ != token || guard->player_.get() != finished) return;
        guard->error_ = message;
        guard->pausePlayer();
        guard->release();
        Q_EMIT guard->changed();
    };
}

void QualityPreviewController::startPlayer() {
    if (player_->play()) {
        player_->setGainDuration(0.1f);
        player_->setVolume(1.0f);
    } else {
        error_ = PREVIEW_PLAYBACK_FAILED;
        release();
    }
}

void QualityPreviewController::togglePlayback() {
    if (!player_) return;
    if (player_->isPlaying()) {
        pausePlayer();
        Q_EMIT changed();
        return;
    }
    if (isStale()) {
        // A stale preview is never played.
        render();
        return;
    }
    playback::PlaybackCoordinator::shared().claim(Owner::qualityPreview);
    if (!player_) return;
    const double from = previewPlayStartS(player_->currentTime(), player_->duration());
    if (from != player_->currentTime()) player_->setCurrentTime(from);
    attachCallbacks(*player_, generation_);
    startPlayer();
    Q_EMIT changed();
}

void QualityPreviewController::seek(double seconds) {
    if (player_) player_->setCurrentTime(seconds);
}

void QualityPreviewController::appeared() {
    QPointer<QualityPreviewController> guard(this);
    playback::PlaybackCoordinator::shared().stops[Owner::qualityPreview] = [guard] {
        if (guard) guard->stop();
    };
    if (toolWindows_ && toolWindows_->qualitySnapshot()) {
        const tools::ToolWindowStore::QualitySnapshot snapshot = *toolWindows_->qualitySnapshot();
        // Taken: the file is this preview's now, so clearing the store must not delete it.
        toolWindows_->setQualitySnapshot(std::nullopt);
        restore(snapshot.file, previewBytes(snapshot.fingerprint), snapshot.rate, snapshot.position);
    }
}

void QualityPreviewController::disappeared() {
    if (!detachedTool_ && toolWindows_ && toolWindows_->transferringTools().contains(tools::ToolWindow::review) &&
        !running_ && !preparingMonitoring_ && output_) {
        tools::ToolWindowStore::QualitySnapshot snapshot;
        snapshot.file = *output_;
        snapshot.fingerprint = previewQBytes(renderedFingerprint_);
        snapshot.rate = renderedRate_;
        snapshot.position = player_ ? player_->currentTime() : 0.0;
        toolWindows_->setQualitySnapshot(snapshot);
        output_.reset();
    }
    stop();
    playback::PlaybackCoordinator::shared().stops[Owner::qualityPreview] = [] {};
}

void QualityPreviewController::restore(const std::string& file, std::optional<std::string> fingerprint, int rate,
                                       double position) {
    stop();
    output_ = file;
    renderedFingerprint_ = fingerprint;
    renderedRate_ = rate;
    if (isStale()) {
        error_ = PREVIEW_SETTINGS_CHANGED;
        Q_EMIT changed();
        return;
    }
    const uint64_t token = generation_;
    const uint64_t session = model_.sessionGeneration();
    preparingMonitoring_ = true;
    Q_EMIT changed();
    QPointer<QualityPreviewController> guard(this);
    makePlayer(file, [guard, token, session, position](std::unique_ptr<playback::MonitoredAudioPlayer> player,
                                                       std::optional<std::string> failure) {
        if (!guard) {
            if (player) player->stop();
            return;
        }
        QualityPreviewController& self = *guard;
        const bool own = self.generation_ == token;
        if (failure) {
            if (!own) return;
            self.preparingMonitoring_ = false;
            self.error_ = "Render again to prepare the preview. " + *failure;
            Q_EMIT self.changed();
            return;
        }
        if (!own || self.model_.sessionGeneration() != session || self.isStale()) {
            player->stop();
            if (!own) return;
            self.preparingMonitoring_ = false;
            self.error_ = PREVIEW_SETTINGS_CHANGED;
            Q_EMIT self.changed();
            return;
        }
        player->setCurrentTime(previewRestoredPositionS(position, player->duration()));
        self.attachCallbacks(*player, token);
        self.player_ = std::move(player);
        self.preparingMonitoring_ = false;
        Q_EMIT self.changed();
    });
}

// ---- Page ----

MasterQualityPreview::MasterQualityPreview(document::AppModel& model, tools::ToolWindowStore* toolWindows,
                                           std::optional<tools::ToolWindow> detachedTool, QString closeTitle,
                                           std::function<void()> onClose, QWidget* parent)
    : QWidget(parent),
      model_(model),
      controller_(std::make_unique<QualityPreviewController>(model, toolWindows, detachedTool)),
      onClose_(std::move(onClose)) {
    setObjectName(QStringLiteral("masterQualityPreview"));
    setFocusPolicy(Qt::StrongFocus);
    kit::repaintOnThemeChange(this);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(18);

    auto* header = new QHBoxLayout;
    header->addWidget(new kit::TextLabel(QStringLiteral("Export Quality Preview"),
                                         kit::kitFont(Theme::Typography::dialogTitle), Theme::textPrimary, this));
    header->addStretch(1);
    auto* closeChip = new kit::VelmarChip(closeTitle, QStringLiteral("arrow.left"), kit::VelmarChipKind::quiet, false,
                                          true, std::nullopt, false, this);
    connect(closeChip, &QAbstractButton::clicked, this, [this] { close(); });
    header->addWidget(closeChip);
    column->addLayout(header);

    auto* explanation = new kit::TextLabel(
        QStringLiteral("Hear the current master through the full export processing, including the more accurate Linear "
                       "Phase EQ. Normal playback uses a shorter Linear Phase filter for responsive editing."),
        kit::kitFont(13, QFont::Normal), Theme::textSecondary, this);
    explanation->setWrapping(true);
    column->addWidget(explanation);
    auto* note = new kit::TextLabel(
        QStringLiteral("Uses your current headphone monitoring and output device. Monitoring changes only what you "
                       "hear; exports stay unchanged. Lossy encoding and final bit-depth conversion are not included."),
        kit::kitFont(11, QFont::Normal), Theme::textDim, this);
    note->setWrapping(true);
    column->addWidget(note);

    stale_ = new QWidget(this);
    auto* staleRow = new QHBoxLayout(stale_);
    staleRow->setContentsMargins(0, 0, 0, 0);
    staleRow->addWidget(new kit::GlyphView(QStringLiteral("arrow.clockwise"), 12, Theme::Semantic::warningInk, stale_));
    staleRow->addWidget(new kit::TextLabel(QString::fromUtf8(PREVIEW_SETTINGS_CHANGED),
                                           kit::kitFont(Theme::Typography::supporting), Theme::Semantic::warningInk,
                                           stale_),
                        1);
    column->addWidget(stale_);

    progressRow_ = new QWidget(this);
    auto* progress = new QHBoxLayout(progressRow_);
    progress->setContentsMargins(0, 0, 0, 0);
    progress->addWidget(new kit::Spinner(16, progressRow_));
    progressText_ = new kit::TextLabel(QString(), kit::kitFont(13, QFont::Normal), Theme::textPrimary, progressRow_);
    progress->addWidget(progressText_);
    progress->addStretch(1);
    auto* cancel = new kit::VelmarButton(QStringLiteral("Cancel"), kit::VelmarActionButtonStyle{}, progressRow_);
    connect(cancel, &QAbstractButton::clicked, this, [this] { controller_->stop(); });
    progress->addWidget(cancel);
    column->addWidget(progressRow_);

    transport_ = new QWidget(this);
    auto* transport = new QVBoxLayout(transport_);
    transport->setContentsMargins(0, 0, 0, 0);
    transport->setSpacing(12);
    slider_ = new QSlider(Qt::Horizontal, transport_);
    slider_->setAccessibleName(QStringLiteral("Preview position"));
    slider_->setRange(0, 1000);
    connect(slider_, &QSlider::sliderMoved, this, [this](int value) {
        controller_->seek(previewSliderMaximumS(controller_->duration()) * value / 1000.0);
    });
    transport->addWidget(slider_);
    auto* buttons = new QHBoxLayout;
    play_ = new kit::VelmarButton(QStringLiteral("Play"), kit::VelmarActionButtonStyle{}, transport_);
    connect(play_, &QAbstractButton::clicked, this, [this] { controller_->togglePlayback(); });
    buttons->addWidget(play_);
    kit::TypeStyle digits{11, QFont::Normal};
    digits.monospacedDigits = true;
    time_ = new kit::TextLabel(QString(), kit::kitFont(digits), Theme::textSecondary, transport_);
    buttons->addWidget(time_);
    buttons->addStretch(1);
    renderAgain_ = new kit::VelmarButton(QStringLiteral("Render Again"), kit::VelmarActionButtonStyle{}, transport_);
    connect(renderAgain_, &QAbstractButton::clicked, this, [this] { controller_->render(); });
    buttons->addWidget(renderAgain_);
    transport->addLayout(buttons);
    column->addWidget(transport_);

    renderAndPlay_ = new kit::VelmarButton(QStringLiteral("Render and Play"),
                                           kit::VelmarActionButtonStyle{kit::VelmarChipKind::primary, false}, this);
    connect(renderAndPlay_, &QAbstractButton::clicked, this, [this] { controller_->render(); });
    column->addWidget(renderAndPlay_, 0, Qt::AlignLeft);

    error_ = new kit::TextLabel(QString(), kit::kitFont(11, QFont::Normal), Theme::Semantic::warningInk, this);
    error_->setWrapping(true);
    column->addWidget(error_);
    column->addStretch(1);

    if (!detachedTool) setFixedWidth(740);
    clock_ = new QTimer(this);
    clock_->setInterval(100);
    connect(clock_, &QTimer::timeout, this, [this] { refreshTransport(); });
    connect(controller_.get(), &QualityPreviewController::changed, this, [this] { refresh(); });
    connect(&model_, &document::AppModel::documentChanged, this, [this] { refresh(); });
    refresh();
}

MasterQualityPreview::~MasterQualityPreview() {
    disconnect(&model_, nullptr, this, nullptr);
    disconnect(controller_.get(), nullptr, this, nullptr);
    if (shown_) controller_->disappeared();
}

void MasterQualityPreview::close() {
    controller_->stop();
    if (onClose_) onClose_();
}

void MasterQualityPreview::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Back on screen (a window restored from its icon too): the transport reads the player at
    // once and follows it again.
    onScreen_ = true;
    if (!event->spontaneous() && !shown_) {
        shown_ = true;
        controller_->appeared();
    }
    refresh();
}

void MasterQualityPreview::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    // A minimised window keeps its preview playing, but nothing on screen follows it: the
    // transport's clock rests until the page shows again.
    onScreen_ = false;
    clock_->stop();
    if (event->spontaneous() || !shown_) return;
    shown_ = false;
    controller_->disappeared();
}

void MasterQualityPreview::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        close();
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

void MasterQualityPreview::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), Theme::bg.resolve());
}

QString MasterQualityPreview::actionText() const {
    return progressRow_->isVisibleTo(this) ? progressText_->text() : QString();
}
QString MasterQualityPreview::timeLabel() const { return time_->text(); }
QString MasterQualityPreview::playTitle() const { return play_->text(); }
bool MasterQualityPreview::renderAndPlayEnabled() const {
    return renderAndPlay_->isVisibleTo(this) && renderAndPlay_->isEnabled();
}
bool MasterQualityPreview::renderAgainEnabled() const {
    return renderAgain_->isVisibleTo(this) && renderAgain_->isEnabled();
}
bool MasterQualityPreview::showsStaleLabel() const { return stale_->isVisibleTo(this); }
bool MasterQualityPreview::transportTicking() const { return clock_->isActive(); }
QString MasterQualityPreview::errorText() const { return error_->isVisibleTo(this) ? error_->text() : QString(); }

void MasterQualityPreview::refresh() {
    const QualityPreviewController& c = *controller_;
    stale_->setVisible(c.isStale());
    const bool busy = c.running() || c.preparingMonitoring();
    progressRow_->setVisible(busy);
    progressText_->setText(c.running() ? QStringLiteral("Rendering current master\u2026")
                                       : QStringLiteral("Preparing monitoring\u2026"));
    transport_->setVisible(!busy && c.hasPlayer());
    renderAndPlay_->setVisible(!busy && !c.hasPlayer());
    renderAndPlay_->setEnabled(model_.effectiveInputURL().has_value() && !model_.isWorking() && !model_.isExporting());
    error_->setVisible(c.error().has_value());
    error_->setText(c.error() ? QString::fromStdString(*c.error()) : QString());
    if (onScreen_ && transport_->isVisibleTo(this)) {
        if (!clock_->isActive()) clock_->start();
    } else {
        clock_->stop();
    }
    refreshTransport();
}

void MasterQualityPreview::refreshTransport() {
    const QualityPreviewController& c = *controller_;
    const QString title = c.isPlaying() ? QStringLiteral("Pause") : QStringLiteral("Play");
    if (play_->text() != title) {
        play_->setText(title);
        play_->updateGeometry();
    }
    time_->setText(previewTimeLabel(c.position(), c.duration()));
    if (!slider_->isSliderDown()) {
        const double maximum = previewSliderMaximumS(c.duration());
        slider_->setValue(int(std::lround(std::clamp(c.position() / maximum, 0.0, 1.0) * 1000.0)));
    }
}

}  // namespace velmar::ui::review
