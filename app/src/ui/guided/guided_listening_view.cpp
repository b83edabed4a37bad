#include "ui/guided/guided_listening_view.h"

#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QResizeEvent>
#include <QVBoxLayout>

#include <cstring>

#include "document/app_model.h"
#include "playback/engine/realtime_engine.h"
#include "ui/guided/guided_playback_bar.h"
#include "ui/guided/guided_playback_readout.h"
#include "ui/kit/surfaces.h"
#include "ui/kit/theme.h"
#include "ui/kit/theme_state.h"
#include "ui/kit/tooltips.h"
#include "ui/main/audition_passages.h"
#include "ui/main/listening_note_markers.h"
#include "ui/main/listening_note_markers_binding.h"
#include "ui/viz/engine_player_readings.h"
#include "ui/viz/waveform_view.h"

namespace velmar::ui::guided {

using kit::Theme;

namespace {

constexpr int GUIDED_WAVEFORM_HEIGHT = 108;

// The waveform with its overlays, all filling the row.
class GuidedWaveformRow final : public QWidget {
public:
    explicit GuidedWaveformRow(QWidget* parent) : QWidget(parent) {}

protected:
    void resizeEvent(QResizeEvent*) override {
        for (QObject* child : children()) {
            if (auto* widget = qobject_cast<QWidget*>(child)) widget->setGeometry(rect());
        }
    }
};

}  // namespace

GuidedListeningView::GuidedListeningView(document::AppModel& model, tools::ToolWindowStore* toolWindows,
                                         bool playbackShortcut, QWidget* parent)
    : QWidget(parent), model_(model), readings_(std::make_unique<viz::EnginePlayerReadings>(model.realtimePlayer())) {
    setObjectName(QStringLiteral("guidedListeningArea"));
    setAccessibleName(QStringLiteral("Listen and compare"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    kit::repaintOnThemeChange(this);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    waveformRow_ = new GuidedWaveformRow(this);
    waveformRow_->setObjectName(QStringLiteral("guidedWaveformRow"));
    waveformRow_->setFixedHeight(GUIDED_WAVEFORM_HEIGHT);
    waveform_ = new viz::WaveformView(waveformRow_);
    waveform_->setPlayer(readings_.get());
    waveform_->setProgress(0.0);
    waveform_->setStereoLayout(false);
    waveform_->setUnplayedOpacity(0.38);
    waveform_->setIlluminated(true);
    waveform_->setTimeline(false);
    // The well's fill is opaque under the whole waveform: the moving playhead repaints its strip
    // alone instead of the card (and the Guided card under it) on every tick.
    waveform_->setGround([this] { return groundUnder(waveform_->barField(), waveformGround_); });
    waveform_->setOnSeek([this](double fraction) {
        if (!disabled() && !model_.settings().auditionEditorActive()) model_.realtimePlayer().seek(fraction);
    });
    highlight_ = new main::AuditionRegionHighlight(model_.realtimePlayer(), waveformRow_);
    markersModel_ = new main::AppModelListeningNoteMarkers(model_, toolWindows, this);
    markers_ = new main::ListeningNoteMarkers(markersModel_, waveformRow_);
    overlay_ = new main::PassageSelectionOverlay(model_, waveformRow_);
    kit::tip(waveformRow_, QStringLiteral("The song waveform. Click or drag to seek. A rendered master is shown when "
                                          "available; live playback otherwise uses the source waveform."));
    auto* waveformInset = new QVBoxLayout;
    waveformInset->setContentsMargins(22, 22, 22, 18);
    waveformInset->addWidget(waveformRow_);
    column->addLayout(waveformInset);

    // Empty while the editor is closed, so its insets take no room then.
    auto* editorInset = new QVBoxLayout;
    editorInset->setContentsMargins(22, 0, 22, 0);
    editorBar_ = new main::PassageEditorBar(model_, this);
    editorInset->addWidget(editorBar_);
    column->addLayout(editorInset);

    GuidedPlaybackBar::Options options;
    options.compact = false;
    options.embedded = true;
    options.enablesKeyboardShortcut = playbackShortcut;
    bar_ = new GuidedPlaybackBar(model_, toolWindows, options, this);
    column->addWidget(bar_);
    // The embedded bar paints nothing of its own: its readout lies on the well, and new readings
    // on every tick repaint its figures alone.
    if (GuidedPlaybackReadout* readout = bar_->readout())
        readout->setGround([this, readout] { return groundUnder(readout, readoutGround_); });

    connect(&model_, &document::AppModel::documentChanged, this, [this] { refresh(); });
    connect(&model_.settings(), &settings::SettingsStore::propertyChanged, this, [this](settings::Prop prop) {
        if (prop == settings::Prop::auditionEditorActive) refresh();
    });
    connect(&model_.realtimePlayer(), &playback::RealtimeEngine::playingMasteredChanged, this, [this] { refresh(); });
    connect(&model_.realtimePlayer(), &playback::RealtimeEngine::playingReferenceChanged, this, [this] { refresh(); });
    refresh();
}

GuidedListeningView::~GuidedListeningView() {
    // The view reads the readings until it goes.
    delete waveformRow_;
    waveformRow_ = nullptr;
}

bool GuidedListeningView::disabled() const {
    return !model_.inputURL() || model_.isAnalyzing() || model_.isInitialProcessing() || model_.isSummingStems() ||
           model_.repairPreviewActive();
}

int GuidedListeningView::playbackBarBottom() const { return bar_->geometry().bottom() + 1; }

void GuidedListeningView::refresh() {
    playback::RealtimeEngine& player = model_.realtimePlayer();
    const playback::WaveformPeaks mastered = model_.masteredWave();
    const bool masteredHeard = !player.playingReference() && player.playingMastered();
    const bool masteredPeaks = !mastered.left.empty() || !mastered.right.empty();
    viz::WaveformSamples samples;
    samples.samples = (masteredHeard && masteredPeaks ? mastered : model_.originalWave()).mono();
    waveform_->setSamples(std::move(samples));
    const bool editing = model_.settings().auditionEditorActive();
    waveform_->setSeekEnabled(!disabled() && !editing);
    // While the passage editor is open its overlay takes the waveform instead of the markers.
    markers_->setVisible(!editing);
    highlight_->setVisible(!editing);
    overlay_->setVisible(editing);
    if (editing) overlay_->raise();
}

void GuidedListeningView::setPlaybackPinned(bool pinned) {
    pinned_ = pinned;
    kit::setAccessibilityHidden(bar_, pinned);
}

bool GuidedListeningView::event(QEvent* event) {
    if (event->type() == QEvent::DynamicPropertyChange) {
        const QVariant pinned = property("playbackPinned");
        if (pinned.isValid() && pinned.toBool() != pinned_) setPlaybackPinned(pinned.toBool());
    }
    return QWidget::event(event);
}

void GuidedListeningView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    markers_->raise();
    overlay_->raise();
}

void GuidedListeningView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    paintCard(painter);
}

void GuidedListeningView::paintCard(QPainter& painter) const {
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF shape = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath card;
    card.addRoundedRect(shape, 20, 20);
    painter.fillPath(card, Theme::insetWell.resolve());
    QRadialGradient glow(shape.topRight(), 550);
    QColor tint = Theme::accentEnd.toQColor();
    tint.setAlphaF(0.08);
    glow.setColorAt(0, tint);
    tint.setAlphaF(0);
    glow.setColorAt(1, tint);
    painter.fillPath(card, glow);
    QLinearGradient border(shape.topLeft(), shape.bottomRight());
    border.setColorAt(0, Theme::stroke.resolve());
    QColor end = Theme::hairline.resolve();
    end.setAlphaF(end.alphaF() * 0.3);
    border.setColorAt(1, end);
    painter.setPen(QPen(QBrush(border), 1));
    painter.drawPath(card.translated(0, 0));
}

QImage GuidedListeningView::groundUnder(const QWidget* widget, KeptGround& kept) const {
    const qreal ratio = widget->devicePixelRatioF();
    const GroundKey key{size(),
                        QRect(widget->mapTo(this, QPoint(0, 0)), widget->size()),
                        ratio,
                        Theme::insetWell.resolve().rgba(),
                        Theme::accentEnd.toQColor().rgba(),
                        Theme::stroke.resolve().rgba(),
                        Theme::hairline.resolve().rgba()};
    if (kept.key == key) return kept.picture;
    kept.key = key;
    kept.picture = QImage();
    // Drawn as the card draws itself, each row from the card's left edge on (a gradient's steps
    // along a row count from where the row's fill begins), then the part under the widget kept.
    QImage rows(QSize(qRound((key.area.right() + 1) * ratio), qRound(key.area.height() * ratio)), QImage::Format_RGB32);
    if (rows.isNull() || key.area.left() < 0) return kept.picture;
    rows.setDevicePixelRatio(ratio);
    // Cleared by hand (QImage::fill spreads a tall image over the thread pool); the opaque well
    // covers every pixel kept.
    std::memset(rows.bits(), 0, size_t(rows.sizeInBytes()));
    {
        QPainter painter(&rows);
        painter.translate(0, -key.area.top());
        paintCard(painter);
    }
    kept.picture = rows.copy(QRect(QPoint(qRound(key.area.left() * ratio), 0),
                                   QSize(qRound(key.area.width() * ratio), rows.height())));
    kept.picture.setDevicePixelRatio(ratio);
    return kept.picture;
}

}  // namespace velmar::ui::guided
