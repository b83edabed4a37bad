#pragma once
// The delivery check card of the Guided processing details: does the complete master, as last
// rendered and measured, meet the delivery target? A verdict with one sentence, the measured
// loudness and true peak beside the target's (the target's alone before anything was measured),
// "Measure master" (a render and measurement that changes no setting and starts no playback) and,
// in a stem session, a way to the stem balance in Studio. It keeps no state: everything is read
// from the model on each refresh. Main thread only.
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "model/processing/master_target.h"
#include "model/processing/setting_enums.h"
#include "model/reports/analysis.h"
#include "ui/guided/guided_refresh_gate.h"
#include "ui/kit/theme.h"
#include "ui/main/workspace_enums.h"

namespace velmar::document {
class AppModel;
}
namespace velmar::ui::kit {
class TextLabel;
class VelmarChip;
class GlyphView;
}  // namespace velmar::ui::kit
namespace velmar::ui::main {
class Refresher;
}

namespace velmar::ui::guided {

// Signed and plain figures as the card and the fine tune print them, the same under every locale:
// "%.1f" (-0.04 gives "-0.0").
QString guidedFigure(double value);

// What the card reads from the model.
struct GuidedDeliveryInputs {
    // The measurement of the last render when it is current (with its release checks), else
    // of a current full-song review's render.
    std::optional<model::Analysis> currentRender;
    std::optional<model::Analysis> review;
    std::vector<model::ReleaseCheckItem> releaseChecks;
    // A current render's missed loudness target, as the release checks word it, and its shortfall in LU.
    std::optional<std::string> targetMiss;
    std::optional<double> targetShortfallLU;
    bool preparing = false;
    model::MasterTarget target;
    bool loudnessEnabled = true;
    // A measuring render may start: the model can verify and no background render runs.
    bool canMeasure = false;
    bool stemSession = false;

    static GuidedDeliveryInputs of(const document::AppModel& model);
};

// What the card shows for its inputs.
struct GuidedDeliveryReading {
    enum class Tone { accent, warning, positive };

    QString title;
    QString sentence;
    Tone tone = Tone::accent;
    // The badge's symbol; none while preparing (a progress indicator takes its place).
    std::optional<QString> symbol;
    bool measured = false;
    QString loudnessTitle, loudnessValue, loudnessDetail;
    QString peakTitle, peakValue, peakDetail;
    // The measure chip (shown without a measurement).
    QString measureTitle;
    bool measureEnabled = false;
    bool showsStemChip = false;

    static GuidedDeliveryReading of(const GuidedDeliveryInputs& inputs);
    // The sentence under a verdict: without a current report the invitation to measure; else the
    // first failure's message; else the first warning's title, ": " and message; else all clear.
    static QString detail(const std::vector<model::ReleaseCheckItem>& failures,
                          const std::vector<model::ReleaseCheckItem>& warnings, bool hasCurrentReport);
};

class GuidedDeliverySummary final : public QWidget {
    Q_OBJECT
public:
    // The model outlives the card.
    GuidedDeliverySummary(document::AppModel& model, std::function<void(main::ProcessingTab)> openStudio,
                          QWidget* parent = nullptr);
    ~GuidedDeliverySummary() override;

    // Replaces the model's reading (tests, the gallery); an empty function reads the model again.
    void setInputsSource(std::function<GuidedDeliveryInputs()> inputs);
    const GuidedDeliveryReading& reading() const { return reading_; }
    kit::VelmarChip* measureChip() const { return measure_; }
    kit::VelmarChip* stemChip() const { return stems_; }
    QWidget* measuredLabel() const { return measuredRow_; }
    kit::TextLabel* titleLabel() const { return title_; }
    kit::TextLabel* sentenceLabel() const { return sentence_; }
    // Applies pending changes now.
    void flush();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void refresh();

    document::AppModel& model_;
    std::function<void(main::ProcessingTab)> openStudio_;
    std::function<GuidedDeliveryInputs()> inputs_;
    std::unique_ptr<main::Refresher> refresher_;
    GuidedRefreshGate gate_;
    GuidedDeliveryReading reading_;
    class Badge;
    Badge* badge_ = nullptr;
    kit::TextLabel* title_ = nullptr;
    kit::TextLabel* sentence_ = nullptr;
    kit::TextLabel* loudnessTitle_ = nullptr;
    kit::TextLabel* loudnessValue_ = nullptr;
    kit::TextLabel* loudnessDetail_ = nullptr;
    kit::TextLabel* peakTitle_ = nullptr;
    kit::TextLabel* peakValue_ = nullptr;
    kit::TextLabel* peakDetail_ = nullptr;
    QWidget* loudnessFigure_ = nullptr;
    QWidget* peakFigure_ = nullptr;
    QWidget* measuredRow_ = nullptr;
    kit::VelmarChip* measure_ = nullptr;
    kit::VelmarChip* stems_ = nullptr;
};

}  // namespace velmar::ui::guided
