#include "ui/main/fade_controls.h"

#include <QHBoxLayout>
#include <QMenu>
#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <charconv>

#include "ui/kit/glyphs.h"
#include "ui/kit/kit_accessibility.h"
#include "ui/kit/mini_slider.h"
#include "ui/kit/pills.h"
#include "ui/kit/text.h"
#include "ui/kit/theme_state.h"
#include "ui/kit/tooltips.h"
#include "ui/main/property_binding.h"

namespace velmar::ui::main {

using kit::Theme;
using settings::FadeEnd;
using settings::Prop;

namespace {

// A hairline rule, hidden from accessibility.
class FadeRule final : public QWidget {
public:
    FadeRule(bool vertical, QWidget* parent) : QWidget(parent) {
        if (vertical) setFixedSize(1, 48);
        else {
            setFixedHeight(1);
            setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        }
        setAccessibleName(QString());
        setAttribute(Qt::WA_TransparentForMouseEvents);
        kit::repaintOnThemeChange(this);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.fillRect(rect(), Theme::stroke.resolve());
    }
};

// A symbol before a text, in one font and colour token.
class FadeSymbolLabel final : public QWidget {
public:
    FadeSymbolLabel(const QString& text, const QString& symbol, const QFont& font, const kit::AdaptiveColor& color,
                    double tracking, QWidget* parent)
        : QWidget(parent), text_(text), symbol_(symbol), font_(font), color_(color) {
        if (tracking != 0.0) font_.setLetterSpacing(QFont::AbsoluteSpacing, tracking);
        setAccessibleName(text);
        kit::repaintOnThemeChange(this);
    }
    QSize sizeHint() const override {
        const QFontMetricsF metrics(font_);
        return QSize(static_cast<int>(std::ceil(symbolSize() + GAP + metrics.horizontalAdvance(text_))) + 1,
                     static_cast<int>(std::ceil(metrics.height())));
    }
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        if (!isEnabled()) painter.setOpacity(0.38);
        const QColor ink = color_.resolve();
        const double s = symbolSize();
        kit::Glyphs::paint(painter, QRectF(0, (height() - s) / 2.0, s, s), symbol_, ink);
        painter.setFont(font_);
        painter.setPen(ink);
        painter.drawText(QRectF(s + GAP, 0, width() - s - GAP, height()), Qt::AlignLeft | Qt::AlignVCenter, text_);
    }

private:
    static constexpr double GAP = 4.0;
    // Kit fonts are sized in pixels: the symbol stands as tall as the text's ascent.
    double symbolSize() const { return std::round(QFontMetricsF(font_).ascent()); }
    QString text_;
    QString symbol_;
    QFont font_;
    kit::AdaptiveColor color_;
};

}  // namespace

// ---- Names and scales ------------------------------------------------------------------------

QString FadeShapes::name(double shape) {
    if (shape < -0.25) return QStringLiteral("Fast");
    if (shape > 0.25) return QStringLiteral("Slow");
    return QStringLiteral("Smooth");
}

double FadeLengthScale::position(double seconds) {
    if (!(seconds > 0.0)) return 0.0;
    return std::sqrt(seconds / MAX_SECONDS);
}

double FadeLengthScale::seconds(double position) {
    const double p = std::isnan(position) ? 0.0 : std::clamp(position, 0.0, 1.0);
    return std::round(p * p * MAX_SECONDS * 10.0) / 10.0;
}

QString FadeLengthScale::text(double seconds) {
    if (off(seconds)) return QStringLiteral("OFF");
    // to_chars: no locale ever turns the point into a comma.
    char text[400];
    const std::to_chars_result written = std::to_chars(text, text + sizeof text, seconds, std::chars_format::fixed, 1);
    return QString::fromLatin1(text, static_cast<int>(written.ptr - text)) + QStringLiteral(" s");
}

// ---- Curve menu ------------------------------------------------------------------------------

FadeShapeMenu::FadeShapeMenu(const QString& name, QWidget* parent) : kit::KitButtonBase(parent) {
    setButtonStyle(kit::PlainButtonStyle{});
    setAccessibleName(name + QStringLiteral(" curve"));
    connect(this, &QAbstractButton::clicked, this, [this] {
        QMenu* menu = buildMenu(this);
        menu->exec(mapToGlobal(contentRect().bottomLeft().toPoint()));
        menu->deleteLater();
    });
}

