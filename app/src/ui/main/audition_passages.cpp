#include "ui/main/audition_passages.h"

#include <QAccessible>
#include <QAccessibleValueInterface>
#include <QAccessibleWidget>
#include <QHBoxLayout>
#include <QFrame>
#include <QLineEdit>
#include <QMenu>
#include <QScrollArea>
#include <QMouseEvent>
#include <QResizeEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

#include "document/app_model.h"
#include "model/documents/listening_note.h"
#include "playback/engine/realtime_engine.h"
#include "ui/kit/buttons.h"
#include "ui/kit/glyph_view.h"
#include "ui/kit/surfaces.h"
#include "ui/kit/text.h"
#include "ui/kit/theme.h"
#include "ui/kit/theme_state.h"
#include "ui/main/waveform_canvas.h"

namespace velmar::ui::main {

using kit::Theme;
using model::AuditionRegion;

namespace passage_geometry {

double timeAt(double x, double width, double duration) {
    if (!std::isfinite(x) || !std::isfinite(width) || !(width > 0.0) || !std::isfinite(duration) ||
        !(duration > 0.0)) {
        return 0.0;
    }
    return std::min(std::max(duration * x / width, 0.0), duration);
}

std::optional<std::pair<double, double>> dragSpan(double origin, double current, double duration) {
    if (!std::isfinite(origin) || !std::isfinite(current) || !std::isfinite(duration) ||
        duration < AuditionRegion::MIN_LENGTH_SECONDS) {
        return std::nullopt;
    }
    const double start =
        std::max(std::min(std::min(current, origin), duration - AuditionRegion::MIN_LENGTH_SECONDS), 0.0);
    const double end = std::min(std::max(start + AuditionRegion::MIN_LENGTH_SECONDS, std::max(origin, current)), duration);
    return std::make_pair(start, end);
}

std::optional<std::pair<double, double>> highlightFractions(const std::optional<AuditionRegion>& region,
                                                            double duration) {
    if (!region || !(duration > 0.0) || !std::isfinite(duration)) return std::nullopt;
    const double s = std::isfinite(region->start) ? std::clamp(region->start / duration, 0.0, 1.0) : 0.0;
    const double rawEnd = std::isfinite(region->end) ? region->end / duration : s;
    const double e = std::min(std::max(rawEnd, s), 1.0);
    return std::make_pair(s, e);
}

PassageForm newPassageAt(std::size_t savedCount, double progress, double duration) {
    const double d = std::isfinite(duration) && duration > 0.0 ? duration : 0.0;
    double t = std::isfinite(progress) ? progress * d : 0.0;
    t = std::clamp(t, 0.0, std::max(d - AuditionRegion::MIN_LENGTH_SECONDS, 0.0));
    const auto tenth = [](double v) { return std::floor(v * 10.0) / 10.0; };
    return {QStringLiteral("Passage ") + QString::number(savedCount + 1),
            QString::fromStdString(model::AuditionTime::format(tenth(t))),
            QString::fromStdString(model::AuditionTime::format(tenth(std::min(t + 10.0, d))))};
}

std::optional<std::pair<double, double>> proposedSpan(const QString& start, const QString& end, double duration) {
    const std::optional<double> s = model::AuditionTime::parse(start.toStdString());
    const std::optional<double> e = model::AuditionTime::parse(end.toStdString());
    if (!s || !e) return std::nullopt;
    if (!(*e <= duration) || !(*e - *s >= AuditionRegion::MIN_LENGTH_SECONDS)) return std::nullopt;
    return std::make_pair(*s, *e);
}

int passageListHeight(std::size_t count) { return int(std::min<std::size_t>(count * 64, 240)); }

QString spanText(const AuditionRegion& region) {
    return QString::fromStdString(model::AuditionTime::format(region.start)) + QStringLiteral(" \u2013 ") +
           QString::fromStdString(model::AuditionTime::format(region.end));
}

}  // namespace passage_geometry

namespace {

QColor passage_accent(double opacity) {
    QColor color = Theme::accent.toQColor();
    color.setAlphaF(color.alphaF() * opacity);
    return color;
}


}  // namespace

// ---- AuditionRegionHighlight ----

AuditionRegionHighlight::AuditionRegionHighlight(playback::RealtimeEngine& player, QWidget* parent)
    : QWidget(parent), player_(player) {
    setObjectName(QStringLiteral("auditionRegionHighlight"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    kit::repaintOnThemeChange(this);
    connect(&player_, &playback::RealtimeEngine::auditionRegionChanged, this, [this] { update(); });
    connect(&player_, &playback::RealtimeEngine::durationChanged, this, [this] { update(); });
}

bool AuditionRegionHighlight::marks() const {
    return passage_geometry::highlightFractions(player_.auditionRegion(), player_.duration()).has_value();
}

QRectF AuditionRegionHighlight::band() const {
    const auto fractions = passage_geometry::highlightFractions(player_.auditionRegion(), player_.duration());
    if (!fractions) return {};
    const double w = width();
    return QRectF(fractions->first * w, 0, (fractions->second - fractions->first) * w, height());
}

void AuditionRegionHighlight::paintEvent(QPaintEvent*) {
    const QRectF shape = band();
    if (shape.isEmpty()) return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(shape, 4, 4);
    painter.fillPath(path, passage_accent(0.1));
    QPainterPath inner;
    inner.addRoundedRect(shape.adjusted(0.5, 0.5, -0.5, -0.5), 3.5, 3.5);
    painter.setPen(QPen(passage_accent(0.5), 1));
    painter.drawPath(inner);
}

// ---- PassageSelectionOverlay ----

namespace {

// A handle's accessibility element: it paints nothing and lets the pointer through to the
// overlay, which draws and drags the handle.
class PassageEdgeHandle final : public QWidget {
public:
    PassageEdgeHandle(PassageSelectionOverlay& overlay, PassageSelectionOverlay::Edge edge)
        : QWidget(&overlay), overlay_(overlay), edge_(edge) {
        setObjectName(edge == PassageSelectionOverlay::Edge::start ? QStringLiteral("passageStartHandle")
                                                                   : QStringLiteral("passageEndHandle"));
        setAccessibleName(title());
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
    }
    QString title() const {
        return edge_ == PassageSelectionOverlay::Edge::start ? QStringLiteral("Passage start") : QStringLiteral("Passage end");
    }
    PassageSelectionOverlay& overlay() const { return overlay_; }
    PassageSelectionOverlay::Edge edge() const { return edge_; }

private:
    PassageSelectionOverlay& overlay_;
    PassageSelectionOverlay::Edge edge_;
};

class PassageEdgeAccessibility final : public QAccessibleWidget, public QAccessibleValueInterface {
public:
    explicit PassageEdgeAccessibility(PassageEdgeHandle* handle) : QAccessibleWidget(handle, QAccessible::Slider) {}
    PassageEdgeHandle& handle() const { return *static_cast<PassageEdgeHandle*>(widget()); }
    void* interface_cast(QAccessible::InterfaceType type) override {
        if (type == QAccessible::ValueInterface) return static_cast<QAccessibleValueInterface*>(this);
        return QAccessibleWidget::interface_cast(type);
    }
    int childCount() const override { return 0; }
    QAccessibleInterface* child(int) const override { return nullptr; }
    QString text(QAccessible::Text t) const override {
        switch (t) {
        case QAccessible::Name: return handle().title();
        case QAccessible::Value: return handle().overlay().edgeTimeText(handle().edge());
        default: return QAccessibleWidget::text(t);
        }
    }
    QStringList actionNames() const override { return {increaseAction(), decreaseAction()}; }
    void doAction(const QString& name) override {
        if (name == increaseAction()) handle().overlay().stepEdge(handle().edge(), PassageSelectionOverlay::STEP_SECONDS);
        else if (name == decreaseAction())
            handle().overlay().stepEdge(handle().edge(), -PassageSelectionOverlay::STEP_SECONDS);
    }
    QVariant currentValue() const override {
        const auto time = model::AuditionTime::parse(handle().overlay().edgeTimeText(handle().edge()).toStdString());
        return time ? QVariant(*time) : QVariant();
    }
    // A value set by assistive technology moves one step toward it: steps are the adjustment.
    void setCurrentValue(const QVariant& value) override {
        bool ok = false;
        const double target = value.toDouble(&ok);
        const QVariant now = currentValue();
        if (!ok || !std::isfinite(target) || !now.isValid() || target == now.toDouble()) return;
        handle().overlay().stepEdge(handle().edge(), target > now.toDouble() ? PassageSelectionOverlay::STEP_SECONDS
                                                                            : -PassageSelectionOverlay::STEP_SECONDS);
    }
    QVariant maximumValue() const override { return QVariant(); }
    QVariant minimumValue() const override { return 0.0; }
    QVariant minimumStepSize() const override { return PassageSelectionOverlay::STEP_SECONDS; }
};

QAccessibleInterface* passage_edge_accessibility_factory(const QString&, QObject* object) {
    if (auto* handle = dynamic_cast<PassageEdgeHandle*>(object)) return new PassageEdgeAccessibility(handle);
    return nullptr;
}

}  // namespace

PassageLayer::PassageLayer(document::AppModel& model, QWidget* parent) : QWidget(parent), model_(model) {
    setObjectName(QStringLiteral("passageLayerContent"));
    setAttribute(Qt::WA_NoSystemBackground);
    highlight_ = new AuditionRegionHighlight(model_.realtimePlayer(), this);
    overlay_ = new PassageSelectionOverlay(model_, this);
    connect(&model_.settings(), &settings::SettingsStore::propertyChanged, this, [this](settings::Prop prop) {
        if (prop == settings::Prop::auditionEditorActive) follow();
    });
    connect(&model_.realtimePlayer(), &playback::RealtimeEngine::auditionRegionChanged, this, &PassageLayer::follow);
    connect(&model_.realtimePlayer(), &playback::RealtimeEngine::durationChanged, this, &PassageLayer::follow);
    follow();
}

void PassageLayer::follow() {
    // The editor's overlay takes the highlight's place while it is open.
    const bool editing = model_.settings().auditionEditorActive();
    overlay_->setVisible(editing);
    highlight_->setVisible(!editing);
    const bool nothing = !editing && !highlight_->marks();
    if (property(WaveformPassageLayer::SHOWS_NOTHING).toBool() != nothing)
        setProperty(WaveformPassageLayer::SHOWS_NOTHING, nothing);
}

void PassageLayer::resizeEvent(QResizeEvent*) {
    highlight_->setGeometry(rect());
    overlay_->setGeometry(rect());
}

PassageSelectionOverlay::PassageSelectionOverlay(document::AppModel& model, QWidget* parent)
    : QWidget(parent), model_(model) {
    static const bool accessible = [] {
        QAccessible::installFactory(passage_edge_accessibility_factory);
        return true;
    }();
    (void)accessible;
    setObjectName(QStringLiteral("passageSelectionOverlay"));
    setAttribute(Qt::WA_NoSystemBackground);
    kit::repaintOnThemeChange(this);
    startElement_ = new PassageEdgeHandle(*this, Edge::start);
    endElement_ = new PassageEdgeHandle(*this, Edge::end);
    connect(&model_.realtimePlayer(), &playback::RealtimeEngine::durationChanged, this, [this] {
        placeHandles();
        update();
    });
    connect(&model_.settings(), &settings::SettingsStore::propertyChanged, this, [this](settings::Prop prop) {
        if (prop == settings::Prop::auditionDraft) {
            placeHandles();
            update();
        }
        // Repair mode takes the waveform: the passage being drawn is dropped.
        if (prop == settings::Prop::repairMode && isVisible() && model_.settings().repairMode() &&
            model_.settings().auditionEditorActive()) {
            model_.cancelAuditionEditing();
        }
    });
    connect(&model_.realtimePlayer(), &playback::RealtimeEngine::playingReferenceChanged, this, [this] {
        if (isVisible() && model_.realtimePlayer().playingReference() && model_.settings().auditionEditorActive()) {
            model_.cancelAuditionEditing();
        }
    });
    placeHandles();
}

std::optional<std::pair<double, double>> PassageSelectionOverlay::draftEdges() const {
    const auto draft = model_.settings().auditionDraft();
    const double duration = model_.realtimePlayer().duration();
    if (!draft || !(duration > 0.0)) return std::nullopt;
    return std::make_pair(width() * draft->start / duration, width() * draft->end / duration);
}

QRect PassageSelectionOverlay::startHandle() const {
    const auto edges = draftEdges();
    if (!edges) return {};
    return QRect(int(std::lround(std::max(edges->first - HANDLE_WIDTH / 2.0, 0.0))), 0, HANDLE_WIDTH, height());
}

QRect PassageSelectionOverlay::endHandle() const {
    const auto edges = draftEdges();
    if (!edges) return {};
    const double x = std::min(edges->second - HANDLE_WIDTH / 2.0, double(width() - HANDLE_WIDTH));
    return QRect(int(std::lround(x)), 0, HANDLE_WIDTH, height());
}

void PassageSelectionOverlay::placeHandles() {
    const QRect start = startHandle();
    const QRect end = endHandle();
    startElement_->setVisible(!start.isEmpty());
    endElement_->setVisible(!end.isEmpty());
    if (!start.isEmpty()) startElement_->setGeometry(start);
    if (!end.isEmpty()) endElement_->setGeometry(end);
}

void PassageSelectionOverlay::resizeEvent(QResizeEvent*) { placeHandles(); }

QString PassageSelectionOverlay::edgeTimeText(Edge edge) const {
    const auto draft = model_.settings().auditionDraft();
    if (!draft) return {};
    return QString::fromStdString(model::AuditionTime::format(edge == Edge::start ? draft->start : draft->end));
}

void PassageSelectionOverlay::stepEdge(Edge edge, double deltaSeconds) {
    const auto draft = model_.settings().auditionDraft();
    if (!draft || !std::isfinite(deltaSeconds)) return;
    setEdge(edge, (edge == Edge::start ? draft->start : draft->end) + deltaSeconds);
}

void PassageSelectionOverlay::setEdge(Edge edge, double t) {
    std::optional<AuditionRegion> draft = model_.settings().auditionDraft();
    const double duration = model_.realtimePlayer().duration();
    if (!model_.canEditAuditionRegions() || !draft) return;
    if (!std::isfinite(t) || !std::isfinite(duration) || duration < AuditionRegion::MIN_LENGTH_SECONDS) return;
    if (edge == Edge::start) {
        draft->start = std::max(std::min(t, draft->end - AuditionRegion::MIN_LENGTH_SECONDS), 0.0);
    } else {
        draft->end = std::min(std::max(t, draft->start + AuditionRegion::MIN_LENGTH_SECONDS), duration);
    }
    model_.settings().setAuditionDraft(draft);
}

void PassageSelectionOverlay::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillRect(rect(), passage_accent(0.025));
    const auto edges = draftEdges();
    if (!edges) return;
    const QRectF body(edges->first, 0, std::max(edges->second - edges->first, 1.0), height());
    QPainterPath path;
    path.addRoundedRect(body, 5, 5);
    painter.fillPath(path, passage_accent(0.18));
    QPainterPath inner;
    inner.addRoundedRect(body.adjusted(0.5, 0.5, -0.5, -0.5), 4.5, 4.5);
    painter.setPen(QPen(passage_accent(0.7), 1));
    painter.drawPath(inner);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Theme::accent.toQColor());
    for (const QRect& handle : {startHandle(), endHandle()}) {
        painter.drawRoundedRect(QRectF(handle.x() + 8.5, 0, 5, height()), 3, 3);
    }
}

void PassageSelectionOverlay::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    const QPoint at = event->position().toPoint();
    pressX_ = event->position().x();
    origin_.reset();
    if (startHandle().contains(at)) {
        drag_ = Drag::start;
    } else if (endHandle().contains(at)) {
        drag_ = Drag::end;
    } else {
        drag_ = Drag::pending;
    }
    event->accept();
}

