#pragma once
// The recipe rows of one applied repair in the operation editor: labelled sliders with their
// "%0.2f" readouts, switches, number fields in the user's locale and the harmonics stepper, as
// the tool offers them. Every row writes straight into the editor's working copy (nothing reaches
// the model here) and then calls `changed`. Values are not clamped: the replay keeps them in
// range. A field whose text is not a number keeps the copy's last value and is reported by
// hasInvalidField(), so the editor can refuse to save it. Main thread only.
#include <QWidget>

#include <functional>
#include <map>
#include <set>

#include "model/source/repair_operation.h"

class QCheckBox;
class QLineEdit;

namespace velmar::ui::kit {
class MiniSlider;
class TextLabel;
class VelmarButton;
}  // namespace velmar::ui::kit

namespace velmar::ui::repair {

class RepairRecipeControls final : public QWidget {
    Q_OBJECT
public:
    // `operation` (the editor's working copy) outlives the controls.
    RepairRecipeControls(model::RepairOperation& operation, std::function<void()> changed, QWidget* parent = nullptr);

    int rowCount() const { return rows_; }
    // The rows by label (null where the tool has none).
    kit::MiniSlider* slider(const QString& label) const;
    kit::TextLabel* readout(const QString& label) const;
    QCheckBox* toggle(const QString& label) const;
    QLineEdit* field(const QString& label) const;
    kit::TextLabel* stepperLabel() const { return stepperLabel_; }
    kit::VelmarButton* stepDown() const { return stepDown_; }
    kit::VelmarButton* stepUp() const { return stepUp_; }
    bool hasInvalidField() const { return !invalid_.empty(); }

private:
    model::RepairOperation& operation_;
    std::function<void()> changed_;
    int rows_ = 0;
    std::map<QString, kit::MiniSlider*> sliders_;
    std::map<QString, kit::TextLabel*> readouts_;
    std::map<QString, QCheckBox*> toggles_;
    std::map<QString, QLineEdit*> fields_;
    std::set<QString> invalid_;
    kit::TextLabel* stepperLabel_ = nullptr;
    kit::VelmarButton* stepDown_ = nullptr;
    kit::VelmarButton* stepUp_ = nullptr;
};

}  // namespace velmar::ui::repair
