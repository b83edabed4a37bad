#pragma once
// The Guided workspace: one card that leads the user from top to bottom: a heading with the
// "More options" menu, the listening section (the area the main window hands in), the sound
// choices (style, strength, loudness) ending in the choice feedback line, and a thin rule. Every
// choice is one undoable change with a receipt (GuidedChangeReceipt): pending while the analysis
// it started runs, completed when it took effect, offered for one-step undo on the feedback line
// for 8 seconds; then the optional controls: "Fine tune" and "Details & checks", each opening its
// block below the row. A new session forgets both receipts and closes both blocks. Reads the one
// AppModel; main thread only.
#include <QPointer>
#include <QString>
#include <QWidget>

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "document/guided/guided_change_receipt.h"
#include "model/processing/master_target.h"
#include "model/processing/setting_enums.h"
#include "ui/guided/guided_refresh_gate.h"
#include "ui/guided/guided_style_card.h"
#include "ui/kit/motion.h"
#include "ui/main/smart_check_views.h"
#include "ui/main/workspace_enums.h"

class QMenu;
class QAction;

namespace velmar::document {
class AppModel;
}
namespace velmar::ui::kit {
class GuidedSelectionHighlight;
class ViewTransition;
class KitButtonBase;
class Spinner;
class TextLabel;
class GlyphView;
}  // namespace velmar::ui::kit
namespace velmar::ui::main {
struct GuidedWorkspaceParts;
class Refresher;
}  // namespace velmar::ui::main
namespace velmar::ui::tools {
class ToolWindowStore;
}

namespace velmar::ui::guided {

class GuidedChoiceButton;
class GuidedSelectorSurface;
class GuidedDisclosureButton;
class GuidedTextButton;
class GuidedOptionDisclosure;
class GuidedFineTune;
class GuidedProcessingDetails;

// What the main window does for the card.
struct GuidedMasteringActions {
    // Studio at the tab.
    std::function<void(main::ProcessingTab)> openStudio;
    // The strength comparison (the comparisons tool window when open, else its sheet).
    std::function<void()> compareSmart;
    // The full-song review.
    std::function<void()> reviewFullSong;
    // Studio with the full waveform editor.
    std::function<void()> editAudio;
    // The main window's "processing details are open" (closed on a new session); without the
    // getter the card keeps the flag itself.
    std::function<void(bool)> setDetailsExpanded;
    std::function<bool()> detailsExpanded;
    // The Smart check's views for the processing details (none placed when empty).
    main::SmartCheckViewFactories smartCheck;
};

// The guided style's preset identifier ("universal", "warm", "open").
std::string guidedStylePreset(GuidedStyle style);
// "Target -14 LUFS · -1.0 dBTP ceiling": the loudness to whole LUFS, the ceiling to one decimal,
// the same under every locale.
QString guidedTargetFigures(const model::MasterTarget& target);

class GuidedMasteringView final : public QWidget {
    Q_OBJECT
public:
    static constexpr double RECEIPT_EXPIRY_SEC = 8.0;
    static constexpr int BLOCK_MINIMUM_WIDTH = 320;
    static constexpr int BLOCK_SPACING_X = 28;
    static constexpr int ROW_SPACING = 22;

    // The model and the store (may be null) outlive the view; `listening` (may be null) becomes
    // the listening section.
    GuidedMasteringView(document::AppModel& model, tools::ToolWindowStore* toolWindows, QWidget* listening,
                        GuidedMasteringActions actions, QWidget* parent = nullptr);
    ~GuidedMasteringView() override;

    // Analysing, the first processing of a new song, or summing stems.
    bool busy() const;
    // The style whose preset is selected, none for any other preset.
    std::optional<GuidedStyle> guidedStyle() const;

    // The actions (each does nothing while busy).
    void analyzeGuided();
    void restoreSmartRecommendation();
    void chooseStyle(GuidedStyle style);
    void setStrength(model::SmartIntent intent);
    void setTarget(const std::string& id);
    // The feedback line's buttons.
    void undoChange();
    void cancelAnalysis();

    const std::optional<document::GuidedChangeReceipt>& pendingChange() const { return pending_; }
    const std::optional<document::GuidedChangeReceipt>& completedChange() const { return completed_; }
    bool loudnessDetailsExpanded() const { return loudnessDetailsExpanded_; }
    void setLoudnessDetailsExpanded(bool expanded);

    // What shows now (tests, the gallery).
    kit::TextLabel* titleLabel() const { return title_; }
    kit::TextLabel* subtitleLabel() const { return subtitle_; }
    kit::KitButtonBase* menuButton() const;
    // The menu as it would open now.
    QMenu* menu();
    QWidget* listeningSection() const { return listening_; }
    GuidedStyleCard* styleCard(GuidedStyle style) const { return cards_[size_t(style)]; }
    QWidget* styleRow() const { return styleRow_; }
    kit::TextLabel* styleDetailLabel() const { return styleDetail_; }
    kit::KitButtonBase* choiceButton(const QString& title) const;
    kit::KitButtonBase* compareButton() const;
    kit::TextLabel* strengthDescription() const { return strengthDescription_; }
    kit::TextLabel* loudnessDescription() const { return loudnessDescription_; }
    kit::KitButtonBase* targetDetailsButton() const;
    kit::TextLabel* targetFiguresLabel() const { return targetFigures_; }
    QWidget* strengthBlock() const { return strengthBlock_; }
    QWidget* loudnessBlock() const { return loudnessBlock_; }
    QWidget* strengthSelector() const;
    QWidget* loudnessSelector() const;
    kit::GuidedSelectionHighlight* highlight(const QString& group) const;
    QWidget* feedbackLine() const { return feedback_; }
    // The feedback line's text (empty while it shows its placeholder).
    QString feedbackText() const;
    kit::KitButtonBase* undoButton() const;
    kit::KitButtonBase* cancelButton() const;

