#include "ui/headphones/headphone_listening_visual.h"

#include <QHBoxLayout>
#include <QLinearGradient>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <array>
#include <chrono>

#include "playback/engine/realtime_engine.h"
#include "playback/monitoring/headphone_handoff.h"
#include "ui/kit/glyphs.h"
#include "ui/kit/kit_accessibility.h"
#include "ui/kit/surfaces.h"
#include "ui/kit/text.h"
#include "ui/kit/theme.h"
#include "ui/kit/theme_state.h"
#include "ui/kit/tooltips.h"
#include "ui/viz/cached_layer.h"
#include "ui/viz/frame_flush.h"

namespace velmar::ui::headphones {

using kit::Theme;

namespace {

double steadySeconds() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

// The 4-point status dot.
class StatusDot final : public QWidget {
public:
    explicit StatusDot(QWidget* parent) : QWidget(parent) { setFixedSize(4, 4); }
    void setOn(bool on) {
        if (on == on_) return;
        on_ = on;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(on_ ? Theme::positive.resolve() : Theme::textDim.resolve());
        painter.drawEllipse(QRectF(0, 0, 4, 4));
    }

private:
    bool on_ = false;
};

// The card's fill: a gradient from the top-leading to the bottom-trailing corner of its shape.
QLinearGradient cardFill(const QRectF& shape) {
    QLinearGradient fill(shape.topLeft(), shape.bottomRight());
    fill.setColorAt(0, Theme::moduleFill.resolve());
    fill.setColorAt(1, Theme::insetWell.resolve());
    return fill;
}

QRectF cardShape(QSizeF size) { return QRectF(QPointF(0, 0), size).adjusted(0.5, 0.5, -0.5, -0.5); }

}  // namespace

// The drawing with the head badge over it; it draws the frame its card hands it. It repaints 30
// times a second around the pulses, so it paints opaquely: the card's fill under it and the still
// parts of the drawing come from a picture kept until a setting, the size, the place in the card
// or a colour changes; only the pulses and what lies over them are drawn each frame.
class ListeningSpaceView final : public QWidget {
public:
    explicit ListeningSpaceView(QWidget* parent) : QWidget(parent) {
        setFixedHeight(HeadphoneListeningVisual::DRAWING_HEIGHT);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        setAttribute(Qt::WA_OpaquePaintEvent);
        kit::setAccessibilityHidden(this, true);
    }
    // `onTick`: a frame of the display clock, painted in that tick's pass.
    void setFrame(const ListeningSpaceDrawing& frame, bool onTick = false) {
        // A frame of the schedule moves only the pulses: just their discs are painted again, not
        // the whole drawing 30 times a second.
        const std::optional<QRegion> changed = frame.pulseChange(frame_, QSizeF(size()));
        frame_ = frame;
        ++frames_;
        if (!changed)
            update();
        else if (changed->isEmpty())
            return;
        else if (onTick)
            viz::requestFrameThisTurn(this, *changed);
        else
            update(*changed);
    }
    const ListeningSpaceDrawing& frame() const { return frame_; }
    int frames() const { return frames_; }
    int stillDraws() const { return still_.draws(); }

protected:
    void paintEvent(QPaintEvent* event) override {
        QPainter painter(this);
        const QSizeF size(width(), height());
        // The picture reaches back to the card's leading edge: the card's fill is drawn into it
        // as the card draws it, row by row from its edge, since Qt's raster engine steps a
        // gradient along each row from where the row starts and a row started at the drawing's
        // edge would come out a shade apart here and there.
        const int lead = pos().x();
        const QSize picture(lead + width(), height());
        const QImage& still = still_.image(stillKey(), picture, devicePixelRatioF(), [&](QPainter& layer) {
            // Left unclipped: Qt's raster engine blends antialiased edges under no clip as under
            // a clip region of several rectangles (the pulses' repaints), a shade apart from
            // under a single clip rectangle.
            layer.save();
            layer.setRenderHint(QPainter::Antialiasing);
            layer.translate(0, -pos().y());  // the card's coordinates
            const QRectF shape = cardShape(QSizeF(parentWidget()->size()));
            QPainterPath card;
            card.addRoundedRect(shape, 14, 14);
            layer.fillPath(card, cardFill(shape));
            layer.restore();
            layer.translate(lead, 0);
            frame_.drawStill(layer, size, QRegion(rect()));
        });
        // The picture is opaque over the drawing: a copy, clipped to what is repainted.
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        painter.drawImage(QPointF(-lead, 0), still);
        painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
        frame_.drawOverStill(painter, size, event->region());
        // The head badge: a 38-point disc with the headphones symbol.
        const QPointF centre = ListeningSpaceDrawing::head(size);
        const QRectF badge(centre.x() - 19, centre.y() - 19, 38, 38);
        if (!event->region().intersects(badge.adjusted(-2, -2, 2, 2).toAlignedRect())) return;
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setBrush(Theme::moduleFill.resolve());
        QColor ring = Theme::accent.toQColor();
        ring.setAlphaF(frame_.enabled ? 0.4f : 0.18f);
        painter.setPen(QPen(ring, 1));
        painter.drawEllipse(badge.adjusted(0.5, 0.5, -0.5, -0.5));
        const QColor ink = frame_.enabled ? Theme::accent.toQColor() : Theme::textSecondary.resolve();
        kit::Glyphs::paint(painter, QRectF(centre.x() - 9.5, centre.y() - 9.5, 19, 19), QStringLiteral("headphones"),
                           ink);
    }

private:
    // What the kept picture is drawn from besides its size and pixel ratio.
    struct StillKey {
        bool room = false;
        bool imported = false;
        double angle = 0.0;
        double blend = 0.0;
        bool enabled = false;
        QPoint at;  // the drawing's place in the card, whose fill it holds
        QSize card;
        std::array<quint64, 6> colours{};
        bool operator==(const StillKey&) const = default;
    };
    StillKey stillKey() const {
        StillKey key;
        key.room = frame_.room;
        key.imported = frame_.imported;
        key.angle = frame_.angle;
        key.blend = frame_.blend;
        key.enabled = frame_.enabled;
        key.at = pos();
        key.card = parentWidget()->size();
        const QColor colours[6] = {Theme::hairline.resolve(),    Theme::accent.toQColor(),
                                   Theme::accentStart.toQColor(), Theme::accentEnd.toQColor(),
                                   Theme::moduleFill.resolve(),   Theme::insetWell.resolve()};
        for (size_t i = 0; i < key.colours.size(); ++i) key.colours[i] = colours[i].rgba64();
        return key;
    }

