#include "ui/main/source_comparison_row.h"

#include <QHBoxLayout>
#include <QLinearGradient>
#include <QPainter>

#include <algorithm>
#include <cmath>

#include "ui/kit/glyphs.h"
#include "ui/kit/studio_wrap_layout.h"
#include "ui/kit/text.h"
#include "ui/kit/theme.h"
#include "ui/kit/theme_state.h"
#include "ui/kit/tooltips.h"

namespace velmar::ui::main {

using kit::Theme;

namespace {

constexpr double SOURCE_ROW_PILL_RADIUS = 8.0;
constexpr double SOURCE_ROW_MIN_SOURCE_WIDTH = 78.0;

QColor source_row_alpha(kit::Rgba color, double alpha) {
    QColor c = color.toQColor();
    c.setAlphaF(static_cast<float>(alpha));
    return c;
}

// The rounded well the source and version groups sit on.
void source_row_paint_well(QPainter& painter, const QRectF& rect) {
    const QRectF shape = rect.adjusted(0.5, 0.5, -0.5, -0.5);
    painter.setPen(QPen(Theme::stroke.resolve(), 1.0));
    painter.setBrush(Theme::sink(0.18).resolve());
    painter.drawRoundedRect(shape, SOURCE_ROW_PILL_RADIUS + 2, SOURCE_ROW_PILL_RADIUS + 2);
}

QRectF source_row_lerp(const QRectF& a, const QRectF& b, double t) {
    const auto mix = [t](double x, double y) { return x + (y - x) * t; };
    return {mix(a.x(), b.x()), mix(a.y(), b.y()), mix(a.width(), b.width()), mix(a.height(), b.height())};
}

// The versions' well (one accessible group named "Versions").
class SourceRowVersionWell final : public QWidget {
public:
    SourceRowVersionWell() {
        setAccessibleName(QStringLiteral("Versions"));
        kit::repaintOnThemeChange(this);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        source_row_paint_well(painter, QRectF(rect()));
    }
};

}  // namespace

ComparisonSource comparisonSourceHeard(bool playingReference, bool playingMastered) {
    if (playingReference) return ComparisonSource::reference;
    return playingMastered ? ComparisonSource::mastered : ComparisonSource::original;
}

QString masteredSourceTip(bool masteredAvailable, bool preparingExportMaster) {
    if (masteredAvailable) return QStringLiteral("Listen to the rendered master (export bounce).");
    if (preparingExportMaster)
        return QStringLiteral("Export master is still building. Original (live processing) is ready now.");
    return QStringLiteral("No mastered file yet. Original uses live processing.");
}

QString savedVersionTip(const QString& slotLabel, const QString& name) {
    QString text = QStringLiteral("Recall version ") + slotLabel;
    if (name != slotLabel) text += QStringLiteral(" (") + name + QStringLiteral(")");
    return text + QStringLiteral(". Live processing; the export bounce is not this version until you Export again.");
}

// ---------------------------------------------------------------------------------------------
// Source pill

SourcePill::SourcePill(const QString& label, double minWidth, QWidget* parent)
    : KitButtonBase(parent), label_(label), minWidth_(minWidth) {
    setButtonStyle(kit::PlainButtonStyle{});
    setRingRoom(0);
    setAccessibleName(label);
}

void SourcePill::setOn(bool on) {
    if (on_ == on) return;
    on_ = on;
    update();
}

QSizeF SourcePill::contentSize() const {
    const QFontMetricsF metrics(kit::kitFont(Theme::Typography::control));
    const double text = std::ceil(metrics.horizontalAdvance(label_));
    return {std::max(minWidth_, text + 20.0), std::ceil(metrics.height()) + 12.0};
}

void SourcePill::paintContent(QPainter& painter, const QRectF& rect) {
    if (!isEnabled()) painter.setOpacity(DISABLED_OPACITY);
    const kit::FittedText fitted =
        kit::fitText(label_, kit::kitFont(Theme::Typography::control), rect.width() - 20.0, 0.82);
    painter.setFont(fitted.font);
    painter.setPen(Theme::textPrimary.resolve());
    painter.drawText(rect.adjusted(10, 0, -10, 0), Qt::AlignCenter, fitted.text);
}

// ---------------------------------------------------------------------------------------------
// Source group: the well, the sliding highlight, the three pills.

class SourceComparisonGroup final : public QWidget {
public:
    SourceComparisonGroup() : highlight_([this](double) { update(); }, 1.0) {
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(0);
        original = new SourcePill(QStringLiteral("Original"), SOURCE_ROW_MIN_SOURCE_WIDTH);
        mastered = new SourcePill(QStringLiteral("Mastered"), SOURCE_ROW_MIN_SOURCE_WIDTH);
        reference = new SourcePill(QStringLiteral("Reference"), SOURCE_ROW_MIN_SOURCE_WIDTH);
        row->addWidget(original);
        row->addWidget(mastered);
        row->addWidget(reference);
        kit::repaintOnThemeChange(this);
    }

