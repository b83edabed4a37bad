#include "ui/studio/stems/stems_card.h"

#include <QApplication>
#include <QEvent>
#include <QFileInfo>
#include <QGraphicsOpacityEffect>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QSlider>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

#include "document/app_model.h"
#include "playback/engine/realtime_engine.h"
#include "playback/monitoring/monitoring_controls.h"
#include "settings/settings_store.h"
#include "ui/kit/buttons.h"
#include "ui/kit/glyph_view.h"
#include "ui/kit/glyphs.h"
#include "ui/kit/pills.h"
#include "ui/kit/text.h"
#include "ui/kit/theme.h"
#include "ui/kit/tooltips.h"
#include "ui/main/app_bus.h"
#include "ui/main/content_controller.h"
#include "ui/main/main_window_state.h"
#include "ui/main/refresher.h"
#include "ui/studio/stems/stem_editor_panel.h"
#include "ui/studio/stems/stems_rules.h"

namespace velmar::ui::studio::stems {

using kit::Theme;
using main::StateMember;
using main::StemEditorTab;

namespace {

constexpr double TRIM_RANGE_DB = 24.0;
// The slider moves in hundredths of a dB; the binding stores the nearest tenth.
constexpr int SLIDER_STEPS_PER_DB = 100;

// The kit's fixed colours (one value for both schemes) and its adaptive ones, at an opacity.
kit::AdaptiveColor same(const kit::Rgba& color) { return {color, color}; }
kit::AdaptiveColor fade(const kit::Rgba& color, double alpha) { return same(color.withAlpha(color.a * alpha)); }
kit::AdaptiveColor fade(const kit::AdaptiveColor& color, double alpha) {
    return {color.dark.withAlpha(color.dark.a * alpha), color.light.withAlpha(color.light.a * alpha)};
}


kit::TextLabel* text(const QString& value, double size, QFont::Weight weight, const kit::AdaptiveColor& color,
                     QWidget* parent) {
    return new kit::TextLabel(value, kit::kitFont(size, weight), color, parent);
}

void postRename(const model::Uuid& id, const QString& command, const std::optional<QString>& value = std::nullopt) {
    QStringList texts{QString::fromStdString(id.text()), command};
    if (value) texts << *value;
    main::AppBus::shared().post(QLatin1String(main::bus::stemRenameControl), texts);
}

// A plain button that draws a capsule (or circle) with symbols and a text, in one colour.
class CapsuleButton final : public QAbstractButton {
public:
    CapsuleButton(QWidget* parent) : QAbstractButton(parent) { setCursor(Qt::PointingHandCursor); }
    QString symbol;
    QString label;
    kit::AdaptiveColor ink = Theme::textPrimary;
    kit::AdaptiveColor fill = Theme::lift(0.05);
    kit::AdaptiveColor border = Theme::stroke;
    double symbolSize = 11.0;
    double fontSize = 11.0;
    bool round = false;
    double drawnOpacity = 1.0;
    int badge = 0;
    kit::AdaptiveColor badgeFill = fade(Theme::positive, 0.28);
    bool chevron = false;
    bool chevronDown = false;
    kit::AdaptiveColor chevronInk = Theme::textDim;

    QSize sizeHint() const override {
        if (round) return {22, 22};
        const QFontMetricsF fm(kit::kitFont(fontSize, QFont::Bold));
        double width = 18.0;
        if (!symbol.isEmpty()) width += symbolSize + (label.isEmpty() ? 0 : 5);
        width += fm.horizontalAdvance(label);
        if (badge > 0) width += 5 + std::max(14.0, fm.horizontalAdvance(QString::number(badge)) + 6);
        if (chevron) width += 5 + 8;
        return {int(std::ceil(width)), 24};
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setOpacity(isEnabled() ? drawnOpacity : std::min(drawnOpacity, RESET_OFF_OPACITY));
        const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        const double radius = r.height() / 2;
        p.setPen(QPen(border.resolve(), 1.0));
        p.setBrush(fill.resolve());
        p.drawRoundedRect(r, radius, radius);
        if (round) {
            kit::Glyphs::paint(p, QRectF(r.center() - QPointF(symbolSize / 2, symbolSize / 2), QSizeF(symbolSize, symbolSize)),
                               symbol, ink.resolve());
            return;
        }
        double x = 9.0;
        if (!symbol.isEmpty()) {
            kit::Glyphs::paint(p, QRectF(x, (height() - symbolSize) / 2, symbolSize, symbolSize), symbol, ink.resolve());
            x += symbolSize + 5;
        }
        const QFont font = kit::kitFont(fontSize, QFont::Bold);
        p.setFont(font);
        p.setPen(ink.resolve());
        const QFontMetricsF fm(font);
        if (!label.isEmpty()) {
            p.drawText(QRectF(x, 0, fm.horizontalAdvance(label) + 1, height()), Qt::AlignVCenter | Qt::AlignLeft, label);
            x += fm.horizontalAdvance(label) + 5;
        }
        if (badge > 0) {
            const QString n = QString::number(badge);
            const QRectF b(x, 6, std::max(14.0, fm.horizontalAdvance(n) + 6), height() - 12);
            p.setPen(Qt::NoPen);
            p.setBrush(badgeFill.resolve());
            p.drawRoundedRect(b, b.height() / 2, b.height() / 2);
            p.setFont(kit::kitFont(9, QFont::Black));
            p.setPen(Theme::textPrimary.resolve());
            p.drawText(b, Qt::AlignCenter, n);
            x = b.right() + 5;
        }
        if (chevron) {
            p.save();
            p.translate(x + 4, height() / 2.0);
            if (!chevronDown) p.rotate(-90);
            kit::Glyphs::paint(p, QRectF(-4, -4, 8, 8), QStringLiteral("chevron.down"), chevronInk.resolve());
            p.restore();
        }
    }
};

QColor toneColor(MeterTone tone) {
    switch (tone) {
    case MeterTone::danger: return Theme::meterDanger.toQColor();
    case MeterTone::warn: return Theme::meterWarn.toQColor();
    case MeterTone::safe: break;
    }
    return Theme::meterSafe.resolve();
}

}  // namespace

// ---- Section title ----

StemSectionTitle::StemSectionTitle(const QString& title, const QString& icon, QWidget* parent)
    : QWidget(parent), title_(title), icon_(icon) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    auto* glyph = new kit::GlyphView(icon, 11.0, Theme::textDim, this);
    glyph->setFixedWidth(13);
    row->addWidget(glyph);
    auto* label = new kit::TextLabel(title, kit::kitFont(Theme::Typography::control), Theme::textDim, this);
    label->setTracking(0.55);
    row->addWidget(label);
    row->addStretch(1);
}