void PassageSelectionOverlay::mouseMoveEvent(QMouseEvent* event) {
    const double x = event->position().x();
    switch (drag_) {
    case Drag::none:
        return;
    case Drag::pending:
        // A click that barely moves draws nothing.
        if (std::abs(x - pressX_) < DRAG_THRESHOLD) return;
        drag_ = Drag::create;
        createTo(x);
        return;
    case Drag::create:
        createTo(x);
        return;
    case Drag::start:
    case Drag::end:
        moveEdge(x);
        return;
    }
}

void PassageSelectionOverlay::mouseReleaseEvent(QMouseEvent*) {
    drag_ = Drag::none;
    origin_.reset();
}

void PassageSelectionOverlay::createTo(double x) {
    if (!model_.canEditAuditionRegions()) return;
    const double duration = model_.realtimePlayer().duration();
    if (!origin_) origin_ = passage_geometry::timeAt(pressX_, width(), duration);
    const double current = passage_geometry::timeAt(x, width(), duration);
    std::optional<AuditionRegion> draft = model_.settings().auditionDraft();
    if (!draft) {
        draft = AuditionRegion{};
        draft->id = model::Uuid::random();
        draft->name = "Passage " + std::to_string(model_.settings().auditionRegions().size() + 1);
    }
    const auto span = passage_geometry::dragSpan(*origin_, current, duration);
    if (!span) {
        model_.settings().setAuditionDraft(std::nullopt);
        return;
    }
    draft->start = span->first;
    draft->end = span->second;
    model_.settings().setAuditionDraft(draft);
}

