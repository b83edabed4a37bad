#pragma once
// The EQ tab of a stem's editor: the title row with the Analyzer chip, the Tone plot's curve bound
// to the stem's own band list (its spectrum captured for this stem alone), the "No signal yet"
// banner while the monitor silences the stem, and the high-pass and low-pass rows of the stem's
// first bands of those types. The curve and the rows write through the stem bindings and record
// their undo step when an edit begins; the analyzer switch, the selected band and the open state
// are the main window's view state. Main thread only.
#include <QWidget>

#include "model/source/stem.h"

namespace velmar::ui::kit {
class VelmarStatePanel;
}
namespace velmar::ui::main {
class ContentController;
}
namespace velmar::ui::tone {
class EQCurveView;
class FilterControlRow;
}  // namespace velmar::ui::tone

namespace velmar::ui::studio::stems {

class StemEditorChip;

class StemEQSection final : public QWidget {
    Q_OBJECT
public:
    StemEQSection(main::ContentController& controller, QWidget* parent = nullptr);
    // Shows the stem at `index` of the model's stems.
    void display(int index, const model::Stem& stem);

    tone::EQCurveView* curve() const { return curve_; }
    StemEditorChip* analyzerChip() const { return analyzer_; }
    bool analyzerOn() const;
    kit::VelmarStatePanel* noSignalBanner() const { return banner_; }
    tone::FilterControlRow* highPassRow() const { return highPass_; }
    tone::FilterControlRow* lowPassRow() const { return lowPass_; }

private:
    void toggleAnalyzer();
    main::ContentController& controller_;
    int index_ = 0;
    bool bound_ = false;
    model::Stem stem_;
    StemEditorChip* analyzer_ = nullptr;
    tone::EQCurveView* curve_ = nullptr;
    kit::VelmarStatePanel* banner_ = nullptr;
    tone::FilterControlRow* highPass_ = nullptr;
    tone::FilterControlRow* lowPass_ = nullptr;
};

}  // namespace velmar::ui::studio::stems