    ListeningSpaceDrawing frame_;
    int frames_ = 0;
    viz::CachedLayer<StillKey> still_;
};

HeadphoneListeningVisual::HeadphoneListeningVisual(playback::RealtimeEngine& player, QWidget* parent,
                                                   std::function<double()> now,
                                                   std::shared_ptr<playback::DisplayClockInterface> clock)
    : QWidget(parent),
      player_(player),
      now_(now ? std::move(now) : std::function<double()>(steadySeconds)),
      ticks_(LISTENING_FRAME_SEC, [this](double) { step(); }, std::move(clock)) {
    setObjectName(QStringLiteral("HeadphoneListeningVisual"));
    kit::repaintOnThemeChange(this);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(14, 10, 14, 10);
    row->setSpacing(8);

    auto* texts = new QWidget(this);
    texts->setFixedWidth(TEXT_WIDTH);
    auto* column = new QVBoxLayout(texts);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(7);
    auto* caption = new kit::TextLabel(QStringLiteral("LISTENING SPACE"), kit::kitFont(8, QFont::Bold), Theme::textDim,
                                       texts);
    caption->setTracking(0.9);
    column->addWidget(caption);
    title_ = new kit::TextLabel(QString(), kit::kitFont(13, QFont::DemiBold), Theme::textPrimary, texts);
    title_->setWrapping(true);
    title_->setMaximumLines(2);
    column->addWidget(title_);
    detail_ = new kit::TextLabel(QString(), kit::kitFont(9, QFont::Normal), Theme::textSecondary, texts);
    detail_->setTabularDigits(true);
    column->addWidget(detail_);
    auto* statusRow = new QHBoxLayout;
    statusRow->setSpacing(4);
    auto* dot = new StatusDot(texts);
    dot_ = dot;
    statusRow->addWidget(dot, 0, Qt::AlignVCenter);
    status_ = new kit::TextLabel(QString(), kit::kitFont(8, QFont::Medium), Theme::textSecondary, texts);
    statusRow->addWidget(status_, 1, Qt::AlignVCenter);
    column->addLayout(statusRow);
    row->addWidget(texts, 0, Qt::AlignVCenter);

    drawing_ = new ListeningSpaceView(this);
    row->addWidget(drawing_, 1, Qt::AlignVCenter);

    kit::tip(this, tipText());
    playback::HeadphoneHandoff& headphones = player_.headphones();
    connect(&headphones, &playback::HeadphoneHandoff::setupChanged, this, [this] { refresh(); });
    connect(&headphones, &playback::HeadphoneHandoff::enabledChanged, this, [this] { refresh(); });
    connect(&headphones, &playback::HeadphoneHandoff::statusChanged, this, [this] { refresh(); });
    connect(&player_, &playback::RealtimeEngine::isPlayingChanged, this, [this] { refresh(); });
    connect(&kit::ThemeState::instance(), &kit::ThemeState::changed, this, [this] { refresh(); });
    refresh();
}

HeadphoneListeningVisual::~HeadphoneListeningVisual() = default;

QString HeadphoneListeningVisual::tipText() {
    return QStringLiteral("Illustrates your listening setup. Motion indicates monitored playback, not measured audio "
                          "energy. Imported room geometry is schematic. Monitoring only; exports stay unchanged.");
}

ListeningSpaceInputs HeadphoneListeningVisual::inputs() const {
    const playback::HeadphoneHandoff& headphones = player_.headphones();
    ListeningSpaceInputs in;
    if (headphones.importedRoom()) in.importedName = headphones.importedRoom()->name;
    in.roomID = headphones.room().id;
    in.roomName = headphones.room().name;
    in.roomSpeakerAngle = headphones.room().speakerAngle;
    in.roomMeasured = headphones.room().isMeasured();
    in.speakerSetup = headphones.speakerSetup();
    in.enabled = headphones.enabled();
    in.playing = player_.isPlaying();
    in.reconfiguring = headphones.reconfiguring();
    in.roomMix = headphones.roomMix();
    in.crossfeed = headphones.crossfeed();
    return in;
}

bool HeadphoneListeningVisual::animating() const { return animating(inputs()); }

bool HeadphoneListeningVisual::animating(const ListeningSpaceInputs& in) const {
    return in.enabled && in.playing && visible_ && !in.reconfiguring && !kit::ThemeState::instance().reduceMotion();
}

ListeningSpaceDrawing HeadphoneListeningVisual::drawing() const { return drawing_->frame(); }

QString HeadphoneListeningVisual::title() const { return title_->text(); }

QString HeadphoneListeningVisual::detail() const { return detail_->text(); }

QString HeadphoneListeningVisual::status() const { return status_->text(); }

int HeadphoneListeningVisual::frameCount() const { return drawing_->frames(); }

int HeadphoneListeningVisual::stillDraws() const { return drawing_->stillDraws(); }

QWidget* HeadphoneListeningVisual::drawingView() const { return drawing_; }

void HeadphoneListeningVisual::refresh() {
    const ListeningSpaceInputs in = inputs();
    title_->setText(in.title());
    detail_->setText(in.detail());
    status_->setText(in.status());
    static_cast<StatusDot*>(dot_)->setOn(in.enabled);
    kit::setKitAccessibleValue(this, in.accessibleValue());
    setAccessibleName(QStringLiteral("Listening space illustration"));
    drawing_->setFrame(ListeningSpaceDrawing::make(in, animating(), now_()));
    updateSchedule();
}

void HeadphoneListeningVisual::updateSchedule() {
    if (animating())
        ticks_.start();
    else
        ticks_.stop();
}

void HeadphoneListeningVisual::step() {
    const ListeningSpaceInputs in = inputs();
    if (!animating(in)) {
        ticks_.stop();
        return;
    }
    drawing_->setFrame(ListeningSpaceDrawing::make(in, true, now_()), true);
}

void HeadphoneListeningVisual::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    visible_ = true;
    refresh();
}

void HeadphoneListeningVisual::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    visible_ = false;
    refresh();
}

void HeadphoneListeningVisual::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF shape = cardShape(QSizeF(size()));
    QPainterPath card;
    card.addRoundedRect(shape, 14, 14);
    painter.fillPath(card, cardFill(shape));
    painter.setPen(QPen(Theme::stroke.resolve(), 1));
    painter.drawPath(card);
}

}  // namespace velmar::ui::headphones
