#pragma once
// The Artifacts tab: "ARTIFACT REPAIR" with its scan button, the scanning and empty states, and
// for a current scan the issue map (`ArtifactTimelineMap`, six lanes, the score badge), the
// strongest moments, the recommended polish card and the processor deck (De-Warble and
// Transient Reconstruction on a repair scope). The scan is read-only; it starts by itself once
// for each working source while the tab is shown. Main thread only.
#include <QWidget>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "model/processing/setting_enums.h"
#include "model/reports/engine_diagnosis.h"

namespace velmar::document {
class AppModel;
}
namespace velmar::ui::kit {
class Knob;
class ListenChip;
class MiniSlider;
class TextLabel;
class VelmarStatePanel;
class ViewTransition;
}  // namespace velmar::ui::kit
namespace velmar::ui::main {
class Refresher;
}

namespace velmar::ui::repair {

class ArtifactIssueToggle;
class RepairAutoStart;
class RepairButton;
class RepairTabCard;

// The six-lane map of where each kind of artifact occurs.
class ArtifactTimelineMap final : public QWidget {
    Q_OBJECT
public:
    explicit ArtifactTimelineMap(QWidget* parent = nullptr);
    void setReport(const model::ArtifactReport& report);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    model::ArtifactReport report_;
};

// The verdict capsule of an overall score.
class ArtifactScoreBadge final : public QWidget {
    Q_OBJECT
public:
    explicit ArtifactScoreBadge(QWidget* parent = nullptr);
    void setScore(double score);
    QString verdict() const { return verdict_; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    double score_ = 0.0;
    QString verdict_;
};

// The recommended polish card: the families, DEPTH, "Apply Polish Live" and "Undo Polish", the
// result banner, the clipping note and the source actions.
class ArtifactPolishCard final : public QWidget {
    Q_OBJECT
public:
    ArtifactPolishCard(document::AppModel& model, QWidget* parent = nullptr);
    ~ArtifactPolishCard() override;
    void refresh(const model::ArtifactReport& report);

