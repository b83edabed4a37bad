#pragma once
// The Fixed Cuts panel of the Character card's Resonance sub-tab (StaticCutsModule): its header
// (title, the resonance mode selector the card hands in, the "Static Cuts" bypass chip, Clear),
// the scan settings (INPUT and HOLD pickers, which write without an undo step, and the Analyze
// chip), the "FREQUENCY VIEW" strip, one AppliedResonanceRow per applied cut and, after a scan,
// one proposal row per proposal (Listen, "Cut −x.x dB") or the outcome line. Everything it shows
// is the model's; the operations are the model's fixed-cut and scan operations. Main thread only.
#include <QWidget>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "model/processing/resonance_notch.h"

namespace velmar::document {
class AppModel;
}

namespace velmar::ui::kit {
class ListenChip;
class MiniSlider;
class OpacityFade;
class PillSelector;
class TextLabel;
class VelmarBypassChip;
class VelmarChip;
}  // namespace velmar::ui::kit

namespace velmar::ui::main {
class Refresher;
}

namespace velmar::ui::studio::character {

class CutsFrequencyStrip;

// A small symbol button on a 28 × 28 capsule (mute and remove).
class CutIconButton;

// One applied cut: frequency, field, MUTED, Listen, mute, remove, then the DEPTH and Q sliders.
class AppliedResonanceRow final : public QWidget {
    Q_OBJECT
public:
    AppliedResonanceRow(document::AppModel& model, model::ResonanceNotch notch, QWidget* parent = nullptr);
    ~AppliedResonanceRow() override;

    const std::string& id() const { return notch_.id; }
    // The live copy: the applied cut with this id, or the notch the row was made with.
    model::ResonanceNotch live() const;
    bool listened() const;
    QString titleText() const;
    QString depthText() const;
    QString qText() const;
    QString muteSymbol() const;
    QString muteTooltip() const;
    bool showsMuted() const;
    double titleOpacity() const;
    kit::ListenChip& listenChip() const { return *listen_; }
    QAbstractButton& muteButton() const;
    QAbstractButton& removeButton() const;
    kit::MiniSlider& depthSlider() const { return *depth_; }
    kit::MiniSlider& qSlider() const { return *q_; }
    void refresh();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    document::AppModel& model_;
    model::ResonanceNotch notch_;
    QWidget* titleLine_ = nullptr;
    kit::TextLabel* title_ = nullptr;
    kit::TextLabel* muted_ = nullptr;
    kit::ListenChip* listen_ = nullptr;
    CutIconButton* mute_ = nullptr;
    CutIconButton* remove_ = nullptr;
    kit::MiniSlider* depth_ = nullptr;
    kit::MiniSlider* q_ = nullptr;
    kit::TextLabel* depthText_ = nullptr;
    kit::TextLabel* qText_ = nullptr;
    std::unique_ptr<kit::OpacityFade> titleFade_;
};

// One proposal: frequency, field, summary, Listen, "Cut −x.x dB".
class ResonanceProposalRow final : public QWidget {
    Q_OBJECT
public:
    ResonanceProposalRow(document::AppModel& model, model::ResonanceNotch notch, QWidget* parent = nullptr);
    const model::ResonanceNotch& notch() const { return notch_; }
    kit::ListenChip& listenChip() const { return *listen_; }
    kit::VelmarChip& cutChip() const { return *cut_; }
    QString summaryText() const;
    void refresh();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    document::AppModel& model_;
    model::ResonanceNotch notch_;
    kit::ListenChip* listen_ = nullptr;
    kit::VelmarChip* cut_ = nullptr;
    kit::TextLabel* summary_ = nullptr;
};

class StaticCutsModule final : public QWidget {
    Q_OBJECT
public:
    // `modeSelector`: the Resonance mode selector, placed in the header (the module owns it).
    StaticCutsModule(document::AppModel& model, QWidget* modeSelector, QWidget* parent = nullptr);
    ~StaticCutsModule() override;

    kit::VelmarBypassChip& bypassChip() const { return *bypass_; }
    kit::VelmarChip* clearChip() const;
    kit::VelmarChip& scanChip() const { return *scan_; }
    QString scanChipTooltip() const;
    kit::PillSelector& hearingPicker() const { return *hearing_; }
    kit::PillSelector& lengthPicker() const { return *length_; }
    // The current tooltip of an INPUT option.
    QString hearingTooltip(model::ResonanceScanHearing option) const;
    // The INPUT and HOLD tiles' accessible names: the title and the chosen option ("INPUT Post-EQ").
    QString hearingAccessibleLabel() const;
    QString lengthAccessibleLabel() const;
    CutsFrequencyStrip& strip() const { return *strip_; }
    std::vector<AppliedResonanceRow*> appliedRows() const { return applied_; }
    std::vector<ResonanceProposalRow*> proposalRows() const { return proposals_; }
    // The outcome line, when shown: its text, symbol and whether it is in the accent.
    bool showsOutcome() const;
    QString outcomeText() const;
    QString outcomeSymbol() const;
    bool outcomeAccent() const;
    void refresh();
    void flush();

private:
    void rebuildRows();
    void toggleBypass();
    document::AppModel& model_;
    kit::VelmarBypassChip* bypass_ = nullptr;
    kit::VelmarChip* clear_ = nullptr;
    QWidget* headerRow_ = nullptr;
    kit::PillSelector* hearing_ = nullptr;
    kit::PillSelector* length_ = nullptr;
    QWidget* inputTile_ = nullptr;
    QWidget* holdTile_ = nullptr;
    QWidget* findTile_ = nullptr;
    kit::VelmarChip* scan_ = nullptr;
    std::optional<bool> scanShownRunning_;
    CutsFrequencyStrip* strip_ = nullptr;
    QWidget* appliedBox_ = nullptr;
    QWidget* proposalBox_ = nullptr;
    QWidget* outcome_ = nullptr;
    std::vector<AppliedResonanceRow*> applied_;
    std::vector<ResonanceProposalRow*> proposals_;
    std::vector<std::string> appliedIDs_;
    std::optional<std::vector<std::string>> proposalIDs_;
    std::unique_ptr<main::Refresher> refresher_;
};

}  // namespace velmar::ui::studio::character
