#pragma once
// The "Album / Batch Master" window: a header, the track list (or its empty state) beside the
// album settings panel, and the footer that runs the album job; the trim and fade editor of one
// track opens as a window-modal sheet over it. A view over the model's one album queue
// (`AppModel::album()`): it keeps no album data of its own, only which track the editor shows,
// and every change goes through the queue or the model's album operations. Closing it leaves the
// queue and a running job alone. Main thread only; the model outlives the view.
#include <QList>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QWidget>

#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "document/album/album_processor.h"
#include "ui/album/album_track_editor_view.h"
#include "ui/tools/tool_window.h"

class QLineEdit;
class QScrollArea;
class QStackedWidget;
class QVBoxLayout;

namespace velmar::document {
class AppModel;
}
namespace velmar::ui::kit {
class GlyphView;
class InfoDot;
class KitButtonBase;
class ProgressBar;
class TextLabel;
class VelmarChip;
class VelmarIconButton;
class VelmarStatePanel;
}  // namespace velmar::ui::kit

namespace velmar::ui::album {

class AlbumSettingsPanel;
class AlbumTrackRow;

// The window's ways out to the desktop, each replaceable (tests, the shell's own panels). An
// empty one uses the toolkit's panel, or the shared file-manager request for `reveal`.
struct AlbumPanels {
    // The open panel of "Add Tracks…": the chosen files in order, empty when cancelled.
    std::function<std::vector<std::string>()> chooseTracks;
    // The folder panel of "Master Album…": none when cancelled.
    std::function<std::optional<std::string>()> chooseFolder;
    // Shows a folder in the file manager.
    std::function<void(const std::string&)> reveal;
};

// The album window's footer: the job buttons, the stage and the progress.
class AlbumFooter final : public QWidget {
    Q_OBJECT
public:
    AlbumFooter(document::AppModel& model, std::function<void()> chooseDestinationAndRun,
                std::function<void(const std::string&)> reveal, QWidget* parent = nullptr);
    void refresh();

    QWidget* statusColumn() const { return status_; }
    kit::TextLabel* stageLabel() const { return stage_; }
    kit::ProgressBar* progressBar() const { return progress_; }
    kit::VelmarChip* cancelButton() const { return cancel_; }
    kit::VelmarChip* revealButton() const { return reveal_; }
    kit::VelmarChip* retryButton() const { return retry_; }
    kit::VelmarChip* reanalyzeButton() const { return reanalyze_; }
    // The primary chip now shown ("Analyze Album" or "Master Album…"); none during a job.
    kit::VelmarChip* primaryChip() const;

private:
    document::AppModel& model_;
    QWidget* status_ = nullptr;
    kit::TextLabel* stage_ = nullptr;
    kit::ProgressBar* progress_ = nullptr;
    kit::VelmarChip* cancel_ = nullptr;
    kit::VelmarChip* reveal_ = nullptr;
    kit::VelmarChip* retry_ = nullptr;
    kit::VelmarChip* reanalyze_ = nullptr;
    kit::VelmarChip* analyze_ = nullptr;
    kit::VelmarChip* master_ = nullptr;
};

class AlbumView final : public QWidget {
    Q_OBJECT
public:
    static constexpr int SHEET_WIDTH = 1080;
    static constexpr int SHEET_HEIGHT = 720;
    static constexpr int SETTINGS_WIDTH = 340;

    // `detachedTool`: the tool window that hosts the view (none inside the main window's sheet,
    // which has a fixed size then). `onClose` closes the host.
    AlbumView(document::AppModel& model, std::optional<tools::ToolWindow> detachedTool, std::function<void()> onClose,
              AlbumPanels panels = {}, QWidget* parent = nullptr);
    ~AlbumView() override;

    document::AlbumProcessor& album() const { return album_; }

    // The add panel, then one `addFiles` with every chosen file.
    void addFiles();
    // Files dropped on the track list: each URL that names a local audio file reaches the queue
    // alone, in a main-thread task of its own; anything else is skipped silently. False only for
    // a drop without items.
    bool handleDrop(const QList<QUrl>& urls);
    // The folder panel, then the batch into the album's folder inside the chosen one.
    void chooseDestinationAndRun();
    // The title binding of a row: the title of the track with `id`, empty once it is gone; the
    // write replaces it in place and does nothing once it is gone.
    QString title(const model::Uuid& id) const;
    void setTitle(const model::Uuid& id, const QString& title);
    // Dragged rows put down before `destination` (a position before the move).
    void moveRows(const std::set<size_t>& offsets, size_t destination);
    // The anchor star's click.
    void toggleAnchor(const model::Uuid& id);
    // Opens the trim and fade editor of the track (its scissors button).
    void openEditor(const model::Uuid& id);
    AlbumTrackEditorView* editor() const { return editor_; }
    const std::optional<model::Uuid>& editorSelection() const { return editorSelection_; }

    // What is shown now.
    kit::TextLabel* tracksLabel() const { return tracksLabel_; }
    kit::VelmarChip* addTracksButton() const { return add_; }
    kit::VelmarStatePanel* emptyState() const { return emptyState_; }
    bool showsEmptyState() const;
    kit::TextLabel* activityLabel() const { return activity_; }
    QWidget* activityBadge() const { return activityBadge_; }
    kit::InfoDot* infoDot() const { return info_; }
    kit::VelmarIconButton* closeButton() const { return close_; }
    // The rows in list order.
    std::vector<AlbumTrackRow*> rows() const;
    AlbumSettingsPanel* settingsPanel() const { return settings_; }
    AlbumFooter* footer() const { return footer_; }

    // Runs the coalesced refresh now (tests).
    void refreshNow();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void scheduleRefresh();
    void refresh();
    void closeEditor();

    document::AppModel& model_;
    document::AlbumProcessor& album_;
    std::optional<tools::ToolWindow> detachedTool_;
    std::function<void()> onClose_;
    AlbumPanels panels_;
    std::optional<model::Uuid> editorSelection_;
    QPointer<AlbumTrackEditorView> editor_;
    bool refreshPending_ = false;

    kit::InfoDot* info_ = nullptr;
    QWidget* activityBadge_ = nullptr;
    kit::TextLabel* activity_ = nullptr;
    kit::VelmarIconButton* close_ = nullptr;
    kit::TextLabel* tracksLabel_ = nullptr;
    kit::VelmarChip* add_ = nullptr;
    QStackedWidget* listStack_ = nullptr;
    kit::VelmarStatePanel* emptyState_ = nullptr;
    kit::VelmarStatePanel* emptyStateIdle_ = nullptr;
    kit::VelmarStatePanel* emptyStateRunning_ = nullptr;
    QWidget* emptyPage_ = nullptr;
    QScrollArea* listScroll_ = nullptr;
    QWidget* rowsHost_ = nullptr;
    QVBoxLayout* rowsLayout_ = nullptr;
    std::map<model::Uuid, AlbumTrackRow*> rowsByID_;
    AlbumSettingsPanel* settings_ = nullptr;
    AlbumFooter* footer_ = nullptr;
};

}  // namespace velmar::ui::album
