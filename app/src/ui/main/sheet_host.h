#pragma once
// The main window's sheets: one window-modal dialog at a time, each driven by one member of the
// window state. Setting the member asks for the sheet; closing the sheet by any means writes
// false (or none, for the preset being renamed) back. A request while another sheet shows waits
// and opens once that one has closed, in the order asked; a sheet the host does not own (the
// import question) counts too, through the gate given. The sheets that other parts of the
// window build are made by the factory given; until then a plain dialog of the right size stands
// in, with the inputs and the close action the real sheet will get; the stand-in of the first-run
// introduction finishes it when closed (by its button, Escape or the window's close button), so
// that it does not return at every start. Main thread only.
#include <QDialog>
#include <QObject>
#include <QPointer>
#include <QString>

#include <array>
#include <deque>
#include <functional>
#include <optional>

#include "model/documents/custom_preset.h"
#include "model/processing/setting_enums.h"
#include "ui/main/main_window_state.h"
#include "ui/main/workspace_enums.h"
#include "ui/tools/tool_window_store.h"

namespace velmar::ui::main {

enum class RootSheet {
    quickFind,
    saveCustomPreset,
    renameCustomPreset,
    helpGuide,
    exportMetadata,
    album,
    firstRun,
    exportOptions,
    qualityPreview,
    codecPreview,
    deliveryReview,
    smartComparison,
    fullSongReview,
    repairOperationEditor,
};
inline constexpr std::array<RootSheet, 14> allRootSheets{
    RootSheet::quickFind,      RootSheet::saveCustomPreset, RootSheet::renameCustomPreset, RootSheet::helpGuide,
    RootSheet::exportMetadata, RootSheet::album,            RootSheet::firstRun,           RootSheet::exportOptions,
    RootSheet::qualityPreview, RootSheet::codecPreview,     RootSheet::deliveryReview,     RootSheet::smartComparison,
    RootSheet::fullSongReview, RootSheet::repairOperationEditor};

// The state member that drives the sheet.
StateMember rootSheetMember(RootSheet sheet);
// The sheet's size: a width, and a height where the sheet fixes one (else its content decides).
struct RootSheetSize {
    std::optional<int> width;
    std::optional<int> height;
    friend bool operator==(const RootSheetSize&, const RootSheetSize&) = default;
};
RootSheetSize rootSheetSize(RootSheet sheet);

// What the sheets do besides closing; an empty action does nothing.
struct SheetActions {
    std::function<void(QuickFindDestination)> chooseQuickFind;
    std::function<void(const QString&)> saveCustomPreset;
    std::function<void(const model::CustomPreset&, const QString&)> renameCustomPreset;
    // The export options' buttons: each runs after the options sheet has closed.
    std::function<void(model::ExportFormat)> exportMaster;
    std::function<void()> exportAllFormats;
    std::function<void()> exportStemSum;
    std::function<void()> exportProcessedStems;
    std::function<void(tools::ReviewPage)> presentReview;
    // A review sheet's export button.
    std::function<void()> closeReviewsForExport;
    // The menu's Quit, taken by Ctrl+Q from under the introduction (its sheet holds the keys).
    std::function<void()> quit;
};

// What a sheet made by the factory is given: its close (writes the state back), and for the export
// options their actions, each run after the options have closed and the hand-over delay.
struct SheetCalls {
    std::function<void()> close;
    // Quick Find's pick (the navigation, after the palette has closed).
    std::function<void(QuickFindDestination)> chooseQuickFind;
    // The introduction's end: stored as finished, and closed.
    std::function<void()> finishFirstRun;
    std::function<void(model::ExportFormat)> exportMaster;
    std::function<void()> exportAllFormats;
    std::function<void()> exportStemSum;
    std::function<void()> exportProcessedStems;
    std::function<void()> reviewOverview;
    // A review sheet's export button (at once: it closes the reviews itself).
    std::function<void()> exportFromReview;
    // The page a review sheet opens on (the delivery review sheet's is the one the window keeps).
    tools::ReviewPage reviewPage = tools::ReviewPage::overview;
    // The repair editor's operation (the id the window state names).
    std::optional<model::Uuid> repairOperation;
};

// A stand-in sheet: its name as title and a Close button. `closeSheet()` is what the real sheet's
// close callback does.
class PlaceholderSheet final : public QDialog {
    Q_OBJECT
public:
    PlaceholderSheet(RootSheet sheet, const QString& title, std::function<void()> onClose, QWidget* parent);
    RootSheet sheet() const { return sheet_; }
    void closeSheet();
    // Extra actions of the sheet by name ("export:wav24", "exportAll", "review"…), as the real view's
    // buttons will call them.
    void addAction(const QString& name, std::function<void()> action);
    bool trigger(const QString& name);

private:
    RootSheet sheet_;
    std::function<void()> onClose_;
    std::vector<std::pair<QString, std::function<void()>>> actions_;
};

class SheetHost final : public QObject {
    Q_OBJECT
public:
    // Makes the real sheet for `sheet` (null: the stand-in).
    using Factory = std::function<QDialog*(RootSheet sheet, const SheetCalls& calls, QWidget* parent)>;

    // `window` is the widget the sheets cover; the state outlives the host.
    SheetHost(MainWindowState& state, QWidget* window, SheetActions actions, Factory factory = {},
              QObject* parent = nullptr);
    ~SheetHost() override;

    // The sheet on show, if any, and its dialog.
    std::optional<RootSheet> current() const { return current_; }
    QDialog* dialog() const { return dialog_; }
    // The requests waiting, in order.
    const std::deque<RootSheet>& queued() const { return queue_; }

    // Writes false (or none) into the sheet's state: the sheet closes.
    void close(RootSheet sheet);

    // What Escape does while a sheet shows: the window's own Escape, which closes the topmost open
    // thing and returns false when nothing applied. Without it, or when it did nothing, Escape
    // closes the sheet on show.
    void setEscapeHandler(std::function<bool()> handler) { escape_ = std::move(handler); }
    // The key press of Escape in the sheet on show (what its shortcut runs).
    void escapePressed();

    // Another sheet of the window that this host does not show: while `showing` says it is on
    // screen, requests wait. Call `otherSheetClosed()` when it has gone.
    void setOtherSheet(std::function<bool()> showing) { otherSheet_ = std::move(showing); }
    void otherSheetClosed() { openNext(); }
    // An alert of the application is about to show over the window: the first-run introduction,
    // which holds nothing of its own, steps back and opens again after it; any other sheet stays.
    void stepBackForAlert();
    // The first-run introduction is over: stored as finished, and closed.
    void finishFirstRun();

Q_SIGNALS:
    // No sheet of this host is on screen any more (one closed and none waiting could open).
    void idle();

private:
    bool requested(RootSheet sheet) const;
    void follow(StateMember member);
    void openNext();
    void dismissCurrent();
    QDialog* build(RootSheet sheet);
    SheetCalls calls(RootSheet sheet);

    MainWindowState& state_;
    QPointer<QWidget> window_;
    SheetActions actions_;
    Factory factory_;
    std::optional<RootSheet> current_;
    std::optional<model::Uuid> currentItem_;
    QPointer<QDialog> dialog_;
    std::deque<RootSheet> queue_;
    std::function<bool()> escape_;
    std::function<bool()> otherSheet_;
};

}  // namespace velmar::ui::main