    // The optional controls: the row of the two disclosures (the scroll identity
    // "guided-details-heading"), the fine-tune block and the processing details.
    QWidget* optionalControls() const { return optionalControls_; }
    GuidedOptionDisclosure* fineTuneButton() const { return fineTuneButton_; }
    GuidedOptionDisclosure* detailsButton() const { return detailsButton_; }
    GuidedFineTune* fineTuneControls() const { return fineTune_; }
    GuidedProcessingDetails* processingDetails() const { return details_; }
    // The "Fine tune" detail: the trims away from Smart, or "Optional".
    QString fineTuneStatus() const;
    bool fineTuneExpanded() const { return fineTuneExpanded_; }
    void setFineTuneExpanded(bool expanded);
    bool detailsExpanded() const;
    void setDetailsExpanded(bool expanded);
    // Applies pending changes now.
    void flush();
    // Schedules a refresh (the main window's details flag changed).
    void requestRefresh();

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void build(QWidget* listening);
    QWidget* buildHeading();
    QWidget* buildChoices();
    QWidget* buildStrength();
    QWidget* buildLoudness();
    QWidget* buildFeedback();
    QWidget* buildOptionalControls();
    void rebuildMenu();
    void refresh();
    void followAnalyzing();
    void followSession();
    // The steps every choice shares: receipt, checkpoint, the completed receipt cleared, the
    // change, then pending or completed.
    void runChoice(const std::string& title, const std::function<void()>& change);
    void setCompleted(std::optional<document::GuidedChangeReceipt> receipt);
    std::optional<std::string> guidedStylePresetNow() const;

    document::AppModel& model_;
    QPointer<tools::ToolWindowStore> toolWindows_;
    GuidedMasteringActions actions_;
    std::unique_ptr<main::Refresher> refresher_;
    GuidedRefreshGate gate_;
    // How far the target details are open (0…1), along the disclosure motion.
    std::unique_ptr<kit::Animator> disclosure_;
    std::optional<document::GuidedChangeReceipt> pending_;
    std::optional<document::GuidedChangeReceipt> completed_;
    uint64_t expiry_ = 0;
    uint64_t seenSession_ = 0;
    bool fineTuneExpanded_ = false;
    bool loudnessDetailsExpanded_ = false;
    bool detailsExpandedHere_ = false;

    kit::TextLabel* title_ = nullptr;
    kit::TextLabel* subtitle_ = nullptr;
    GuidedTextButton* menuButton_ = nullptr;
    QMenu* menu_ = nullptr;
    QWidget* listening_ = nullptr;
    QWidget* styleRow_ = nullptr;
    kit::TextLabel* styleDetail_ = nullptr;
    std::array<GuidedStyleCard*, 3> cards_{};
    QWidget* strengthBlock_ = nullptr;
    QWidget* loudnessBlock_ = nullptr;
    GuidedSelectorSurface* strengthSurface_ = nullptr;
    GuidedSelectorSurface* loudnessSurface_ = nullptr;
    GuidedTextButton* compare_ = nullptr;
    kit::TextLabel* strengthDescription_ = nullptr;
    kit::TextLabel* loudnessDescription_ = nullptr;
    GuidedDisclosureButton* targetDetails_ = nullptr;
    QWidget* targetDetailsContent_ = nullptr;
    kit::TextLabel* targetFigures_ = nullptr;
    QWidget* feedback_ = nullptr;
    kit::Spinner* spinner_ = nullptr;
    kit::GlyphView* check_ = nullptr;
    kit::TextLabel* feedbackLabel_ = nullptr;
    GuidedTextButton* cancel_ = nullptr;
    GuidedTextButton* undo_ = nullptr;
    QWidget* optionalControls_ = nullptr;
    GuidedOptionDisclosure* fineTuneButton_ = nullptr;
    GuidedOptionDisclosure* detailsButton_ = nullptr;
    QWidget* fineTuneSpace_ = nullptr;
    GuidedFineTune* fineTune_ = nullptr;
    QWidget* detailsSpace_ = nullptr;
    GuidedProcessingDetails* details_ = nullptr;
    // The two blocks fade in and out along the soft motion.
    std::unique_ptr<kit::ViewTransition> fineTuneFade_;
    std::unique_ptr<kit::ViewTransition> detailsFade_;
};

// The card for the main window's Guided layer (ContentViewHooks::guidedWorkspace).
QWidget* makeGuidedMasteringView(const main::GuidedWorkspaceParts& parts);
// The same card whose processing details place the Smart check's views.
std::function<QWidget*(const main::GuidedWorkspaceParts&)> guidedMasteringFactory(main::SmartCheckViewFactories smartCheck);

}  // namespace velmar::ui::guided
