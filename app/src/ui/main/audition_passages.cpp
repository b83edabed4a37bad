#include "ui/main/audition_passages.h"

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

AuditionRegionsPanel* AuditionRegionsButton::panel() const {
    return popup_ ? popup_->findChild<AuditionRegionsPanel*>() : nullptr;
}

void AuditionRegionsButton::showPopup() {
    if (!model_.inputURL()) return;
    if (popup_) popup_->deleteLater();
    auto* popup = new QWidget(this, Qt::Popup);
    popup->setObjectName(QStringLiteral("auditionRegionsPopup"));
    popup->setAttribute(Qt::WA_DeleteOnClose);
    popup->setAccessibleName(QStringLiteral("Audition passages"));
    auto* column = new QVBoxLayout(popup);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(new AuditionRegionsPanel(model_, popup));
    popup->setFixedWidth(410);
    popup_ = popup;
    popup->adjustSize();
    popup->move(chip_->mapToGlobal(QPoint(0, chip_->height())));
    popup->show();
}

// ---- AuditionRegionsPanel ----

namespace {

kit::VelmarChip* passageChip(const QString& title, const std::optional<QString>& symbol, kit::VelmarChipKind kind,
                             QWidget* parent) {
    return new kit::VelmarChip(title, symbol, kind, true, true, std::nullopt, false, parent);
}

QLineEdit* passageField(const QString& placeholder, const QString& name, QWidget* parent) {
    auto* field = new QLineEdit(parent);
    field->setPlaceholderText(placeholder);
    field->setAccessibleName(name);
    return field;
}

}  // namespace

