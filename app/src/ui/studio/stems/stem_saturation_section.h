#pragma once
// The Saturation tab of a stem's editor: the header (title, info dot, the "2× Drive" and Auto Gain
// chips, the ACTIVE/OFF badge), the CHARACTER pills with their summary line, the DRIVE, MIX and TRIM
// knobs and the footer note. Every control writes the stem's saturation fields through the stem
// bindings: chips and pills one undo step per click, knobs one per gesture. Main thread only.
#include <QWidget>

#include "model/source/stem.h"

namespace velmar::document {
class AppModel;
}
namespace velmar::ui::kit {
class InfoDot;
class Knob;
class PillSelector;
class TextLabel;
}  // namespace velmar::ui::kit

namespace velmar::ui::studio::stems {

class StemEditorChip;

class StemSaturationSection final : public QWidget {
    Q_OBJECT
public:
    StemSaturationSection(document::AppModel& model, QWidget* parent = nullptr);
    void display(int index, const model::Stem& stem);

    StemEditorChip* drive2xChip() const { return drive2x_; }
    StemEditorChip* autoGainChip() const { return autoGain_; }
    StemEditorChip* badge() const { return badge_; }
    kit::PillSelector* characterSelector() const { return character_; }
    kit::TextLabel* summaryLine() const { return summary_; }
    kit::Knob* driveKnob() const { return drive_; }
    kit::Knob* mixKnob() const { return mix_; }
    kit::Knob* trimKnob() const { return trim_; }

private:
    void toggle(bool model::Stem::*field, bool fallback);
    document::AppModel& model_;
    int index_ = 0;
    QString shownName_;
    kit::InfoDot* info_ = nullptr;
    StemEditorChip* drive2x_ = nullptr;
    StemEditorChip* autoGain_ = nullptr;
    StemEditorChip* badge_ = nullptr;
    kit::PillSelector* character_ = nullptr;
    kit::TextLabel* summary_ = nullptr;
    kit::Knob* drive_ = nullptr;
    kit::Knob* mix_ = nullptr;
    kit::Knob* trim_ = nullptr;
};

}  // namespace velmar::ui::studio::stems