    SourcePill* pillFor(ComparisonSource source) const {
        switch (source) {
        case ComparisonSource::original: return original;
        case ComparisonSource::mastered: return mastered;
        case ComparisonSource::reference: return reference;
        }
        return original;
    }

    // Moves the highlight to `source`: it slides there from where it is drawn now (shown in
    // place under reduce motion; at once while the group is not on screen yet).
    void select(ComparisonSource source) {
        original->setOn(source == ComparisonSource::original);
        mastered->setOn(source == ComparisonSource::mastered);
        reference->setOn(source == ComparisonSource::reference);
        if (selected_ && *selected_ == source) return;
        const bool first = !selected_.has_value();
        from_ = drawnRect();
        selected_ = source;
        if (first || !isVisible() || kit::ThemeState::instance().reduceMotion()) {
            highlight_.jumpTo(1.0);
        } else {
            highlight_.jumpTo(0.0);
            highlight_.animateTo(1.0, kit::Motion::micro);
        }
        update();
    }

    QRectF targetRect() const {
        if (!selected_) return {};
        return QRectF(pillFor(*selected_)->geometry());
    }
    QRectF drawnRect() const {
        if (!selected_) return {};
        const double t = highlight_.value();
        if (t >= 1.0 || from_.isEmpty()) return targetRect();
        return source_row_lerp(from_, targetRect(), t);
    }

    SourcePill* original = nullptr;
    SourcePill* mastered = nullptr;
    SourcePill* reference = nullptr;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        source_row_paint_well(painter, QRectF(rect()));
        const QRectF surface = drawnRect().adjusted(2.5, 2.5, -2.5, -2.5);
        if (surface.isEmpty()) return;
        if (SourcePill* pill = pillFor(*selected_); pill != nullptr && !pill->isEnabled()) painter.setOpacity(0.35);
        // The selection surface: the accent gradient, soft, with a hairline edge.
        QLinearGradient fill(surface.topLeft(), surface.topRight());
        const bool light = kit::ThemeState::instance().scheme() == kit::ColorScheme::light;
        const double alpha = light ? 0.2 : 0.3;
        fill.setColorAt(0.0, source_row_alpha(Theme::accentStart, alpha));
        fill.setColorAt(1.0, source_row_alpha(Theme::accentEnd, alpha));
        painter.setPen(QPen(Theme::selectedAccentStroke.resolve(), 1.0));
        painter.setBrush(fill);
        painter.drawRoundedRect(surface, SOURCE_ROW_PILL_RADIUS, SOURCE_ROW_PILL_RADIUS);
    }

private:
    kit::Animator highlight_;
    std::optional<ComparisonSource> selected_;
    QRectF from_;
};

// ---------------------------------------------------------------------------------------------
// Version pill

VersionPill::VersionPill(const SavedVersionPill& version, int slot, QWidget* parent) : KitButtonBase(parent) {
    setButtonStyle(kit::PlainButtonStyle{});
    setRingRoom(0);
    setVersion(version, slot);
}

void VersionPill::setVersion(const SavedVersionPill& version, int slot) {
    version_ = version;
    slot_ = slot;
    setAccessibleName(QStringLiteral("Version ") + version.slotLabel);
    kit::tip(this, savedVersionTip(version.slotLabel, version.name));
    update();
}

QString VersionPill::accessibleValue() const {
    return version_.current ? QStringLiteral("current") : QStringLiteral("saved");
}

QColor VersionPill::slotColor(int slot) {
    // A warm-to-cool run that stays apart from the accent of the selected source.
    static const kit::Rgba colors[] = {
        {1.0, 0.55, 0.3, 1},   // A
        {0.35, 0.7, 1.0, 1},   // B
        {0.4, 0.85, 0.55, 1},  // C
        {0.8, 0.55, 1.0, 1},   // D
    };
    return colors[((slot % 4) + 4) % 4].toQColor();
}

