#include "ui/studio/loudness/loudness_target_panel.h"

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QLinearGradient>
#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>

#include "document/app_model.h"
#include "ui/kit/text.h"
#include "ui/kit/tooltips.h"
#include "ui/main/refresher.h"
#include "ui/studio/loudness/loudness_look.h"
#include "ui/studio/loudness/loudness_texts.h"

namespace velmar::ui::studio::loudness {

using kit::Theme;

namespace {
constexpr double TARGET_ROW_PAD_X = 10.0;
constexpr double TARGET_ROW_PAD_Y = 8.0;
constexpr double TARGET_ROW_DOT = 9.0;
constexpr double TARGET_ROW_SPACING = 10.0;

QFont target_rowLabelFont() { return kit::kitFont(11.5, QFont::Bold); }
QFont target_rowLevelFont() { return kit::kitFont(11.0, QFont::Bold); }

void target_paintPanel(QWidget* widget, double radius, const kit::AdaptiveColor& fill, const kit::AdaptiveColor& border) {
    QPainter painter(widget);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF shape = QRectF(widget->rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.setBrush(fill.resolve());
    painter.setPen(QPen(border.resolve(), 1.0));
    painter.drawRoundedRect(shape, radius, radius);
}
}  // namespace

TargetRow::TargetRow(model::MasterTarget target, QWidget* parent)
    : kit::KitButtonBase(parent), target_(std::move(target)) {
    setButtonStyle(kit::PlainButtonStyle{});
    setRingRoom(0);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    selection_ = std::make_unique<kit::Animator>([this](double) { update(); }, 0.0);
    setAccessibleName(QString::fromStdString(target_.label));
    kit::tip(this, QString::fromStdString(target_.tooltip));
}

TargetRow::~TargetRow() = default;

void TargetRow::setSelected(bool selected, bool animated) {
    if (selected_ == selected) return;
    selected_ = selected;
    if (animated) {
        selection_->animateTo(selected ? 1.0 : 0.0, CHOICE_SPRING);
    } else {
        selection_->jumpTo(selected ? 1.0 : 0.0);
    }
    refreshLook();
    update();
}

double TargetRow::selectionAmount() const { return selection_->value(); }

QString TargetRow::accessibleValue() const { return wholeLUFSText(target_.lufs); }

const kit::AdaptiveColor& TargetRow::levelColor() const {
    static const kit::AdaptiveColor accent = both(Theme::accent);
    return selected_ ? accent : Theme::textDim;
}

QSizeF TargetRow::contentSize() const {
    const QFontMetricsF label(target_rowLabelFont());
    const QFontMetricsF level(target_rowLevelFont());
    const double width = TARGET_ROW_PAD_X * 2 + TARGET_ROW_DOT + TARGET_ROW_SPACING + label.horizontalAdvance(QString::fromStdString(target_.label)) +
                         TARGET_ROW_SPACING + level.horizontalAdvance(wholeLUFS(target_.lufs));
    return {std::ceil(width), std::ceil(TARGET_ROW_PAD_Y * 2 + std::max(label.height(), TARGET_ROW_DOT))};
}

QRectF TargetRow::dotRect() const {
    const QRectF r = contentRect();
    return {r.left() + TARGET_ROW_PAD_X, r.center().y() - TARGET_ROW_DOT / 2.0, TARGET_ROW_DOT, TARGET_ROW_DOT};
}

QRectF TargetRow::levelRect() const {
    const QRectF r = contentRect();
    const double width = QFontMetricsF(target_rowLevelFont()).horizontalAdvance(wholeLUFS(target_.lufs)) + 2.0;
    return {r.right() - TARGET_ROW_PAD_X - width, r.top(), width, r.height()};
}

void TargetRow::paintContent(QPainter& painter, const QRectF& rect) {
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF shape = rect.adjusted(0.5, 0.5, -0.5, -0.5);
    // The selected look is laid over the plain one by how far the choice's spring has come.
    const double amount = std::clamp(selection_->value(), 0.0, 1.0);
    const auto mix = [amount](const QColor& from, const QColor& to) {
        const auto lerp = [amount](double a, double b) { return a + (b - a) * amount; };
        return QColor::fromRgbF(float(lerp(from.redF(), to.redF())), float(lerp(from.greenF(), to.greenF())),
                                float(lerp(from.blueF(), to.blueF())), float(lerp(from.alphaF(), to.alphaF())));
    };
    painter.setBrush(mix(Theme::lift(0.025).resolve(), Theme::lift(0.065).resolve()));
    painter.setPen(QPen(mix(Theme::stroke.resolve(), faded(both(Theme::accent), 0.35).resolve()), 1.0));
    painter.drawRoundedRect(shape, 10.0, 10.0);

    const QRectF dot(rect.left() + TARGET_ROW_PAD_X, rect.center().y() - TARGET_ROW_DOT / 2.0, TARGET_ROW_DOT, TARGET_ROW_DOT);
    painter.setBrush(Theme::lift(0.08).resolve());
    painter.setPen(QPen(QColor::fromRgbF(1, 1, 1, float(0.1 + 0.15 * amount)), 1.0));
    painter.drawEllipse(dot.adjusted(0.5, 0.5, -0.5, -0.5));
    if (amount > 0.0) {
        QLinearGradient gradient(dot.topLeft(), dot.topRight());
        gradient.setColorAt(0.0, Theme::accentStart.toQColor());
        gradient.setColorAt(0.5, Theme::accentMid.toQColor());
        gradient.setColorAt(1.0, Theme::accentEnd.toQColor());
        painter.save();
        painter.setOpacity(amount);
        painter.setBrush(gradient);
        painter.drawEllipse(dot.adjusted(0.5, 0.5, -0.5, -0.5));
        painter.restore();
    }

    const QRectF level = levelRect().translated(rect.topLeft() - contentRect().topLeft());
    painter.setFont(target_rowLevelFont());
    painter.setPen(mix(Theme::textDim.resolve(), both(Theme::accent).resolve()));
    painter.drawText(level, Qt::AlignRight | Qt::AlignVCenter, wholeLUFS(target_.lufs));

    painter.setFont(target_rowLabelFont());
    painter.setPen(Theme::textPrimary.resolve());
    const QRectF text(dot.right() + TARGET_ROW_SPACING, rect.top(), level.left() - dot.right() - 2 * TARGET_ROW_SPACING, rect.height());
    painter.drawText(text, Qt::AlignLeft | Qt::AlignVCenter, QString::fromStdString(target_.label));
}

LoudnessTargetPanel::LoudnessTargetPanel(document::AppModel& model, QWidget* parent) : QWidget(parent), model_(model) {
    setObjectName(QStringLiteral("loudnessTargetPanel"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(12);

    auto* header = new QHBoxLayout;
    header->addWidget(sectionLabel(QStringLiteral("LOUDNESS TARGET"), this));
    header->addStretch(1);
    level_ = label(QString(), 18.0, QFont::Black, Theme::textPrimary, this);
    level_->setTabularDigits(true);
    level_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    header->addWidget(level_);
    column->addLayout(header);

    auto* list = new QVBoxLayout;
    list->setSpacing(7);
    for (const model::MasterTarget& target : model::kTargets()) {
        auto* row = new TargetRow(target, this);
        connect(row, &QAbstractButton::clicked, this, [this, target] {
            // Also for the selected row: the model receives the same target.
            choosing_ = true;
            model_.checkpoint();
            model_.settings().setTarget(target);
            refresher_->flush();
            choosing_ = false;
        });
        list->addWidget(row);
        rows_.push_back(row);
    }
    column->addLayout(list);

    description_ = label(QString(), 10.5, QFont::Normal, Theme::textDim, this);
    description_->setWrapping(true);
    description_->setMaximumLines(3);
    column->addWidget(description_);
    column->addStretch(1);

    refresher_ = std::make_unique<main::Refresher>([this] { refresh(); });
    connect(&model_.settings(), &settings::SettingsStore::propertyChanged, this, [this](settings::Prop prop) {
        if (prop == settings::Prop::target) refresher_->request();
    });
    refresh();
}

LoudnessTargetPanel::~LoudnessTargetPanel() = default;

void LoudnessTargetPanel::flush() { refresher_->flush(); }

void LoudnessTargetPanel::refresh() {
    const model::MasterTarget& current = model_.settings().target();
    level_->setText(wholeLUFSText(current.lufs));
    description_->setText(QString::fromStdString(current.tooltip));
    // A row the user chose moves with the choice's spring; a target set elsewhere (a session, undo)
    // shows at once.
    for (TargetRow* row : rows_) row->setSelected(targetRowSelected(row->target(), current), choosing_);
}

void LoudnessTargetPanel::paintEvent(QPaintEvent*) { target_paintPanel(this, 18.0, Theme::sink(0.16), Theme::stroke); }

LoudnessInfoTile::LoudnessInfoTile(const QString& title, const QString& value, QWidget* parent) : QWidget(parent) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(12, 12, 12, 12);
    column->setSpacing(5);
    title_ = sectionLabel(title.toUpper(), this);
    value_ = label(value, 13.0, QFont::Bold, Theme::textPrimary, this);
    value_->setTabularDigits(true);
    column->addWidget(title_);
    column->addWidget(value_);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
}

void LoudnessInfoTile::setValue(const QString& value) { value_->setText(value); }
QString LoudnessInfoTile::value() const { return value_->text(); }
QString LoudnessInfoTile::title() const { return title_->text(); }

void LoudnessInfoTile::paintEvent(QPaintEvent*) { target_paintPanel(this, 12.0, Theme::sink(0.15), Theme::stroke); }

}  // namespace velmar::ui::studio::loudness
