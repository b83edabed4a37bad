#pragma once
// The Stereo tab's card ("STEREO IMAGE"): the live band scope of the mastered signal, the four
// band-width knobs (50…150 %, whole percents, one undo step per gesture, Smart markers), the Mono
// Bass control, the stereo detail controls and the Advanced Display box with the Visual quality
// pills (no undo step). The card owns one scope feed for its whole life; the scope is active
// only on the Stereo tab of a visible Studio with a song and the changed-controls filter off.
// The On/Bypassed switch, A/B, reset and help of the section sit in the Studio toolbar above it.
#include <QWidget>

#include <array>
#include <memory>

#include "ui/kit/surfaces.h"
#include "ui/studio/stereo/stereo_field_rules.h"

namespace velmar::document {
class AppModel;
}

namespace velmar::model {
class AnalyzerPreferences;
}

namespace velmar::ui::kit {
class Knob;
class PillSelector;
class VelmarDisclosureLabel;
class TextLabel;
}  // namespace velmar::ui::kit

namespace velmar::ui::main {
class ContentController;
class Refresher;
}  // namespace velmar::ui::main

namespace velmar::ui::viz {
class StereoBandFieldScope;
}

namespace velmar::ui::kit {
class HeightReveal;
class QuickFindTarget;
}

namespace velmar::ui::studio::stereo {

class EngineStereoScopeSource;
class LiveStereoScopeFeed;
class MonoBassCrossoverControl;
class StereoDetailPanel;

class StereoFieldCard final : public kit::CardSurface {
    Q_OBJECT
public:
    // `analyzer` none: the shared analyzer sizes.
    StereoFieldCard(document::AppModel& model, main::ContentController& controller, QWidget* parent = nullptr,
                    model::AnalyzerPreferences* analyzer = nullptr);
    ~StereoFieldCard() override;

    LiveStereoScopeFeed& feed() const { return *feed_; }
    viz::StereoBandFieldScope& scope() const { return *scope_; }
    bool scopeActive() const { return scopeActive_; }
    double plotMax() const { return plotMax_; }
    kit::Knob& widthKnob(WidthBand band) const { return *knobs_[size_t(band)]; }
    MonoBassCrossoverControl& monoBass() const { return *monoBass_; }
    StereoDetailPanel& stereoDetail() const { return *detail_; }
    kit::VelmarDisclosureLabel& advancedDisplay() const { return *disclosure_; }
    // Present while the Advanced Display box is open.
    kit::PillSelector* qualityPills() const;

    // Quick Find reached the card ("quick-find-stereo"): it is outlined.
    bool quickFindOutlined() const;

protected:
    void showEvent(QShowEvent* event) override;

private:
    QWidget* buildWidthSection();
    QWidget* buildAdvancedDisplay();
    void editWidth(WidthBand band, double position);
    void refresh();
    document::AppModel& model_;
    main::ContentController& controller_;
    model::AnalyzerPreferences& analyzer_;
    kit::QuickFindTarget* quickFindTarget_ = nullptr;
    std::unique_ptr<kit::HeightReveal> qualityReveal_;
    std::unique_ptr<EngineStereoScopeSource> source_;
    LiveStereoScopeFeed* feed_ = nullptr;
    viz::StereoBandFieldScope* scope_ = nullptr;
    std::array<kit::Knob*, 4> knobs_{};
    MonoBassCrossoverControl* monoBass_ = nullptr;
    StereoDetailPanel* detail_ = nullptr;
    kit::VelmarDisclosureLabel* disclosure_ = nullptr;
    QWidget* qualityBox_ = nullptr;
    kit::PillSelector* pills_ = nullptr;
    std::unique_ptr<main::Refresher> refresher_;
    bool scopeActive_ = false;
    double plotMax_ = 0.0;
};

}  // namespace velmar::ui::studio::stereo
