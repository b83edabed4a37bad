#include "ui/studio/stereo/mono_bass_crossover_control.h"

#include <QAccessible>
#include <QAccessibleValueInterface>
#include <QAccessibleWidget>
#include <QFocusEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <cmath>

#include "ui/kit/quick_find_target.h"
#include "ui/kit/env_scope.h"
#include "ui/kit/glyphs.h"
#include "ui/kit/surfaces.h"
#include "ui/kit/text.h"
#include "ui/kit/theme.h"
#include "ui/kit/tooltips.h"

namespace velmar::ui::studio::stereo {

using kit::Theme;

namespace {

// The rounded tile behind the control and its parts: a sink fill and a 1 pt stroke inside the edge.
void mono_bass_tile(QPainter& p, const QRectF& rect, double radius, const QColor& fill, const QColor& stroke) {
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    p.drawRoundedRect(rect, radius, radius);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(stroke, 1.0));
    const QRectF inner = rect.adjusted(0.5, 0.5, -0.5, -0.5);
    p.drawRoundedRect(inner, radius - 0.5, radius - 0.5);
}

const QString& mono_bass_tooltip() {
    static const QString text = QStringLiteral(
        "Drag the response marker or double-click the frequency to enter 20–500 Hz (0 for Off). The curve shows the "
        "Mono Bass filter's side-signal reduction, not live stereo width. Double-click the response to turn it off.");
    return text;
}

const QString& mono_bass_enter_action() {
    static const QString text = QStringLiteral("Enter frequency");
    return text;
}

}  // namespace

// ---- Readout ----

class MonoBassReadoutButton final : public QWidget {
public:
    explicit MonoBassReadoutButton(MonoBassCrossoverControl& control, QWidget* parent)
        : QWidget(parent), control_(control) {
        setObjectName(QStringLiteral("monoBassReadout"));
        setCursor(Qt::PointingHandCursor);
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    }
    MonoBassCrossoverControl& control() const { return control_; }
    QFont readoutFont() const { return kit::kitFont(19, QFont::Black); }
    QSize sizeHint() const override {
        const double text = kit::tabularWidth(control_.readout(), readoutFont());
        return {int(std::ceil(text + 5 + 11)), 26};
    }
    void refresh() {
        updateGeometry();
        update();
        setAccessibleName(QStringLiteral("Mono Bass frequency, ") + control_.readout());
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const bool on = control_.cutoff() >= MONO_BASS_OFF_BELOW_HZ;
        const QColor color = on ? Theme::accent.toQColor() : Theme::textDim.resolve();
        p.setPen(color);
        p.setFont(readoutFont());
        const double text = kit::tabularWidth(control_.readout(), readoutFont());
        kit::drawKeptText(p, QRectF(0, 0, text + 1, height()), Qt::AlignLeft | Qt::AlignVCenter, control_.readout());
        kit::Glyphs::paint(p, QRectF(text + 5, (height() - 11) / 2.0, 11, 11), QStringLiteral("pencil"), color);
    }
    void mouseDoubleClickEvent(QMouseEvent* event) override {
        if (event->button() == Qt::LeftButton) control_.beginFrequencyEntry();
    }

private:
    MonoBassCrossoverControl& control_;
};

// ---- Entry field frame ----

class MonoBassEntryFrame final : public QWidget {
public:
    MonoBassEntryFrame(MonoBassCrossoverControl& control, QWidget* parent) : QWidget(parent), control_(control) {
        setObjectName(QStringLiteral("monoBassEntry"));
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        const QColor stroke = control_.frequencyError() ? [] {
            QColor red = Theme::Semantic::dangerInk.resolve();
            red.setAlphaF(0.7f);
            return red;
        }()
                                                        : Theme::stroke.resolve();
        mono_bass_tile(p, QRectF(rect()), 7, Theme::lift(0.07).resolve(), stroke);
    }

private:
    MonoBassCrossoverControl& control_;
};

// ---- Response strip ----

