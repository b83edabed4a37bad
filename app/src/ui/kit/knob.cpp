#include "ui/kit/knob.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QContextMenuEvent>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <QFontMetricsF>

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <numbers>

#include "ui/kit/buttons.h"
#include "ui/kit/popover.h"
#include "ui/kit/text.h"
#include "ui/kit/theme_state.h"
#include "ui/kit/tooltips.h"

namespace velmar::ui::kit {

namespace {

constexpr double KNOB_SPACING = 7.0;
constexpr double KNOB_READOUT_SPACING = 2.0;
constexpr double KNOB_BUTTON_MIN_WIDTH = 62.0;
constexpr double KNOB_BUTTON_MIN_HEIGHT = 20.0;
constexpr double KNOB_TITLE_SIZE = 9.0;
constexpr double KNOB_TITLE_TRACKING = 0.35;
const QString KNOB_MIDDLE_DOT = QStringLiteral(" \u00B7 ");

double knob_clamp01(double v) { return std::isnan(v) ? 0.0 : std::clamp(v, 0.0, 1.0); }

// printf's "%.*f" in the C locale (exact ties to even), whatever locale the process runs in.
QString knob_fixed(double value, int decimals) {
    char buffer[400];
    const auto [end, error] =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, std::max(decimals, 0));
    if (error != std::errc()) return {};
    return QString::fromLatin1(buffer, static_cast<int>(end - buffer));
}

// Screen direction (degrees, clockwise from +x with y down) of a dial angle.
double knob_screen_direction(double dialAngle) { return dialAngle + 90.0; }

QPointF knob_along(double radius, double screenDegrees) {
    const double rad = screenDegrees * std::numbers::pi / 180.0;
    return {radius * std::cos(rad), radius * std::sin(rad)};
}

// A circular arc in `rect` from dial angle `start` to `end`, clockwise on screen.
QPainterPath knob_arc(const QRectF& rect, double start, double end) {
    QPainterPath path;
    // Qt's angles grow counter-clockwise; screen directions grow clockwise.
    const double from = -knob_screen_direction(start);
    path.arcMoveTo(rect, from);
    path.arcTo(rect, from, -(end - start));
    return path;
}

QFont knob_title_font() {
    QFont font = kitFont(KNOB_TITLE_SIZE, QFont::DemiBold);
    font.setLetterSpacing(QFont::AbsoluteSpacing, KNOB_TITLE_TRACKING);
    return font;
}

const Rgba KNOB_LIGHT_INK{0.13, 0.11, 0.17, 1};

// Each word with a capital first letter and the rest in lower case ("LOW END" → "Low End").
QString knob_capitalized(const QString& text) {
    QString out = text.toLower();
    bool wordStart = true;
    for (QChar& c : out) {
        if (c.isLetterOrNumber()) {
            if (wordStart) c = c.toUpper();
            wordStart = false;
        } else {
            wordStart = true;
        }
    }
    return out;
}

}  // namespace

// The readout's value text: the popover's anchor, and the click that opens typed entry.
class KnobValueButton final : public QWidget {
public:
    explicit KnobValueButton(Knob* knob) : QWidget(knob), knob_(knob) {
        setAccessibleName(QStringLiteral("Enter ") + knob->title().toLower());
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const bool accent = knob_->dragging() || knob_->hovering() || knob_->enteringValue();
        painter.setPen(accent ? knob_->tintColor() : Theme::textPrimary.resolve());
        drawTabularText(painter, QRectF(rect()), knob_->shownText(), kitFont(Theme::Typography::value), Qt::AlignHCenter);
    }
    void mousePressEvent(QMouseEvent* event) override {
        if (event->button() == Qt::LeftButton && knob_->entry_) {
            event->accept();
            return;
        }
        event->ignore();
    }
    void mouseReleaseEvent(QMouseEvent* event) override {
        if (event->button() == Qt::LeftButton && knob_->entry_ && rect().contains(event->position().toPoint())) {
            knob_->beginValueEntry();
            event->accept();
            return;
        }
        event->ignore();
    }

private:
    Knob* knob_;
};

