#include "ui/headphones/correction_tuning.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

#include "playback/engine/realtime_engine.h"
#include "playback/monitoring/headphone_handoff.h"
#include "ui/kit/mini_slider.h"
#include "ui/kit/text.h"
#include "ui/kit/theme.h"
#include "ui/kit/theme_state.h"
#include "ui/kit/tooltips.h"

namespace velmar::ui::headphones {

using kit::Theme;

namespace {

const kit::AdaptiveColor TUNING_ACCENT{Theme::accent, Theme::accent};

// The slider's 0…1 position for a value, and the value (on the 0.1 grid) for a position.
double tuningPosition(double value, double minimum, double maximum) {
    return std::clamp((value - minimum) / (maximum - minimum), 0.0, 1.0);
}
double tuningValueAt(double position, double minimum, double maximum) {
    return std::round((minimum + std::clamp(position, 0.0, 1.0) * (maximum - minimum)) * 10.0) / 10.0;
}

kit::TextLabel* tuningDimLabel(const QString& text, double size, QWidget* parent) {
    auto* label = new kit::TextLabel(text, kit::kitFont(size, QFont::Normal), Theme::textDim, parent);
    label->setTabularDigits(true);
    return label;
}

}  // namespace

// ---- Curve ----

HeadphoneCorrectionCurve::HeadphoneCorrectionCurve(std::shared_ptr<playback::BackgroundRunner> runner,
                                                   QWidget* parent)
    : QWidget(parent), runner_(std::move(runner)) {
    setObjectName(QStringLiteral("HeadphoneCorrectionCurve"));
    setAccessibleName(QStringLiteral("Applied headphone EQ response, before preamp and level matching"));
    setFixedHeight(96 + 16);
    kit::repaintOnThemeChange(this);
}

void HeadphoneCorrectionCurve::setInputs(const HeadphoneProfile& profile, const HeadphoneCalibration& settings,
                                         double amount, double sampleRate) {
    std::string key = correctionCurveKey(profile, settings, amount, sampleRate);
    if (key == key_) return;
    key_ = std::move(key);
    const std::uint64_t generation = ++generation_;
    auto result = std::make_shared<CorrectionCurves>();
    QPointer<HeadphoneCorrectionCurve> self(this);
    // The worker gets copies; a result whose inputs were replaced meanwhile is dropped.
    runner_->run([result, profile, settings, amount,
                  sampleRate] { *result = computeCorrectionCurves(profile, settings, amount, sampleRate); },
                 [self, result, generation] {
                     if (!self || self->generation_ != generation) return;
                     self->raw_ = std::move(result->raw);
                     self->applied_ = std::move(result->applied);
                     self->update();
                 });
}

void HeadphoneCorrectionCurve::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath box;
    box.addRoundedRect(QRectF(rect()), 9, 9);
    painter.fillPath(box, Theme::lift(0.035).resolve());

    const QRectF plot = QRectF(rect()).adjusted(8, 8, -8, -8);
    const double w = plot.width();
    const double h = plot.height();
    const double scale = correctionCurveScaleDB(raw_, applied_);
    painter.translate(plot.topLeft());

    QPainterPath grid;
    for (const double x : correctionCurveGridXs(w)) {
        grid.moveTo(x, 0);
        grid.lineTo(x, h);
    }
    for (const double db : {scale, 0.0, -scale}) {
        const double y = correctionCurveY(db, scale, h);
        grid.moveTo(0, y);
        grid.lineTo(w, y);
    }
    painter.setPen(QPen(Theme::stroke.resolve(), 0.7));
    painter.drawPath(grid);

