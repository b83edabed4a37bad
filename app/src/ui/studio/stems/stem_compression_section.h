#pragma once
// The Compression tab of a stem's editor: the controls column (title, CHARACTER pills with their
// caption, AMOUNT and MIX knobs), a divider and the live gain-reduction meter of this stem's
// compressor. The controls write the stem's three compression fields through the stem bindings
// (one undo step per pill click or knob gesture); the meter alone follows the engine's meter
// updates and its playing state. Main thread only.
#include <QWidget>

#include "model/source/stem.h"
#include "ui/studio/stems/stem_editor_rules.h"

namespace velmar::document {
class AppModel;
}
namespace velmar::ui::kit {
class Knob;
class LiveMeterBar;
class MeterChromeHeader;
class PillSelector;
class TextLabel;
}  // namespace velmar::ui::kit

namespace velmar::ui::studio::stems {

// The stem's gain-reduction meter: header with the live reading, the bar over 0…12 dB, its scale
// and the caption. It reads the engine's list each time the engine updates it.
class StemGRMeter final : public QWidget {
    Q_OBJECT
public:
    StemGRMeter(document::AppModel& model, QWidget* parent = nullptr);
    void display(int index, const model::Stem& stem);
    // What the meter shows now.
    kit::MeterState reading() const { return reading_; }
    GRTone tone() const { return tone_; }
    double barFraction() const;
    double barOpacity() const;
    QString caption() const;
    kit::MeterChromeHeader* header() const { return header_; }
    kit::LiveMeterBar* bar() const { return bar_; }
    // Reads the engine's values again (called on each of its meter updates).
    void refreshLive();

private:
    document::AppModel& model_;
    int index_ = 0;
    model::Stem stem_;
    kit::MeterState reading_ = kit::MeterState::off();
    GRTone tone_ = GRTone::dim;
    kit::MeterChromeHeader* header_ = nullptr;
    kit::LiveMeterBar* bar_ = nullptr;
    kit::TextLabel* caption_ = nullptr;
    double shownReduction_ = 0.0;
    bool active_ = false;
};

class StemCompressionSection final : public QWidget {
    Q_OBJECT
public:
    StemCompressionSection(document::AppModel& model, QWidget* parent = nullptr);
    void display(int index, const model::Stem& stem);

    kit::PillSelector* modeSelector() const { return mode_; }
    kit::TextLabel* modeCaption() const { return caption_; }
    kit::Knob* amountKnob() const { return amount_; }
    kit::Knob* mixKnob() const { return mix_; }
    StemGRMeter* meter() const { return meter_; }

private:
    document::AppModel& model_;
    int index_ = 0;
    kit::PillSelector* mode_ = nullptr;
    kit::TextLabel* caption_ = nullptr;
    kit::Knob* amount_ = nullptr;
    kit::Knob* mix_ = nullptr;
    StemGRMeter* meter_ = nullptr;
};

}  // namespace velmar::ui::studio::stems
