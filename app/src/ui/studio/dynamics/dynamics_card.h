#pragma once
// The Dynamics tab's card ("DYNAMICS"): the section header with the four sub-tab chips (a dot on
// an unselected chip whose processor is at work), and below it the selected sub-tab's panel: the
// Low-End Leveler panel, the Transient/Sustain panel the Studio frame makes, the Compression panel
// (its bypass chip, the live combined gain-reduction graph and the two stage tiles) or the Impact
// panel (bypass chip, Reset through the main window's confirmation, three band cards with live
// meters). The selected sub-tab is the main window's view state; choosing one changes no setting.
// Main thread only.
#include <QWidget>

#include <array>
#include <functional>
#include <memory>
#include <optional>

#include "ui/kit/buttons.h"
#include "ui/kit/motion.h"
#include "ui/kit/surfaces.h"
#include "ui/studio/dynamics/low_end_leveler_panel.h"

namespace velmar::document {
class AppModel;
}
namespace velmar::ui::kit {
class SectionModeHeader;
}
namespace velmar::ui::main {
class CompressorStageTile;
class ContentController;
class Refresher;
}  // namespace velmar::ui::main
namespace velmar::ui::viz {
class CompressorReductionMeter;
class ImpactBandMeter;
}  // namespace velmar::ui::viz

namespace velmar::ui::studio::dynamics {

// What the Studio frame lends the card: the Smart values of its quick controls and the Impact
// knobs' Smart positions, and the Transient/Sustain panel.
struct DynamicsCardSources {
    SmartRaw compression1;
    SmartRaw compression2;
    SmartRaw lowEnd;
    ImpactReference impact;
    std::function<QWidget*(QWidget* parent)> temporalPanel;
};

// One sub-tab chip: its symbol and name, filled and outlined in the accent while selected, a
// 5 pt dot at its top-trailing corner while its processor works behind another tab.
class DynamicsTabChip final : public kit::KitButtonBase {
    Q_OBJECT
public:
    DynamicsTabChip(DynamicsSubtab tab, QWidget* parent = nullptr);
    DynamicsSubtab tab() const { return tab_; }
    void setSelected(bool selected);
    bool isSelected() const { return selected_; }
    void setDot(bool dot);
    bool showsDot() const { return dot_; }
    // The dot's rectangle in the chip's coordinates.
    QRectF dotRect() const;
    bool accessibleSelected() const override { return selected_; }

protected:
    QSizeF contentSize() const override;
    void paintContent(QPainter& painter, const QRectF& rect) override;

private:
    DynamicsSubtab tab_;
    bool selected_ = false;
    bool dot_ = false;
};

class CompressionPanel final : public QWidget {
    Q_OBJECT
public:
    CompressionPanel(document::AppModel& model, SmartRaw stage1Smart, SmartRaw stage2Smart, QWidget* parent = nullptr);
    ~CompressionPanel() override;
    kit::VelmarBypassChip& bypassChip() const { return *chip_; }
    viz::CompressorReductionMeter& meter() const { return *meter_; }
    main::CompressorStageTile& tile(int stage) const { return *(stage == 2 ? tile2_ : tile1_); }
    void flush();

private:
    void refresh();
    void refreshMeter();
    document::AppModel& model_;
    kit::VelmarBypassChip* chip_ = nullptr;
    viz::CompressorReductionMeter* meter_ = nullptr;
    main::CompressorStageTile* tile1_ = nullptr;
    main::CompressorStageTile* tile2_ = nullptr;
    std::unique_ptr<main::Refresher> refresher_;
};

class ImpactPanel final : public QWidget {
    Q_OBJECT
public:
    ImpactPanel(document::AppModel& model, main::ContentController& controller, ImpactReference reference,
                QWidget* parent = nullptr);
    ~ImpactPanel() override;
    kit::VelmarBypassChip& bypassChip() const { return *chip_; }
    kit::VelmarChip& resetButton() const { return *reset_; }
    // Band 0 low, 1 mid, 2 high.
    kit::Knob& attackKnob(int band) const { return *attack_[size_t(band)]; }
    kit::Knob& sustainKnob(int band) const { return *sustain_[size_t(band)]; }
    viz::ImpactBandMeter& meter(int band) const { return *meters_[size_t(band)]; }
    QWidget& bandCard(int band) const { return *cards_[size_t(band)]; }
    int columns() const { return columns_; }
    void flush();

private:
    QWidget* bandCard(int band, const QString& title, const QString& help);
    void arrange();
    void refresh();
    void refreshMeters();
    document::AppModel& model_;
    main::ContentController& controller_;
    ImpactReference reference_;
    kit::VelmarBypassChip* chip_ = nullptr;
    kit::VelmarChip* reset_ = nullptr;
    QWidget* grid_ = nullptr;
    std::array<QWidget*, 3> cards_{};
    std::array<kit::Knob*, 3> attack_{};
    std::array<kit::Knob*, 3> sustain_{};
    std::array<viz::ImpactBandMeter*, 3> meters_{};
    int columns_ = 0;
    std::unique_ptr<main::Refresher> refresher_;
};

class DynamicsCard final : public kit::CardSurface {
    Q_OBJECT
public:
    DynamicsCard(document::AppModel& model, main::ContentController& controller, DynamicsCardSources sources,
                 QWidget* parent = nullptr);
    ~DynamicsCard() override;

    kit::SectionModeHeader& header() const { return *header_; }
    DynamicsTabChip& chip(DynamicsSubtab tab) const { return *chips_[size_t(tab)]; }
    DynamicsSubtab shownTab() const { return shown_; }
    // The panel of a sub-tab (shown or not).
    QWidget& panel(DynamicsSubtab tab) const { return *panels_[size_t(tab)]; }
    LowEndLevelerPanel& lowEnd() const { return *lowEnd_; }
    CompressionPanel& compression() const { return *compression_; }
    ImpactPanel& impact() const { return *impact_; }
    // How far the shown panel has faded in after the last change of sub-tab (1 at rest).
    double fadeOpacity() const { return fade_->value(); }
    void flush();

private:
    void refresh();
    void showFade(double opacity);
    document::AppModel& model_;
    main::ContentController& controller_;
    kit::SectionModeHeader* header_ = nullptr;
    std::array<DynamicsTabChip*, 4> chips_{};
    std::array<QWidget*, 4> panels_{};
    QWidget* content_ = nullptr;
    LowEndLevelerPanel* lowEnd_ = nullptr;
    CompressionPanel* compression_ = nullptr;
    ImpactPanel* impact_ = nullptr;
    DynamicsSubtab shown_ = DynamicsSubtab::compression;
    bool shownOnce_ = false;
    std::unique_ptr<kit::Animator> fade_;
    std::unique_ptr<main::Refresher> refresher_;
};

}  // namespace velmar::ui::studio::dynamics
