#pragma once
// The "Headphone Monitoring" window: header (title, help, the monitoring chip, detach, close),
// the note that exports stay unchanged, the listening presets, the current-headphones strip, the
// page selector and one scrolling page ("Listening", "Setup", "Levels") above the warning line.
// It is the headphone pill's sheet and the content of the headphones tool window; detaching the
// sheet hands its page to the window through the tool-window store.
//
// Every control writes the live engine's headphone setup directly (no undo step, never the master
// or an export); the window redraws from the engine's change signals. The room import reads the
// file off the main thread. Main thread only; the engine, the preferences and the store outlive it.
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "headphones/headphone_room_library.h"
#include "ui/headphones/headphone_panel_rules.h"
#include "ui/tools/tool_window.h"

class QAbstractButton;
class QMenu;
class QScrollArea;
class QSettings;
class QVBoxLayout;

namespace velmar::playback {
class BackgroundRunner;
class DisplayClockInterface;
class HeadphoneHandoff;
class RealtimeEngine;
}  // namespace velmar::playback
namespace velmar::ui::kit {
class Knob;
class MiniSlider;
class OpacityFade;
class PillSelector;
class TextLabel;
class VelmarBypassChip;
class ViewTransition;
}  // namespace velmar::ui::kit
namespace velmar::ui::tools {
class ToolWindowStore;
class DetachToolButton;
}  // namespace velmar::ui::tools

namespace velmar::ui::headphones {

class HeadphoneCalibrationTuning;
class HeadphoneLevelSection;
class HeadphonePresetSection;
class HeadphoneProfileSection;
class HeadphoneListeningVisual;
class RoomChip;

struct HeadphonePanelOptions {
    // The room import's open panel: the chosen WAV file, or none when cancelled. Left empty, the
    // import has no panel and does nothing beyond clearing the warning.
    std::function<std::optional<std::string>(const QString& message)> chooseRoomFile;
    // The profile import's open panel (plain text), the same way.
    std::function<std::optional<std::string>(const QString& message)> chooseProfileFile;
    // The imported room library's folder (empty: the application's).
    std::string roomDirectory;
    // Where the import runs (empty: a thread of its own); continuations come back on this thread.
    std::shared_ptr<playback::BackgroundRunner> runner;
    // Whether the measured studio can be offered (empty: whether its response file loads).
    std::optional<bool> measuredRoomAvailable;
    // The head-related table and the bundled room files (empty: what the program's folder holds).
    std::optional<InstalledRoomData> installedRoomData;
    // The listening-space drawing's clock (empty: the steady clock).
    std::function<double()> now;
    // The display clock its pulses step on (empty: the application's).
    std::shared_ptr<playback::DisplayClockInterface> displayClock;
};

class HeadphoneReferencePanel final : public QWidget {
    Q_OBJECT
public:
    // `toolWindows` may be null; `detachedTool` is `headphones` in the tool window and none in the
    // sheet. `onClose` hides the sheet or closes the window.
    HeadphoneReferencePanel(playback::RealtimeEngine& player, QSettings& preferences,
                            tools::ToolWindowStore* toolWindows, std::optional<tools::ToolWindow> detachedTool,
                            std::function<void()> onClose, HeadphonePanelOptions options = {},
                            QWidget* parent = nullptr);
    ~HeadphoneReferencePanel() override;

    static constexpr int SHEET_WIDTH = 680;

    // ---- The window's own state ----
    QString page() const { return page_; }
    // A name other than the three shows no page block (the warning line still shows).
    void setPage(const QString& page);
    const std::vector<HeadphoneRoomAsset>& roomAssets() const { return roomAssets_; }
    bool importingRoom() const { return importingRoom_; }
    const std::optional<QString>& importError() const { return importError_; }
    bool detached() const { return detachedTool_ == tools::ToolWindow::headphones; }
    HeadphoneSetupView setupView() const;

