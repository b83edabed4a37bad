#pragma once
// The Direction tab's card: the hero (heading, intent picker, the four actions, the stale
// banners), the "RECOMMENDED SETTINGS" header with the measured profile and the active preset
// chip, the four tiles, the comparison, review and preset controls, the Smart check strip (when
// the shell hands its view in) and "Why Smart chose this".
// Everything is read from the model and redrawn on its next change; every change goes through a
// model operation or a flag of the main window's state (the popovers and the name sheets).
// Main thread only.
#include <QWidget>

#include <memory>
#include <vector>

#include "ui/main/smart_check_views.h"

namespace velmar::document {
class AppModel;
}
namespace velmar::ui::kit {
class Popover;
class TextLabel;
class VelmarChip;
class VelmarButton;
}  // namespace velmar::ui::kit
namespace velmar::ui::main {
class ContentController;
class Refresher;
}  // namespace velmar::ui::main

namespace velmar::ui::studio::direction {

class DirectionHero;
class CustomPresetControls;
class CustomPresetActiveChip;

class DirectionCard final : public QWidget {
    Q_OBJECT
public:
    DirectionCard(document::AppModel& model, main::ContentController& controller, QWidget* parent = nullptr,
                  const main::SmartCheckViewFactories& smartCheck = {});
    ~DirectionCard() override;

    DirectionHero* hero() const { return hero_; }
    CustomPresetControls* presetControls() const { return presetControls_; }
    CustomPresetActiveChip* activeChip() const { return activeChip_; }
    // The tiles in order Tone, Stereo, Dynamics, Loudness: their value and detail texts.
    QStringList tileValues() const;
    QStringList tileDetails() const;
    // The symbols drawn on the tiles' icons, in the same order.
    QStringList tileSymbols() const;
    int tileColumns() const { return columns_; }
    bool tilesShowFacts() const;
    // The "Why Smart chose this" rows shown (section names), empty while collapsed or absent.
    QStringList whyRows() const;
    bool whySectionShown() const;
    QWidget* whyToggle() const;
    kit::VelmarChip* compareButton() const { return compare_; }
    kit::VelmarChip* reviewButton() const { return review_; }
    // The Smart check strip (null without its factory).
    QWidget* smartCheckView() const { return smartCheck_; }
    QString genreCaption() const;
    void flush();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    struct Tile;
    void refresh();
    void layoutTiles();
    document::AppModel& model_;
    main::ContentController& controller_;
    DirectionHero* hero_ = nullptr;
    kit::TextLabel* caption_ = nullptr;
    CustomPresetActiveChip* activeChip_ = nullptr;
    QWidget* grid_ = nullptr;
    std::vector<std::unique_ptr<Tile>> tiles_;
    int columns_ = 0;
    kit::VelmarChip* compare_ = nullptr;
    kit::VelmarChip* review_ = nullptr;
    CustomPresetControls* presetControls_ = nullptr;
    QWidget* smartCheck_ = nullptr;
    QWidget* why_ = nullptr;
    kit::VelmarChip* whyToggle_ = nullptr;
    QWidget* whyList_ = nullptr;
    std::vector<kit::TextLabel*> whyRows_;
    std::unique_ptr<main::Refresher> refresher_;
};

}  // namespace velmar::ui::studio::direction