namespace {

// The knob is one accessibility element: a slider with the title as its name, the shown text as
// its value, the gestures as its hint, and the adjustments and named actions.
class KnobAccessible final : public QAccessibleWidget {
public:
    explicit KnobAccessible(Knob* knob) : QAccessibleWidget(knob, QAccessible::Slider) {}
    Knob* knob() const { return static_cast<Knob*>(object()); }

    QString text(QAccessible::Text t) const override {
        switch (t) {
        case QAccessible::Name: return knob()->title();
        case QAccessible::Value: return knob()->shownText();
        case QAccessible::Description: return knob()->accessibilityHint();
        default: return QAccessibleWidget::text(t);
        }
    }
    int childCount() const override { return 0; }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }

    QStringList actionNames() const override {
        QStringList names;
        if (knob()->isEnabled()) names << increaseAction() << decreaseAction();
        names << QStringLiteral("Enter value") << QStringLiteral("Restore Smart recommendation")
              << QStringLiteral("Reset to default");
        return names;
    }
    void doAction(const QString& name) override {
        Knob* k = knob();
        if (name == increaseAction()) {
            k->stepBy(Knob::KEY_STEP);
        } else if (name == decreaseAction()) {
            k->stepBy(-Knob::KEY_STEP);
        } else if (name == QStringLiteral("Enter value")) {
            k->beginValueEntry();
        } else if (name == QStringLiteral("Restore Smart recommendation")) {
            k->restoreSmart();
        } else if (name == QStringLiteral("Reset to default")) {
            if (k->isEnabled()) k->resetToDefault(true);
        }
    }
    QStringList keyBindingsForAction(const QString&) const override { return {}; }
};

QAccessibleInterface* knob_accessibility_factory(const QString&, QObject* object) {
    if (auto* knob = qobject_cast<Knob*>(object)) return new KnobAccessible(knob);
    return nullptr;
}

}  // namespace

Knob::Knob(const QString& title, double value, const QString& display, double size, QWidget* parent)
    : QWidget(parent),
      title_(title),
      value_(value),
      display_(display),
      size_(size),
      dragLook_([this](double) { update(); }) {
    static const bool installed = [] {
        QAccessible::installFactory(knob_accessibility_factory);
        return true;
    }();
    (void)installed;
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_Hover);
    valueButton_ = new KnobValueButton(this);
    repaintOnThemeChange(this);
    layoutChildren();
}

Knob::~Knob() {
    if (guidanceUsed_) {
        guidanceUsed_->clear(guidanceID_, false);
        guidanceUsed_->clear(guidanceID_, true);
    }
}

StudioGuidance* Knob::guidance() {
    StudioGuidance* found = StudioGuidance::of(this);
    if (found) guidanceUsed_ = found;
    return found;
}

// ---- owner's side --------------------------------------------------------------------------

void Knob::setValue(double value) {
    if (dragPace_.pending()) {
        // The owner answers a reported step in a later turn, when moves since have been held for
        // the frame's end: its value is the base those moves go on from, never their undoing.
        const double held = value_ - shownDragValue_;
        shownDragValue_ = value;
        value = knob_clamp01(value + held);
    }
    if (value_ == value || (std::isnan(value_) && std::isnan(value))) return;
    value_ = value;
    update();
    if (popover_) refreshEntryPopover();
}

void Knob::setDisplay(const QString& display) {
    if (display_ == display) return;
    display_ = display;
    textChanged();
}

void Knob::setDialSlotHeight(std::optional<double> height) {
    dialSlotHeight_ = height;
    updateGeometry();
    layoutChildren();
    update();
}

void Knob::setResetValue(std::optional<double> reset) {
    resetValue_ = reset;
    updateAccessibility();
}

void Knob::setEffective(std::optional<double> value, std::optional<QString> display) {
    const bool textDiffers = effectiveDisplay_ != display;
    effectiveValue_ = value;
    effectiveDisplay_ = std::move(display);
    if (textDiffers) textChanged();
    update();
}

void Knob::setTint(std::optional<QColor> tint) {
    tint_ = tint;
    update();
    valueButton_->update();
}