// ---- Monitor button ----

StemMonitorButton::StemMonitorButton(const QString& letter, bool mute, QWidget* parent)
    : QAbstractButton(parent), mute_(mute) {
    setText(letter);
    setFixedSize(24, 24);
    setCursor(Qt::PointingHandCursor);
    setAccessibleName(mute ? QStringLiteral("Mute") : QStringLiteral("Solo"));
}

void StemMonitorButton::setOn(bool on) {
    if (on_ == on) return;
    on_ = on;
    update();
}

void StemMonitorButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const kit::AdaptiveColor tint = mute_ ? same(Theme::meterWarn) : Theme::Semantic::monitoring;
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.setPen(QPen((on_ ? tint : Theme::stroke).resolve(), 1.0));
    p.setBrush((on_ ? fade(tint, 0.18) : Theme::lift(0.05)).resolve());
    p.drawRoundedRect(r, 7, 7);
    p.setFont(kit::kitFont(10, QFont::Black));
    p.setPen(Theme::textPrimary.resolve());
    p.drawText(rect(), Qt::AlignCenter, text());
}

// ---- Level meter ----

StemLevelMeter::StemLevelMeter(document::AppModel& model, int index, QWidget* parent)
    : QWidget(parent), model_(model), index_(index) {
    setFixedSize(46, 6);
    // Only the meter follows the 30-per-second updates: the row and the card stay as they are.
    connect(&model_.realtimePlayer().monitoring(), &playback::MonitoringControls::stemLevelDBChanged, this,
            [this] { update(); });
}

double StemLevelMeter::levelDB() const {
    const auto& levels = model_.realtimePlayer().monitoring().stemLevelDB();
    if (index_ < 0 || size_t(index_) >= levels.size()) return -96.0;
    return levels[size_t(index_)];
}

double StemLevelMeter::fillWidth() const { return meterFillWidth(levelDB(), width()); }

void StemLevelMeter::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r(rect());
    const double radius = r.height() / 2;
    p.setPen(Qt::NoPen);
    p.setBrush(Theme::sink(0.28).resolve());
    p.drawRoundedRect(r, radius, radius);
    p.setPen(QPen(Theme::lift(0.075).resolve(), 1.0));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(r.adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
    const double level = levelDB();
    const double fill = meterFillWidth(level, r.width());
    if (fill <= 0) return;
    p.setPen(Qt::NoPen);
    p.setBrush(toneColor(meterTone(level)));
    p.drawRoundedRect(QRectF(0, 0, fill, r.height()), radius, radius);
}

// ---- Row ----