    auto trace = [&](const std::vector<double>& values) {
        QPainterPath path;
        const auto points = correctionCurveTrace(values, scale, w, h);
        for (std::size_t i = 0; i < points.size(); ++i) {
            if (i == 0) path.moveTo(points[i]);
            else path.lineTo(points[i]);
        }
        return path;
    };
    QColor dim = Theme::textDim.resolve();
    dim.setAlphaF(dim.alphaF() * 0.45f);
    QPen dashed(dim, 1);
    dashed.setDashPattern({3, 3});
    painter.setPen(dashed);
    painter.drawPath(trace(raw_));
    painter.setPen(QPen(TUNING_ACCENT.resolve(), 2));
    painter.drawPath(trace(applied_));
}

// ---- Tuning ----

HeadphoneCalibrationTuning::HeadphoneCalibrationTuning(playback::RealtimeEngine& player,
                                                       std::shared_ptr<playback::BackgroundRunner> runner,
                                                       QWidget* parent)
    : QWidget(parent), player_(player) {
    setObjectName(QStringLiteral("HeadphoneCalibrationTuning"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);

    // The curve with its legend, axis and note.
    auto* curveBlock = new QVBoxLayout;
    curveBlock->setSpacing(7);
    auto* header = new QHBoxLayout;
    auto* caption = new kit::TextLabel(QStringLiteral("CORRECTION CURVE"), kit::kitFont(8.5, QFont::Black),
                                       Theme::textDim, this);
    caption->setTracking(0.8);
    header->addWidget(caption);
    header->addStretch(1);
    header->addWidget(tuningDimLabel(QStringLiteral("Profile"), 9, this));
    header->addWidget(new kit::TextLabel(QStringLiteral("Applied"), kit::kitFont(9, QFont::Normal), TUNING_ACCENT, this));
    curveBlock->addLayout(header);
    curve_ = new HeadphoneCorrectionCurve(std::move(runner), this);
    curveBlock->addWidget(curve_);
    auto* axis = new QHBoxLayout;
    axis->addWidget(tuningDimLabel(QStringLiteral("20 Hz"), 8.5, this));
    axis->addStretch(1);
    axis->addWidget(tuningDimLabel(QStringLiteral("1 kHz"), 8.5, this));
    axis->addStretch(1);
    axis->addWidget(tuningDimLabel(QStringLiteral("20 kHz"), 8.5, this));
    curveBlock->addLayout(axis);
    curveBlock->addWidget(tuningDimLabel(
        QString::fromUtf8("EQ response before preamp and level matching \u00b7 0 dB at the centre line"), 8.5, this));
    column->addLayout(curveBlock);

    // Filter range.
    auto* range = new QWidget(this);
    auto* rangeRow = new QHBoxLayout(range);
    rangeRow->setContentsMargins(0, 0, 0, 0);
    rangeRow->setSpacing(12);
    rangeRow->addWidget(new kit::TextLabel(QStringLiteral("Filter range"), kit::kitFont(10, QFont::DemiBold),
                                           Theme::textPrimary, range));
    rangeRow->addStretch(1);
    auto picker = [&](const QString& title, const std::vector<FilterOption>& options, TuningField field) {
        auto* box = new QComboBox(range);
        box->setAccessibleName(title);
        box->setFixedWidth(95);
        box->setFont(kit::kitFont(Theme::Typography::control));
        for (const auto& option : options) box->addItem(option.text, option.hz);
        connect(box, &QComboBox::activated, this,
                [this, box, field](int index) { write(field, box->itemData(index).toDouble()); });
        return box;
    };
    lower_ = picker(QStringLiteral("Lower filter frequency"), lowerFilterOptions(), TuningField::lowHz);
    upper_ = picker(QStringLiteral("Upper filter frequency"), upperFilterOptions(), TuningField::highHz);
    rangeRow->addWidget(lower_);
    rangeRow->addWidget(tuningDimLabel(QStringLiteral("to"), 10, range));
    rangeRow->addWidget(upper_);
    kit::tip(range, QStringLiteral("Filters taper over half an octave at the selected boundaries. Their bell/shelf "
                                   "response still extends outside this range."));
    column->addWidget(range);

    QWidget* boost = buildControl(QStringLiteral("Max correction boost"), TuningField::maximumBoostDB, 0, 12, this);
    kit::tip(boost, QStringLiteral("Caps the combined correction response, including overlapping boosts. Bass, "
                                   "treble and Subwoofer Boost are additional listening targets; automatic preamp "
                                   "accounts for all of them."));
    column->addWidget(boost);
    auto* preferences = new QHBoxLayout;
    preferences->setSpacing(18);
    preferences->addWidget(buildControl(QStringLiteral("Bass preference"), TuningField::bassDB, -3, 3, this));
    preferences->addWidget(buildControl(QStringLiteral("Treble preference"), TuningField::trebleDB, -3, 3, this));
    column->addLayout(preferences);
    column->addWidget(
        tuningDimLabel(QStringLiteral("Preferences change your listening target. They do not change the master."), 9, this));

    connect(&player_.headphones(), &playback::HeadphoneHandoff::setupChanged, this, [this] { refresh(); });
    connect(&player_, &playback::RealtimeEngine::analysisSampleRateChanged, this, [this] { refresh(); });
    refresh();
}

QWidget* HeadphoneCalibrationTuning::buildControl(const QString& title, TuningField field, double minimum,
                                                  double maximum, QWidget* parent) {
    auto* block = new QWidget(parent);
    auto* column = new QVBoxLayout(block);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(5);
    auto* row = new QHBoxLayout;
    row->addWidget(
        new kit::TextLabel(title, kit::kitFont(10, QFont::DemiBold), Theme::textPrimary, block));
    row->addStretch(1);
    auto* value = new kit::TextLabel(QString(), kit::kitFont(10, QFont::Normal), Theme::textSecondary, block);
    value->setTabularDigits(true);
    row->addWidget(value);
    column->addLayout(row);
    auto* slider = new kit::MiniSlider(0.0, block);
    slider->setAccessibleName(title);
    slider->setValueText([minimum, maximum](double position) {
        return tuningAccessibleValue(tuningValueAt(position, minimum, maximum));
    });
    connect(slider, &kit::MiniSlider::valueEdited, this, [this, field, minimum, maximum](double position) {
        write(field, tuningValueAt(position, minimum, maximum));
    });
    column->addWidget(slider);
    controls_.push_back({field, minimum, maximum, slider, value});
    return block;
}

kit::MiniSlider* HeadphoneCalibrationTuning::slider(TuningField field) const {
    for (const auto& c : controls_)
        if (c.field == field) return c.slider;
    return nullptr;
}

kit::TextLabel* HeadphoneCalibrationTuning::valueLabel(TuningField field) const {
    for (const auto& c : controls_)
        if (c.field == field) return c.value;
    return nullptr;
}

void HeadphoneCalibrationTuning::write(TuningField field, double value) {
    playback::HeadphoneHandoff& headphones = player_.headphones();
    headphones.setCalibration(withTuningField(headphones.calibration(), field, value));
    refresh();
}

double HeadphoneCalibrationTuning::sampleRate() const {
    return player_.duration() > 0.0 ? player_.sampleRate() : player_.analysisSampleRate();
}

void HeadphoneCalibrationTuning::refresh() {
    const playback::HeadphoneHandoff& headphones = player_.headphones();
    const HeadphoneCalibration& settings = headphones.calibration();
    // A stored value off the list (older data) selects no option until the next write.
    lower_->setCurrentIndex(filterOptionIndex(lowerFilterOptions(), settings.lowHz).value_or(-1));
    upper_->setCurrentIndex(filterOptionIndex(upperFilterOptions(), settings.highHz).value_or(-1));
    for (auto& c : controls_) {
        const double value = tuningField(settings, c.field);
        c.value->setText(tuningValueText(value));
        if (!c.slider->dragging()) c.slider->setValue(tuningPosition(value, c.minimum, c.maximum));
    }
    curve_->setInputs(headphones.profile(), settings, headphones.correctionAmount(), sampleRate());
}

}  // namespace velmar::ui::headphones