void FadeShapeMenu::setShape(double shape) {
    if (shape_ == shape) return;
    const QString before = shapeName();
    shape_ = shape;
    if (shapeName() != before) update();
}

QMenu* FadeShapeMenu::buildMenu(QWidget* parent) {
    auto* menu = new QMenu(parent);
    const std::pair<const char*, double> items[] = {
        {"Fast", FadeShapes::FAST}, {"Smooth", FadeShapes::SMOOTH}, {"Slow", FadeShapes::SLOW}};
    for (const auto& [label, value] : items) {
        const double chosen = value;
        menu->addAction(QString::fromLatin1(label), this, [this, chosen] { Q_EMIT shapeChosen(chosen); });
    }
    return menu;
}

void FadeShapeMenu::paintContent(QPainter& painter, const QRectF& rect) {
    painter.setRenderHint(QPainter::Antialiasing);
    QColor fill = Theme::textDim.resolve();
    fill.setAlphaF(fill.alphaF() * 0.08f);
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    painter.drawRoundedRect(rect, rect.height() / 2.0, rect.height() / 2.0);
    const QColor ink = Theme::textSecondary.resolve();
    const QFont font = kit::kitFont(10, QFont::Medium);
    const QFontMetricsF metrics(font);
    const QString name = shapeName();
    const double chevron = 7.0;
    const double group = metrics.horizontalAdvance(name) + 6.0 + chevron;
    const double left = rect.left() + (rect.width() - group) / 2.0;
    painter.setFont(font);
    painter.setPen(ink);
    painter.drawText(QRectF(left, rect.top(), group, rect.height()), Qt::AlignLeft | Qt::AlignVCenter, name);
    kit::Glyphs::paint(painter, QRectF(left + group - chevron, rect.center().y() - chevron / 2.0, chevron, chevron),
                       QStringLiteral("chevron.down"), ink);
}

// ---- One fade --------------------------------------------------------------------------------

FadeEditor::FadeEditor(settings::ControlModel& model, const QString& title, QWidget* parent)
    : QWidget(parent), model_(model), end_(title == QStringLiteral("IN") ? FadeEnd::in : FadeEnd::out) {
    const bool in = end_ == FadeEnd::in;
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(5);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);

    auto* header = new QHBoxLayout;
    header->setSpacing(10);
    header->addWidget(new FadeSymbolLabel(title, in ? QStringLiteral("arrow.up.right") : QStringLiteral("arrow.down.right"),
                                          kit::kitFont(Theme::Typography::control), Theme::textSecondary, 0.0, this),
                      0, Qt::AlignVCenter);
    header->addSpacing(8);
    header->addStretch(1);
    value_ = new kit::TextLabel(QString(), kit::kitFont(Theme::Typography::value), Theme::textPrimary, this);
    value_->setTabularDigits(true);
    value_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    value_->setFixedWidth(48);
    value_->setAccessibleName(name() + QStringLiteral(" duration"));
    header->addWidget(value_, 0, Qt::AlignVCenter);
    shape_ = new FadeShapeMenu(name(), this);
    shape_->setRingRoom(0);
    header->addWidget(shape_, 0, Qt::AlignVCenter);
    column->addLayout(header);

    slider_ = new kit::MiniSlider(0.0, this);
    slider_->setAccessibleName(name() + QStringLiteral(" duration"));
    column->addWidget(slider_);
    applyTips(std::nullopt);

    const settings::SettingsStore& store = model_.settings();
    const Prop lengthProp = in ? Prop::fadeIn : Prop::fadeOut;
    const Prop shapeProp = in ? Prop::fadeInShape : Prop::fadeOutShape;
    PropertyBinding::bind(slider_,
                          {[this] { return QVariant(FadeLengthScale::position(seconds())); },
                           [this](const QVariant& p) { model_.setFadeLength(end_, FadeLengthScale::seconds(p.toDouble())); },
                           watchSettings(store, {lengthProp})},
                          [this] { model_.checkpoint(); });
    PropertyBinding::bind(shape_,
                          {[this] { return QVariant(storedShape()); },
                           [this](const QVariant& v) { model_.setFadeShape(end_, v.toDouble()); },
                           watchSettings(store, {shapeProp})},
                          [this] { model_.checkpoint(); });
    // The texts follow the stored values, which may lie off the slider's tenths (the handles).
    watchSettings(store, {lengthProp, shapeProp})(this, [this] { refresh(); });
    refresh();
}

