#pragma once
// The repair tools card: "RESTORATION" with its info button, the four-tab picker with its green
// dots, the status group ("PREVIEW", "REPAIRED", "Undo", "Revert All"), the selected tab's body
// (the Restore steps, the Artifacts view, the Uncompress and Diagnose tabs) over the repair
// history, and the card shown instead while Original or Reference is heard (with the history read-only). `RepairPanelHost` shows
// one or the other in the waveform card's repair area and in the Repair Workbench window; each
// window passes its own window state. Main thread only.
#include <QWidget>

#include <map>
#include <memory>
#include <optional>
#include <string>

#include "model/processing/setting_enums.h"


namespace velmar::document {
class AppModel;
}
namespace velmar::ui::kit {
class InfoDot;
class VelmarStatePanel;
}  // namespace velmar::ui::kit
namespace velmar::ui::main {
class MainWindowState;
class Refresher;
}  // namespace velmar::ui::main

namespace velmar::ui::repair {

class RepairButton;
class RepairHistoryList;
class RepairStatusChip;
class ArtifactRepairView;
class DiagnosePanel;
class RestoreSteps;
class UncompressPanel;

class RepairToolsPanel final : public QWidget {
    Q_OBJECT
public:
    RepairToolsPanel(document::AppModel& model, main::MainWindowState& state, QWidget* parent = nullptr);
    ~RepairToolsPanel() override;
    void flush();

    RepairButton* tabButton(model::RepairTab tab) const;
    // The status group's items as shown, left to right.
    QStringList statusItems() const;
    RepairButton* undoAction() const { return undo_; }
    RepairButton* revertAllAction() const { return revertAll_; }
    kit::InfoDot* infoDot() const { return info_; }
    RestoreSteps* restoreSteps() const { return restore_; }
    ArtifactRepairView* artifactView() const { return artifacts_; }
    UncompressPanel* uncompressPanel() const { return uncompress_; }
    DiagnosePanel* diagnosePanel() const { return diagnose_; }
    // The body now on show, and the history's place (shown with a history).
    QWidget* currentBody() const;
    RepairHistoryList* historySlot() const { return history_; }

private:
    void refresh();

    document::AppModel& model_;
    main::MainWindowState& state_;
    std::unique_ptr<main::Refresher> refresher_;
    kit::InfoDot* info_ = nullptr;
    std::map<model::RepairTab, RepairButton*> tabs_;
    RepairStatusChip* previewChip_ = nullptr;
    RepairStatusChip* repairedChip_ = nullptr;
    RepairButton* undo_ = nullptr;
    RepairButton* revertAll_ = nullptr;
    std::map<model::RepairTab, QWidget*> bodyOf_;
    RestoreSteps* restore_ = nullptr;
    ArtifactRepairView* artifacts_ = nullptr;
    UncompressPanel* uncompress_ = nullptr;
    DiagnosePanel* diagnose_ = nullptr;
    RepairHistoryList* history_ = nullptr;
    std::optional<std::string> readoutSignature_;
    std::optional<std::string> repairSignature_;
};

class RepairUnavailablePanel final : public QWidget {
    Q_OBJECT
public:
    RepairUnavailablePanel(document::AppModel& model, QWidget* parent = nullptr);
    ~RepairUnavailablePanel() override;
    void flush();
    kit::VelmarStatePanel* statePanel() const { return panel_; }
    RepairStatusChip* repairedChip() const { return repaired_; }
    RepairHistoryList* historySlot() const { return history_; }

private:
    void refresh();
    document::AppModel& model_;
    std::unique_ptr<main::Refresher> refresher_;
    QWidget* panelSlot_ = nullptr;
    kit::VelmarStatePanel* panel_ = nullptr;
    std::optional<bool> playingReference_;
    RepairStatusChip* repaired_ = nullptr;
    RepairHistoryList* history_ = nullptr;
};

// The tools card while the mastered source is heard, the unavailable card otherwise.
class RepairPanelHost final : public QWidget {
    Q_OBJECT
public:
    RepairPanelHost(document::AppModel& model, main::MainWindowState& state, QWidget* parent = nullptr);
    ~RepairPanelHost() override;
    void flush();
    RepairToolsPanel* toolsPanel() const { return tools_; }
    RepairUnavailablePanel* unavailablePanel() const { return unavailable_; }
    // The one on show.
    QWidget* shownPanel() const;

private:
    void refresh();
    document::AppModel& model_;
    std::unique_ptr<main::Refresher> refresher_;
    RepairToolsPanel* tools_ = nullptr;
    RepairUnavailablePanel* unavailable_ = nullptr;
};

}  // namespace velmar::ui::repair
