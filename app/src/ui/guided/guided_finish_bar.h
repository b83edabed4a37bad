#pragma once
// The bar docked below the Guided workspace: where the master stands (a one-line status, or the
// one item that deserves attention as a link to where it is handled) and the next finishing step,
// whose main chip advances from "Create master" to "Review master" to "Export master…". One row
// while it fits, else the status above the chips. It keeps no state: everything follows the model
// on each refresh. Main thread only.
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

#include "document/guided/guided_attention.h"
#include "ui/guided/guided_refresh_gate.h"

namespace velmar::document {
class AppModel;
}
namespace velmar::ui::kit {
class KitButtonBase;
class TextLabel;
class VelmarChip;
}  // namespace velmar::ui::kit
namespace velmar::ui::main {
class Refresher;
struct GuidedWorkspaceParts;
}  // namespace velmar::ui::main

namespace velmar::ui::guided {

class GuidedFinishLink;

// What the bar reads from the model.
struct GuidedFinishInputs {
    bool busy = false;  // analysing, first processing or summing stems
    bool stemsStale = false;
    bool analysed = false;
    bool smartChecking = false;
    bool reviewing = false;
    // A current render with its report, or a current full-song review report.
    bool measured = false;
    bool exporting = false;
    // How far a current render fell short of its loudness target, when the engine could not reach it.
    std::optional<double> targetShortfallLU;
    std::optional<document::GuidedAttention> attention;

    static GuidedFinishInputs of(const document::AppModel& model);
};

enum class GuidedFinishStep { create, review, exportMaster };

struct GuidedFinishReading {
    QString statusText;
    GuidedFinishStep step = GuidedFinishStep::create;
    // The attention link in place of the status (never while busy or while stems are stale).
    std::optional<document::GuidedAttention> link;
    bool chipsEnabled = false;

    static GuidedFinishReading of(const GuidedFinishInputs& inputs);
};

struct GuidedFinishActions {
    std::function<void()> openDetails;
    std::function<void()> reviewFullSong;
    std::function<void()> reviewDelivery;
    std::function<void()> exportMaster;
};

class GuidedFinishBar final : public QWidget {
    Q_OBJECT
public:
    static constexpr int INSET_X = 24;
    static constexpr int INSET_Y = 14;
    static constexpr int ROW_SPACING = 18;
    static constexpr int MINIMUM_GAP = 16;
    static constexpr int STACK_SPACING = 12;

    // The model outlives the bar.
    GuidedFinishBar(document::AppModel& model, GuidedFinishActions actions, QWidget* parent = nullptr);
    ~GuidedFinishBar() override;

    // Replaces the model's reading (tests, the gallery); an empty function reads the model again.
    void setInputsSource(std::function<GuidedFinishInputs()> inputs);
    const GuidedFinishReading& reading() const { return reading_; }
    // "Create master": checkpoint, then Smart Analysis with the Guided style and the current target.
    void createMaster();

    QWidget* status() const { return status_; }
    kit::TextLabel* statusLabel() const { return statusText_; }
    QWidget* statusDot() const { return dot_; }
    kit::KitButtonBase* attentionLink() const;
    QWidget* chips() const { return chips_; }
    kit::VelmarChip* primaryChip() const { return primary_; }
    kit::VelmarChip* secondaryChip() const { return secondary_; }
    // Whether the status stands beside the chips (else above them).
    bool sideBySide() const { return sideBySide_; }
    void flush();

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void refresh();
    void place();
    bool fitsOneRow(int width) const;
    void rebuildChips();

    document::AppModel& model_;
    GuidedFinishActions actions_;
    std::function<GuidedFinishInputs()> inputs_;
    std::unique_ptr<main::Refresher> refresher_;
    GuidedRefreshGate gate_;
    GuidedFinishReading reading_;
    std::optional<GuidedFinishStep> builtStep_;
    QWidget* status_ = nullptr;
    QWidget* dot_ = nullptr;
    kit::TextLabel* statusText_ = nullptr;
    GuidedFinishLink* link_ = nullptr;
    QWidget* chips_ = nullptr;
    kit::VelmarChip* secondary_ = nullptr;
    kit::VelmarChip* primary_ = nullptr;
    bool sideBySide_ = true;
};

// The bar for the main window's finish dock (GuidedViewFactories::finishBar), its actions on the
// window's controller.
QWidget* makeGuidedFinishBar(const main::GuidedWorkspaceParts& parts);

}  // namespace velmar::ui::guided
