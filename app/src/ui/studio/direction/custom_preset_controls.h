#pragma once
// The custom preset controls of the Direction card: "Save Preset" (raises the save sheet with the
// proposed name), the "Presets" menu (load, rename, delete each saved preset) and the chip of the
// loaded preset, which offers Update and Revert while the controls differ from it. The presets
// are the model's; the sheets are the main window's, raised through its state. Main thread only.
#include <QWidget>

class QMenu;

namespace velmar::document {
class AppModel;
}
namespace velmar::ui::kit {
class TextLabel;
class VelmarChip;
}  // namespace velmar::ui::kit
namespace velmar::ui::main {
class MainWindowState;
}

namespace velmar::ui::studio::direction {

class CustomPresetControls final : public QWidget {
    Q_OBJECT
public:
    CustomPresetControls(document::AppModel& model, main::MainWindowState& state, QWidget* parent = nullptr);
    kit::VelmarChip* saveButton() const { return save_; }
    kit::VelmarChip* presetsButton() const { return presets_; }
    // The menu as it would open now (rebuilt from the model on every call).
    QMenu* menu();
    void refresh();

private:
    document::AppModel& model_;
    main::MainWindowState& state_;
    kit::VelmarChip* save_ = nullptr;
    kit::VelmarChip* presets_ = nullptr;
    QMenu* menu_ = nullptr;
};

class CustomPresetActiveChip final : public QWidget {
    Q_OBJECT
public:
    explicit CustomPresetActiveChip(document::AppModel& model, QWidget* parent = nullptr);
    // Shown only while a custom preset is active.
    void refresh();
    QString name() const;
    bool showsModified() const;
    kit::VelmarChip* updateButton() const { return update_; }
    kit::VelmarChip* revertButton() const { return revert_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    document::AppModel& model_;
    kit::TextLabel* name_ = nullptr;
    kit::TextLabel* modified_ = nullptr;
    kit::VelmarChip* update_ = nullptr;
    kit::VelmarChip* revert_ = nullptr;
};

}  // namespace velmar::ui::studio::direction
