#pragma once
// The input readout of the listening console: a verdict on the level entering the mastering chain
// (too hot, hot, healthy, low, or waiting for an analysis) from the song's analysed peak and
// loudness plus the current input gain, and a miniature slider that trims that gain over
// −18…+18 dB in steps of 0.1 dB. The verdict follows the gain at once, without a new analysis.
// A drag takes one model checkpoint when it starts, so one drag is one undo step. Main thread only.
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

#include "model/reports/analysis.h"
#include "settings/control_model.h"
#include "ui/kit/theme.h"

namespace velmar::ui::kit {
class MiniSlider;
class TextLabel;
}  // namespace velmar::ui::kit

namespace velmar::ui::main {

// One verdict. `detail` ("-4.0 dB peak") and `peakAfterInputDB` are absent without an analysis.
struct InputSignalState {
    QString label;
    std::optional<QString> detail;
    kit::AdaptiveColor color;
    QString help;
    std::optional<double> peakAfterInputDB;
};

// First match wins: no analysis "WAITING"; peak after Input at or above −1 dBFS "TOO HOT"; above
// −3 "HOT"; peak below −18 or loudness after Input below −28 LUFS "LOW"; else "HEALTHY".
InputSignalState inputSignalState(const std::optional<model::Analysis>& analysis, double inputGainDB);

// The slider's travel: 0 is −18 dB, 0.5 is 0 dB, 1 is +18 dB.
struct InputGainScale {
    InputGainScale() = delete;
    static constexpr double RANGE_DB = 18.0;
    static double position(double gainDB);
    // The gain a position writes, on whole tenths of a dB (half away from zero).
    static double gainDB(double position);
    // Always signed, one decimal: "+0.0", "-18.0".
    static QString text(double gainDB);
};

class InputSignalMini final : public QWidget {
    Q_OBJECT
public:
    // Reads the analysis and the input gain from `model`'s settings and checkpoints on it;
    // `setInputGainDB` writes the gain (the model carries it to the live chain). `model` must
    // outlive the view.
    InputSignalMini(settings::ControlModel& model, std::function<void(double)> setInputGainDB,
                    QWidget* parent = nullptr);

    static const QString SLIDER_TIP;  // "Pre-chain input gain. Drag to trim before processing."
    static const QString HELP_SUFFIX;  // " Drag the small Input slider to trim the signal before processing."

    InputSignalState state() const;
    kit::MiniSlider* slider() const { return slider_; }
    kit::TextLabel* verdictLabel() const { return verdict_; }
    // The "-4.0 pk" text; hidden without an analysis.
    kit::TextLabel* peakLabel() const { return peak_; }
    kit::TextLabel* gainLabel() const { return gain_; }
    QWidget* sliderRow() const { return sliderRow_; }
    // The capsule's tip now: the verdict's help and the suffix.
    QString tipText() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void refresh();

    settings::ControlModel& model_;
    QWidget* dot_ = nullptr;
    kit::TextLabel* verdict_ = nullptr;
    kit::TextLabel* peak_ = nullptr;
    kit::MiniSlider* slider_ = nullptr;
    kit::TextLabel* gain_ = nullptr;
    QWidget* sliderRow_ = nullptr;
};

}  // namespace velmar::ui::main