QSizeF VersionPill::contentSize() const { return {28.0, 26.0}; }

void VersionPill::paintContent(QPainter& painter, const QRectF& rect) {
    const QColor color = slotColor(slot_);
    const QRectF shape = rect.adjusted(0.5, 0.5, -0.5, -0.5);
    if (version_.current) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(color);
        painter.drawRoundedRect(shape, SOURCE_ROW_PILL_RADIUS, SOURCE_ROW_PILL_RADIUS);
    }
    const kit::FittedText fitted = kit::fitText(version_.slotLabel, kit::kitFont(11, QFont::Black), rect.width() - 4, 0.7);
    painter.setFont(fitted.font);
    painter.setPen(version_.current ? Theme::selectedAccentInk.resolve() : color);
    painter.drawText(rect, Qt::AlignCenter, fitted.text);
}

// ---------------------------------------------------------------------------------------------
// Monitor pill

MonitorPill::MonitorPill(const QString& label, QWidget* parent) : KitButtonBase(parent), label_(label) {
    setButtonStyle(kit::PlainButtonStyle{});
    setRingRoom(0);
    setAccessibleName(label);
}

void MonitorPill::setOn(bool on) {
    if (on_ == on) return;
    on_ = on;
    update();
}

double MonitorPill::minimumWidth() const { return label_ == QStringLiteral("Mono") ? 70.0 : 112.0; }

QSizeF MonitorPill::contentSize() const {
    const QFontMetricsF metrics(kit::kitFont(10, QFont::Bold));
    const double inner = 10.0 + 6.0 + std::ceil(metrics.horizontalAdvance(label_));
    return {std::max(minimumWidth(), inner + 20.0), std::max(10.0, std::ceil(metrics.height())) + 14.0};
}

void MonitorPill::paintContent(QPainter& painter, const QRectF& rect) {
    const QRectF shape = rect.adjusted(0.5, 0.5, -0.5, -0.5);
    const double radius = shape.height() / 2.0;
    if (on_) {
        painter.setPen(QPen(source_row_alpha(Theme::accent, 0.55), 1.0));
        painter.setBrush(source_row_alpha(Theme::accent, 0.18));
    } else {
        painter.setPen(QPen(Theme::idleChipStroke.resolve(), 1.0));
        painter.setBrush(Theme::lift(0.045).resolve());
    }
    painter.drawRoundedRect(shape, radius, radius);
    const QFont font = kit::kitFont(10, QFont::Bold);
    const QFontMetricsF metrics(font);
    const double room = rect.width() - 20.0 - 16.0;
    const kit::FittedText fitted = kit::fitText(label_, font, room, 0.85);
    const double textWidth = std::min(room, QFontMetricsF(fitted.font).horizontalAdvance(fitted.text));
    const double total = 10.0 + 6.0 + textWidth;
    double x = rect.center().x() - total / 2.0;
    const QColor ink = Theme::textPrimary.resolve();
    kit::Glyphs::paint(painter, QRectF(x, rect.center().y() - 5.0, 10.0, 10.0),
                       on_ ? QStringLiteral("checkmark.circle.fill") : QStringLiteral("circle"), ink);
    x += 16.0;
    painter.setFont(fitted.font);
    painter.setPen(ink);
    painter.drawText(QRectF(x, rect.top(), textWidth + 1.0, rect.height()), Qt::AlignLeft | Qt::AlignVCenter, fitted.text);
}

// ---------------------------------------------------------------------------------------------
// The row

const QString SourceComparisonRow::ROW_TIP = QStringLiteral(
    "Compare the original, mastered version, and loaded reference. Original bypasses mastering; Mastered uses the "
    "current mastering chain. Saved versions sit beside them as A, B, C.");
const QString SourceComparisonRow::GAIN_MATCH_TIP = QStringLiteral(
    "Loudness-match the mastered preview to the original using the measured LUFS difference, so A/B compares tone "
    "and dynamics without being biased by loudness. The louder master is turned down to match.");
const QString SourceComparisonRow::MONO_TIP =
    QStringLiteral("Monitor playback in mono to check phase and mono compatibility. This does not affect export.");