class MonoBassResponseStrip final : public QWidget {
public:
    MonoBassResponseStrip(MonoBassCrossoverControl& control, QWidget* parent) : QWidget(parent), control_(control) {
        setObjectName(QStringLiteral("monoBassResponse"));
        setFixedHeight(MonoBassCrossoverControl::STRIP_HEIGHT);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        setCursor(Qt::SizeHorCursor);
        setAccessibleDescription(QStringLiteral("Drag to change. Double-click to turn off."));
    }
    MonoBassCrossoverControl& control() const { return control_; }

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent* event) override {
        if (event->button() != Qt::LeftButton) return;
        clickBegan_ = true;
        control_.dragTo(event->position().x());
    }
    void mouseMoveEvent(QMouseEvent* event) override {
        if (!(event->buttons() & Qt::LeftButton) || !control_.isDragging()) return;
        clickBegan_ = false;
        control_.dragTo(event->position().x());
    }
    void mouseReleaseEvent(QMouseEvent* event) override {
        if (event->button() == Qt::LeftButton) control_.endDrag();
    }
    void mouseDoubleClickEvent(QMouseEvent* event) override {
        if (event->button() != Qt::LeftButton) return;
        control_.endDrag();
        // The double-click's first press already began an edit (and recorded the value before
        // it): the whole double-click stays one undo step.
        control_.turnOff(!clickBegan_);
        clickBegan_ = false;
    }

private:
    MonoBassCrossoverControl& control_;
    bool clickBegan_ = false;
};