void PassageSelectionOverlay::moveEdge(double x) {
    const double t = passage_geometry::timeAt(x, width(), model_.realtimePlayer().duration());
    setEdge(drag_ == Drag::start ? Edge::start : Edge::end, t);
}

// ---- PassageEditorBar ----

PassageEditorBar::PassageEditorBar(document::AppModel& model, QWidget* parent) : QWidget(parent), model_(model) {
    setObjectName(QStringLiteral("passageEditorBar"));
    kit::repaintOnThemeChange(this);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(10, 10, 10, 10);
    row->setSpacing(10);
    row->addWidget(new kit::GlyphView(QStringLiteral("selection.pin.in.out"), 13,
                                                   kit::AdaptiveColor{Theme::accent, Theme::accent}, this), 0,
                   Qt::AlignVCenter);
    hint_ = new kit::TextLabel(QStringLiteral("Drag across the waveform to create a passage."),
                               kit::kitFont(Theme::Typography::supporting), Theme::textSecondary, this);
    row->addWidget(hint_, 0, Qt::AlignVCenter);
    name_ = new QLineEdit(this);
    name_->setPlaceholderText(QStringLiteral("Passage name"));
    name_->setAccessibleName(QStringLiteral("Waveform passage name"));
    name_->setMaximumWidth(180);
    row->addWidget(name_, 0, Qt::AlignVCenter);
    span_ = new kit::TextLabel(QString(), kit::kitFont(Theme::Typography::supporting), Theme::textSecondary, this);
    span_->setTabularDigits(true);
    row->addWidget(span_, 0, Qt::AlignVCenter);
    row->addStretch(1);
    cancel_ = new kit::VelmarChip(QStringLiteral("Cancel"), std::nullopt, kit::VelmarChipKind::quiet, true, true,
                                  std::nullopt, false, this);
    save_ = new kit::VelmarChip(QStringLiteral("Save passage"), std::nullopt, kit::VelmarChipKind::primary, true,
                                true, std::nullopt, false, this);
    row->addWidget(cancel_, 0, Qt::AlignVCenter);
    row->addWidget(save_, 0, Qt::AlignVCenter);

    connect(cancel_, &QAbstractButton::clicked, this, [this] { model_.cancelAuditionEditing(); });
    connect(save_, &QAbstractButton::clicked, this, [this] { model_.commitAuditionEditing(); });
    connect(name_, &QLineEdit::textEdited, this, [this](const QString& text) {
        std::optional<AuditionRegion> draft = model_.settings().auditionDraft();
        if (!draft) return;
        draft->name = model::ListeningNote::cutText(text.toStdString(), document::AppModel::AUDITION_NAME_LIMIT);
        model_.settings().setAuditionDraft(draft);
    });
    connect(&model_.settings(), &settings::SettingsStore::propertyChanged, this, [this](settings::Prop prop) {
        if (prop == settings::Prop::auditionDraft || prop == settings::Prop::auditionEditorActive ||
            prop == settings::Prop::repairMode) {
            refresh();
        }
    });
    connect(&model_, &document::AppModel::documentChanged, this, [this] { refresh(); });
    refresh();
}

QString PassageEditorBar::spanText() const { return span_->isHidden() ? QString() : span_->text(); }

QString PassageEditorBar::hintText() const { return hint_->isHidden() ? QString() : hint_->text(); }

void PassageEditorBar::refresh() {
    const bool open = model_.settings().auditionEditorActive();
    setVisible(open);
    const std::optional<AuditionRegion> draft = model_.settings().auditionDraft();
    hint_->setVisible(!draft);
    name_->setVisible(draft.has_value());
    span_->setVisible(draft.has_value());
    if (draft) {
        const QString name = QString::fromStdString(draft->name);
        if (name_->text() != name) name_->setText(name);
        span_->setText(passage_geometry::spanText(*draft));
    }
    save_->setEnabled(draft.has_value() && model_.canEditAuditionRegions());
}

void PassageEditorBar::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), 10, 10);
    painter.fillPath(path, Theme::insetWell.resolve());
}

}  // namespace velmar::ui::main
