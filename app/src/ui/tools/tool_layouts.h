#pragma once
// What a detached tool window shows: the Meters & Analyzers and Stem EQ window layouts, a
// placeholder (the tool's symbol and title) for the tools whose views live elsewhere, and the
// control that moves an inline tool into its own window.
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

#include "ui/tools/tool_window.h"
#include "ui/tools/tool_window_store.h"

namespace velmar::document {
class AppModel;
}
namespace velmar::ui::kit {
class TextLabel;
}
namespace velmar::ui::viz {
class EngineLoudnessReadings;
class SpectrumAnalyzerView;
class WaveformLoudnessMeter;
}  // namespace velmar::ui::viz

namespace velmar::ui::tools {

class SharedToolTransport;

// An empty place of a layout that a later view fills; its object name says which.
QWidget* makeToolLayoutSlot(const QString& name, int height, QWidget* parent);

// The symbol and title of a tool, centred.
class ToolPlaceholderView final : public QWidget {
    Q_OBJECT
public:
    explicit ToolPlaceholderView(ToolWindow tool, QWidget* parent = nullptr);
};

// The frequency labels under the meters window's spectrum.
class MetersFrequencyScale final : public QWidget {
    Q_OBJECT
public:
    explicit MetersFrequencyScale(QWidget* parent = nullptr);
    // Where the label of `hz` sits at `width`: 36 + w · log10(hz / 20) / 3 with w = max(width − 54, 1).
    static double position(double hz, double width);

protected:
    void paintEvent(QPaintEvent* event) override;
};

class DetachedMetersView final : public QWidget {
    Q_OBJECT
public:
    DetachedMetersView(document::AppModel& model, ToolWindowStore* store, QWidget* parent = nullptr);
    QString spectrumLabel() const;
    SharedToolTransport* transport() const { return transport_; }
    viz::WaveformLoudnessMeter* loudnessMeter() const { return meter_; }
    viz::SpectrumAnalyzerView* spectrumAnalyzer() const { return analyzer_; }

private:
    SharedToolTransport* transport_ = nullptr;
    kit::TextLabel* spectrumLabel_ = nullptr;
    viz::EngineLoudnessReadings* loudnessReadings_ = nullptr;
    viz::WaveformLoudnessMeter* meter_ = nullptr;
    viz::SpectrumAnalyzerView* analyzer_ = nullptr;
};

class StemEQWindowView final : public QWidget {
    Q_OBJECT
public:
    StemEQWindowView(document::AppModel& model, ToolWindowStore* store, QWidget* parent = nullptr);
    SharedToolTransport* transport() const { return transport_; }

private:
    SharedToolTransport* transport_ = nullptr;
};

// The control in an inline tool's header that moves it into its own window; shows nothing without
// a registry or inside the detached window of the same tool.
class DetachToolButton final : public QWidget {
    Q_OBJECT
public:
    DetachToolButton(ToolWindowStore* store, std::optional<ToolWindow> detachedTool, ToolWindow tool,
                     std::function<void()> beforeOpen = {}, std::optional<ReviewPage> reviewPage = std::nullopt,
                     QWidget* parent = nullptr);
    // Starts the move (what a click does).
    void detach();

private:
    QPointer<ToolWindowStore> store_;
    ToolWindow tool_;
    std::function<void()> beforeOpen_;
    std::optional<ReviewPage> reviewPage_;
};

}  // namespace velmar::ui::tools
