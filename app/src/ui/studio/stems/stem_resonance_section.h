#pragma once
// A stem's Resonance tab: on the left the suppression controls (SENSITIVITY, MAX CUT and FOCUS
// knobs, the DETECTION and RESPONSE choices, Auto Detect and the status chip), on the right the
// resonance map (stem_resonance_monitor.h), side by side in equal shares. Every value lives in the
// stem record; each knob gesture and each pick records one undo step before its first write, and
// each write goes through the model's stems so it is heard at once. Keeps no state of its own.
// Main thread only.
#include <QWidget>

#include <memory>

#include "model/source/stem.h"
#include "ui/kit/surfaces.h"
#include "ui/studio/stems/stem_resonance_monitor.h"

namespace velmar::document {
class AppModel;
}
namespace velmar::ui::kit {
class Knob;
class PillSelector;
class TextLabel;
}  // namespace velmar::ui::kit
namespace velmar::ui::main {
class ContentController;
}

namespace velmar::ui::studio::stems {

class StemCapsule;

// The left panel: the suppression controls of the stem.
class StemResonanceControls final : public kit::StemPanelSurface {
    Q_OBJECT
public:
    StemResonanceControls(main::ContentController& controller, const model::Stem& stem, QWidget* parent = nullptr);
    void display(const model::Stem& stem, int index);

    // What the panel shows, for tests.
    kit::Knob* sensitivityKnob() const { return sensitivity_; }
    kit::Knob* maxCutKnob() const { return maxCut_; }
    kit::Knob* focusKnob() const { return focus_; }
    kit::PillSelector* detectionSelector() const { return detection_; }
    kit::PillSelector* responseSelector() const { return response_; }
    QString detectionDescription() const;
    QString responseDescription() const;
    QString statusText() const;
    StemCapsule* autoDetectButton() const { return autoDetect_; }

private:
    void refresh();
    void pick(bool detection, const QString& value);
    main::ContentController& controller_;
    document::AppModel& model_;
    model::Stem stem_;
    int index_ = -1;
    StemCapsule* autoDetect_ = nullptr;
    QWidget* chip_ = nullptr;
    kit::Knob* sensitivity_ = nullptr;
    kit::Knob* maxCut_ = nullptr;
    kit::Knob* focus_ = nullptr;
    kit::PillSelector* detection_ = nullptr;
    kit::PillSelector* response_ = nullptr;
    kit::TextLabel* detectionText_ = nullptr;
    kit::TextLabel* responseText_ = nullptr;
};

class StemResonanceSection : public QWidget {
    Q_OBJECT
public:
    StemResonanceSection(main::ContentController& controller, const model::Stem& stem, QWidget* parent = nullptr);
    ~StemResonanceSection() override;
    // The stem's new state (the editor calls it on each change).
    void display(const model::Stem& stem);
    // Tests read their own meter values; null returns to the live engine's.
    void setReadings(const StemResonanceReadings* readings);

    StemResonanceControls* controls() const { return controls_; }
    StemResonanceMonitor* monitor() const { return monitor_; }
    // The stem's position in the model's stems, -1 once it is gone.
    int index() const { return index_; }

private:
    void refreshFromModel();
    main::ContentController& controller_;
    document::AppModel& model_;
    model::Stem stem_;
    int index_ = -1;
    StemResonanceReadings live_;
    StemResonanceControls* controls_ = nullptr;
    StemResonanceMonitor* monitor_ = nullptr;
};

}  // namespace velmar::ui::studio::stems
