#pragma once
// The Mono Bass control of the Stereo card: the cutoff as a large readout (double-click to type a
// value), the filter's side-signal reduction drawn over a 0…500 Hz strip with a marker to drag, a
// double-click on the strip to turn it off, and accessible increment and decrement steps. It edits
// only through its host: `cutoffEdited` carries every new value and `onBeginEdit` runs once before
// each gesture's first change (a drag, a double-click, a typed commit that changes the value, an
// accessibility step). The host sets the value back with `setCutoff`, which reports nothing.
// Main thread only.
#include <QWidget>

#include <functional>
#include <optional>

#include "ui/studio/stereo/mono_bass_rules.h"

class QLineEdit;

namespace velmar::ui::kit {
class TextLabel;
}

namespace velmar::ui::kit {
class QuickFindTarget;
}

namespace velmar::ui::studio::stereo {

class MonoBassResponseStrip;
class MonoBassReadoutButton;
class MonoBassEntryFrame;

class MonoBassCrossoverControl final : public QWidget {
    Q_OBJECT
public:
    static constexpr int STRIP_HEIGHT = 48;
    static constexpr int SCALE_HEIGHT = 14;

    MonoBassCrossoverControl(double cutoffHz, double sampleRate, std::function<void()> onBeginEdit,
                             QWidget* parent = nullptr, MonoBassAxis axis = {});

    // The host's side; reports no edit.
    void setCutoff(double cutoffHz);
    double cutoff() const { return cutoff_; }
    void setSampleRate(double sampleRate);
    double sampleRate() const { return sampleRate_; }
    const MonoBassAxis& axis() const { return axis_; }

    QString readout() const { return monoBassReadout(cutoff_); }
    std::optional<int> parsedFrequency() const;
    // Applies the typed value, or shows the entry error and keeps the field open.
    void commitFrequency();
    void beginFrequencyEntry();
    // Closes the field; the draft and the cutoff stay as they are.
    void cancelFrequencyEntry();
    // The accessibility steps.
    void increment();
    void decrement();

    bool isDragging() const { return dragging_; }
    bool isEnteringFrequency() const { return entering_; }
    QString frequencyDraft() const;
    std::optional<QString> frequencyError() const { return error_; }
    QLineEdit* entryField() const { return field_; }
    QWidget* readoutButton() const;
    QWidget* responseStrip() const;
    QWidget* frequencyScale() const { return scale_; }
    // Where the marker's knob is drawn, in the strip's coordinates.
    QPointF markerCenter() const;
    // Quick Find reached the control ("quick-find-monoBass"): it is outlined.
    bool quickFindOutlined() const;

Q_SIGNALS:
    void cutoffEdited(double cutoffHz);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    friend class MonoBassResponseStrip;
    kit::QuickFindTarget* quickFindTarget_ = nullptr;
    void write(double cutoffHz);
    void beginDrag();
    void dragTo(double x);
    void endDrag();
    // A double-click on the strip; `beginEdit` false when its first press already began the edit.
    void turnOff(bool beginEdit = true);
    void fieldFocusLost();
    void closeEntry();
    void refresh();
    MonoBassAxis axis_;
    double cutoff_;
    double sampleRate_;
    std::function<void()> onBeginEdit_;
    bool dragging_ = false;
    bool entering_ = false;
    std::optional<QString> error_;
    MonoBassReadoutButton* readout_ = nullptr;
    MonoBassEntryFrame* entry_ = nullptr;
    QLineEdit* field_ = nullptr;
    kit::TextLabel* errorLine_ = nullptr;
    MonoBassResponseStrip* strip_ = nullptr;
    QWidget* scale_ = nullptr;
};

}  // namespace velmar::ui::studio::stereo