void MonoBassResponseStrip::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double w = width();
    const double h = height();
    QPainterPath clip;
    clip.addRoundedRect(QRectF(0, 0, w, h), 10, 10);
    p.setClipPath(clip);
    p.fillPath(clip, Theme::sink(0.28).resolve());

    const double cutoff = control_.cutoff();
    const bool on = std::isfinite(cutoff) && cutoff >= MONO_BASS_OFF_BELOW_HZ;
    const double plot = monoBassPlotWidth(w);
    const std::vector<QPointF> points = monoBassResponseLine(cutoff, control_.sampleRate(), plot, h, control_.axis());
    QPainterPath line;
    for (size_t i = 0; i < points.size(); ++i) {
        const QPointF at = points[i] + QPointF(MONO_BASS_PLOT_INSET, 0);
        if (i == 0) line.moveTo(at);
        else line.lineTo(at);
    }
    if (on) {
        QPainterPath area = line;
        area.lineTo(MONO_BASS_PLOT_INSET + plot, h);
        area.lineTo(MONO_BASS_PLOT_INSET, h);
        area.closeSubpath();
        QLinearGradient fill(MONO_BASS_PLOT_INSET, 0, MONO_BASS_PLOT_INSET + plot, 0);
        fill.setColorAt(0, Theme::accentStart.withAlpha(0.04).toQColor());
        fill.setColorAt(1, Theme::accentEnd.withAlpha(0.15).toQColor());
        p.fillPath(area, fill);
        QLinearGradient stroke(MONO_BASS_PLOT_INSET, 0, MONO_BASS_PLOT_INSET + plot, 0);
        stroke.setColorAt(0, Theme::accentStart.toQColor());
        stroke.setColorAt(0.5, Theme::accentMid.toQColor());
        stroke.setColorAt(1, Theme::accentEnd.toQColor());
        p.strokePath(line, QPen(QBrush(stroke), 2.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    } else {
        QColor dim = Theme::textDim.resolve();
        dim.setAlphaF(dim.alphaF() * 0.45f);
        p.strokePath(line, QPen(dim, 1.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    }

    const QPointF marker = control_.markerCenter();
    QColor lineColor = on ? Theme::accent.withAlpha(0.6).toQColor() : Theme::textDim.resolve();
    if (!on) lineColor.setAlphaF(lineColor.alphaF() * 0.4f);
    p.fillRect(QRectF(marker.x() - 0.5, 4, 1, h - 8), lineColor);
    const bool dragging = control_.isDragging();
    const double knob = dragging ? 15 : 13;
    // The glow: a few widening rings standing in for a soft shadow.
    for (int ring = 3; ring >= 1; --ring) {
        QColor glow = Theme::accent.withAlpha((dragging ? 0.35 : 0.14) / (ring + 1)).toQColor();
        p.setPen(Qt::NoPen);
        p.setBrush(glow);
        const double r = knob / 2 + ring * 5.0 / 3.0;
        p.drawEllipse(marker, r, r);
    }
    p.setBrush(Theme::cardFill.resolve());
    p.setPen(Qt::NoPen);
    p.drawEllipse(marker, knob / 2, knob / 2);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(on ? Theme::accent.toQColor() : Theme::textDim.resolve(), 2));
    p.drawEllipse(marker, knob / 2 - 1, knob / 2 - 1);
}

// ---- Frequency scale ----

namespace {

class MonoBassScale final : public QWidget {
public:
    MonoBassScale(const MonoBassCrossoverControl& control, QWidget* parent) : QWidget(parent), control_(control) {
        setObjectName(QStringLiteral("monoBassScale"));
        setFixedHeight(MonoBassCrossoverControl::SCALE_HEIGHT);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QFont font = kit::kitFont(8.5, QFont::DemiBold);
        p.setFont(font);
        p.setPen(Theme::textDim.resolve());
        for (const MonoBassScaleMark& mark : monoBassScaleMarks(width(), control_.axis())) {
            const double w = kit::tabularWidth(mark.label, font) + 2;
            kit::drawKeptText(p, QRectF(mark.x - w / 2, 0, w, height()), Qt::AlignCenter, mark.label);
        }
    }

private:
    const MonoBassCrossoverControl& control_;
};

// ---- Accessibility ----

class MonoBassStripAccessibility final : public QAccessibleWidget, public QAccessibleValueInterface {
public:
    explicit MonoBassStripAccessibility(QWidget* strip) : QAccessibleWidget(strip, QAccessible::Slider) {}
    MonoBassCrossoverControl& control() const { return static_cast<MonoBassResponseStrip*>(widget())->control(); }

    void* interface_cast(QAccessible::InterfaceType type) override {
        if (type == QAccessible::ValueInterface) return static_cast<QAccessibleValueInterface*>(this);
        return QAccessibleWidget::interface_cast(type);
    }
    int childCount() const override { return 0; }
    QAccessibleInterface* child(int) const override { return nullptr; }
    QString text(QAccessible::Text t) const override {
        switch (t) {
        case QAccessible::Name: return QStringLiteral("Mono Bass crossover response");
        case QAccessible::Value: return monoBassAccessibleValue(control().cutoff());
        case QAccessible::Description: return QStringLiteral("Drag to change. Double-click to turn off.");
        default: return QAccessibleWidget::text(t);
        }
    }
    QStringList actionNames() const override { return {increaseAction(), decreaseAction()}; }
    void doAction(const QString& name) override {
        if (name == increaseAction()) control().increment();
        else if (name == decreaseAction()) control().decrement();
    }
    QVariant currentValue() const override { return control().cutoff(); }
    // A value set by assistive technology moves one step toward it, as the steps are the only
    // adjustment the strip offers.
    void setCurrentValue(const QVariant& value) override {
        bool ok = false;
        const double target = value.toDouble(&ok);
        if (!ok || !std::isfinite(target)) return;
        if (target > control().cutoff()) control().increment();
        else if (target < control().cutoff()) control().decrement();
    }
    QVariant maximumValue() const override { return control().axis().maxHz; }
    QVariant minimumValue() const override { return 0.0; }
    QVariant minimumStepSize() const override { return 5.0; }
};

class MonoBassReadoutAccessibility final : public QAccessibleWidget {
public:
    explicit MonoBassReadoutAccessibility(QWidget* button) : QAccessibleWidget(button, QAccessible::Button) {}
    MonoBassCrossoverControl& control() const { return static_cast<MonoBassReadoutButton*>(widget())->control(); }
    int childCount() const override { return 0; }
    QAccessibleInterface* child(int) const override { return nullptr; }
    QString text(QAccessible::Text t) const override {
        switch (t) {
        case QAccessible::Name: return QStringLiteral("Mono Bass frequency, ") + control().readout();
        case QAccessible::Description:
            return QStringLiteral("Double-click to enter a frequency from 20 to 500 hertz. Enter zero to turn off.");
        default: return QAccessibleWidget::text(t);
        }
    }
    QStringList actionNames() const override { return {mono_bass_enter_action()}; }
    void doAction(const QString& name) override {
        if (name == mono_bass_enter_action()) control().beginFrequencyEntry();
    }
};

QAccessibleInterface* mono_bass_accessibility_factory(const QString&, QObject* object) {
    if (auto* strip = dynamic_cast<MonoBassResponseStrip*>(object)) return new MonoBassStripAccessibility(strip);
    if (auto* button = dynamic_cast<MonoBassReadoutButton*>(object)) return new MonoBassReadoutAccessibility(button);
    return nullptr;
}

void install_mono_bass_accessibility() {
    static const bool installed = [] {
        QAccessible::installFactory(mono_bass_accessibility_factory);
        return true;
    }();
    (void)installed;
}

}  // namespace

// ---- Control ----

MonoBassCrossoverControl::MonoBassCrossoverControl(double cutoffHz, double sampleRate, std::function<void()> onBeginEdit,
                                                   QWidget* parent, MonoBassAxis axis)
    : QWidget(parent), axis_(axis), cutoff_(cutoffHz), sampleRate_(sampleRate), onBeginEdit_(std::move(onBeginEdit)) {
    install_mono_bass_accessibility();
    setObjectName(QStringLiteral("monoBassControl"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(12, 12, 12, 12);
    column->setSpacing(10);

    auto* header = new QHBoxLayout;
    header->setSpacing(10);
    auto* titles = new QVBoxLayout;
    titles->setSpacing(3);
    auto* title = new kit::TextLabel(QStringLiteral("MONO BASS"), kit::kitFont(Theme::Typography::control), Theme::textDim, this);
    title->setTracking(0.55);
    titles->addWidget(title);
    titles->addWidget(new kit::TextLabel(QStringLiteral("Side-signal response · gradual centering below the cutoff"),
                                         kit::kitFont(10.5, QFont::Medium), Theme::textSecondary, this));
    header->addLayout(titles, 1);
    header->addSpacing(8);
    readout_ = new MonoBassReadoutButton(*this, this);
    header->addWidget(readout_, 0, Qt::AlignVCenter);
    entry_ = new MonoBassEntryFrame(*this, this);
    auto* entryRow = new QHBoxLayout(entry_);
    entryRow->setContentsMargins(8, 5, 8, 5);
    entryRow->setSpacing(4);
    field_ = new QLineEdit(entry_);
    field_->setObjectName(QStringLiteral("monoBassFrequencyField"));
    field_->setFrame(false);
    field_->setFixedWidth(54);
    field_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    field_->setFont(kit::kitFont(17, QFont::Bold));
    field_->setAttribute(Qt::WA_TranslucentBackground);
    QPalette palette = field_->palette();
    palette.setColor(QPalette::Base, Qt::transparent);
    field_->setPalette(palette);
    field_->setAccessibleName(QStringLiteral("Mono Bass frequency in hertz"));
    field_->installEventFilter(this);
    entryRow->addWidget(field_);
    entryRow->addWidget(new kit::TextLabel(QStringLiteral("Hz"), kit::kitFont(12, QFont::DemiBold), Theme::textSecondary, entry_));
    entry_->hide();
    header->addWidget(entry_, 0, Qt::AlignVCenter);
    column->addLayout(header);
    connect(field_, &QLineEdit::returnPressed, this, [this] { commitFrequency(); });

    errorLine_ = new kit::TextLabel(QString(), kit::kitFont(10, QFont::Medium), Theme::Semantic::dangerInk, this);
    errorLine_->setObjectName(QStringLiteral("monoBassError"));
    errorLine_->hide();
    column->addWidget(errorLine_);

    strip_ = new MonoBassResponseStrip(*this, this);
    column->addWidget(strip_);
    scale_ = new MonoBassScale(*this, this);
    kit::setAccessibilityHidden(scale_, true);
    column->addWidget(scale_);

    kit::tip(this, mono_bass_tooltip());
    // Quick Find's outline, and the name the window scrolls to.
    quickFindTarget_ = new kit::QuickFindTarget(this, QStringLiteral("monoBass"));
    refresh();
}

bool MonoBassCrossoverControl::quickFindOutlined() const { return quickFindTarget_->highlighted(); }

QWidget* MonoBassCrossoverControl::readoutButton() const { return readout_; }
QWidget* MonoBassCrossoverControl::responseStrip() const { return strip_; }

void MonoBassCrossoverControl::setCutoff(double cutoffHz) {
    if (cutoffHz == cutoff_) return;
    cutoff_ = cutoffHz;
    refresh();
}

void MonoBassCrossoverControl::setSampleRate(double sampleRate) {
    if (sampleRate == sampleRate_) return;
    sampleRate_ = sampleRate;
    strip_->update();
}

QString MonoBassCrossoverControl::frequencyDraft() const { return field_->text(); }

std::optional<int> MonoBassCrossoverControl::parsedFrequency() const { return parseMonoBassFrequency(field_->text()); }

void MonoBassCrossoverControl::commitFrequency() {
    const std::optional<int> value = parsedFrequency();
    if (!value) {
        error_ = monoBassEntryError();
        refresh();
        return;
    }
    if (double(*value) != cutoff_) {
        if (onBeginEdit_) onBeginEdit_();
        write(*value);
    }
    closeEntry();
}

void MonoBassCrossoverControl::beginFrequencyEntry() {
    field_->clear();
    error_.reset();
    entering_ = true;
    refresh();
    field_->setFocus(Qt::OtherFocusReason);
}

void MonoBassCrossoverControl::cancelFrequencyEntry() { closeEntry(); }

void MonoBassCrossoverControl::closeEntry() {
    error_.reset();
    entering_ = false;
    refresh();
    field_->clearFocus();
}

void MonoBassCrossoverControl::fieldFocusLost() {
    if (!entering_) return;
    if (parsedFrequency()) commitFrequency();
    else cancelFrequencyEntry();
}

void MonoBassCrossoverControl::increment() {
    if (onBeginEdit_) onBeginEdit_();
    write(monoBassIncrement(cutoff_, axis_));
}

void MonoBassCrossoverControl::decrement() {
    if (onBeginEdit_) onBeginEdit_();
    write(monoBassDecrement(cutoff_));
}

void MonoBassCrossoverControl::write(double cutoffHz) {
    const bool changed = cutoffHz != cutoff_;
    cutoff_ = cutoffHz;
    if (changed) refresh();
    Q_EMIT cutoffEdited(cutoffHz);
    if (changed) {
        // The event is only read during the call; Qt never takes it over.
        QAccessibleValueChangeEvent event(strip_, cutoffHz);
        QAccessible::updateAccessibility(&event);
    }
}

void MonoBassCrossoverControl::beginDrag() {
    if (dragging_) return;
    if (onBeginEdit_) onBeginEdit_();
    dragging_ = true;
    strip_->update();
}

void MonoBassCrossoverControl::dragTo(double x) {
    beginDrag();
    const double value = monoBassDragValue(x, strip_->width(), axis_);
    if (value != cutoff_) write(value);
}

void MonoBassCrossoverControl::endDrag() {
    if (!dragging_) return;
    dragging_ = false;
    strip_->update();
}

void MonoBassCrossoverControl::turnOff(bool beginEdit) {
    if (beginEdit && onBeginEdit_) onBeginEdit_();
    write(0.0);
}

QPointF MonoBassCrossoverControl::markerCenter() const {
    const double w = strip_->width();
    const double h = strip_->height();
    return {monoBassX(cutoff_, w, axis_), monoBassResponseY(cutoff_, cutoff_, sampleRate_, h)};
}

void MonoBassCrossoverControl::refresh() {
    readout_->setVisible(!entering_);
    entry_->setVisible(entering_);
    field_->setPlaceholderText(monoBassPlaceholder(cutoff_));
    errorLine_->setVisible(error_.has_value());
    errorLine_->setText(error_.value_or(QString()));
    readout_->refresh();
    entry_->update();
    strip_->update();
}

bool MonoBassCrossoverControl::eventFilter(QObject* watched, QEvent* event) {
    if (watched == field_) {
        if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
            cancelFrequencyEntry();
            return true;
        }
        if (event->type() == QEvent::FocusOut) fieldFocusLost();
    }
    return QWidget::eventFilter(watched, event);
}

void MonoBassCrossoverControl::paintEvent(QPaintEvent*) {
    QPainter p(this);
    mono_bass_tile(p, QRectF(rect()), 12, Theme::sink(0.18).resolve(), Theme::stroke.resolve());
}

}  // namespace velmar::ui::studio::stereo