StemRow::StemRow(document::AppModel& model, main::ContentController& controller, std::function<void(int)> replace,
                 QWidget* parent)
    : QWidget(parent), model_(model), controller_(controller), replace_(std::move(replace)) {
    setObjectName(QStringLiteral("stemRow"));
    setMinimumHeight(52);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(14, 11, 14, 11);
    row->setSpacing(14);

    auto* nameColumn = new QWidget(this);
    nameColumn->setMinimumWidth(150);
    nameColumn->setMaximumWidth(240);
    auto* names = new QVBoxLayout(nameColumn);
    names->setContentsMargins(0, 0, 0, 0);
    names->setSpacing(3);
    name_ = text({}, 13, QFont::Bold, Theme::textPrimary, nameColumn);
    name_->setElideMode(Qt::ElideRight);
    name_->installEventFilter(this);
    field_ = new QLineEdit(nameColumn);
    field_->setPlaceholderText(QStringLiteral("Stem name"));
    field_->setFont(kit::kitFont(13, QFont::Bold));
    field_->setFrame(false);
    field_->hide();
    field_->installEventFilter(this);
    kit::tip(field_, QStringLiteral("Return or click away to keep the new name, Escape to abandon it."));
    connect(field_, &QLineEdit::textEdited, this, [this](const QString& typed) { postRename(stem_.id, QStringLiteral("type"), typed); });
    second_ = text({}, 10, QFont::Normal, Theme::textDim, nameColumn);
    second_->setTabularDigits(true);
    second_->setElideMode(Qt::ElideRight);
    names->addWidget(name_);
    names->addWidget(field_);
    names->addWidget(second_);
    row->addWidget(nameColumn, 0);

    auto* monitor = new QHBoxLayout();
    monitor->setSpacing(5);
    mute_ = new StemMonitorButton(QStringLiteral("M"), true, this);
    solo_ = new StemMonitorButton(QStringLiteral("S"), false, this);
    connect(mute_, &QAbstractButton::clicked, this, [this] { model_.toggleMute(stem_); });
    connect(solo_, &QAbstractButton::clicked, this, [this] { model_.toggleSolo(stem_); });
    monitor->addWidget(mute_);
    monitor->addWidget(solo_);
    row->addLayout(monitor);

    meter_ = new StemLevelMeter(model_, 0, this);
    row->addWidget(meter_);

    slider_ = new QSlider(Qt::Horizontal, this);
    slider_->setRange(int(-TRIM_RANGE_DB * SLIDER_STEPS_PER_DB), int(TRIM_RANGE_DB * SLIDER_STEPS_PER_DB));
    slider_->setMinimumWidth(80);
    // One undo step a drag: taken as the drag begins, the values written during it take none.
    connect(slider_, &QSlider::sliderPressed, this, [this] { model_.checkpoint(); });
    connect(slider_, &QSlider::valueChanged, this, [this](int value) {
        // A step by keyboard or wheel is an action of its own.
        if (!slider_->isSliderDown()) model_.checkpoint();
        model_.stemBinding(index_, &model::Stem::gainDB, 0.0, 10.0).set(double(value) / SLIDER_STEPS_PER_DB);
    });
    row->addWidget(slider_, 1);

    readout_ = text({}, 13, QFont::Bold, Theme::textDim, this);
    readout_->setTabularDigits(true);
    readout_->setFixedWidth(64);
    readout_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    row->addWidget(readout_);

    auto* pill = new CapsuleButton(this);
    pill->symbol = QStringLiteral("slider.horizontal.3");
    pill->chevron = true;
    pill_ = pill;
    connect(pill_, &QAbstractButton::clicked, this, [this] {
        auto expanded = controller_.state().expandedStems();
        if (!expanded.erase(stem_.id)) expanded.insert(stem_.id);
        controller_.state().setExpandedStems(expanded);
    });
    row->addWidget(pill_);

    auto* reset = new CapsuleButton(this);
    reset->round = true;
    reset->symbol = QStringLiteral("arrow.uturn.backward");
    reset->symbolSize = 10;
    reset->ink = Theme::textDim;
    reset->fill = Theme::lift(0.04);
    reset->border = kit::AdaptiveColor{{0, 0, 0, 0}, {0, 0, 0, 0}};
    reset->setFixedSize(22, 22);
    reset_ = reset;
    connect(reset_, &QAbstractButton::clicked, this, [this] {
        model_.checkpoint();
        auto stems = model_.stems();
        if (index_ >= 0 && size_t(index_) < stems.size()) {
            stems[size_t(index_)].gainDB = 0.0;
            model_.setStems(stems);
        }
    });
    row->addWidget(reset_);

    menu_ = new QToolButton(this);
    menu_->setObjectName(QStringLiteral("stemRowMenu"));
    menu_->setAutoRaise(true);
    menu_->setPopupMode(QToolButton::InstantPopup);
    menu_->setStyleSheet(QStringLiteral("QToolButton::menu-indicator { image: none; }"));
    menu_->setIcon(QIcon(kit::Glyphs::pixmap(QStringLiteral("ellipsis"), 22, Theme::textDim.resolve(), 2.0)));
    menu_->setFixedSize(22, 22);
    auto* menu = new QMenu(menu_);
    menu->addAction(QStringLiteral("Rename\u2026"), this, [this] { beginRename(); });
    menu->addAction(QStringLiteral("Replace audio\u2026"), this, [this] {
        if (replace_) replace_(index_);
    });
    menu->addSeparator();
    menu->addAction(QStringLiteral("Remove"), this, [this] { model_.removeStem(size_t(index_)); });
    menu_->setMenu(menu);
    row->addWidget(menu_);
}

StemRow::~StemRow() = default;

QAction* StemRow::menuAction(const QString& startsWith) const {
    for (QAction* action : menu_->menu()->actions())
        if (!action->isSeparator() && action->text().startsWith(startsWith)) return action;
    return nullptr;
}

