#pragma once
// The Setup page's correction tuning: the correction curve on top (the profile's own response
// dashed, the applied one in the accent), the filter range, the boost cap and the bass and treble
// preferences. Each control writes the whole calibration, sanitized, to the live engine; the
// tuning and the curve keep no setup of their own and redraw from the engine's change signal.
// The curves are computed on the background runner; only the result of the latest inputs is
// drawn. Main thread only; the engine outlives the widgets.
#include <QComboBox>
#include <QPointer>
#include <QWidget>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "ui/headphones/correction_curve_geometry.h"

namespace velmar::playback {
class BackgroundRunner;
class RealtimeEngine;
}  // namespace velmar::playback

namespace velmar::ui::kit {
class MiniSlider;
class TextLabel;
}  // namespace velmar::ui::kit

namespace velmar::ui::headphones {

// The plot of the two curves, 96 points high.
class HeadphoneCorrectionCurve final : public QWidget {
    Q_OBJECT
public:
    HeadphoneCorrectionCurve(std::shared_ptr<playback::BackgroundRunner> runner, QWidget* parent = nullptr);
    // A change of any input starts a new computation; an older one still running is not used.
    void setInputs(const HeadphoneProfile& profile, const HeadphoneCalibration& settings, double amount,
                   double sampleRate);
    const std::vector<double>& raw() const { return raw_; }
    const std::vector<double>& applied() const { return applied_; }
    const std::string& key() const { return key_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::shared_ptr<playback::BackgroundRunner> runner_;
    std::string key_;
    std::uint64_t generation_ = 0;
    std::vector<double> raw_;
    std::vector<double> applied_;
};

class HeadphoneCalibrationTuning final : public QWidget {
    Q_OBJECT
public:
    HeadphoneCalibrationTuning(playback::RealtimeEngine& player, std::shared_ptr<playback::BackgroundRunner> runner,
                               QWidget* parent = nullptr);
    // Writes one field (then the whole record, sanitized) to the engine.
    void write(TuningField field, double value);

    HeadphoneCorrectionCurve* curve() const { return curve_; }
    QComboBox* lowerPicker() const { return lower_; }
    QComboBox* upperPicker() const { return upper_; }
    kit::MiniSlider* slider(TuningField field) const;
    kit::TextLabel* valueLabel(TuningField field) const;

private:
    struct Control {
        TuningField field;
        double minimum;
        double maximum;
        kit::MiniSlider* slider = nullptr;
        kit::TextLabel* value = nullptr;
    };
    QWidget* buildControl(const QString& title, TuningField field, double minimum, double maximum, QWidget* parent);
    void refresh();
    double sampleRate() const;

    playback::RealtimeEngine& player_;
    HeadphoneCorrectionCurve* curve_ = nullptr;
    QComboBox* lower_ = nullptr;
    QComboBox* upper_ = nullptr;
    std::vector<Control> controls_;
};

}  // namespace velmar::ui::headphones
