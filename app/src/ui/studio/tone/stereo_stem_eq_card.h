#pragma once
// The Stem EQ inside a stereo mix, whole: before a preparation it explains the feature and offers
// Prepare (Cancel with a spinner while preparing; disabled, with a note, when the separation
// runtime is not installed); once the four targets exist, one chip per target, the target's row
// (solo, bypass, reset), its curve over its own live spectrum and its high- and low-pass rows.
// Everything lives in the model; the card keeps only the selected band per target. Edits take the
// model's checkpoint first; target, solo and delta take none. Hosted by the Tone tab and by the
// Stem EQ tool window. Main thread only.
#include <QWidget>

#include <map>
#include <memory>
#include <string>

#include "model/source/stem.h"

namespace velmar::document {
class AppModel;
}
namespace velmar::ui::kit {
class TextLabel;
class VelmarBypassChip;
class VelmarButton;
class Spinner;
}  // namespace velmar::ui::kit
namespace velmar::ui::main {
class Refresher;
}
namespace velmar::ui::tools {
class ToolWindowStore;
}

namespace velmar::ui::tone {

class EQCurveView;
class FilterControlRow;

// "Vocals", "Drums", "Bass", "Other".
QString stereoStemTargetName(model::StereoStemTarget target);

class StereoStemEQCard final : public QWidget {
    Q_OBJECT
public:
    static const QString RUNTIME_MISSING;

    // `store` may be null (no detach button); inside the Stem EQ window pass `insideWindow`.
    StereoStemEQCard(document::AppModel& model, tools::ToolWindowStore* store, bool insideWindow,
                     QWidget* parent = nullptr);
    ~StereoStemEQCard() override;

    void setAnalyzerActive(bool active);
    bool analyzerActive() const { return analyzerActive_; }
    void setPlotHeight(double height);
    double plotHeight() const { return plotHeight_; }
    void flush();

    // Preparation content.
    QWidget* preparation() const { return preparation_; }
    kit::TextLabel* preparationText() const { return prepText_; }
    kit::TextLabel* runtimeNote() const { return runtimeNote_; }
    QAbstractButton* prepareButton() const { return prepare_; }
    kit::VelmarButton* cancelButton() const { return cancel_; }
    kit::TextLabel* errorText() const { return error_; }
    // Prepared content.
    QWidget* prepared() const { return prepared_; }
    kit::VelmarBypassChip* stemEQChip() const { return enabledChip_; }
    QAbstractButton* targetChip(model::StereoStemTarget target) const;
    // The target's activity dot is shown.
    bool showsActivity(model::StereoStemTarget target) const;
    kit::TextLabel* targetTitle() const { return targetTitle_; }
    QAbstractButton* soloButton() const { return solo_; }
    QString soloText() const;
    kit::VelmarBypassChip* targetBypassChip() const { return targetBypass_; }
    QAbstractButton* resetButton() const { return reset_; }
    EQCurveView* curve() const { return curve_; }
    // 0.55 while the stem EQ is off or the target bypassed, else 1.
    double curveOpacity() const;
    FilterControlRow* highPassRow() const { return highPass_; }
    FilterControlRow* lowPassRow() const { return lowPass_; }

    void chooseTarget(model::StereoStemTarget target);
    void pressSolo();
    void resetTarget();

private:
    void refresh();
    void editState(const std::function<void(model::StereoStemEQState&)>& change);
    document::AppModel& model_;
    bool analyzerActive_ = false;
    double plotHeight_ = 320.0;
    std::map<model::StereoStemTarget, std::string> selectedBands_;
    QWidget* preparation_ = nullptr;
    kit::TextLabel* prepText_ = nullptr;
    kit::TextLabel* runtimeNote_ = nullptr;
    QAbstractButton* prepare_ = nullptr;
    kit::Spinner* spinner_ = nullptr;
    kit::VelmarButton* cancel_ = nullptr;
    kit::TextLabel* error_ = nullptr;
    QWidget* prepared_ = nullptr;
    kit::VelmarBypassChip* enabledChip_ = nullptr;
    QAbstractButton* chips_[4] = {};
    kit::TextLabel* targetTitle_ = nullptr;
    QAbstractButton* solo_ = nullptr;
    kit::VelmarBypassChip* targetBypass_ = nullptr;
    QAbstractButton* reset_ = nullptr;
    EQCurveView* curve_ = nullptr;
    FilterControlRow* highPass_ = nullptr;
    FilterControlRow* lowPass_ = nullptr;
    std::unique_ptr<main::Refresher> refresher_;
};

}  // namespace velmar::ui::tone