void StemRow::display(int index, const model::Stem& stem) {
    index_ = index;
    stem_ = stem;
    meter_->setIndex(index);
    const auto stems = model_.stems();
    const int count = int(stems.size());
    const QString name = QString::fromStdString(stem.name);
    monitored_ = model_.isMonitored(stem);
    // Only a dimmed row carries the effect: an opaque one draws plainly.
    if (monitored_) {
        if (graphicsEffect()) setGraphicsEffect(nullptr);
    } else if (!graphicsEffect()) {
        auto* effect = new QGraphicsOpacityEffect(this);
        effect->setOpacity(UNMONITORED_OPACITY);
        setGraphicsEffect(effect);
    }

    name_->setText(name);
    kit::tip(name_, QStringLiteral("Double-click to rename ") + name + QStringLiteral("."));
    std::optional<double> peak;
    if (const auto& report = model_.stemReport(); report && index >= 0 && size_t(index) < report->stems.size())
        peak = report->stems[size_t(index)].peakDB;
    second_->setText(secondLine(stem, peak));
    second_->setToolTip(QFileInfo(stem.sourceURL.path()).fileName());

    const auto& muted = model_.mutedStems();
    const auto& soloed = model_.soloedStems();
    mute_->setOn(std::find(muted.begin(), muted.end(), stem.id) != muted.end());
    solo_->setOn(std::find(soloed.begin(), soloed.end(), stem.id) != soloed.end());
    kit::tip(mute_, QStringLiteral("Silence ") + name + QStringLiteral(" in the monitor. The master still contains it."));
    kit::tip(solo_, QStringLiteral("Hear ") + name + QStringLiteral(" on its own. Solo several stems to hear them together."));
    kit::tip(meter_, levelMeterTooltip(stem));

    if (!slider_->isSliderDown()) {
        const QSignalBlocker block(slider_);
        slider_->setValue(int(std::lround(stem.gainDB * SLIDER_STEPS_PER_DB)));
    }
    readout_->setText(trimReadout(stem.gainDB));
    readout_->setColor(stem.gainDB != 0.0 ? same(Theme::accent) : Theme::textDim);

    const bool expanded = controller_.state().expandedStems().count(stem.id) > 0;
    const int processing = processingCount(stem);
    auto* pill = static_cast<CapsuleButton*>(pill_);
    pill->badge = processing;
    pill->chevronDown = expanded;
    pill->ink = expanded ? Theme::textPrimary : processing >= 1 ? Theme::positive : Theme::textSecondary;
    pill->chevronInk = expanded ? Theme::textSecondary : Theme::textDim;
    pill->badgeFill = expanded ? Theme::sink(0.22) : fade(Theme::positive, 0.28);
    pill->fill = expanded ? fade(Theme::accent, 0.2) : processing >= 1 ? fade(Theme::positive, 0.12) : Theme::lift(0.05);
    pill->border = expanded ? fade(Theme::accent, 0.55) : processing >= 1 ? fade(Theme::positive, 0.3) : Theme::stroke;
    pill->updateGeometry();
    pill->update();
    kit::tip(pill_, processingTooltip(stem, expanded));

    reset_->setEnabled(stem.gainDB != 0.0);
    kit::tip(reset_, QStringLiteral("Return ") + name + QStringLiteral(" to 0.0 dB."));
    reset_->update();

    if (QAction* remove = menuAction(QStringLiteral("Remove"))) {
        remove->setText(QStringLiteral("Remove ") + name);
        remove->setEnabled(removeEnabled(count));
    }
    kit::tip(menu_, menuTooltip(name, count));
    refreshRename();
    update();
}

void StemRow::refreshRename() {
    const auto& state = controller_.state();
    const bool renaming = state.renamingStem() && *state.renamingStem() == stem_.id;
    if (renaming != showingField_) {
        showingField_ = renaming;
        name_->setVisible(!renaming);
        field_->setVisible(renaming);
        if (renaming) {
            field_->setText(state.renameDraft().value_or(QString::fromStdString(stem_.name)));
            field_->selectAll();
            field_->setFocus(Qt::OtherFocusReason);
            controller_.state().setFocusedStemName(stem_.id);
        }
    }
}

void StemRow::beginRename() {
    const auto renaming = controller_.state().renamingStem();
    // Another stem's rename ends with what was typed before this one starts.
    if (renaming && *renaming != stem_.id) postRename(*renaming, QStringLiteral("commit"));
    postRename(stem_.id, QStringLiteral("begin"));
}

bool StemRow::eventFilter(QObject* watched, QEvent* event) {
    if (watched == name_ && event->type() == QEvent::MouseButtonDblClick) {
        beginRename();
        return true;
    }
    if (watched == field_) {
        if (event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent*>(event)->key();
            if (key == Qt::Key_Return || key == Qt::Key_Enter) {
                postRename(stem_.id, QStringLiteral("commit"));
                return true;
            }
            if (key == Qt::Key_Escape) {
                postRename(stem_.id, QStringLiteral("cancel"));
                return true;
            }
        } else if (event->type() == QEvent::FocusIn) {
            controller_.state().setFocusedStemName(stem_.id);
        } else if (event->type() == QEvent::FocusOut) {
            const auto focused = controller_.state().focusedStemName();
            if (focused && *focused == stem_.id) controller_.state().setFocusedStemName(std::nullopt);
        }
    }
    return QWidget::eventFilter(watched, event);
}

