#pragma once
// The top of the Direction card: "Smart direction" with the state of Smart Analysis, the three
// intents, the actions (revert, analyse, the boundaries and Sound Context popovers) and the
// banners that say the Smart settings were measured on stems that have changed since.
#include <QWidget>

#include <memory>
#include <vector>

namespace velmar::document {
class AppModel;
}
namespace velmar::ui::kit {
class Popover;
class ViewTransition;
class TextLabel;
class VelmarChip;
class VelmarOptionChip;
}  // namespace velmar::ui::kit
namespace velmar::ui::main {
class ContentController;
}

namespace velmar::ui::studio::direction {

class DirectionHero final : public QWidget {
    Q_OBJECT
public:
    DirectionHero(document::AppModel& model, main::ContentController& controller, QWidget* parent = nullptr);
    ~DirectionHero() override;

    void refresh();
    QString subtitle() const;
    // Gentle, Balanced, Bold.
    const std::vector<kit::VelmarOptionChip*>& intentButtons() const { return intents_; }
    kit::VelmarChip* revertChip() const { return revert_; }
    // The shown form: "Perform Smart Analysis" (primary) or "Recheck Analysis" (quiet).
    kit::VelmarChip* analyseChip() const;
    kit::VelmarChip* boundariesChip() const { return boundaries_; }
    kit::VelmarChip* contextButton() const { return context_; }
    // The action row's chips in order, only the shown ones.
    QStringList actionTitles() const;
    // Whether a banner is shown or on its way in (not while it fades out), and its opacity now:
    // each fades in and out with the hero's soft motion (the short fade under reduce motion).
    bool stemBannerShown() const;
    bool uncompressBannerShown() const;
    double stemBannerOpacity() const;
    double uncompressBannerOpacity() const;
    kit::Popover* boundariesPopover() const { return boundariesPopover_; }
    kit::Popover* contextPopover() const { return contextPopover_; }

private:
    void syncPopovers();
    document::AppModel& model_;
    main::ContentController& controller_;
    kit::TextLabel* subtitle_ = nullptr;
    std::vector<kit::VelmarOptionChip*> intents_;
    kit::VelmarChip* revert_ = nullptr;
    kit::VelmarChip* analyse_ = nullptr;
    kit::VelmarChip* recheck_ = nullptr;
    kit::VelmarChip* boundaries_ = nullptr;
    kit::VelmarChip* context_ = nullptr;
    QWidget* stemBanner_ = nullptr;
    QWidget* uncompressBanner_ = nullptr;
    std::unique_ptr<kit::ViewTransition> stemFade_;
    std::unique_ptr<kit::ViewTransition> uncompressFade_;
    bool bannersShown_ = false;  // the first refresh shows the banners at once
    kit::Popover* boundariesPopover_ = nullptr;
    kit::Popover* contextPopover_ = nullptr;
};

}  // namespace velmar::ui::studio::direction