void Knob::setEntry(std::optional<KnobValueScale> entry) {
    entry_ = std::move(entry);
    valueButton_->setCursor(entry_ ? Qt::PointingHandCursor : Qt::ArrowCursor);
    updateGeometry();
    layoutChildren();
    updateAccessibility();
    update();
}

void Knob::setSmartMarker(std::optional<double> marker) {
    // Hosts give the marker again on every refresh of their settings (a drag of a knob beside this
    // one refreshes thirty and more times a second): the same marker repaints nothing.
    if (marker == smartMarker_) return;
    smartMarker_ = marker;
    update();
    resendGuidance();
    if (popover_) refreshEntryPopover();
}

// ---- derived values ------------------------------------------------------------------------

double Knob::shownValue() const { return effectiveValue_.value_or(value_); }
QString Knob::shownText() const { return effectiveDisplay_.value_or(display_); }

bool Knob::hasEffectiveOffset() const {
    return effectiveValue_ && std::abs(knob_clamp01(*effectiveValue_) - knob_clamp01(value_)) > EFFECTIVE_OFFSET;
}

std::optional<QString> Knob::smartCaption() const {
    if (!smartMarker_ || !entry_) return std::nullopt;
    const QString smart = knob_fixed(entry_->decode(knob_clamp01(*smartMarker_)), entry_->decimals);
    return QStringLiteral("Smart: ") + smart + QLatin1Char(' ') + QString::fromStdString(entry_->unit) + KNOB_MIDDLE_DOT +
           QStringLiteral("Current: ") + display_ + QStringLiteral(". Right-click or open the value to restore Smart.");
}

QString Knob::accessibilityHint() const {
    QString hint = QStringLiteral("Drag to adjust; hold Shift for fine adjustment.");
    if (entry_) hint += QStringLiteral(" Click the value to enter a number.");
    if (resetValue_) hint += QStringLiteral(" Double-click the dial to reset.");
    return hint;
}

QString Knob::widthReserve() const {
    if (!entry_) return QStringLiteral("\u2212100.0 dB");
    const double widest = std::max(std::abs(entry_->lower), std::abs(entry_->upper));
    return QStringLiteral("\u2212") + knob_fixed(widest, entry_->decimals) + QLatin1Char(' ') +
           QString::fromStdString(entry_->unit);
}

QPointF Knob::pointerOffset(double size, double position) {
    return knob_along(size / 2.0 - 8.0, knob_screen_direction(START_ANGLE + SWEEP * knob_clamp01(position)));
}

double Knob::arcFraction(double position) {
    if (std::isnan(position)) return 0.001;
    return std::clamp(position, 0.001, 1.0);
}

QColor Knob::tintColor() const { return tint_.value_or(Theme::accent.toQColor()); }

double Knob::dialSlot() const { return std::max(dialSlotHeight_.value_or(size_), 0.0); }

QRectF Knob::dialRect() const {
    const double slot = dialSlot();
    return QRectF((width() - size_) / 2.0, (slot - size_) / 2.0, size_, size_);
}

QPointF Knob::dialCenter() const { return dialRect().center(); }

QRect Knob::valueButtonGeometry() const { return valueButton_->geometry(); }

bool Knob::inDial(const QPointF& point) const { return dialRect().contains(point); }

QSize Knob::sizeHint() const {
    const QFont valueFont = kitFont(Theme::Typography::value);
    const double buttonWidth = std::max(KNOB_BUTTON_MIN_WIDTH, std::ceil(tabularWidth(widthReserve(), valueFont)));
    const QFontMetricsF titleMetrics(knob_title_font());
    const double titleWidth = titleMetrics.horizontalAdvance(title_);
    const double buttonHeight = std::max(KNOB_BUTTON_MIN_HEIGHT, QFontMetricsF(valueFont).height());
    const double width = std::max({size_, buttonWidth, titleWidth});
    const double height = dialSlot() + KNOB_SPACING + buttonHeight + KNOB_READOUT_SPACING + titleMetrics.height();
    return {static_cast<int>(std::ceil(width)), static_cast<int>(std::ceil(height))};
}