double StemRow::drawnOpacity() const { return monitored_ ? 1.0 : UNMONITORED_OPACITY; }
QString StemRow::nameText() const { return name_->text(); }
QString StemRow::secondLineText() const { return second_->text(); }
QString StemRow::readoutText() const { return readout_->text(); }
int StemRow::processingShown() const { return static_cast<CapsuleButton*>(pill_)->badge; }

void StemRow::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.setPen(QPen((monitored_ ? Theme::stroke : fade(Theme::meterWarn, 0.28)).resolve(), 1.0));
    p.setBrush(Theme::sink(0.16).resolve());
    p.drawRoundedRect(r, 12, 12);
    if (showingField_) {
        const QRect f = field_->geometry().translated(field_->parentWidget()->pos()).adjusted(-5, -3, 5, 3);
        p.setPen(Qt::NoPen);
        p.setBrush(Theme::lift(0.07).resolve());
        p.drawRoundedRect(f, 5, 5);
    }
}

// ---- Footer ----

namespace {

class InfoTile final : public QWidget {
public:
    InfoTile(const QString& title, const QString& value, const QString& detail, QWidget* parent) : QWidget(parent) {
        setFixedHeight(88);
        setMinimumWidth(145);
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(12, 0, 12, 0);
        column->setSpacing(5);
        column->addStretch(1);
        auto* heading = text(title.toUpper(), 9, QFont::Black, Theme::textDim, this);
        heading->setTracking(0.8);
        auto* shown = text(value, 15, QFont::Bold, Theme::textPrimary, this);
        shown->setTabularDigits(true);
        shown->setElideMode(Qt::ElideRight);
        auto* more = text(detail.isEmpty() ? QStringLiteral(" ") : detail, 10, QFont::Medium, Theme::textDim, this);
        more->setTabularDigits(true);
        column->addWidget(heading);
        column->addWidget(shown);
        column->addWidget(more);
        column->addStretch(1);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(Theme::stroke.resolve(), 1.0));
        p.setBrush(Theme::sink(0.15).resolve());
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
    }
};

class WarningBox final : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(fade(Theme::meterWarn, 0.3).resolve(), 1.0));
        p.setBrush(fade(Theme::meterWarn, 0.08).resolve());
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
    }
};

void clearLayout(QLayout* layout) {
    while (QLayoutItem* item = layout->takeAt(0)) {
        if (QWidget* widget = item->widget()) widget->deleteLater();
        if (QLayout* inner = item->layout()) {
            clearLayout(inner);
        }
        delete item;
    }
}

}  // namespace