AuditionRegionsPanel::AuditionRegionsPanel(document::AppModel& model, QWidget* parent) : QWidget(parent), model_(model) {
    setObjectName(QStringLiteral("auditionRegionsPanel"));
    setAutoFillBackground(false);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(14);
    auto* header = new QHBoxLayout;
    header->setSpacing(7);
    header->addWidget(new kit::GlyphView(QStringLiteral("repeat"), 17, kit::AdaptiveColor{Theme::textPrimary}, this));
    header->addWidget(new kit::TextLabel(QStringLiteral("Audition passages"), kit::kitFont(17, QFont::DemiBold),
                                         Theme::textPrimary, this));
    header->addStretch(1);
    endLoop_ = passageChip(QStringLiteral("End loop"), std::nullopt, kit::VelmarChipKind::quiet, this);
    connect(endLoop_, &QAbstractButton::clicked, this, [this] { endLoop(); });
    header->addWidget(endLoop_);
    column->addLayout(header);
    column->addWidget(new kit::TextLabel(QStringLiteral("Save a moment to revisit while shaping your master."),
                                         kit::kitFont(Theme::Typography::supporting), Theme::textSecondary, this));
    empty_ = new kit::TextLabel(
        QStringLiteral("Chorus, bass check, or a quiet passage \u2014 keep the moments that matter here."),
        kit::kitFont(Theme::Typography::supporting), Theme::textSecondary, this);
    empty_->setWrapping(true);
    column->addWidget(empty_);
    list_ = new QScrollArea(this);
    list_->setObjectName(QStringLiteral("auditionRegionsList"));
    list_->setFrameShape(QFrame::NoFrame);
    list_->setWidgetResizable(true);
    list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list_->viewport()->setAutoFillBackground(false);
    auto* content = new QWidget;
    content->setAutoFillBackground(false);
    rows_ = new QVBoxLayout(content);
    rows_->setContentsMargins(0, 0, 0, 0);
    rows_->setSpacing(8);
    rows_->setAlignment(Qt::AlignTop);
    list_->setWidget(content);
    column->addWidget(list_);

    form_ = new QWidget(this);
    auto* form = new QVBoxLayout(form_);
    form->setContentsMargins(0, 0, 0, 0);
    form->setSpacing(10);
    name_ = passageField(QStringLiteral("Passage name"), QStringLiteral("Passage name"), form_);
    form->addWidget(name_);
    auto* times = new QHBoxLayout;
    times->setSpacing(12);
    for (auto [field, title] : {std::pair{&start_, QStringLiteral("Start")}, std::pair{&end_, QStringLiteral("End")}}) {
        auto* box = new QVBoxLayout;
        box->setSpacing(5);
        auto* label = new kit::TextLabel(title.toUpper(), kit::kitFont(Theme::Typography::control), Theme::textDim, form_);
        label->setTracking(0.55);
        box->addWidget(label);
        *field = passageField(QStringLiteral("0:00.0"), QStringLiteral("Passage ") + title, form_);
        connect(*field, &QLineEdit::textChanged, this, [this] { refresh(); });
        box->addWidget(*field);
        times->addLayout(box);
    }
    form->addLayout(times);
    form->addWidget(new kit::TextLabel(QStringLiteral("Minutes:seconds \u00B7 at least 0.25 seconds \u00B7 within the song"),
                                       kit::kitFont(10, QFont::Normal), Theme::textSecondary, form_));
    auto* formChips = new QHBoxLayout;
    auto* cancel = passageChip(QStringLiteral("Cancel"), std::nullopt, kit::VelmarChipKind::quiet, form_);
    connect(cancel, &QAbstractButton::clicked, this, [this] { cancelForm(); });
    formChips->addWidget(cancel);
    formChips->addStretch(1);
    save_ = passageChip(QStringLiteral("Save passage"), std::nullopt, kit::VelmarChipKind::primary, form_);
    connect(save_, &QAbstractButton::clicked, this, [this] { save(); });
    formChips->addWidget(save_);
    form->addLayout(formChips);
    column->addWidget(form_);

    creation_ = new QWidget(this);
    auto* creation = new QHBoxLayout(creation_);
    creation->setContentsMargins(0, 0, 0, 0);
    draw_ = passageChip(QStringLiteral("Draw on waveform"), QStringLiteral("waveform"), kit::VelmarChipKind::quiet, creation_);
    connect(draw_, &QAbstractButton::clicked, this, [this] { model_.beginAuditionEditing(std::nullopt); });
    creation->addWidget(draw_);
    creation->addStretch(1);
    new_ = passageChip(QStringLiteral("New passage at playhead"), QStringLiteral("plus"), kit::VelmarChipKind::quiet,
                       creation_);
    connect(new_, &QAbstractButton::clicked, this, [this] { newAtPlayhead(); });
    creation->addWidget(new_);
    column->addWidget(creation_);
    auto* foot = new kit::TextLabel(QStringLiteral("Saved with your session. Repair and export ranges stay "
                                                   "separate. Playback follows the song\u2019s trim."),
                                    kit::kitFont(10, QFont::Normal), Theme::textDim, this);
    foot->setWrapping(true);
    column->addWidget(foot);

    connect(&model_, &document::AppModel::documentChanged, this, [this] { refresh(); });
    connect(&model_.realtimePlayer(), &playback::RealtimeEngine::playingReferenceChanged, this, [this] { refresh(); });
    connect(&model_.settings(), &settings::SettingsStore::propertyChanged, this, [this](settings::Prop prop) {
        if (prop == settings::Prop::auditionRegions) rebuildRows();
        if (prop == settings::Prop::auditionRegions || prop == settings::Prop::activeAuditionRegionID) refresh();
    });
    rebuildRows();
    refresh();
}