SourceComparisonRow::SourceComparisonRow(SourceComparisonModel& model, QWidget* parent)
    : QWidget(parent), model_(model) {
    flow_ = new kit::StudioWrapLayout(9.0, 8.0, this);
    sources_ = new SourceComparisonGroup;
    flow_->addWidget(sources_);

    versionGroup_ = new SourceRowVersionWell;
    auto* versions = new QHBoxLayout(versionGroup_);
    versions->setContentsMargins(2, 2, 2, 2);
    versions->setSpacing(2);
    flow_->addWidget(versionGroup_);

    gainMatch_ = new MonitorPill(QStringLiteral("Gain Match"));
    kit::tip(gainMatch_, GAIN_MATCH_TIP);
    mono_ = new MonitorPill(QStringLiteral("Mono"));
    kit::tip(mono_, MONO_TIP);
    flow_->addWidget(gainMatch_);
    flow_->addWidget(mono_);
    kit::tip(this, ROW_TIP);

    connect(sources_->original, &QAbstractButton::clicked, this, [this] { model_.switchTo(false); });
    connect(sources_->mastered, &QAbstractButton::clicked, this, [this] { model_.switchTo(true); });
    connect(sources_->reference, &QAbstractButton::clicked, this, [this] { model_.switchToReference(); });
    connect(gainMatch_, &QAbstractButton::clicked, this,
            [this] { model_.setGainMatchEnabled(!model_.gainMatchEnabled()); });
    connect(mono_, &QAbstractButton::clicked, this, [this] { model_.setMonoCheck(!model_.monoCheckEnabled()); });
    connect(&model_, &SourceComparisonModel::stateChanged, this, &SourceComparisonRow::refresh);
    refresh();
}

SourcePill* SourceComparisonRow::originalPill() const { return sources_->original; }
SourcePill* SourceComparisonRow::masteredPill() const { return sources_->mastered; }
SourcePill* SourceComparisonRow::referencePill() const { return sources_->reference; }
QWidget* SourceComparisonRow::sourceGroup() const { return sources_; }
QRectF SourceComparisonRow::highlightRect() const { return sources_->drawnRect(); }
QRectF SourceComparisonRow::highlightTarget() const { return sources_->targetRect(); }

int SourceComparisonRow::heightForWidth(int width) const { return flow_->heightForWidth(width); }

void SourceComparisonRow::setHeadphoneControl(QWidget* control) {
    if (control == headphone_) return;
    delete headphone_;
    headphone_ = control;
    if (headphone_ != nullptr) flow_->addWidget(headphone_);
}

void SourceComparisonRow::refresh() {
    const bool masteredAvailable = model_.masteredReady() || model_.hasRenderedMaster();
    sources_->mastered->setEnabled(masteredAvailable);
    // The Mastered pill keeps its tip while disabled: it says what it waits for.
    kit::tip(sources_->mastered, masteredSourceTip(masteredAvailable, model_.isPreparingExportMaster()));
    sources_->reference->setEnabled(model_.hasReference());
    sources_->select(comparisonSourceHeard(model_.playingReference(), model_.playingMastered()));
    gainMatch_->setOn(model_.gainMatchEnabled());
    mono_->setOn(model_.monoCheckEnabled());
    refreshVersions(model_.versions());
}

void SourceComparisonRow::refreshVersions(const std::vector<SavedVersionPill>& versions) {
    auto* layout = static_cast<QHBoxLayout*>(versionGroup_->layout());
    // The row refreshes on every document change (each step of a drag elsewhere): only a change of
    // the pills may lay it out again, or every edit would lay out the whole pinned section.
    bool changed = !versionsPlaced_ || versionPills_.size() != versions.size();
    versionsPlaced_ = true;
    // Pills beyond the list go later, never inside their own click (loading a version refreshes).
    while (versionPills_.size() > versions.size()) {
        VersionPill* pill = versionPills_.back();
        versionPills_.pop_back();
        layout->removeWidget(pill);
        pill->hide();
        pill->deleteLater();
    }
    for (std::size_t i = 0; i < versions.size(); ++i) {
        const int slot = static_cast<int>(i);
        if (i < versionPills_.size()) {
            if (!(versionPills_[i]->version() == versions[i])) {
                versionPills_[i]->setVersion(versions[i], slot);
                changed = true;
            }
            continue;
        }
        auto* pill = new VersionPill(versions[i], slot);
        connect(pill, &QAbstractButton::clicked, this, [this, pill] { model_.loadVersion(pill->version().id); });
        layout->addWidget(pill);
        versionPills_.push_back(pill);
    }
    if (!changed) return;
    versionGroup_->setVisible(!versions.empty());
    flow_->invalidate();
}

}  // namespace velmar::ui::main
