#pragma once
// The gain match controls: track or passage matching, the passage length, measure / recheck /
// cancel, the three measured levels and the status line. The view keeps no state of its own: it
// shows the controller, the model's conditions and the live engine's loop passage, and every
// action calls into the controller or the model. Call refresh() when the model changes; the
// controller's own changes refresh it by themselves.
#include <QWidget>

#include <array>
#include <optional>
#include <string>

#include "playback/monitoring/passage_match_controller.h"

class QButtonGroup;
class QLabel;
class QProgressBar;
class QPushButton;

namespace velmar::ui {

// Everything the controls show, derived from the controller and the model.
struct PassageMatchControlsState {
    bool trackOn = true;
    bool passageOn = false;
    bool passageEnabled = false;
    bool passageControlsVisible = false;
    bool usingLoopPassage = false;  // "Using loop passage" instead of the length selector
    double seconds = 10.0;
    bool working = false;           // progress and "Cancel match" instead of the action chip
    std::string actionTitle;        // "Measure" or "Recheck"
    bool actionEnabled = false;
    std::optional<std::array<std::string, 3>> levelTexts;  // "-14.0 LUFS" under each label
    std::string status;

    static PassageMatchControlsState of(const playback::PassageMatchController& controller,
                                        playback::PassageMatchModel& model);
};

// The passage lengths offered, in seconds, with their labels.
inline constexpr std::array<double, 3> PASSAGE_LENGTHS_SECONDS = {10.0, 20.0, 30.0};
inline constexpr std::array<const char*, 3> LEVEL_LABELS = {"Original", "Mastered", "Reference"};

class PassageMatchControls : public QWidget {
    Q_OBJECT

public:
    PassageMatchControls(playback::PassageMatchController& controller, playback::PassageMatchModel& model,
                         QWidget* parent = nullptr);

    // Shows the current state of the controller and the model.
    void refresh();

    // For tests and keyboard access: the controls by their role.
    QPushButton* trackChip() const { return track_; }
    QPushButton* passageChip() const { return passage_; }
    QPushButton* lengthPill(int index) const { return lengths_[static_cast<size_t>(index)]; }
    QPushButton* actionChip() const { return action_; }
    QPushButton* cancelChip() const { return cancel_; }
    QLabel* statusLine() const { return status_; }
    QLabel* loopNote() const { return loopNote_; }
    QLabel* levelValue(int index) const { return levelValues_[static_cast<size_t>(index)]; }
    QWidget* passageSection() const { return passageSection_; }
    QWidget* levelsRow() const { return levelsRow_; }

private:
    playback::PassageMatchController& controller_;
    playback::PassageMatchModel& model_;
    QPushButton* track_ = nullptr;
    QPushButton* passage_ = nullptr;
    std::array<QPushButton*, 3> lengths_{};
    QButtonGroup* lengthGroup_ = nullptr;
    QWidget* lengthSelector_ = nullptr;
    QLabel* loopNote_ = nullptr;
    QProgressBar* progress_ = nullptr;
    QPushButton* cancel_ = nullptr;
    QPushButton* action_ = nullptr;
    QWidget* passageSection_ = nullptr;
    QWidget* levelsRow_ = nullptr;
    std::array<QLabel*, 3> levelValues_{};
    QLabel* status_ = nullptr;
};

}  // namespace velmar::ui