void Knob::layoutChildren() {
    const QFont valueFont = kitFont(Theme::Typography::value);
    const int buttonWidth = static_cast<int>(std::max(KNOB_BUTTON_MIN_WIDTH, std::ceil(tabularWidth(widthReserve(), valueFont))));
    const int buttonHeight = static_cast<int>(std::max(KNOB_BUTTON_MIN_HEIGHT, std::ceil(QFontMetricsF(valueFont).height())));
    const int top = static_cast<int>(std::round(dialSlot() + KNOB_SPACING));
    valueButton_->setGeometry((width() - buttonWidth) / 2, top, buttonWidth, buttonHeight);
}

void Knob::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    layoutChildren();
}

// ---- edits ---------------------------------------------------------------------------------

void Knob::edit(double value) {
    dragPace_.flush();  // a held drag step is reported before the edit that follows it
    emit editStarted();
    value_ = value;
    update();
    emit valueEdited(value);
    if (popover_) refreshEntryPopover();
}

void Knob::stepBy(double delta) {
    if (!isEnabled()) return;
    edit(knob_clamp01(value_ + delta));
}

void Knob::restoreSmart() {
    if (!isEnabled() || !smartMarker_) return;
    edit(*smartMarker_);
}

void Knob::resetToDefault(bool limited) {
    if (!resetValue_) return;
    edit(limited ? knob_clamp01(*resetValue_) : *resetValue_);
}

void Knob::setDragging(std::optional<double> start) {
    const bool was = dragStart_.has_value();
    dragStart_ = start;
    if (was != start.has_value()) {
        dragLook_.animateTo(start ? 1.0 : 0.0, Motion::micro);
        valueButton_->update();
    }
}

void Knob::setHovering(bool hovering) {
    if (hovering_ == hovering) return;
    hovering_ = hovering;
    update();
    valueButton_->update();
    if (StudioGuidance* guidance = this->guidance()) {
        const std::optional<QString> caption = smartCaption();
        if (hovering && caption) guidance->show(*caption, guidanceID_, false);
        else guidance->clear(guidanceID_, false);
    }
}

void Knob::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !inDial(event->position())) {
        QWidget::mousePressEvent(event);
        return;
    }
    pressPoint_ = event->position();
    suppressDrag_ = false;
    event->accept();
}

void Knob::mouseMoveEvent(QMouseEvent* event) {
    if (!pressPoint_ || !(event->buttons() & Qt::LeftButton) || suppressDrag_) {
        QWidget::mouseMoveEvent(event);
        return;
    }
    const QPointF translation = event->position() - *pressPoint_;
    if (!dragStart_) {
        setDragging(value_);
        lastTranslation_ = QPointF(0, 0);
        emit editStarted();
    }
    const double divisor = (event->modifiers() & Qt::ShiftModifier) ? FINE_DRAG_RANGE : DRAG_RANGE;
    const double dx = translation.x() - lastTranslation_.x();
    const double dy = translation.y() - lastTranslation_.y();
    value_ = knob_clamp01(value_ + (dx - dy) / divisor);
    lastTranslation_ = translation;
    dragPace_.request();
    event->accept();
}

void Knob::showDragStep() {
    shownDragValue_ = value_;
    update();
    emit valueEdited(value_);
}

void Knob::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    pressPoint_.reset();
    suppressDrag_ = false;
    dragPace_.flush();
    setDragging(std::nullopt);
    event->accept();
}

void Knob::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !inDial(event->position())) {
        QWidget::mouseDoubleClickEvent(event);
        return;
    }
    // The second press of a double-click belongs to the reset, never to a drag.
    dragPace_.flush();
    pressPoint_ = event->position();
    suppressDrag_ = true;
    event->accept();
    if (!resetValue_) return;
    emit editStarted();
    setDragging(std::nullopt);
    value_ = knob_clamp01(*resetValue_);
    update();
    emit valueEdited(value_);
}

void Knob::wheelEvent(QWheelEvent* event) { event->ignore(); }

