#include "ui/main/audition_passages.h"

#include <QHBoxLayout>
#include <QLineEdit>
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
#include "ui/kit/text.h"
#include "ui/kit/theme.h"
#include "ui/kit/theme_state.h"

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

}  // namespace passage_geometry

namespace {

QColor passage_accent(double opacity) {
    QColor color = Theme::accent.toQColor();
    color.setAlphaF(color.alphaF() * opacity);
    return color;
}

QString passage_span(const AuditionRegion& region) {
    return QString::fromStdString(model::AuditionTime::format(region.start)) + QStringLiteral(" \u2013 ") +
           QString::fromStdString(model::AuditionTime::format(region.end));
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

PassageLayer::PassageLayer(document::AppModel& model, QWidget* parent) : QWidget(parent), model_(model) {
    setObjectName(QStringLiteral("passageLayerContent"));
    setAttribute(Qt::WA_NoSystemBackground);
    highlight_ = new AuditionRegionHighlight(model_.realtimePlayer(), this);
    overlay_ = new PassageSelectionOverlay(model_, this);
    connect(&model_.settings(), &settings::SettingsStore::propertyChanged, this, [this](settings::Prop prop) {
        if (prop == settings::Prop::auditionEditorActive) follow();
    });
    follow();
}

void PassageLayer::follow() { overlay_->setVisible(model_.settings().auditionEditorActive()); }

void PassageLayer::resizeEvent(QResizeEvent*) {
    highlight_->setGeometry(rect());
    overlay_->setGeometry(rect());
}

PassageSelectionOverlay::PassageSelectionOverlay(document::AppModel& model, QWidget* parent)
    : QWidget(parent), model_(model) {
    setObjectName(QStringLiteral("passageSelectionOverlay"));
    setAttribute(Qt::WA_NoSystemBackground);
    kit::repaintOnThemeChange(this);
    connect(&model_.settings(), &settings::SettingsStore::propertyChanged, this, [this](settings::Prop prop) {
        if (prop == settings::Prop::auditionDraft) update();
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
    std::optional<AuditionRegion> draft = model_.settings().auditionDraft();
    const double duration = model_.realtimePlayer().duration();
    if (!model_.canEditAuditionRegions() || !draft) return;
    const double t = passage_geometry::timeAt(x, width(), duration);
    if (!std::isfinite(duration) || duration < AuditionRegion::MIN_LENGTH_SECONDS) return;
    if (drag_ == Drag::start) {
        draft->start = std::max(std::min(t, draft->end - AuditionRegion::MIN_LENGTH_SECONDS), 0.0);
    } else {
        draft->end = std::min(std::max(t, draft->start + AuditionRegion::MIN_LENGTH_SECONDS), duration);
    }
    model_.settings().setAuditionDraft(draft);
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
        span_->setText(passage_span(*draft));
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

// ---- AuditionRegionsButton ----

AuditionRegionsButton::AuditionRegionsButton(document::AppModel& model, QWidget* parent)
    : QWidget(parent), model_(model) {
    setObjectName(QStringLiteral("auditionRegionsButton"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    chip_ = new kit::VelmarChip(QStringLiteral("Passages"), QStringLiteral("repeat"), kit::VelmarChipKind::quiet,
                                true, false, std::nullopt, false, this);
    row->addWidget(chip_);
    connect(chip_, &QAbstractButton::clicked, this, [this] {
        if (popup_ && popup_->isVisible()) {
            popup_->close();
        } else {
            showPopup();
        }
    });
    connect(&model_, &document::AppModel::documentChanged, this, [this] { refresh(); });
    connect(&model_.realtimePlayer(), &playback::RealtimeEngine::auditionRegionChanged, this, [this] { refresh(); });
    connect(&model_.settings(), &settings::SettingsStore::propertyChanged, this, [this](settings::Prop prop) {
        // Opening the editor puts the waveform in front.
        if (prop == settings::Prop::auditionEditorActive && model_.settings().auditionEditorActive() && popup_) {
            popup_->close();
        }
        if (prop == settings::Prop::activeAuditionRegionID) refresh();
    });
    refresh();
}

void AuditionRegionsButton::refresh() {
    const bool looping = model_.settings().activeAuditionRegionID().has_value();
    chip_->setTitle(looping ? QStringLiteral("Looping") : QStringLiteral("Passages"));
    chip_->setAccessibleName(QStringLiteral("Audition passages"));
    chip_->setAccessibleDescription(looping ? QStringLiteral("Loop on") : QStringLiteral("Loop off"));
    chip_->setEnabled(model_.inputURL().has_value());
}

QStringList AuditionRegionsButton::listedPassages() const {
    QStringList lines;
    for (const AuditionRegion& region : model_.settings().auditionRegions()) {
        lines << QString::fromStdString(region.name) + QStringLiteral("  ") + passage_span(region);
    }
    return lines;
}

void AuditionRegionsButton::showPopup() {
    if (!model_.inputURL()) return;
    if (popup_) popup_->deleteLater();
    auto* popup = new QWidget(this, Qt::Popup);
    popup->setObjectName(QStringLiteral("auditionRegionsPopup"));
    popup->setAttribute(Qt::WA_DeleteOnClose);
    popup->setAccessibleName(QStringLiteral("Audition passages"));
    auto* column = new QVBoxLayout(popup);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(14);
    column->addWidget(new kit::TextLabel(QStringLiteral("Audition passages"), kit::kitFont(17, QFont::DemiBold),
                                         Theme::textPrimary, popup));
    auto* lead = new kit::TextLabel(QStringLiteral("Save a moment to revisit while shaping your master."),
                                    kit::kitFont(Theme::Typography::supporting), Theme::textSecondary, popup);
    column->addWidget(lead);
    const QStringList lines = listedPassages();
    if (lines.isEmpty()) {
        auto* empty = new kit::TextLabel(
            QStringLiteral("Chorus, bass check, or a quiet passage \u2014 keep the moments that matter here."),
            kit::kitFont(Theme::Typography::supporting), Theme::textSecondary, popup);
        empty->setWrapping(true);
        column->addWidget(empty);
    }
    for (const QString& line : lines) {
        auto* label = new kit::TextLabel(line, kit::kitFont(Theme::Typography::action), Theme::textPrimary, popup);
        label->setTabularDigits(true);
        column->addWidget(label);
    }
    auto* draw = new kit::VelmarChip(QStringLiteral("Draw on waveform"), QStringLiteral("waveform"),
                                     kit::VelmarChipKind::quiet, true, true, std::nullopt, false, popup);
    draw->setEnabled(model_.canEditAuditionRegions() && !model_.realtimePlayer().playingReference() &&
                     model_.settings().auditionRegions().size() < AuditionRegion::MAX_REGIONS);
    connect(draw, &QAbstractButton::clicked, this, [this] { model_.beginAuditionEditing(std::nullopt); });
    column->addWidget(draw, 0, Qt::AlignLeft);
    column->addWidget(new kit::TextLabel(QStringLiteral("Saved with your session. Repair and export ranges stay "
                                                        "separate. Playback follows the song\u2019s trim."),
                                         kit::kitFont(10, QFont::Normal), Theme::textDim, popup));
    popup->setFixedWidth(410);
    popup_ = popup;
    popup->adjustSize();
    popup->move(chip_->mapToGlobal(QPoint(0, chip_->height())));
    popup->show();
}

}  // namespace velmar::ui::main
