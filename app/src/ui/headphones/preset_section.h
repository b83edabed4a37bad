#pragma once
// The listening presets strip under the window's note line: a pull-down that recalls and deletes
// saved presets, and "Save preset…" with its name row, which stores the live setup under a name.
// Recalling goes through the live engine (which reports a missing imported room on the window's
// warning line); the saved list is read when the strip is made and after its own saves and
// deletions. No undo step; main thread only.
#include <QWidget>

#include <vector>

#include "headphones/headphone_listening_preset.h"

class QLineEdit;
class QMenu;
class QSettings;

namespace velmar::playback {
class RealtimeEngine;
}  // namespace velmar::playback
namespace velmar::ui::kit {
class VelmarButton;
}  // namespace velmar::ui::kit

namespace velmar::ui::headphones {

class HeadphoneMenuButton;

class HeadphonePresetSection final : public QWidget {
    Q_OBJECT
public:
    HeadphonePresetSection(playback::RealtimeEngine& player, QSettings& preferences, QWidget* parent);

    const std::vector<velmar::headphones::HeadphoneListeningPreset>& savedPresets() const { return saved_; }
    bool showingSave() const { return showingSave_; }
    QString presetName() const;

    // The live setup under the typed name: stored and the row closed, or (an invalid preset, as
    // for a blank name) nothing at all; a failed write is reported by `storeFailed`.
    void savePreset();
    void recall(const velmar::headphones::HeadphoneListeningPreset& preset);
    void remove(const std::string& id);
    // "Save preset…": opens or closes the name row.
    void toggleSave();
    // The pull-down as it would open now (owned by `parent`).
    QMenu* buildMenu(QWidget* parent);

    HeadphoneMenuButton* menuButton() const { return menu_; }
    kit::VelmarButton* saveToggle() const { return toggle_; }
    QWidget* saveRow() const { return saveRow_; }
    QLineEdit* nameField() const { return name_; }
    kit::VelmarButton* saveButton() const { return save_; }
    kit::VelmarButton* cancelButton() const { return cancel_; }

Q_SIGNALS:
    // The name row opened or closed (the strip's height changed).
    void saveRowShownChanged();
    // The preset list could not be written to the preferences ("The preset could not be
    // saved: the disk is full."); the list shown is the one that was not stored.
    void storeFailed(const QString& message);

private:
    void reload();
    void refresh();

    playback::RealtimeEngine& player_;
    QSettings& preferences_;
    std::vector<velmar::headphones::HeadphoneListeningPreset> saved_;
    bool showingSave_ = false;
    HeadphoneMenuButton* menu_ = nullptr;
    kit::VelmarButton* toggle_ = nullptr;
    QWidget* saveRow_ = nullptr;
    QLineEdit* name_ = nullptr;
    kit::VelmarButton* save_ = nullptr;
    kit::VelmarButton* cancel_ = nullptr;
};

}  // namespace velmar::ui::headphones
