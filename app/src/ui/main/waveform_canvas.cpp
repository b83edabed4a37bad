#include "ui/main/waveform_canvas.h"

#include <QEvent>

#include <QCoreApplication>
#include <QGraphicsOpacityEffect>
#include <QImage>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

#include "ui/kit/glyphs.h"
#include "ui/kit/text.h"
#include "ui/kit/theme.h"
#include "ui/kit/theme_state.h"
#include "ui/main/listening_note_markers.h"
#include "ui/viz/repair_minimap_rules.h"
#include "ui/viz/repair_region_overlay.h"
#include "ui/viz/repair_spectrogram_view.h"
#include "ui/viz/spectral_selection_overlay.h"
#include "ui/viz/waveform_view.h"

namespace velmar::ui::main {

using kit::Theme;

const QString WaveformCanvasLayers::DROP_TEXT = QStringLiteral("Drop an audio file or click to browse");
const QString WaveformCanvasLayers::READING_TEXT = QStringLiteral("Reading waveform\u2026");
const QString WaveformCanvasLayers::TOOLBAR_REASON =
    QStringLiteral("Switch to Mastered to use Repair on the working source.");

bool WaveformCanvasLayers::hasPeaks(const playback::WaveformPeaks& peaks) {
    return !peaks.left.empty() || !peaks.right.empty();
}

WaveformCanvasLayers WaveformCanvasLayers::of(const WaveformCanvasInputs& in) {
    WaveformCanvasLayers out;
    const bool mastered = in.auditioningMastered;
    out.repairActive = mastered && in.repairMode;
    // Both bounds exclusive: a window reaching 0.0001 and 0.9999 is the whole song.
    out.zoomed = in.repairViewStart > ZOOM_EPSILON || in.repairViewEnd < 1.0 - ZOOM_EPSILON;
    out.fadesEditable = mastered && !in.repairMode && !in.auditionEditorActive;
    out.height = in.compact ? COMPACT_HEIGHT : FULL_HEIGHT;
    out.spectrogramTop = in.compact ? 0 : TOOLBAR_TOP + TOOLBAR_HEIGHT + SPECTROGRAM_GAP;

    if (!hasPeaks(in.displayWave)) {
        out.base = Base::placeholder;
        out.placeholderText = in.hasInput ? READING_TEXT : DROP_TEXT;
    } else if (out.repairActive && in.repairShowSpectrogram) {
        out.base = Base::spectrogram;
    } else {
        out.base = Base::waveform;
    }

    out.passagesShown = !out.repairActive && in.playbackSource != model::PlaybackSource::reference;
    out.passageEditorShown = out.passagesShown && in.auditionEditorActive;
    out.notesTakeInput = out.passagesShown && !in.auditionEditorActive;

    const bool fadeOverlayShown = !in.compact && mastered;
    out.fadeOpacity = !fadeOverlayShown ? 0.0 : (out.fadesEditable ? 1.0 : 0.32);
    // Handles that are not drawn never take the pointer (the compact layout hides them).
    out.fadeInput = fadeOverlayShown && out.fadesEditable;
    out.repairRegionOpacity = out.repairActive ? 1.0 : 0.0;
    out.repairRegionInput = out.repairActive && !(in.repairShowSpectrogram && in.spectralSelection);
    out.spectralSelectionShown = out.base == Base::spectrogram && in.spectralSelection;
    out.scrollZoom = out.repairActive;
    out.toolbarOpacity = !in.repairMode ? 0.0 : (mastered ? 1.0 : 0.45);
    out.toolbarInput = in.repairMode && mastered;
    if (!mastered) out.toolbarDisabledReason = TOOLBAR_REASON;

    const bool windowed = out.repairActive && out.zoomed && in.repairViewEnd > in.repairViewStart;
    const bool zoomDetail = windowed && hasPeaks(in.repairZoomWave);
    out.samples.samples = in.displayWave.mono();
    if (windowed) out.window = viz::WaveformWindow{in.repairViewStart, in.repairViewEnd};
    if (zoomDetail) out.samples.detail = in.repairZoomWave.mono();
    if (!in.compact) {
        out.samples.left = in.displayWave.left;
        out.samples.right = in.displayWave.right;
        if (zoomDetail) {
            out.samples.detailLeft = in.repairZoomWave.left;
            out.samples.detailRight = in.repairZoomWave.right;
        }
    }
    if (out.repairActive && in.repairPreviewActive) out.previewSeconds = in.repairPreviewProgress;
    out.stereoLayout = !in.compact;
    out.seekEnabled = !out.repairActive && !in.auditionEditorActive;
    out.unplayedOpacity = in.compact ? 0.42 : 0.24;
    out.illuminated = in.compact;
    out.timeline = in.compact && in.studioWorkspaceVisible && !in.detachedRepair;
    out.channelBadges = !in.compact;
    // The overlays lie over the picture as drawn, so a drag or a click lands on the audio under the
    // pointer: beside the L/R badge column while the waveform shows its two lanes, beside the same
    // column left free by the spectrogram card in the full layout, and across the whole width
    // otherwise. The stored compact choice alone says nothing of this: with the repair tool shown
    // inline the waveform is not compact while that choice is.
    const bool besideBadges = out.base == Base::waveform
                                  ? viz::WaveformBarLayout::stereoLanes(out.samples, out.stereoLayout)
                                  : !in.compact;
    out.overlayInset = besideBadges ? OVERLAY_INSET : 0.0;
    return out;
}

WaveformScrollZoom::Action WaveformScrollZoom::of(double deltaX, double deltaY, bool precise, bool zoomModifier,
                                                  double x, double width) {
    Action action;
    if (!std::isfinite(deltaX) || !std::isfinite(deltaY)) return action;
    if (zoomModifier && std::abs(deltaY) > 0.01) {
        action.kind = Action::Kind::zoom;
        action.value = std::exp(deltaY * (precise ? 0.004 : 0.12));
        const double f = width > 0 && std::isfinite(x) ? x / width : 0.0;
        action.pivot = std::clamp(std::isfinite(f) ? f : 0.0, 0.0, 1.0);
        return action;
    }
    if (std::abs(deltaX) > 1.4 * std::abs(deltaY)) {
        action.kind = Action::Kind::pan;
        action.value = -deltaX * (precise ? 0.0016 : 0.06);
    }
    return action;
}

// ---------------------------------------------------------------------------------------------

WaveformOverlayStandIn::WaveformOverlayStandIn(const QString& name, QWidget* parent) : QWidget(parent) {
    setObjectName(name);
    setAttribute(Qt::WA_NoSystemBackground);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void WaveformOverlayStandIn::setTakesInput(bool takes) {
    takesInput_ = takes;
    follow();
}

void WaveformOverlayStandIn::setContent(QWidget* content) {
    if (content_ == content) return;
    delete content_;
    content_ = content;
    if (content_) {
        content_->setParent(this);
        content_->setGeometry(rect());
        content_->show();
    }
    follow();
}

void WaveformOverlayStandIn::resizeEvent(QResizeEvent*) {
    if (content_) content_->setGeometry(rect());
}

void WaveformOverlayStandIn::follow() {
    // Without a view there is nothing to press: every event reaches the layers below.
    setAttribute(Qt::WA_TransparentForMouseEvents, !(content_ && takesInput_));
}

void WaveformOverlayStandIn::setPaintedOpacity(double opacity) {
    opacity_ = opacity;
    setVisible(opacity > 0.0);
}

WaveformPassageLayer::WaveformPassageLayer(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("passageLayer"));
    setAttribute(Qt::WA_NoSystemBackground);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void WaveformPassageLayer::setContent(QWidget* content) {
    delete content_;
    content_ = content;
    if (content) {
        content->setParent(this);
        content->setGeometry(rect());
        content->show();
        content->installEventFilter(this);
    }
    follow();
}

void WaveformPassageLayer::setShown(bool shown) {
    shown_ = shown;
    follow();
}

void WaveformPassageLayer::follow() {
    setVisible(shown_ && !(content_ && content_->property(SHOWS_NOTHING).toBool()));
}

bool WaveformPassageLayer::eventFilter(QObject* watched, QEvent* event) {
    if (watched == content_ && event->type() == QEvent::DynamicPropertyChange &&
        static_cast<QDynamicPropertyChangeEvent*>(event)->propertyName() == SHOWS_NOTHING)
        follow();
    return QWidget::eventFilter(watched, event);
}

void WaveformPassageLayer::setTakesInput(bool takes) {
    takesInput_ = takes;
    // An empty layer never takes the pointer.
    setAttribute(Qt::WA_TransparentForMouseEvents, !(takes && content_));
}

void WaveformPassageLayer::resizeEvent(QResizeEvent*) {
    if (content_) content_->setGeometry(rect());
}

namespace {

// The base while no waveform exists: the download symbol in the accent gradient over one line;
// the whole rectangle opens the audio panel.
class WaveformCanvasPlaceholder final : public QWidget {
public:
    WaveformCanvasPlaceholder(std::function<void()> open, QWidget* parent) : QWidget(parent), open_(std::move(open)) {
        setObjectName(QStringLiteral("waveformPlaceholder"));
        setCursor(Qt::PointingHandCursor);
        kit::repaintOnThemeChange(this);
    }
    void setText(const QString& text) {
        if (text_ == text) return;
        text_ = text;
        setAccessibleName(text);
        update();
    }

protected:
    void mouseReleaseEvent(QMouseEvent* event) override {
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && open_) open_();
    }
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QFont font = kit::kitFont(12, QFont::Normal);
        const QFontMetricsF metrics(font);
        // The symbol only when the frame has room for it above the line (not in the 48-high strip).
        const bool symbol = height() >= 26 + 6 + metrics.height() + 8;
        const double total = (symbol ? 26 + 6 : 0) + metrics.height();
        double y = (height() - total) / 2;
        if (symbol) {
            const QRectF box((width() - 26) / 2.0, y, 26, 26);
            QImage glyph(26, 26, QImage::Format_ARGB32_Premultiplied);
            glyph.fill(Qt::transparent);
            {
                QPainter g(&glyph);
                g.setRenderHint(QPainter::Antialiasing);
                kit::Glyphs::paint(g, QRectF(0, 0, 26, 26), QStringLiteral("arrow.down.circle"), Qt::white);
                g.setCompositionMode(QPainter::CompositionMode_SourceIn);
                QLinearGradient gradient(0, 0, 26, 0);
                gradient.setColorAt(0, Theme::accentStart.toQColor());
                gradient.setColorAt(0.5, Theme::accentMid.toQColor());
                gradient.setColorAt(1, Theme::accentEnd.toQColor());
                g.fillRect(QRectF(0, 0, 26, 26), gradient);
            }
            painter.drawImage(box.topLeft(), glyph);
            y += 26 + 6;
        }
        painter.setFont(font);
        painter.setPen(Theme::textSecondary.resolve());
        painter.drawText(QRectF(0, y, width(), metrics.height()), Qt::AlignCenter, text_);
    }

private:
    std::function<void()> open_;
    QString text_;
};

}  // namespace