void Knob::keyPressEvent(QKeyEvent* event) {
    const bool fine = event->modifiers() & Qt::ShiftModifier;
    const double step = fine ? FINE_KEY_STEP : KEY_STEP;
    switch (event->key()) {
    case Qt::Key_Up:
    case Qt::Key_Right:
        if (!isEnabled()) break;
        stepBy(step);
        event->accept();
        return;
    case Qt::Key_Down:
    case Qt::Key_Left:
        if (!isEnabled()) break;
        stepBy(-step);
        event->accept();
        return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        beginValueEntry();
        event->accept();
        return;
    default: break;
    }
    event->ignore();
}

void Knob::focusInEvent(QFocusEvent* event) {
    QWidget::focusInEvent(event);
    switch (event->reason()) {
    case Qt::TabFocusReason:
    case Qt::BacktabFocusReason:
    case Qt::ShortcutFocusReason:
    case Qt::OtherFocusReason: focusByKeyboard_ = true; break;
    // A click focuses the knob too (its arrow keys then work), but only keyboard focus shows.
    case Qt::MouseFocusReason: focusByKeyboard_ = false; break;
    default: break;  // window or popup changes keep how focus came
    }
    if (!focusByKeyboard_) return;
    keyboardFocused_ = true;
    update();
    if (StudioGuidance* guidance = this->guidance()) {
        const std::optional<QString> caption = smartCaption();
        guidance->show(caption ? *caption
                               : title_ + QStringLiteral(": ") + display_ +
                                     QStringLiteral(". Use arrow keys to adjust; Return enters a value."),
                       guidanceID_, true);
    }
}

void Knob::focusOutEvent(QFocusEvent* event) {
    QWidget::focusOutEvent(event);
    dragPace_.flush();
    if (!keyboardFocused_) return;
    keyboardFocused_ = false;
    update();
    if (StudioGuidance* guidance = this->guidance()) guidance->clear(guidanceID_, true);
}

void Knob::enterEvent(QEnterEvent* event) {
    QWidget::enterEvent(event);
    setHovering(true);
}

void Knob::leaveEvent(QEvent* event) {
    QWidget::leaveEvent(event);
    setHovering(false);
}

void Knob::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    dragPace_.flush();
    clearGuidance();
}

void Knob::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::EnabledChange) {
        dragPace_.flush();
        setFocusPolicy(isEnabled() ? Qt::StrongFocus : Qt::NoFocus);
        updateAccessibility();
        update();
    }
}

void Knob::clearGuidance() {
    if (StudioGuidance* guidance = this->guidance()) {
        guidance->clear(guidanceID_, false);
        guidance->clear(guidanceID_, true);
    }
}

void Knob::resendGuidance() {
    StudioGuidance* guidance = this->guidance();
    const std::optional<QString> caption = smartCaption();
    if (!guidance || !caption) return;
    if (hovering_) guidance->show(*caption, guidanceID_, false);
    if (keyboardFocused_) guidance->show(*caption, guidanceID_, true);
}

void Knob::textChanged() {
    valueButton_->update();
    resendGuidance();
    updateAccessibility();
    if (popover_) refreshEntryPopover();
}

void Knob::updateAccessibility() {
    if (!QAccessible::isActive()) return;
    QAccessibleValueChangeEvent event(this, shownText());
    QAccessible::updateAccessibility(&event);
}

QMenu* Knob::buildContextMenu(QWidget* parent) {
    auto* menu = new QMenu(parent);
    if (const std::optional<QString> caption = smartCaption()) {
        const QString beforeSeparator = caption->left(caption->indexOf(KNOB_MIDDLE_DOT));
        menu->addAction(QStringLiteral("Restore ") + beforeSeparator, this, [this] { restoreSmart(); });
    }
    if (resetValue_) menu->addAction(QStringLiteral("Reset to default"), this, [this] { resetToDefault(false); });
    return menu;
}

void Knob::contextMenuEvent(QContextMenuEvent* event) {
    QMenu* menu = buildContextMenu(this);
    if (!menu->actions().isEmpty()) menu->exec(event->globalPos());
    menu->deleteLater();
    event->accept();
}

// ---- typed entry ---------------------------------------------------------------------------