    // ---- Operations ----
    // The header's detach hand-over: the page into the store's slot, then close.
    void handOver();
    // A room chip: drops the imported response (it stays stored), then sets the room.
    void chooseRoom(const RoomModel& room);
    // An entry of the imported responses menu.
    void chooseImportedRoom(const HeadphoneRoomAsset& asset);
    // An entry of "Remove imported response": the one in use is dropped first.
    void removeImportedRoom(const std::string& id);
    // Clears the warning, asks for a file, imports it off the main thread and uses it.
    void importRoom();
    // Stores the live setup under the presets strip's typed name (nothing for an invalid preset).
    void savePreset();
    // What "Reset correction tuning" does.
    void resetCorrectionTuning();
    // The imported responses menu as it would open now (owned by the caller).
    QMenu* buildImportedMenu(QWidget* parent = nullptr);

    // ---- Parts, for the shell and tests ----
    kit::VelmarBypassChip* bypassChip() const { return bypass_; }
    tools::DetachToolButton* detachButton() const { return detach_; }
    QAbstractButton* closeButton() const { return close_; }
    kit::TextLabel* profileName() const { return profileName_; }
    QAbstractButton* changeHeadphonesButton() const { return changeHeadphones_; }
    kit::PillSelector* pageSelector() const { return pageSelector_; }
    QScrollArea* pageArea() const { return pageArea_; }
    kit::TextLabel* warningLabel() const { return warning_; }
    QWidget* pageBlock(const QString& page) const;
    // The shown page's opacity: below 1 while a change of page fades it in.
    double pageOpacity() const;
    HeadphoneListeningVisual* listeningVisual() const { return visual_; }
    HeadphoneLevelSection* levelSection() const { return levelSection_; }
    HeadphonePresetSection* presetSection() const { return presetSection_; }
    HeadphoneProfileSection* profileSection() const { return profileSection_; }
    HeadphoneCalibrationTuning* calibrationTuning() const { return tuning_; }
    const std::vector<RoomChip*>& roomChips() const { return chips_; }
    RoomChip* roomChip(const std::string& id) const;
    QWidget* importedRow() const { return importedRow_; }
    QAbstractButton* importedMenuButton() const { return importedMenu_; }
    kit::TextLabel* importedLength() const { return importedLength_; }
    kit::TextLabel* roomDescriptionLabel() const { return roomDescription_; }
    QWidget* originRow() const { return originRow_; }
    kit::TextLabel* originLabel() const { return originLabel_; }
    QWidget* speakerSection() const { return speakerSection_; }
    double speakerSectionOpacity() const;
    QWidget* capturedBox() const { return captured_; }
    QWidget* pickersBox() const { return pickers_; }
    kit::PillSelector* speakerPicker() const { return speakerPicker_; }
    kit::PillSelector* characterPicker() const { return characterPicker_; }
    kit::Knob* roomKnob() const { return roomKnob_; }
    kit::Knob* eqKnob() const { return eqKnob_; }
    kit::Knob* crossfeedKnob() const { return crossfeedKnob_; }
    kit::Knob* trimKnob() const { return trimKnob_; }
    kit::MiniSlider* subwooferSlider() const { return subSlider_; }
    kit::TextLabel* subwooferReadout() const { return subReadout_; }
    QAbstractButton* importButton() const { return importButton_; }
    QAbstractButton* resetTuningButton() const { return resetTuning_; }

protected:
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    QWidget* buildHeader();
    QWidget* buildStrip();
    QWidget* buildListeningPage();
    QWidget* buildSetupPage();
    QWidget* buildLevelsPage();
    // The blocks of the Listening page and the Setup page's two small pieces.
    QWidget* buildRoomSection(QWidget* parent);
    QWidget* buildSpeakerSection(QWidget* parent);
    QWidget* buildListeningKnobs(QWidget* parent);
    QWidget* buildSubwooferBoost(QWidget* parent);
    QWidget* buildRoomResponseRow(QWidget* parent);
    void refresh();
    void refreshRoomSection(const HeadphoneSetupView& setup);
    void refreshListeningControls(const HeadphoneSetupView& setup);
    void refreshPage();
    // The sheet (not a tool window) takes the content's height again after `changed` changed.
    void fitSheet(QWidget* changed);
    void setImportError(std::optional<QString> error);
    void finishImport(std::optional<HeadphoneRoomAsset> asset, std::optional<QString> error);
    velmar::headphones::HeadphoneRoomLibrary library() const;
    playback::HeadphoneHandoff& engine() const;

