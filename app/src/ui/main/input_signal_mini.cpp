#include "ui/main/input_signal_mini.h"

#include <QHBoxLayout>
#include <QPainter>

#include <charconv>
#include <cmath>

#include "ui/kit/mini_slider.h"
#include "ui/kit/text.h"
#include "ui/kit/theme_state.h"
#include "ui/kit/tooltips.h"
#include "ui/main/property_binding.h"

namespace velmar::ui::main {

using kit::Theme;

namespace {

// One decimal through to_chars, so no locale ever writes a comma.
QString input_signal_mini_fixed1(double value) {
    char text[48];
    const std::to_chars_result written = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, 1);
    return QString::fromLatin1(text, static_cast<int>(written.ptr - text));
}

// The verdict's coloured dot.
class InputSignalDot final : public QWidget {
public:
    InputSignalDot() { setFixedSize(5, 5); }
    void setColor(const kit::AdaptiveColor& color) {
        color_ = color;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QColor fill = color_.resolve();
        fill.setAlphaF(fill.alphaF() * 0.9f);
        painter.setPen(Qt::NoPen);
        painter.setBrush(fill);
        painter.drawEllipse(QRectF(rect()));
    }

private:
    kit::AdaptiveColor color_ = Theme::textSecondary;
};

}  // namespace

InputSignalState inputSignalState(const std::optional<model::Analysis>& analysis, double inputGainDB) {
    if (!analysis) {
        return {QStringLiteral("WAITING"), std::nullopt, Theme::textSecondary,
                QStringLiteral("Load a track and run Smart Analysis to check input level."), std::nullopt};
    }
    const double peak = analysis->samplePeakDB + inputGainDB;
    const double loudness = analysis->lufs + inputGainDB;
    const QString detail = input_signal_mini_fixed1(peak) + QStringLiteral(" dB peak");
    if (peak >= -1.0) {
        return {QStringLiteral("TOO HOT"), detail, Theme::Semantic::dangerInk,
                QStringLiteral("Input is too hot after the Input knob. Turn Input down to avoid driving the chain too "
                               "hard."),
                peak};
    }
    if (peak > -3.0) {
        return {QStringLiteral("HOT"), detail, Theme::Semantic::warningInk,
                QStringLiteral("Input is usable but hot. Consider lowering Input for more clean headroom."), peak};
    }
    if (peak < -18.0 || loudness < -28.0) {
        return {QStringLiteral("LOW"), detail, Theme::textSecondary,
                QStringLiteral("Input is quiet after the Input knob. Raise Input if the processing feels under-fed."),
                peak};
    }
    return {QStringLiteral("HEALTHY"), detail, Theme::positive,
            QStringLiteral("Input level is in a healthy range for the mastering chain."), peak};
}

double InputGainScale::position(double gainDB) { return (gainDB + RANGE_DB) / (2.0 * RANGE_DB); }

double InputGainScale::gainDB(double position) {
    return std::round((position * 2.0 * RANGE_DB - RANGE_DB) * 10.0) / 10.0;
}

QString InputGainScale::text(double gainDB) {
    const QString digits = input_signal_mini_fixed1(gainDB);
    return digits.startsWith(QLatin1Char('-')) ? digits : QStringLiteral("+") + digits;
}

const QString InputSignalMini::SLIDER_TIP = QStringLiteral("Pre-chain input gain. Drag to trim before processing.");
const QString InputSignalMini::HELP_SUFFIX =
    QStringLiteral(" Drag the small Input slider to trim the signal before processing.");