StemsFooter::StemsFooter(document::AppModel& model, QWidget* parent) : QWidget(parent), model_(model) {
    setObjectName(QStringLiteral("stemsFooter"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    auto* gridHost = new QWidget(this);
    grid_ = new QGridLayout(gridHost);
    grid_->setContentsMargins(0, 0, 0, 0);
    grid_->setSpacing(10);
    column->addWidget(gridHost);
    box_ = new WarningBox(this);
    boxLayout_ = new QVBoxLayout(box_);
    boxLayout_->setContentsMargins(12, 12, 12, 12);
    boxLayout_->setSpacing(7);
    column->addWidget(box_);
    refresh();
}

void StemsFooter::refresh() {
    const auto& report = model_.stemReport();
    setVisible(report.has_value());
    std::vector<std::array<QString, 3>> tiles;
    if (report) {
        tiles.push_back({QStringLiteral("Sample rate"), sampleRateText(report->sampleRate), {}});
        tiles.push_back({QStringLiteral("Length"), timecode(report->durationSec), {}});
        tiles.push_back({QStringLiteral("Summed peak"), summedPeakText(report->summedPeakDB), {}});
        for (const DominantBand& band : dominantBands(*report))
            tiles.push_back({band.label, band.name, bandShareText(band.share)});
    }
    const int columns = std::max(1, std::min(int(tiles.size()), std::max(1, (width() + 10) / 155)));
    if (tiles != tiles_ || columns != columns_) {
        tiles_ = tiles;
        columns_ = columns;
        clearLayout(grid_);
        const auto bands = report ? dominantBands(*report) : std::vector<DominantBand>{};
        for (size_t i = 0; i < tiles_.size(); ++i) {
            auto* tile = new InfoTile(tiles_[i][0], tiles_[i][1], tiles_[i][2], grid_->parentWidget());
            if (i >= 3 && i - 3 < bands.size()) kit::tip(tile, bandTileTooltip(bands[i - 3]));
            grid_->addWidget(tile, int(i) / columns_, int(i) % columns_);
        }
        for (int c = 0; c < columns_; ++c) grid_->setColumnStretch(c, 1);
    }
    QStringList warnings;
    if (report)
        for (const auto& warning : model_.visibleStemWarnings()) warnings << QString::fromStdString(warning);
    box_->setVisible(!warnings.isEmpty());
    if (warnings == warnings_) return;
    warnings_ = warnings;
    clearLayout(boxLayout_);
    dismiss_.clear();
    header_ = nullptr;
    dismissAll_ = nullptr;
    if (warnings_.size() >= 2) {
        auto* line = new QHBoxLayout();
        header_ = text(warningsHeader(int(warnings_.size())), 10, QFont::Black, Theme::Semantic::warningInk, box_);
        header_->setTracking(0.6);
        line->addWidget(header_);
        line->addStretch(1);
        auto* all = new CapsuleButton(box_);
        all->label = QStringLiteral("Dismiss all");
        all->fontSize = 10;
        all->ink = Theme::Semantic::warningInk;
        all->fill = fade(Theme::meterWarn, 0.12);
        all->border = fade(Theme::meterWarn, 0.35);
        kit::tip(all, QStringLiteral("Hide all of these. They come back if the stems change and raise something new."));
        connect(all, &QAbstractButton::clicked, this, [this] { model_.dismissAllStemWarnings(); });
        dismissAll_ = all;
        line->addWidget(all);
        boxLayout_->addLayout(line);
    }
    for (const QString& warning : warnings_) {
        auto* line = new QHBoxLayout();
        line->setSpacing(8);
        auto* glyph = new kit::GlyphView(QStringLiteral("exclamationmark.triangle.fill"), 11, Theme::Semantic::warningInk, box_);
        line->addWidget(glyph, 0, Qt::AlignTop);
        auto* body = text(warning, 11, QFont::Normal, Theme::Semantic::warningInk, box_);
        body->setWrapping(true);
        line->addWidget(body, 1);
        auto* close = new CapsuleButton(box_);
        close->round = true;
        close->symbol = QStringLiteral("xmark");
        close->symbolSize = 8;
        close->ink = fade(Theme::Semantic::warningInk, 0.75);
        close->fill = fade(Theme::meterWarn, 0.14);
        close->border = kit::AdaptiveColor{{0, 0, 0, 0}, {0, 0, 0, 0}};
        close->setFixedSize(18, 18);
        kit::tip(close, QStringLiteral("Dismiss this one."));
        const std::string dismissed = warning.toStdString();
        connect(close, &QAbstractButton::clicked, this, [this, dismissed] { model_.dismissStemWarning(dismissed); });
        dismiss_.push_back(close);
        line->addWidget(close, 0, Qt::AlignTop);
        boxLayout_->addLayout(line);
    }
}

void StemsFooter::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    refresh();
}

std::vector<std::array<QString, 3>> StemsFooter::tiles() const { return tiles_; }
QStringList StemsFooter::warningsShown() const { return box_->isVisibleTo(this) ? warnings_ : QStringList{}; }
QString StemsFooter::warningsHeaderText() const { return header_ ? header_->text() : QString(); }
QAbstractButton* StemsFooter::dismissButton(int row) const {
    return row >= 0 && size_t(row) < dismiss_.size() ? dismiss_[size_t(row)] : nullptr;
}

// ---- Card ----

StemsCard::StemsCard(document::AppModel& model, main::ContentController& controller, StemFilePicker pick,
                     QWidget* parent)
    : QWidget(parent), model_(model), controller_(controller), pick_(std::move(pick)) {
    setObjectName(QStringLiteral("stemsCard"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(18, 16, 18, 18);
    column->setSpacing(12);

    auto* header = new QWidget(this);
    header->setObjectName(QStringLiteral("stemsHeader"));
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(10);
    auto* tile = new kit::GlyphView(QStringLiteral("square.stack.3d.up"), 16, same(Theme::accent), header);
    tile->setFixedSize(30, 30);
    row->addWidget(tile, 0, Qt::AlignTop);
    auto* titles = new QVBoxLayout();
    titles->setSpacing(3);
    auto* labelLine = new QHBoxLayout();
    labelLine->setSpacing(6);
    auto* caption = new kit::TextLabel(QStringLiteral("STEMS"), kit::kitFont(Theme::Typography::control), Theme::textDim, header);
    caption->setTracking(0.55);
    labelLine->addWidget(caption);
    QStringList help;
    for (const QString& line : stemsHelpLines()) help << line;
    labelLine->addWidget(new kit::InfoDot(QStringLiteral("MASTERING FROM SUBMIXES"), help, header));
    labelLine->addStretch(1);
    titles->addLayout(labelLine);
    title_ = text({}, 17, QFont::DemiBold, Theme::textPrimary, header);
    title_->setTabularDigits(true);
    titles->addWidget(title_);
    auto* subtitle = text(QStringLiteral("Trim each stem to correct the balance. Small moves only; anything larger belongs "
                                         "in the mix."),
                          11, QFont::Normal, Theme::textSecondary, header);
    subtitle->setWrapping(true);
    titles->addWidget(subtitle);
    row->addLayout(titles, 1);
    row->addSpacing(8);

    auto* monitor = new CapsuleButton(header);
    monitor->ink = Theme::Semantic::monitoring;
    monitor->fill = fade(Theme::Semantic::monitoring, 0.12);
    monitor->border = fade(Theme::Semantic::monitoring, 0.4);
    monitor_ = monitor;
    monitor_->setObjectName(QStringLiteral("monitorPill"));
    kit::tip(monitor_, QStringLiteral("Listening only: the sum, the analysis and the exported master still contain every "
                                      "stem at its real trim. Click to clear every mute and solo."));
    connect(monitor_, &QAbstractButton::clicked, this, [this] { model_.clearMonitorOverrides(); });
    row->addWidget(monitor_);

    recheck_ = new QWidget(header);
    recheck_->setObjectName(QStringLiteral("recheckAnalysisPill"));
    auto* recheckRow = new QHBoxLayout(recheck_);
    recheckRow->setContentsMargins(0, 0, 0, 0);
    recheckRow->setSpacing(0);
    auto* again = new CapsuleButton(recheck_);
    again->symbol = QStringLiteral("arrow.triangle.2.circlepath");
    again->label = QStringLiteral("Recheck analysis");
    again->ink = Theme::Semantic::warningInk;
    again->fill = fade(Theme::meterWarn, 0.14);
    again->border = fade(Theme::meterWarn, 0.4);
    again->setFocusPolicy(Qt::TabFocus);
    kit::tip(again, QStringLiteral("Stem files, repairs, or trims changed after Smart ran. Recheck to update bus "
                                   "recommendations. Per-stem EQ and compression do not require this."));
    connect(again, &QAbstractButton::clicked, this, [this] { model_.analyzeAudio(std::nullopt, std::nullopt, std::nullopt); });
    recheckButton_ = again;
    auto* keep = new CapsuleButton(recheck_);
    keep->round = true;
    keep->symbol = QStringLiteral("xmark");
    keep->symbolSize = 8;
    keep->ink = fade(Theme::Semantic::warningInk, 0.75);
    keep->fill = fade(Theme::meterWarn, 0.14);
    keep->border = fade(Theme::meterWarn, 0.4);
    keep->setFixedSize(22, 22);
    keep->setFocusPolicy(Qt::TabFocus);
    kit::tip(keep, QStringLiteral("Keep current bus settings without re-running Smart."));
    connect(keep, &QAbstractButton::clicked, this, [this] { model_.dismissStaleStemAnalysis(); });
    recheckDismiss_ = keep;
    recheckRow->addWidget(again);
    recheckRow->addSpacing(2);
    recheckRow->addWidget(keep);
    row->addWidget(recheck_);

    add_ = new kit::VelmarChip(QStringLiteral("Add stem"), QStringLiteral("plus"), kit::VelmarChipKind::quiet, true, true,
                               std::nullopt, false, header);
    connect(add_, &QAbstractButton::clicked, this, [this] { addStems(); });
    row->addWidget(add_);
    reset_ = new kit::VelmarChip(QStringLiteral("Reset trims"), QStringLiteral("arrow.counterclockwise"),
                                 kit::VelmarChipKind::quiet, true, true, std::nullopt, false, header);
    kit::tip(reset_, QStringLiteral("Return every stem to 0.0 dB."));
    connect(reset_, &QAbstractButton::clicked, this,
            [this] { controller_.state().setPendingAppReset(main::AppResetTarget::stemTrims); });
    row->addWidget(reset_);
    column->addWidget(header);

    list_ = new QVBoxLayout();
    list_->setSpacing(8);
    column->addLayout(list_);
    footer_ = new StemsFooter(model_, this);
    column->addWidget(footer_);
    column->addStretch(1);

    refresher_ = std::make_unique<main::Refresher>([this] { refresh(); });
    connect(&model_, &document::AppModel::documentChanged, this, [this](document::DocProp prop) {
        switch (prop) {
        case document::DocProp::stems:
        case document::DocProp::stemReport:
        case document::DocProp::mutedStems:
        case document::DocProp::soloedStems:
        case document::DocProp::dismissedStemWarnings:
        case document::DocProp::pendingStemMemoryWarning: refresher_->request(); break;
        default: break;
        }
    });
    // The recheck pill follows the settings' stale-analysis flag.
    connect(&model_.settings(), &settings::SettingsStore::propertyChanged, this, [this] { refresher_->request(); });
    connect(&controller_.state(), &main::MainWindowState::changed, this, [this](StateMember member) {
        switch (member) {
        case StateMember::focusedStemName: {
            // Focus left the name field being renamed (to another field or to none): keep what
            // was typed. Focus arriving in a field starts it from the stem's current name.
            const auto& state = controller_.state();
            const auto focused = state.focusedStemName();
            if (state.renamingStem() && focused != state.renamingStem()) postRename(*state.renamingStem(), QStringLiteral("commit"));
            if (focused) controller_.state().setRenameDraft(std::nullopt);
            refresher_->request();
            break;
        }
        case StateMember::expandedStems:
        case StateMember::renamingStem:
        case StateMember::stemEditorTab: refresher_->request(); break;
        default: break;
        }
    });
    refresh();
}

StemsCard::~StemsCard() = default;

void StemsCard::flush() { refresher_->flush(); }

void StemsCard::addStems() {
    if (!pick_) return;
    const int count = int(model_.stems().size());
    const auto files = pick_({addPanelMessage(count), QStringLiteral("Add"), true});
    if (!files.empty()) model_.addStems(files);
}

void StemsCard::replaceStem(int index) {
    const auto stems = model_.stems();
    if (index < 0 || size_t(index) >= stems.size() || !pick_) return;
    const auto files = pick_({replacePanelMessage(QString::fromStdString(stems[size_t(index)].name)),
                              QStringLiteral("Replace"), false});
    if (files.empty()) return;
    // The panel was modal: the stem may have gone meanwhile.
    const auto now = model_.stems();
    if (size_t(index) < now.size()) model_.replaceStem(size_t(index), files.front());
}

QString StemsCard::titleText() const { return title_->text(); }
QString StemsCard::monitorPillText() const { return static_cast<CapsuleButton*>(monitor_)->label; }

std::vector<QWidget*> StemsCard::listOrder() const {
    std::vector<QWidget*> order;
    for (int i = 0; i < list_->count(); ++i)
        if (QWidget* widget = list_->itemAt(i)->widget()) order.push_back(widget);
    return order;
}

StemEditorPanel* StemsCard::editorFor(const model::Uuid& id) const {
    for (const auto& [stem, editor] : editors_)
        if (stem == id) return editor;
    return nullptr;
}

void StemsCard::rebuildList() {
    const auto stems = model_.stems();
    const auto& expanded = controller_.state().expandedStems();
    std::vector<model::Uuid> ids;
    std::vector<model::Uuid> open;
    for (const auto& stem : stems) {
        ids.push_back(stem.id);
        if (expanded.count(stem.id)) open.push_back(stem.id);
    }
    if (ids == shownIDs_ && open == shownExpanded_) return;
    shownIDs_ = ids;
    shownExpanded_ = open;
    // Rows and editors keep their widgets by stem id, so an open editor follows its row.
    std::vector<StemRow*> rows;
    std::vector<std::pair<model::Uuid, StemEditorPanel*>> editors;
    while (list_->count() > 0) delete list_->takeAt(0);
    for (const auto& stem : stems) {
        StemRow* row = nullptr;
        for (auto*& old : rows_)
            if (old && old->stemID() == stem.id) std::swap(row, old);
        if (!row) row = new StemRow(model_, controller_, [this](int index) { replaceStem(index); }, this);
        rows.push_back(row);
        list_->addWidget(row);
        if (expanded.count(stem.id)) {
            StemEditorPanel* editor = nullptr;
            for (auto& [id, old] : editors_)
                if (old && id == stem.id) std::swap(editor, old);
            if (!editor) editor = new StemEditorPanel(controller_, stem, this);
            editors.emplace_back(stem.id, editor);
            list_->addWidget(editor);
            editor->setVisible(true);
        }
    }
    for (StemRow* old : rows_)
        if (old) old->deleteLater();
    for (auto& [id, old] : editors_)
        if (old) old->deleteLater();
    rows_ = rows;
    editors_ = editors;
}

void StemsCard::refresh() {
    const auto stems = model_.stems();
    const int count = int(stems.size());
    title_->setText(stemsTitle(count));
    const bool altered = model_.isMonitorAltered();
    monitor_->setVisible(altered);
    if (altered) {
        const auto look = monitorPillLook(!model_.soloedStems().empty(), model_.monitoredStemCount(), count);
        auto* pill = static_cast<CapsuleButton*>(monitor_);
        pill->label = look.text;
        pill->symbol = look.symbol;
        pill->setAccessibleDescription(look.accessibleValue);
        pill->updateGeometry();
        pill->update();
    }
    recheck_->setVisible(model_.settings().stemAnalysisStaleVisible());
    const auto blocked = model_.addStemsBlockedReason();
    add_->setEnabled(addStemEnabled(count));
    add_->setDisabledReason(blocked ? std::optional<QString>(QString::fromStdString(*blocked)) : std::nullopt);
    kit::tip(add_, addStemTooltip(blocked));
    reset_->setVisible(hasAdjustedStemTrims(stems));

    rebuildList();
    for (size_t i = 0; i < rows_.size() && i < stems.size(); ++i) rows_[i]->display(int(i), stems[i]);
    for (auto& [id, editor] : editors_)
        for (const auto& stem : stems)
            if (stem.id == id) editor->display(stem);
    footer_->setVisible(!stems.empty());
    if (!stems.empty()) footer_->refresh();
}

void StemsCard::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(Theme::stroke.resolve(), 1.0));
    p.setBrush(Theme::moduleFill.resolve());
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 16, 16);
}

}  // namespace velmar::ui::studio::stems