    playback::RealtimeEngine& player_;
    QSettings& preferences_;
    QPointer<tools::ToolWindowStore> toolWindows_;
    std::optional<tools::ToolWindow> detachedTool_;
    std::function<void()> onClose_;
    HeadphonePanelOptions options_;
    bool measuredRoomAvailable_ = false;
    InstalledRoomData installedRoomData_;

    QString page_ = QString::fromLatin1(PAGE_LISTENING);
    std::vector<HeadphoneRoomAsset> roomAssets_;
    bool importingRoom_ = false;
    std::optional<QString> importError_;
    bool appeared_ = false;
    std::shared_ptr<bool> alive_;

    kit::VelmarBypassChip* bypass_ = nullptr;
    tools::DetachToolButton* detach_ = nullptr;
    QAbstractButton* close_ = nullptr;
    kit::TextLabel* profileName_ = nullptr;
    QAbstractButton* changeHeadphones_ = nullptr;
    kit::PillSelector* pageSelector_ = nullptr;
    QScrollArea* pageArea_ = nullptr;
    QVBoxLayout* pageLayout_ = nullptr;
    QWidget* listeningPage_ = nullptr;
    QWidget* setupPage_ = nullptr;
    QWidget* levelsPage_ = nullptr;
    kit::TextLabel* warning_ = nullptr;
    HeadphoneListeningVisual* visual_ = nullptr;
    HeadphoneLevelSection* levelSection_ = nullptr;
    HeadphonePresetSection* presetSection_ = nullptr;
    HeadphoneProfileSection* profileSection_ = nullptr;
    HeadphoneCalibrationTuning* tuning_ = nullptr;

    std::vector<RoomChip*> chips_;
    QWidget* importedRow_ = nullptr;
    QAbstractButton* importedMenu_ = nullptr;
    kit::TextLabel* importedLength_ = nullptr;
    kit::TextLabel* roomDescription_ = nullptr;
    QWidget* originRow_ = nullptr;
    QWidget* originGlyph_ = nullptr;
    QWidget* measuredGlyph_ = nullptr;
    kit::TextLabel* originLabel_ = nullptr;

    QWidget* speakerSection_ = nullptr;
    std::unique_ptr<kit::OpacityFade> speakerFade_;
    // One a page, in the order Listening, Setup, Levels.
    std::vector<std::unique_ptr<kit::ViewTransition>> pageFades_;
    kit::ViewTransition* pageFade(const QString& page) const;
    QWidget* captured_ = nullptr;
    kit::TextLabel* capturedDetail_ = nullptr;
    QWidget* pickers_ = nullptr;
    kit::PillSelector* speakerPicker_ = nullptr;
    kit::TextLabel* speakerDescription_ = nullptr;
    kit::PillSelector* characterPicker_ = nullptr;
    kit::TextLabel* characterDescription_ = nullptr;
    kit::Knob* roomKnob_ = nullptr;
    kit::Knob* eqKnob_ = nullptr;
    kit::Knob* crossfeedKnob_ = nullptr;
    kit::Knob* trimKnob_ = nullptr;
    QWidget* roomKnobHolder_ = nullptr;
    QWidget* eqKnobHolder_ = nullptr;
    QWidget* crossfeedKnobHolder_ = nullptr;
    kit::MiniSlider* subSlider_ = nullptr;
    kit::TextLabel* subReadout_ = nullptr;
    QAbstractButton* importButton_ = nullptr;
    QAbstractButton* resetTuning_ = nullptr;
};

}  // namespace velmar::ui::headphones
