#pragma once
// The Smart check panel: in one icon, a title and one sentence, whether the background check of
// the final settings is running, has failed, has not run, kept the settings, found something worth
// a closer listen or offers one refinement; how much evidence it rests on; the chips that cancel,
// run again and apply the refinement; and (on the card) the switch that runs the full-song review
// after Smart Analysis with the way into that review's page.
//
// The panel keeps no state of its own: every refresh derives what it shows from the model's Smart
// check, its full-song review and its busy state (`smartCheckPanelInput`, then
// `smartCheckPanelState`, both plain values). A report or failure is shown only while the check
// still describes the song and settings on show. Main thread only.
#include <QString>
#include <QWidget>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "model/reports/smart_verification_report.h"
#include "ui/kit/buttons.h"
#include "ui/kit/theme.h"
#include "ui/main/smart_check_views.h"

class QBoxLayout;
class QCheckBox;

namespace velmar::document {
class AppModel;
}
namespace velmar::ui::kit {
class TextLabel;
}
namespace velmar::ui::main {
class Refresher;
}

namespace velmar::ui::smartcheck {

// What the panel is derived from.
struct SmartCheckPanelInput {
    bool working = false;
    // Only while the check is current for the document (else none of either).
    std::optional<model::SmartVerificationReport> report;
    std::optional<std::string> error;
    // The model may review now (an analysed song, nothing running).
    bool canReview = false;
    bool fullSongWorking = false;
    // A current full-song review result exists.
    bool hasFullSongResults = false;
};

enum class SmartCheckTone : uint8_t { warning, positive, accent };
enum class SmartCheckAction : uint8_t { cancel, apply, run };

struct SmartCheckChipState {
    SmartCheckAction action = SmartCheckAction::run;
    QString title;
    QString symbol;
    kit::VelmarChipKind kind = kit::VelmarChipKind::quiet;
    bool enabled = true;
    friend bool operator==(const SmartCheckChipState&, const SmartCheckChipState&) = default;
};

struct SmartCheckPanelState {
    // The small progress spinner instead of `icon`.
    bool spinner = false;
    QString icon;
    SmartCheckTone tone = SmartCheckTone::accent;
    QString title;
    QString detail;
    // The evidence badges ("2 passages", "1 comparison"), for a checked report only.
    std::optional<QString> passages;
    std::optional<QString> comparisons;
    // The first concern under the badges, when a refinement is offered despite it.
    std::optional<QString> concernNote;
    std::vector<SmartCheckChipState> chips;
    // The full-song chip of the automatic-review row ("View review progress" or
    // "View full-song results") and its symbol; none without a review running or at hand.
    std::optional<QString> fullSongTitle;
    QString fullSongSymbol;
};

// The input from the model: the check's results only while it is current.
SmartCheckPanelInput smartCheckPanelInput(const document::AppModel& model);
SmartCheckPanelState smartCheckPanelState(const SmartCheckPanelInput& input);
// The colour token of a tone.
const kit::AdaptiveColor& smartCheckToneColor(SmartCheckTone tone);

// The switch for the automatic full-song review with its two lines of text.
class SmartAutomaticReviewToggle final : public QWidget {
    Q_OBJECT
public:
    explicit SmartAutomaticReviewToggle(document::AppModel& model, QWidget* parent = nullptr);
    QCheckBox* toggle() const { return switch_; }

private:
    document::AppModel& model_;
    QCheckBox* switch_ = nullptr;
};

// The panel's content: shows a state handed to it, runs the chips' actions on the model.
class SmartVerificationPanel final : public QWidget {
    Q_OBJECT
public:
    SmartVerificationPanel(document::AppModel& model, main::SmartCheckPlacement placement, QWidget* parent = nullptr);
    ~SmartVerificationPanel() override;

    void present(const SmartCheckPanelState& state);
    const SmartCheckPanelState& state() const { return state_; }

    // The chips on show, in order, and one by its title (null when not shown).
    QStringList chipTitles() const;
    kit::VelmarChip* chip(const QString& title) const;
    // The card's switch and full-song chip (null when embedded).
    SmartAutomaticReviewToggle* automaticReview() const { return toggle_; }
    kit::VelmarChip* fullSongChip() const;
    bool embedded() const { return placement_.embedded; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    class StatusTile;
    class Badge;
    void arrange();

    document::AppModel& model_;
    main::SmartCheckPlacement placement_;
    SmartCheckPanelState state_;
    QBoxLayout* top_ = nullptr;
    QWidget* summary_ = nullptr;
    QWidget* actions_ = nullptr;
    StatusTile* tile_ = nullptr;
    kit::TextLabel* title_ = nullptr;
    kit::TextLabel* detail_ = nullptr;
    QWidget* evidence_ = nullptr;
    Badge* passages_ = nullptr;
    Badge* comparisons_ = nullptr;
    kit::TextLabel* concern_ = nullptr;
    kit::VelmarChip* cancel_ = nullptr;
    kit::VelmarChip* apply_ = nullptr;
    kit::VelmarChip* run_ = nullptr;
    QBoxLayout* reviewRow_ = nullptr;
    SmartAutomaticReviewToggle* toggle_ = nullptr;
    kit::VelmarChip* progressChip_ = nullptr;
    kit::VelmarChip* resultsChip_ = nullptr;
};

// The view a host places: follows the model and hands the panel the current results.
class SmartVerificationView final : public QWidget {
    Q_OBJECT
public:
    SmartVerificationView(document::AppModel& model, main::SmartCheckPlacement placement, QWidget* parent = nullptr);
    ~SmartVerificationView() override;

    SmartVerificationPanel* panel() const { return panel_; }
    // Applies a pending refresh now.
    void flush();

private:
    void refresh();
    document::AppModel& model_;
    SmartVerificationPanel* panel_ = nullptr;
    std::unique_ptr<main::Refresher> refresher_;
};

// The factories the shell hands to the hosts.
main::SmartCheckViewFactories smartCheckViewFactories();

}  // namespace velmar::ui::smartcheck