InputSignalMini::InputSignalMini(settings::ControlModel& model, std::function<void(double)> setInputGainDB,
                                 QWidget* parent)
    : QWidget(parent), model_(model) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(8, 3, 8, 3);
    row->setSpacing(7);

    auto* badge = new QHBoxLayout;
    badge->setSpacing(7);
    auto* dot = new InputSignalDot;
    dot_ = dot;
    auto* title = new kit::TextLabel(QStringLiteral("INPUT"), kit::kitFont(8, QFont::ExtraBold), Theme::textDim);
    title->setTracking(0.9);
    verdict_ = new kit::TextLabel(QString(), kit::kitFont(9, QFont::Bold), Theme::textSecondary);
    peak_ = new kit::TextLabel(QString(), kit::kitFont(9, QFont::DemiBold), Theme::textDim);
    peak_->setTabularDigits(true);
    badge->addWidget(dot, 0, Qt::AlignVCenter);
    badge->addWidget(title, 0, Qt::AlignVCenter);
    badge->addWidget(verdict_, 0, Qt::AlignVCenter);
    badge->addWidget(peak_, 0, Qt::AlignVCenter);
    row->addLayout(badge);

    sliderRow_ = new QWidget(this);
    auto* sliderLayout = new QHBoxLayout(sliderRow_);
    sliderLayout->setContentsMargins(0, 0, 0, 0);
    sliderLayout->setSpacing(5);
    slider_ = new kit::MiniSlider(0.5);
    slider_->setFixedWidth(72);
    slider_->setAccessibleName(QStringLiteral("Input gain"));
    slider_->setValueText([](double position) { return InputGainScale::text(InputGainScale::gainDB(position)) + " dB"; });
    gain_ = new kit::TextLabel(QString(), kit::kitFont(9, QFont::Bold), Theme::textSecondary);
    gain_->setTabularDigits(true);
    gain_->setFixedWidth(36);
    gain_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    sliderLayout->addWidget(slider_, 0, Qt::AlignVCenter);
    sliderLayout->addWidget(gain_, 0, Qt::AlignVCenter);
    kit::tip(sliderRow_, SLIDER_TIP);
    row->addWidget(sliderRow_, 0, Qt::AlignVCenter);

    const settings::SettingsStore& store = model_.settings();
    PropertyBinding::bind(
        slider_,
        BoundProperty{[&store] { return QVariant(InputGainScale::position(store.inputGainDB())); },
                      [set = std::move(setInputGainDB)](const QVariant& value) {
                          if (set) set(InputGainScale::gainDB(value.toDouble()));
                      },
                      watchSettings(store, {settings::Prop::inputGainDB})},
        [this] { model_.checkpoint(); });
    watchSettings(store, {settings::Prop::inputGainDB, settings::Prop::analysis})(this, [this] { refresh(); });
    kit::repaintOnThemeChange(this);
    refresh();
}

InputSignalState InputSignalMini::state() const {
    return inputSignalState(model_.settings().analysis(), model_.settings().inputGainDB());
}

QString InputSignalMini::tipText() const { return state().help + HELP_SUFFIX; }

void InputSignalMini::refresh() {
    const InputSignalState verdict = state();
    static_cast<InputSignalDot*>(dot_)->setColor(verdict.color);
    verdict_->setText(verdict.label);
    verdict_->setColor(verdict.color);
    peak_->setVisible(verdict.peakAfterInputDB.has_value());
    peak_->setText(verdict.peakAfterInputDB ? input_signal_mini_fixed1(*verdict.peakAfterInputDB) + QStringLiteral(" pk")
                                            : QString());
    gain_->setText(InputGainScale::text(model_.settings().inputGainDB()));
    kit::tip(this, tipText());
}

void InputSignalMini::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF shape = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const double radius = shape.height() / 2.0;
    // Ultra-thin material at 0.1 under the lift fill, and a hairline capsule border.
    QColor material = Theme::cardFill.resolve();
    material.setAlphaF(0.1f);
    painter.setPen(Qt::NoPen);
    painter.setBrush(material);
    painter.drawRoundedRect(shape, radius, radius);
    painter.setBrush(Theme::lift(0.022).resolve());
    painter.drawRoundedRect(shape, radius, radius);
    painter.setPen(QPen(Theme::lift(0.045).resolve(), 1.0));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(shape, radius, radius);
}

}  // namespace velmar::ui::main