void AuditionRegionsPanel::rebuildRows() {
    while (QLayoutItem* item = rows_->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    listen_.clear();
    loop_.clear();
    menus_.clear();
    for (const AuditionRegion& region : model_.settings().auditionRegions()) {
        auto* row = new kit::ModuleSurface(10, Theme::insetWell, rows_->parentWidget());
        row->setObjectName(QStringLiteral("auditionRegionRow"));
        auto* line = new QHBoxLayout(row);
        // The icon buttons keep room for their focus ring: 6 above and below make a 56-point row.
        line->setContentsMargins(10, 6, 10, 6);
        line->setSpacing(8);
        auto* words = new QVBoxLayout;
        words->setSpacing(4);
        const QString name = QString::fromStdString(region.name);
        words->addWidget(new kit::TextLabel(name, kit::kitFont(Theme::Typography::action), Theme::textPrimary, row));
        auto* span = new kit::TextLabel(passage_span(region), kit::kitFont(Theme::Typography::supporting),
                                        Theme::textSecondary, row);
        span->setTabularDigits(true);
        words->addWidget(span);
        line->addLayout(words, 1);
        auto* listen = new kit::VelmarIconButton(QStringLiteral("Listen to ") + name, QStringLiteral("play.fill"), row);
        connect(listen, &QAbstractButton::clicked, this, [this, region] { model_.audition(region, false); });
        auto* loop = new kit::VelmarIconButton(QStringLiteral("Loop ") + name, QStringLiteral("repeat"), row);
        connect(loop, &QAbstractButton::clicked, this, [this, region] { model_.audition(region, true); });
        auto* menu = new kit::VelmarIconButton(name + QStringLiteral(" actions"), QStringLiteral("ellipsis"), row);
        connect(menu, &QAbstractButton::clicked, this, [this, region, menu] {
            auto* items = new QMenu(this);
            items->setAttribute(Qt::WA_DeleteOnClose);
            QAction* onWaveform = items->addAction(QStringLiteral("Edit on waveform"));
            onWaveform->setEnabled(!model_.realtimePlayer().playingReference());
            connect(onWaveform, &QAction::triggered, this, [this, region] { model_.beginAuditionEditing(region); });
            connect(items->addAction(QStringLiteral("Edit\u2026")), &QAction::triggered, this,
                    [this, region] { editTimes(region); });
            connect(items->addAction(QStringLiteral("Delete")), &QAction::triggered, this, [this, region] { remove(region); });
            items->popup(menu->mapToGlobal(QPoint(0, menu->height())));
        });
        line->addWidget(listen);
        line->addWidget(loop);
        line->addWidget(menu);
        listen_.push_back(listen);
        loop_.push_back(loop);
        menus_.push_back(menu);
        rows_->addWidget(row);
    }
}

std::optional<AuditionRegion> AuditionRegionsPanel::proposed() const {
    const auto span = passage_geometry::proposedSpan(start_->text(), end_->text(), model_.realtimePlayer().duration());
    if (!span) return std::nullopt;
    return AuditionRegion{editingID_.value_or(model::Uuid::random()), name_->text().toStdString(), span->first,
                          span->second};
}

void AuditionRegionsPanel::refresh() {
    const std::vector<AuditionRegion> regions = model_.settings().auditionRegions();
    const bool can = model_.canEditAuditionRegions();
    const bool reference = model_.realtimePlayer().playingReference();
    endLoop_->setVisible(model_.settings().activeAuditionRegionID().has_value());
    empty_->setVisible(regions.empty() && !editing_);
    list_->setFixedHeight(passage_geometry::passageListHeight(regions.size()));
    list_->setVisible(!regions.empty());
    for (QWidget* button : listen_) button->setEnabled(can);
    for (QWidget* button : loop_) button->setEnabled(can);
    for (QWidget* button : menus_) button->setEnabled(can);
    const bool create = can && !reference && regions.size() < AuditionRegion::MAX_REGIONS;
    draw_->setEnabled(create);
    new_->setEnabled(create);
    form_->setVisible(editing_);
    creation_->setVisible(!editing_);
    save_->setEnabled(can && proposed().has_value());
    if (QWidget* top = window(); top && top != this && top->windowFlags().testFlag(Qt::Popup)) top->adjustSize();
}

void AuditionRegionsPanel::newAtPlayhead() {
    playback::RealtimeEngine& player = model_.realtimePlayer();
    const passage_geometry::PassageForm form =
        passage_geometry::newPassageAt(model_.settings().auditionRegions().size(), player.progress(), player.duration());
    editingID_.reset();
    name_->setText(form.name);
    start_->setText(form.start);
    end_->setText(form.end);
    editing_ = true;
    refresh();
}

void AuditionRegionsPanel::editTimes(const AuditionRegion& region) {
    editingID_ = region.id;
    name_->setText(QString::fromStdString(region.name));
    start_->setText(QString::fromStdString(model::AuditionTime::format(region.start)));
    end_->setText(QString::fromStdString(model::AuditionTime::format(region.end)));
    editing_ = true;
    refresh();
}

void AuditionRegionsPanel::remove(const AuditionRegion& region) {
    if (model_.settings().activeAuditionRegionID() == std::optional<model::Uuid>(region.id)) endLoop();
    std::vector<AuditionRegion> regions = model_.settings().auditionRegions();
    std::erase_if(regions, [&](const AuditionRegion& r) { return r.id == region.id; });
    model_.settings().setAuditionRegions(regions);
}

void AuditionRegionsPanel::endLoop() {
    model_.settings().setActiveAuditionRegionID(std::nullopt);
    model_.realtimePlayer().setAuditionRegion(std::nullopt);
}

void AuditionRegionsPanel::save() {
    const std::optional<AuditionRegion> region = proposed();
    if (!region || !model_.canEditAuditionRegions()) return;
    model_.saveAuditionRegion(*region);
    cancelForm();
}

void AuditionRegionsPanel::cancelForm() {
    editing_ = false;
    refresh();
}

}  // namespace velmar::ui::main
