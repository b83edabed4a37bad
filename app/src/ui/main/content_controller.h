#pragma once
// What the main window's root decides, without any widget: which page shows, whether import work
// blocks the window and what its progress card says, what Escape closes, where a Quick Find choice
// leads, what each window notification does, and where Review and Help open. It reads the model
// and writes the window's state (MainWindowState); the view draws from both. Delayed steps run on
// the kit's scheduler with this object as their context, so a closed window drops them. Main
// thread only.
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariant>

#include <functional>
#include <optional>

#include "model/processing/setting_enums.h"
#include "ui/main/main_window_state.h"
#include "ui/main/workspace_enums.h"
#include "ui/tools/tool_window_store.h"

namespace velmar::document {
class AppModel;
}

namespace velmar::ui::main {

class AppBus;

// The blocking progress card's content.
struct ImportOverlayContent {
    QString icon;
    QString title;
    QString fileName;
    QString caption;
    double progress = 0.0;
    bool showsCancel = true;
};

// Which page the root shows.
enum class RootPage { importScreen, mainScreen, background };

class ContentController final : public QObject {
    Q_OBJECT
public:
    // The model operations the root calls that their owners provide. Each may be empty (nothing
    // happens).
    struct Actions {
        // Stops the analysis and reports "Analysis cancelled." (not quietly).
        std::function<void()> cancelAnalyze;
        // Stops the first analysis or render after an import and returns to the import screen.
        std::function<void()> cancelInitialProcessing;
        // Resets one section of the chain after the user confirmed it.
        std::function<void(AppResetTarget)> performConfirmedReset;
        // An export command posted by the menu ("velmar.exportCommand").
        std::function<void(const QString&)> handleFileExportCommand;
    };

    // `toolWindows` may be null (a window without the registry: nothing opens in a tool window).
    ContentController(MainWindowState& state, document::AppModel& model, tools::ToolWindowStore* toolWindows,
                      Actions actions, QObject* parent = nullptr);

    MainWindowState& state() const { return state_; }
    document::AppModel& model() const { return model_; }
    tools::ToolWindowStore* toolWindows() const { return toolWindows_; }

    // ---- Derived values ----
    // The mode on screen: the one shown during a cross-fade, else Studio when the stored word is
    // exactly "Studio", else Guided.
    WorkspaceMode effectiveMode() const;
    bool studioWorkspaceVisible() const;
    // Summing, initial processing, or an analysis in Studio or of a song without an analysis.
    bool isBlockingImportWork() const;
    RootPage rootPage() const;
    ImportOverlayContent importOverlay() const;
    // The card's Cancel: initial processing is cancelled as such, anything else as an analysis.
    void cancelImportOverlay();
    model::VisualQualityMode effectiveStereoVisualQuality() const;
    // The changed-controls filter applies to `displayedTab`: on, a processor section, and not the
    // Tone tab while its stereo Stem EQ shows.
    bool studioChangedFilterActive(ProcessingTab displayedTab) const;
    bool waveformIsCompact() const;
    // Whether the hidden Escape button that leaves processor Focus exists.
    bool exitFocusShortcutActive() const;

    // ---- Escape ----
    // Closes the topmost open thing; false when nothing applied.
    bool handleEscape();

    // ---- Reset alert ----
    void confirmPendingReset();
    void cancelPendingReset();

    // ---- Navigation ----
    void navigateQuickFind(QuickFindDestination destination);
    void presentHelp();
    void presentReview(tools::ReviewPage page);
    // A review sheet's export button: every review sheet closes, and the export options open in
    // their place EXPORT_HANDOVER_SEC later.
    void closeReviewsForExport();
    void selectCharacterTab(CharacterTab tab);
    void selectResonanceMode(ResonanceMode mode);
    void markStudioWorkspaceLoaded();
    void openGuidedDetails();
    // The Guided workspace's links: Studio on a tab; Studio with the full waveform card.
    void openStudio(ProcessingTab tab);
    void editAudio();
    // The Smart comparison: its tool window brought forward when open, else its sheet.
    void presentComparisons();

    // ---- Notifications ----
    // Handles every post of `bus` from now on (the main window's instance only).
    void observe(AppBus& bus);
    void handleNotification(const QString& name, const QVariant& object);

    // The delay before the Smart Analysis boundaries show after "velmar.showSmartBoundaries".
    static constexpr double SMART_BOUNDARIES_DELAY_SEC = 0.2;
    // The pause between one export sheet closing and the next step (a panel, another sheet).
    static constexpr double EXPORT_HANDOVER_SEC = 0.25;

private:
    void leaveCurrentTab();
    void selectTab(const QVariant& object);
    void handleStemRenameControl(const QVariant& object);
    void showAlbum();
    void showSmartBoundaries();

    MainWindowState& state_;
    document::AppModel& model_;
    QPointer<tools::ToolWindowStore> toolWindows_;
    Actions actions_;
};

// The object of a notification as a text; none for anything else (a number is not a text).
std::optional<QString> notificationText(const QVariant& object);
// The object as a list of texts; none unless every element is a text.
std::optional<QStringList> notificationTexts(const QVariant& object);
// The object as a UUID (a QUuid or its text); none for anything else.
std::optional<model::Uuid> notificationUuid(const QVariant& object);

}  // namespace velmar::ui::main