void Knob::beginValueEntry() {
    if (!isEnabled() || !entry_) return;
    buildEntryPopover();
    entryField_->setText(knob_fixed(entry_->decode(knob_clamp01(value_)), entry_->decimals));
    entryError_.reset();
    enteringValue_ = true;
    refreshEntryPopover();
    popover_->open();
    entryField_->setFocus(Qt::PopupFocusReason);
    entryField_->selectAll();
    valueButton_->update();
    emit enteringValueChanged(true);
}

void Knob::closeEntry() {
    if (!enteringValue_) return;
    enteringValue_ = false;
    if (popover_ && popover_->isOpen()) popover_->dismiss();
    valueButton_->update();
    emit enteringValueChanged(false);
}

bool Knob::commitEntry(const QString& text) {
    if (!entry_) return false;
    const std::optional<double> position = entry_->normalized(text.toStdString());
    if (!position) {
        entryError_ = QStringLiteral("Enter a number within ") + QString::fromStdString(entry_->rangeLabel()) +
                      QLatin1Char('.');
        refreshEntryPopover();
        return false;
    }
    entryError_.reset();
    edit(*position);
    closeEntry();
    return true;
}

void Knob::buildEntryPopover() {
    if (popover_) return;
    entryContent_ = new QWidget;
    entryContent_->setFixedWidth(static_cast<int>(ENTRY_WIDTH));
    auto* column = new QVBoxLayout(entryContent_);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(12);

    column->addWidget(new TextLabel(knob_capitalized(title_), kitFont(Theme::Typography::action), Theme::textPrimary, entryContent_));

    auto* fieldRow = new QHBoxLayout;
    fieldRow->setSpacing(8);
    entryField_ = new QLineEdit(entryContent_);
    entryField_->setPlaceholderText(QStringLiteral("Value"));
    entryField_->setFont(kitFont(Theme::Typography::value));
    entryField_->setAccessibleName(title_ + QStringLiteral(" value"));
    connect(entryField_, &QLineEdit::returnPressed, this, [this] { commitEntry(entryField_->text()); });
    fieldRow->addWidget(entryField_, 1);
    entryUnit_ = new TextLabel(QString(), kitFont(Theme::Typography::supporting), Theme::textSecondary, entryContent_);
    fieldRow->addWidget(entryUnit_);
    column->addLayout(fieldRow);

    entryRange_ = new TextLabel(QString(), kitFont(Theme::Typography::supporting), Theme::textSecondary, entryContent_);
    entryRange_->setWrapping(true);
    column->addWidget(entryRange_);

    entryCaption_ = new TextLabel(QString(), kitFont(Theme::Typography::supporting), Theme::textSecondary, entryContent_);
    entryCaption_->setWrapping(true);
    column->addWidget(entryCaption_);
    entryRestore_ = new VelmarChip(QStringLiteral("Restore Smart"), QStringLiteral("sparkles"), VelmarChipKind::quiet, true,
                                   true, std::nullopt, false, entryContent_);
    connect(entryRestore_, &QAbstractButton::clicked, this, [this] {
        if (isEnabled() && smartMarker_) edit(*smartMarker_);
        closeEntry();
    });
    column->addWidget(entryRestore_, 0, Qt::AlignLeft);

    entryEffectiveNote_ = new TextLabel(QStringLiteral("Edits the stored setting; the effective value may differ."),
                                        kitFont(Theme::Typography::supporting), Theme::textSecondary, entryContent_);
    entryEffectiveNote_->setWrapping(true);
    column->addWidget(entryEffectiveNote_);

    auto* buttons = new QHBoxLayout;
    entryReset_ = new VelmarChip(QStringLiteral("Reset"), std::nullopt, VelmarChipKind::quiet, true, true, std::nullopt,
                                 false, entryContent_);
    connect(entryReset_, &QAbstractButton::clicked, this, [this] {
        if (resetValue_) edit(knob_clamp01(*resetValue_));
        closeEntry();
    });
    buttons->addWidget(entryReset_);
    buttons->addStretch(1);
    auto* apply = new VelmarChip(QStringLiteral("Apply"), std::nullopt, VelmarChipKind::primary, true, true, std::nullopt,
                                 false, entryContent_);
    connect(apply, &QAbstractButton::clicked, this, [this] { commitEntry(entryField_->text()); });
    buttons->addWidget(apply);
    column->addLayout(buttons);

    popover_ = new Popover(valueButton_, entryContent_, this);
    connect(popover_, &Popover::dismissed, this, [this] { closeEntry(); });
}