// ---------------------------------------------------------------------------------------------

WaveformCanvas::WaveformCanvas(viz::PlayerReadings* readings, WaveformCanvasActions actions, QWidget* parent)
    : QWidget(parent), readings_(readings), actions_(std::move(actions)) {
    setObjectName(QStringLiteral("waveformCanvas"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);

    placeholder_ = new WaveformCanvasPlaceholder(
        [this] {
            if (actions_.openAudio) actions_.openAudio();
        },
        this);
    view_ = new viz::WaveformView(this);
    view_->setProgress(0.0);
    view_->setOnSeek([this](double fraction) {
        if (actions_.seek) actions_.seek(fraction);
    });
    spectrogram_ = new viz::RepairSpectrogramView(this);
    spectrogram_->setPlayer(readings_);
    spectral_ = new viz::SpectralSelectionOverlay(
        {[this] {
             if (actions_.checkpoint) actions_.checkpoint();
         },
         [this](const viz::SpectralSelectionOverlay::Written& w) {
             if (actions_.writeSpectralSelection) actions_.writeSpectralSelection(w.start, w.end, w.lowHz, w.highHz, w.amount);
         }},
        this);
    passages_ = new WaveformPassageLayer(this);
    notes_ = new ListeningNoteMarkers(nullptr, this);
    fades_ = new kit::FadeEnvelopeOverlay(this);
    fades_->setObjectName(QStringLiteral("fadeEnvelopeOverlay"));
    fadeEffect_ = new QGraphicsOpacityEffect(fades_);
    fadeEffect_->setEnabled(false);
    fades_->setGraphicsEffect(fadeEffect_);
    fades_->installEventFilter(this);
    connect(fades_, &kit::FadeEnvelopeOverlay::editStarted, this, [this] {
        if (actions_.checkpoint) actions_.checkpoint();
    });
    connect(fades_, &kit::FadeEnvelopeOverlay::valueEdited, this,
            [this](kit::FadeEnvelopeOverlay::Handle handle, double value) {
                if (actions_.editFade) actions_.editFade(handle, value);
            });
    repairRegion_ = new viz::RepairRegionOverlay(
        {[this] {
             if (actions_.checkpoint) actions_.checkpoint();
         },
         [this](double seconds) {
             if (actions_.seekRepair) actions_.seekRepair(seconds);
         },
         [this](double start, double end) {
             if (actions_.setRepairSelection) actions_.setRepairSelection(start, end);
         }},
        this);
    toolbar_ = new WaveformOverlayStandIn(QStringLiteral("repairToolbar"), this);
    setInputs(inputs_);
}

void WaveformCanvas::setNoteMarkersModel(ListeningNoteMarkersModel* model) { notes_->setModel(model); }

void WaveformCanvas::setPassageLayerContent(QWidget* content) {
    passages_->setContent(content);
    passages_->setTakesInput(layers_.passageEditorShown);
}

double WaveformCanvas::fadeOpacity() const { return fades_->isHidden() ? 0.0 : layers_.fadeOpacity; }

void WaveformCanvas::setInputs(const WaveformCanvasInputs& inputs) {
    if (applied_ && inputs == inputs_) return;
    inputs_ = inputs;
    layers_ = WaveformCanvasLayers::of(inputs_);
    applied_ = true;
    apply();
}

void WaveformCanvas::apply() {
    const WaveformCanvasLayers& l = layers_;
    setFixedHeight(int(l.height));

    static_cast<WaveformCanvasPlaceholder*>(placeholder_)->setText(l.placeholderText);
    placeholder_->setVisible(l.base == WaveformCanvasLayers::Base::placeholder);
    spectrogram_->setVisible(l.base == WaveformCanvasLayers::Base::spectrogram);
    const double seconds = std::max(inputs_.duration, 0.0);
    const double viewStart = inputs_.repairViewStart * seconds;
    const double viewEnd = inputs_.repairViewEnd * seconds;
    const std::optional<double> playhead =
        inputs_.repairPreviewActive ? std::optional<double>(inputs_.repairPreviewProgress) : std::nullopt;
    spectrogram_->setSpectrogram(inputs_.repairSpectrogram);
    spectrogram_->setLoading(inputs_.repairSpectrogramLoading);
    spectrogram_->setWindow(viewStart, viewEnd);
    spectrogram_->setOutline(inputs_.repairSelectionStart, inputs_.repairSelectionEnd);
    spectrogram_->setPlayhead(playhead);
    if (l.base == WaveformCanvasLayers::Base::spectrogram) {
        // The zoomed window's own waveform while zoomed, else the whole track's.
        const bool zoomed = inputs_.repairViewStart > 0.0001 || inputs_.repairViewEnd < 0.9999;
        const playback::WaveformPeaks& outline =
            zoomed && WaveformCanvasLayers::hasPeaks(inputs_.repairZoomWave) ? inputs_.repairZoomWave : inputs_.displayWave;
        spectrogram_->setWave(viz::RepairMinimapRules::downsample(outline.mono(), int(viz::RepairSpectrogramView::WAVE_POINTS)));
    }
    spectral_->setVisible(l.spectralSelectionShown);
    viz::SpectralSelectionOverlay::Inputs spectral;
    if (inputs_.repairSpectrogram) {
        spectral.fMin = inputs_.repairSpectrogram->fMin;
        spectral.fMax = inputs_.repairSpectrogram->fMax;
    }
    spectral.viewStart = viewStart;
    spectral.viewEnd = viewEnd;
    spectral.selectionStart = inputs_.repairSelectionStart;
    spectral.selectionEnd = inputs_.repairSelectionEnd;
    spectral.spectralLow = inputs_.spectralLow;
    spectral.spectralHigh = inputs_.spectralHigh;
    spectral.spectralAmount = inputs_.spectralAmount;
    spectral_->setInputs(spectral);
    view_->setVisible(l.base == WaveformCanvasLayers::Base::waveform);
    // The view keeps its own pictures: an unchanged argument costs nothing.
    view_->setSamples(l.samples);
    view_->setStereoLayout(l.stereoLayout);
    view_->setPlayer(readings_);
    view_->setPreviewSeconds(l.previewSeconds);
    view_->setWindow(l.window);
    view_->setSeekEnabled(l.seekEnabled);
    view_->setUnplayedOpacity(l.unplayedOpacity);
    view_->setIlluminated(l.illuminated);
    view_->setTimeline(l.timeline);
    view_->setChannelMute(inputs_.channelMute);
    if (l.channelBadges) {
        view_->setOnToggleChannelMute([this](model::OutputChannelMute side) {
            if (actions_.toggleChannelMute) actions_.toggleChannelMute(side);
        });
    } else {
        view_->setOnToggleChannelMute({});
    }

    passages_->setShown(l.passagesShown);
    passages_->setTakesInput(l.passageEditorShown);
    notes_->setVisible(l.passagesShown);
    notes_->setTakesInput(l.notesTakeInput);

    fades_->setEnvelope(inputs_.fades);
    fades_->setDuration(inputs_.duration);
    fades_->setVisible(l.fadeOpacity > 0.0);
    fadeEffect_->setOpacity(l.fadeOpacity);
    fadeEffect_->setEnabled(l.fadeOpacity > 0.0 && l.fadeOpacity < 1.0);
    fades_->setAttribute(Qt::WA_TransparentForMouseEvents, !l.fadeInput);
    for (auto handle : {kit::FadeEnvelopeOverlay::Handle::fadeIn, kit::FadeEnvelopeOverlay::Handle::fadeOut,
                        kit::FadeEnvelopeOverlay::Handle::fadeInCurve, kit::FadeEnvelopeOverlay::Handle::fadeOutCurve,
                        kit::FadeEnvelopeOverlay::Handle::trimStart, kit::FadeEnvelopeOverlay::Handle::trimEnd}) {
        if (QWidget* h = fades_->handle(handle)) h->setAttribute(Qt::WA_TransparentForMouseEvents, !l.fadeInput);
    }

    repairRegion_->setInputs({inputs_.repairSelectionStart, inputs_.repairSelectionEnd, inputs_.duration, viewStart,
                              viewEnd, playhead});
    repairRegion_->setVisible(l.repairRegionOpacity > 0.0);
    repairRegion_->setAttribute(Qt::WA_TransparentForMouseEvents, !l.repairRegionInput);
    toolbar_->setPaintedOpacity(l.toolbarOpacity);
    toolbar_->setTakesInput(l.toolbarInput);
    toolbar_->setEnabled(!l.toolbarDisabledReason);
    toolbar_->setAccessibleDescription(l.toolbarDisabledReason.value_or(QString()));
    placeLayers();
}

void WaveformCanvas::placeLayers() {
    static_assert(WaveformCanvasLayers::OVERLAY_INSET == viz::WaveformView::BADGE_COLUMN + viz::WaveformView::SPACING);
    const QRect whole = rect();
    const int overlayWidth = std::max(0, width() - int(layers_.overlayInset));
    placeholder_->setGeometry(whole);
    view_->setGeometry(whole);
    const int spectrogramTop = std::min(layers_.spectrogramTop, height());
    spectrogram_->setGeometry(
        QRect(0, spectrogramTop, std::max(0, width() - (inputs_.compact ? 0 : int(WaveformCanvasLayers::OVERLAY_INSET))),
              height() - spectrogramTop));
    spectral_->setGeometry(spectrogram_->geometry());
    const QRect overlay(0, 0, overlayWidth, height());
    passages_->setGeometry(overlay);
    notes_->setGeometry(overlay);
    fades_->setGeometry(overlay);
    repairRegion_->setGeometry(overlay);
    toolbar_->setGeometry(QRect(10, WaveformCanvasLayers::TOOLBAR_TOP, std::max(0, width() - 20),
                                WaveformCanvasLayers::TOOLBAR_HEIGHT));
    // Back to front, in the fixed order.
    placeholder_->lower();
    for (QWidget* layer : {static_cast<QWidget*>(view_), static_cast<QWidget*>(spectrogram_),
                           static_cast<QWidget*>(spectral_), static_cast<QWidget*>(passages_),
                           static_cast<QWidget*>(notes_), static_cast<QWidget*>(fades_),
                           static_cast<QWidget*>(repairRegion_), static_cast<QWidget*>(toolbar_)}) {
        layer->raise();
    }
}

QSize WaveformCanvas::sizeHint() const { return {600, int(layers_.height)}; }
QSize WaveformCanvas::minimumSizeHint() const { return {120, int(layers_.height)}; }

void WaveformCanvas::resizeEvent(QResizeEvent*) { placeLayers(); }

bool WaveformCanvas::eventFilter(QObject* watched, QEvent* event) {
    if (watched != fades_) return QWidget::eventFilter(watched, event);
    const QEvent::Type type = event->type();
    if (type != QEvent::MouseButtonPress && type != QEvent::MouseMove && type != QEvent::MouseButtonRelease &&
        type != QEvent::MouseButtonDblClick) {
        return QWidget::eventFilter(watched, event);
    }
    auto* mouse = static_cast<QMouseEvent*>(event);
    const QPointF inCanvas = fades_->mapTo(this, mouse->position());
    if (type == QEvent::MouseButtonPress || type == QEvent::MouseButtonDblClick || !pointerTarget_) {
        QWidget* below = nullptr;
        // A note marker under the pointer takes it before the waveform.
        if (notes_->isVisible() && !notes_->testAttribute(Qt::WA_TransparentForMouseEvents)) {
            below = notes_->childAt(notes_->mapFrom(this, inCanvas.toPoint()));
        }
        if (!below && placeholder_->isVisible()) {
            below = placeholder_;
        } else if (!below && view_->isVisible()) {
            below = view_->childAt(view_->mapFrom(this, inCanvas.toPoint()));
            if (!below) below = view_;
        }
        pointerTarget_ = below;
    }
    if (!pointerTarget_) return false;
    QWidget* target = pointerTarget_;
    const QPointF local = target->mapFrom(this, inCanvas);
    QMouseEvent forwarded(type, local, mouse->globalPosition(), mouse->button(), mouse->buttons(), mouse->modifiers());
    QCoreApplication::sendEvent(target, &forwarded);
    if (type == QEvent::MouseButtonRelease) pointerTarget_.clear();
    return true;
}

RepairScrollCatcher::RepairScrollCatcher(std::function<bool()> active, std::function<void(double, double)> zoom,
                                         std::function<void(double)> pan, QObject* parent)
    : QObject(parent), active_(std::move(active)), zoom_(std::move(zoom)), pan_(std::move(pan)) {}

bool RepairScrollCatcher::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::Wheel || !active_ || !active_()) return false;
    auto* view = qobject_cast<QWidget*>(watched);
    if (!view) return false;
    auto* wheel = static_cast<QWheelEvent*>(event);
    const bool precise = !wheel->pixelDelta().isNull();
    const double dx = precise ? wheel->pixelDelta().x() : wheel->angleDelta().x() / 120.0;
    const double dy = precise ? wheel->pixelDelta().y() : wheel->angleDelta().y() / 120.0;
    const auto action = WaveformScrollZoom::of(dx, dy, precise, wheel->modifiers().testFlag(Qt::ControlModifier),
                                               wheel->position().x(), view->width());
    switch (action.kind) {
    case WaveformScrollZoom::Action::Kind::zoom:
        if (zoom_) zoom_(action.value, action.pivot);
        return true;
    case WaveformScrollZoom::Action::Kind::pan:
        if (pan_) pan_(action.value);
        return true;
    case WaveformScrollZoom::Action::Kind::none: return false;
    }
    return false;
}

void WaveformCanvas::wheelEvent(QWheelEvent* event) {
    if (!layers_.scrollZoom || !actions_.repairZoomActive || !actions_.repairZoomActive()) {
        event->ignore();
        return;
    }
    const bool precise = !event->pixelDelta().isNull();
    const double dx = precise ? event->pixelDelta().x() : event->angleDelta().x() / 120.0;
    const double dy = precise ? event->pixelDelta().y() : event->angleDelta().y() / 120.0;
    const auto action = WaveformScrollZoom::of(dx, dy, precise, event->modifiers().testFlag(Qt::ControlModifier),
                                               event->position().x(), std::max(0.0, width() - layers_.overlayInset));
    switch (action.kind) {
    case WaveformScrollZoom::Action::Kind::zoom:
        if (actions_.zoomRepair) actions_.zoomRepair(action.value, action.pivot);
        event->accept();
        return;
    case WaveformScrollZoom::Action::Kind::pan:
        if (actions_.panRepair) actions_.panRepair(action.value);
        event->accept();
        return;
    case WaveformScrollZoom::Action::Kind::none: event->ignore(); return;
    }
}

}  // namespace velmar::ui::main