void FadeEditor::applyTips(const std::optional<QString>& unavailableReason) {
    if (unavailableReason) {
        for (QWidget* control : {static_cast<QWidget*>(this), static_cast<QWidget*>(slider_), static_cast<QWidget*>(shape_)})
            kit::tip(control, *unavailableReason);
        return;
    }
    kit::tip(this, tipName() +
                       QStringLiteral(" controls. Drag the slider for duration; use the shape menu for Fast, Smooth, or Slow."));
    kit::tip(slider_, name() + QStringLiteral(" duration. Drag to set 0–30 seconds."));
    kit::tip(shape_, QStringLiteral("Choose a Fast, Smooth or Slow ") + name().toLower() + QStringLiteral(" curve."));
}

QString FadeEditor::name() const { return end_ == FadeEnd::in ? QStringLiteral("Fade in") : QStringLiteral("Fade out"); }
QString FadeEditor::tipName() const { return end_ == FadeEnd::in ? QStringLiteral("Fade-in") : QStringLiteral("Fade-out"); }

double FadeEditor::seconds() const {
    return end_ == FadeEnd::in ? model_.settings().fadeIn() : model_.settings().fadeOut();
}

double FadeEditor::storedShape() const {
    return end_ == FadeEnd::in ? model_.settings().fadeInShape() : model_.settings().fadeOutShape();
}

void FadeEditor::refresh() {
    const double s = seconds();
    const QString text = FadeLengthScale::text(s);
    value_->setText(text);
    value_->setColor(FadeLengthScale::off(s) ? Theme::textDim : Theme::textPrimary);
    kit::setKitAccessibleValue(value_, text);
    slider_->setValueText([text](double) { return text; });
    shape_->setShape(storedShape());
}

// ---- The block -------------------------------------------------------------------------------

const QString FadeControls::TITLE = QStringLiteral("FADES & TRIM");
const QStringList FadeControls::INFO_LINES{
    QStringLiteral("Set fade-in and fade-out durations with the sliders. Fast, Smooth and Slow change the shape of each "
                   "fade."),
    QStringLiteral("Drag the waveform handles to edit fades and trim the start or end visually. These edits are "
                   "nondestructive and apply to the Mastered source.")};

FadeControls::FadeControls(settings::ControlModel& model, QWidget* parent) : QWidget(parent) {
    setAccessibleName(QStringLiteral("Fades and trim"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    column->addWidget(new FadeRule(false, this));

    auto* header = new QHBoxLayout;
    header->setSpacing(6);
    header->addWidget(new FadeSymbolLabel(TITLE, QStringLiteral("waveform.path"), kit::kitFont(9.5, QFont::Bold),
                                          Theme::textDim, 1.0, this),
                      0, Qt::AlignVCenter);
    info_ = new kit::InfoDot(TITLE, INFO_LINES, this);
    header->addWidget(info_, 0, Qt::AlignVCenter);
    header->addStretch(1);
    column->addLayout(header);

    auto* row = new QHBoxLayout;
    row->setSpacing(20);
    in_ = new FadeEditor(model, QStringLiteral("IN"), this);
    out_ = new FadeEditor(model, QStringLiteral("OUT"), this);
    row->addWidget(in_, 1, Qt::AlignTop);
    row->addWidget(new FadeRule(true, this), 0, Qt::AlignTop);
    row->addWidget(out_, 1, Qt::AlignTop);
    column->addLayout(row);
}

void FadeControls::setUnavailableReason(const std::optional<QString>& reason) {
    reason_ = reason && !reason->isEmpty() ? reason : std::nullopt;
    setEnabled(!reason_);
    kit::DisabledReasonTip::apply(this, reason_);
    in_->applyTips(reason_);
    out_->applyTips(reason_);
}

}  // namespace velmar::ui::main