void Knob::refreshEntryPopover() {
    if (!popover_ || !entry_) return;
    entryUnit_->setText(QString::fromStdString(entry_->unit));
    if (entryError_) {
        entryRange_->setText(*entryError_);
        entryRange_->setColor(Theme::Semantic::warningInk);
    } else {
        entryRange_->setText(QStringLiteral("Range: ") + QString::fromStdString(entry_->rangeLabel()));
        entryRange_->setColor(Theme::textSecondary);
    }
    const std::optional<QString> caption = smartCaption();
    const bool smart = smartMarker_ && caption;
    entryCaption_->setVisible(smart);
    entryRestore_->setVisible(smart);
    if (smart) {
        entryCaption_->setText(*caption);
        entryRestore_->setEnabled(!(std::abs(knob_clamp01(value_) - *smartMarker_) < 0.000001));
    }
    entryEffectiveNote_->setVisible(hasEffectiveOffset());
    entryReset_->setVisible(resetValue_.has_value());
    if (popover_->isOpen()) {
        entryContent_->adjustSize();
        popover_->adjustSize();
    }
}

// ---- drawing -------------------------------------------------------------------------------

void Knob::paintEvent(QPaintEvent*) {
    const ColorScheme scheme = ThemeState::instance().scheme();
    const bool light = scheme == ColorScheme::light;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (!isEnabled()) painter.setOpacity(0.38);
    const QRectF dial = dialRect();
    const QPointF centre = dial.center();
    const double drag = dragLook_.value();  // follows the dragging state along the micro motion

    // 1. Face, with a soft shadow 1 point down.
    const QRectF face = dial.adjusted(5, 5, -5, -5);
    QColor shadow = Theme::shadowSoft.resolve(scheme);
    for (int ring = 2; ring >= 1; --ring) {
        QColor layer = shadow;
        layer.setAlphaF(shadow.alphaF() * 0.5f);
        painter.setPen(Qt::NoPen);
        painter.setBrush(layer);
        painter.drawEllipse(face.translated(0, 1).adjusted(-ring, -ring, ring, ring));
    }
    const std::array<QColor, 3> faceColors = Theme::knobFace(scheme);
    QLinearGradient faceGradient(face.topLeft(), face.bottomRight());
    faceGradient.setColorAt(0.0, faceColors[0]);
    faceGradient.setColorAt(0.5, faceColors[1]);
    faceGradient.setColorAt(1.0, faceColors[2]);
    painter.setBrush(faceGradient);
    painter.drawEllipse(face);

    // 2. Rim, inside the face's edge.
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(light ? KNOB_LIGHT_INK.withAlpha(0.18).toQColor() : Theme::stroke.resolve(scheme), 0.8,
                        Qt::SolidLine, Qt::FlatCap));
    painter.drawEllipse(face.adjusted(0.4, 0.4, -0.4, -0.4));

    // 3. Index marks: thirteen ticks every 22.5°, long ones at each quarter of the sweep.
    QColor tick = Theme::textDim.resolve(scheme);
    tick.setAlphaF(tick.alphaF() * 0.32f);
    painter.setPen(QPen(tick, 0.8, Qt::SolidLine, Qt::FlatCap));
    const double outer = size_ / 2.0 - 1.0;
    for (int i = 0; i <= 12; ++i) {
        const double direction = 225.0 + 22.5 * i;
        const double inner = outer - (i % 3 == 0 ? 3.0 : 1.8);
        painter.drawLine(centre + knob_along(inner, direction), centre + knob_along(outer, direction));
    }

    // 4. Track.
    const QRectF arcRect = dial.adjusted(8, 8, -8, -8);
    painter.setPen(QPen(light ? KNOB_LIGHT_INK.withAlpha(0.26).toQColor() : Theme::hairline.resolve(scheme), 2.2,
                        Qt::SolidLine, Qt::RoundCap));
    painter.drawPath(knob_arc(arcRect, START_ANGLE, START_ANGLE + SWEEP));

    // 5. Smart marker: a small capsule across the track's outer edge.
    if (smartMarker_) {
        const double m = *smartMarker_;
        const QPointF at = centre + knob_along(size_ / 2.0 - 3.0, knob_screen_direction(START_ANGLE + SWEEP * knob_clamp01(m)));
        painter.save();
        painter.translate(at);
        painter.rotate(knob_screen_direction(START_ANGLE + SWEEP * m));
        painter.setPen(Qt::NoPen);
        painter.setBrush(Theme::textSecondary.resolve(scheme));
        // 1.5 wide and 5 high before the turn, so it lies along the track.
        painter.drawRoundedRect(QRectF(-0.75, -2.5, 1.5, 5.0), 0.75, 0.75);
        painter.restore();
    }

    // 6. Keyboard focus ring.
    if (keyboardFocused_ && hasFocus()) {
        QColor ring = Theme::accent.toQColor();
        ring.setAlphaF(0.65f);
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(ring, 1.0));
        painter.drawEllipse(dial.adjusted(1.5, 1.5, -1.5, -1.5));
    }

    // 7. Value arc, with a glow while dragged or hovered.
    const QPainterPath valueArc = knob_arc(arcRect, START_ANGLE, START_ANGLE + SWEEP * arcFraction(shownValue()));
    const double arcWidth = 2.2 + 0.6 * drag;
    const double glow = std::max(0.25 * drag, hovering_ ? 0.12 : 0.0);
    if (glow > 0) {
        QColor glowColor = tintColor();
        for (int spread = 3; spread >= 1; --spread) {
            glowColor.setAlphaF(static_cast<float>(glow / 3.0));
            painter.setPen(QPen(glowColor, arcWidth + 2.0 * spread, Qt::SolidLine, Qt::RoundCap));
            painter.drawPath(valueArc);
        }
    }
    QBrush arcBrush;
    if (tint_) {
        QLinearGradient gradient(dial.topLeft(), dial.bottomRight());
        QColor end = *tint_;
        end.setAlphaF(tint_->alphaF() * 0.72f);
        gradient.setColorAt(0, *tint_);
        gradient.setColorAt(1, end);
        arcBrush = gradient;
    } else {
        QLinearGradient gradient(QPointF(dial.left(), centre.y()), QPointF(dial.right(), centre.y()));
        gradient.setColorAt(0, Theme::accentStart.toQColor());
        gradient.setColorAt(0.5, Theme::accentMid.toQColor());
        gradient.setColorAt(1, Theme::accentEnd.toQColor());
        arcBrush = gradient;
    }
    painter.setPen(QPen(arcBrush, arcWidth, Qt::SolidLine, Qt::RoundCap));
    painter.drawPath(valueArc);

    // 8. Pointer dot.
    const double dot = 4.2 + 0.6 * drag;
    QColor dotColor = light ? tintColor() : QColor(Qt::white);
    dotColor.setAlphaF(light ? 0.95f : 0.9f);
    painter.setPen(Qt::NoPen);
    painter.setBrush(dotColor);
    painter.drawEllipse(centre + pointerOffset(size_, shownValue()), dot / 2.0, dot / 2.0);

    // 9. Stored-value ring, when what is stored differs from what is in effect.
    if (hasEffectiveOffset()) {
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(Theme::textSecondary.resolve(scheme), 1.0));
        painter.drawEllipse(centre + pointerOffset(size_, value_), 2.25, 2.25);
    }

    // The title under the value.
    painter.setPen(Theme::textDim.resolve(scheme));
    painter.setFont(knob_title_font());
    const QRect button = valueButton_->geometry();
    const QRectF titleRect(0, button.bottom() + 1 + KNOB_READOUT_SPACING, width(),
                           QFontMetricsF(knob_title_font()).height());
    painter.drawText(titleRect, Qt::AlignHCenter | Qt::AlignTop | Qt::TextSingleLine, title_);
}

}  // namespace velmar::ui::kit
