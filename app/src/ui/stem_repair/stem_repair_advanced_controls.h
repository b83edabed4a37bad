#pragma once
// The advanced options of one stem repair tool, edited through a two-way binding to a whole
// `StemRepair`: the dial's popover binds the stem's draft, the history editor its private copy of
// a pass. Every control but De-Hum's mains choice writes the whole option set through the
// sanitizer, so the first change on a pass saved without options gives it a complete set. The
// owner calls refresh() when the bound repair changed elsewhere. Main thread only.
#include <QWidget>

#include <functional>
#include <vector>

#include "document/stems/stems_job.h"
#include "model/source/stem_repair.h"

class QCheckBox;
class QSpinBox;
class QVBoxLayout;

namespace velmar::ui::kit {
class MiniSlider;
class PillSelector;
class TextLabel;
class VelmarChip;
}  // namespace velmar::ui::kit

namespace velmar::ui::stems {

class StemRepairAdvancedControls final : public QWidget {
    Q_OBJECT
public:
    static constexpr int WIDTH = 310;
    static const QString UPGRADE_NOTE;

    StemRepairAdvancedControls(model::StemRepairTool tool, document::StemRepairBinding repair,
                               std::function<void()> learnNoise, std::function<void()> detectClipping,
                               QWidget* parent = nullptr);

    void refresh();
    model::StemRepairTool tool() const { return tool_; }

    // What shows now (null where the tool has no such control).
    kit::TextLabel* upgradeNote() const { return upgradeNote_; }
    kit::MiniSlider* slider(const QString& label) const;
    QString sliderValueText(const QString& label) const;
    QCheckBox* toggle(const QString& label) const;
    kit::PillSelector* choice() const { return choice_; }
    QSpinBox* harmonics() const { return harmonics_; }
    kit::VelmarChip* actionButton() const { return action_; }
    QWidget* learnedProfileLine() const { return profileLine_; }
    kit::VelmarChip* clearProfileButton() const { return clearProfile_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    struct SliderRow {
        QString label;
        kit::MiniSlider* slider;
        kit::TextLabel* value;
    };
    model::StemRepairOptions options() const;
    void writeOptions(const std::function<void(model::StemRepairOptions&)>& edit);
    void addSlider(const QString& label, double lower, double upper, std::function<double(const model::StemRepairOptions&)> get,
                   std::function<void(model::StemRepairOptions&, double)> set);
    void addToggle(const QString& label, std::function<bool(const model::StemRepairOptions&)> get,
                   std::function<void(model::StemRepairOptions&, bool)> set);
    void addNote(const QString& text);
    void addAction(const QString& title, const std::function<void()>& action);
    void addHumRows();
    void addSpectralChoice();
    void addProfileLine();

    model::StemRepairTool tool_;
    document::StemRepairBinding repair_;
    QVBoxLayout* column_ = nullptr;
    kit::TextLabel* upgradeNote_ = nullptr;
    std::vector<SliderRow> sliders_;
    std::vector<std::pair<QString, QCheckBox*>> toggles_;
    kit::PillSelector* choice_ = nullptr;
    QSpinBox* harmonics_ = nullptr;
    kit::TextLabel* harmonicsLabel_ = nullptr;
    kit::VelmarChip* action_ = nullptr;
    QWidget* profileLine_ = nullptr;
    kit::VelmarChip* clearProfile_ = nullptr;
    std::vector<std::function<void()>> pulls_;
};

}  // namespace velmar::ui::stems