    ArtifactIssueToggle* toggle(const std::string& kind) const;
    RepairButton* depthButton(model::ArtifactRepairDepth depth) const { return depths_.at(depth); }
    RepairButton* applyButton() const { return apply_; }
    RepairButton* undoButton() const { return undo_; }
    // Whether Undo Polish is on screen or on its way in (it may still be fading out when false).
    bool undoShown() const;
    const kit::ViewTransition& undoTransition() const { return *undoFade_; }
    kit::VelmarStatePanel* banner() const { return banner_; }
    kit::TextLabel* clippingNote() const { return clippingNote_; }
    QWidget* sourceRepair() const { return sourceRepair_; }
    // The source actions' titles, left to right.
    QStringList sourceActionTitles() const;

private:
    document::AppModel& model_;
    QWidget* toggles_ = nullptr;
    std::vector<std::pair<std::string, ArtifactIssueToggle*>> toggleOf_;
    std::vector<std::string> toggleKinds_;
    std::map<model::ArtifactRepairDepth, RepairButton*> depths_;
    RepairButton* apply_ = nullptr;
    RepairButton* undo_ = nullptr;
    std::unique_ptr<kit::ViewTransition> undoFade_;
    bool undoWanted_ = false;
    QWidget* bannerSlot_ = nullptr;
    kit::VelmarStatePanel* banner_ = nullptr;
    std::optional<std::string> bannerText_;
    kit::TextLabel* clippingNote_ = nullptr;
    QWidget* sourceRepair_ = nullptr;
    std::vector<RepairButton*> sourceActions_;
    std::optional<std::pair<bool, bool>> sourceKey_;
};

// One processor card of the deck.
class ArtifactProcessorCard final : public QWidget {
    Q_OBJECT
public:
    ArtifactProcessorCard(document::AppModel& model, model::RepairTool tool, QWidget* parent = nullptr);
    void refresh();
    model::RepairTool tool() const { return tool_; }
    RepairButton* previewButton() const { return preview_; }
    RepairButton* applyButton() const { return apply_; }
    RepairButton* recommendationButton() const { return recommend_; }
    kit::ListenChip* deltaChip() const { return delta_; }
    kit::Knob* knob() const { return knob_; }
    kit::TextLabel* sliderReadout(int index) const { return readouts_[index]; }
    kit::TextLabel* footer() const { return footer_; }
    QWidget* fallbackBanner() const { return bannerSlot_; }

private:
    void addSlider(int index, const QString& title);
    document::AppModel& model_;
    model::RepairTool tool_;
    RepairTabCard* frame_ = nullptr;
    kit::ListenChip* delta_ = nullptr;
    kit::Knob* knob_ = nullptr;
    kit::MiniSlider* sliders_[2] = {};
    kit::TextLabel* readouts_[2] = {};
    QWidget* sliderBox_ = nullptr;
    QWidget* bannerSlot_ = nullptr;
    RepairButton* recommend_ = nullptr;
    RepairButton* preview_ = nullptr;
    RepairButton* apply_ = nullptr;
    kit::TextLabel* footer_ = nullptr;
};

// The scope bar and the two processor cards.
class ArtifactProcessorDeck final : public QWidget {
    Q_OBJECT
public:
    ArtifactProcessorDeck(document::AppModel& model, QWidget* parent = nullptr);
    void refresh();
    kit::TextLabel* scopeLabel() const { return scope_; }
    RepairButton* selectionButton() const { return selection_; }
    RepairButton* wholeTrackButton() const { return wholeTrack_; }
    RepairButton* clearButton() const { return clear_; }
    ArtifactProcessorCard* card(model::RepairTool tool) const;

private:
    document::AppModel& model_;
    kit::TextLabel* scope_ = nullptr;
    RepairButton* selection_ = nullptr;
    RepairButton* wholeTrack_ = nullptr;
    RepairButton* clear_ = nullptr;
    ArtifactProcessorCard* cards_[2] = {};
};

class ArtifactRepairView final : public QWidget {
    Q_OBJECT
public:
    ArtifactRepairView(document::AppModel& model, QWidget* parent = nullptr);
    ~ArtifactRepairView() override;
    void flush();

    RepairButton* scanButton() const { return scan_; }
    kit::VelmarStatePanel* scanningState() const { return scanning_; }
    kit::VelmarStatePanel* emptyState() const { return empty_; }
    QWidget* reportView() const { return report_; }
    ArtifactTimelineMap* timelineMap() const { return map_; }
    ArtifactScoreBadge* scoreBadge() const { return badge_; }
    kit::TextLabel* momentsTitle() const { return momentsTitle_; }
    // The strongest moments' time ranges, top to bottom.
    QStringList momentRanges() const;
    kit::TextLabel* durationLabel() const { return duration_; }
    ArtifactPolishCard* polishCard() const { return polish_; }
    ArtifactProcessorDeck* processorDeck() const { return deck_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void refresh();
    void showReport(const model::ArtifactReport& report);
    document::AppModel& model_;
    std::unique_ptr<main::Refresher> refresher_;
    std::unique_ptr<RepairAutoStart> autoStart_;
    RepairButton* scan_ = nullptr;
    kit::VelmarStatePanel* scanning_ = nullptr;
    kit::VelmarStatePanel* empty_ = nullptr;
    QWidget* report_ = nullptr;
    ArtifactTimelineMap* map_ = nullptr;
    ArtifactScoreBadge* badge_ = nullptr;
    kit::TextLabel* duration_ = nullptr;
    kit::TextLabel* momentsTitle_ = nullptr;
    QWidget* moments_ = nullptr;
    std::vector<kit::TextLabel*> momentRanges_;
    kit::VelmarStatePanel* noMoments_ = nullptr;
    ArtifactPolishCard* polish_ = nullptr;
    ArtifactProcessorDeck* deck_ = nullptr;
    std::optional<model::ArtifactReport> shown_;
};

}  // namespace velmar::ui::repair
