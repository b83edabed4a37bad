#pragma once
// The "SPECTRUM MATCH" card under the Tone tab's EQ: capture a passage of the working source and
// one of the reference, switch matching on and off, and set how strongly, how smoothly, how far
// and between which frequencies the reference's tonal shape is blended in. It owns no processing:
// it edits the model's `precision.match` (every knob change re-clamped by `sanitized`) and starts
// captures through `captureMatchSpectrum`. Its graph draws both passages relative to their own
// median level and the correction curve the settings produce. Main thread only.
#include <QPointF>
#include <QSizeF>
#include <QWidget>

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "model/processing/precision_settings.h"

class QLineEdit;

namespace velmar::document {
class AppModel;
}
namespace velmar::ui::kit {
class Knob;
class TextLabel;
class VelmarBypassChip;
class VelmarChip;
}  // namespace velmar::ui::kit
namespace velmar::ui::main {
class Refresher;
}

namespace velmar::ui::tone {

// One frame of the graph at a drawing size: five grid lines, each passage's line (absent without
// its snapshot or with no levels), the match curve (only with both snapshots) and whether the
// hint sentence shows (neither snapshot).
struct SpectrumMatchScene {
    std::array<double, 5> gridY{};
    std::vector<QPointF> source;
    std::vector<QPointF> reference;
    std::vector<QPointF> curve;
    bool showsHint = false;
};

class SpectrumMatchGraph final : public QWidget {
    Q_OBJECT
public:
    static const QString HINT;
    explicit SpectrumMatchGraph(QWidget* parent = nullptr);
    void setSettings(const model::SpectrumMatchSettings& settings);
    // The scene as drawn: at the plot's current size.
    const SpectrumMatchScene& scene() const { return scene_; }
    // A passage relative to its median (the level at index n/2 of the sorted levels), 80 dB over
    // the height; a level that is not a number sits at the bottom.
    static std::vector<QPointF> passagePoints(const std::vector<double>& levels, QSizeF size);
    // The curve over +-6 dB of the height, positive above the middle.
    static std::vector<QPointF> curvePoints(const std::array<float, model::SPECTRUM_BANDS>& curve, QSizeF size);
    static SpectrumMatchScene makeScene(const model::SpectrumMatchSettings& settings, QSizeF size);
    // The drawing canvas (the plot between the legend and the axis labels).
    QWidget* plot() const { return plot_; }
    kit::TextLabel* hint() const { return hint_; }

private:
    friend class SpectrumMatchPlot;
    // The curve and the scene for new settings.
    void rebuild();
    // The scene again at the plot's size, from the kept curve (a new size moves every point).
    void relayout();
    model::SpectrumMatchSettings settings_;
    // The settings' curve, computed once per change of the settings (zeros without both
    // snapshots): a repaint or a new size only scales it.
    std::array<float, model::SPECTRUM_BANDS> curve_{};
    SpectrumMatchScene scene_;
    QWidget* plot_ = nullptr;
    kit::TextLabel* hint_ = nullptr;
};

// A typed start: C-locale, finite numbers only (none otherwise); a negative one counts as 0.
std::optional<double> parseCaptureStart(const QString& text);
// The field's text of a start: zero or one fraction digit.
QString captureStartText(double seconds);

class SpectrumMatchPanel final : public QWidget {
    Q_OBJECT
public:
    enum class Control { amount, smoothing, maxChange, lowBound, highBound };
    static const QString EXPLANATION;

    // `onLoadReference` none: no "Load"/"Replace" chip.
    SpectrumMatchPanel(document::AppModel& model, std::function<void()> onLoadReference, QWidget* parent = nullptr);
    ~SpectrumMatchPanel() override;
    void flush();

    bool expanded() const { return expanded_; }
    void setExpanded(bool expanded);
    double sourceStart() const { return starts_[0]; }
    double referenceStart() const { return starts_[1]; }

    kit::VelmarBypassChip* onOffChip() const { return onOff_; }
    kit::VelmarChip* showChip() const { return show_; }
    kit::VelmarChip* clearChip() const { return clear_; }
    // Column 0 the source, 1 the reference.
    kit::VelmarChip* captureChip(int column) const { return capture_[column]; }
    QLineEdit* startField(int column) const { return start_[column]; }
    kit::TextLabel* status(int column) const { return status_[column]; }
    // Null when the host gave no load action.
    kit::VelmarChip* loadChip() const { return load_; }
    kit::Knob* knob(Control control) const { return knobs_[int(control)]; }
    kit::TextLabel* message() const { return message_; }
    SpectrumMatchGraph* graph() const { return graph_; }
    QWidget* body() const { return body_; }

    void toggleMatching();
    void clear();
    void capture(int column);

private:
    void refresh();
    void editKnob(Control control, double position);
    document::AppModel& model_;
    std::function<void()> onLoadReference_;
    bool expanded_ = false;
    bool wasEnabled_ = false;
    std::array<double, 2> starts_{0.0, 0.0};
    kit::VelmarBypassChip* onOff_ = nullptr;
    kit::VelmarChip* show_ = nullptr;
    kit::VelmarChip* clear_ = nullptr;
    kit::VelmarChip* load_ = nullptr;
    std::array<kit::VelmarChip*, 2> capture_{};
    std::array<QLineEdit*, 2> start_{};
    std::array<kit::TextLabel*, 2> status_{};
    std::array<kit::Knob*, 5> knobs_{};
    kit::TextLabel* message_ = nullptr;
    SpectrumMatchGraph* graph_ = nullptr;
    QWidget* body_ = nullptr;
    std::unique_ptr<main::Refresher> refresher_;
};

}  // namespace velmar::ui::tone
