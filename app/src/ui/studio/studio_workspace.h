#pragma once
// The Studio workspace column: the section toolbar, the section's content, the dimming and the
// "bypassed" panel over a switched-off section, the changed-controls list, and the Smart-apply
// flash around it all; and the dispatch from the displayed tab to the layer that shows it. Tone
// and Stereo are parked: built once and kept (their analyzers and editors survive tab changes),
// hidden, inactive and without tooltips while another tab shows; every other tab's content is
// rebuilt when the tab changes. While Guided shows every layer is inactive. Main thread only.
#include <QString>
#include <QWidget>

#include <array>
#include <memory>
#include <optional>

#include "ui/kit/motion.h"
#include "model/documents/studio_comparisons.h"
#include "ui/main/smart_check_views.h"
#include "ui/main/workspace_enums.h"
#include "ui/studio/stems/stem_file_panel.h"
#include "ui/studio/studio_processor_toolbar.h"

namespace velmar::document {
class AppModel;
}
namespace velmar::ui::kit {
class StudioGuidance;
class VelmarStatePanel;
}  // namespace velmar::ui::kit
namespace velmar::ui::main {
class ContentController;
class Refresher;
}  // namespace velmar::ui::main

namespace velmar::ui::tone {
class ToneProcessingContent;
class ToneTab;
}

namespace velmar::ui::studio {

namespace stereo {
class StereoFieldCard;
}
class StudioChangedControls;

// How far down the "bypassed" panel of a section with an on/off switch sits (Tone 170, Stereo
// 360, Loudness 92); none for the tabs without a switch.
std::optional<int> studioBypassedPanelOffset(main::ProcessingTab tab);
// The section reset of a tab; none for Stems and Direction. Color's depends on its mode.
std::optional<main::AppResetTarget> studioResetTarget(main::ProcessingTab tab, bool saturatorMultiband);
// "parked" while Tone or Stereo shows (their own layers hold them), else the tab's name.
QString studioLightContentID(main::ProcessingTab tab);
// The processor section a tab shows; none for Stems and Direction.
std::optional<model::StudioProcessor> studioTabProcessor(main::ProcessingTab tab);

class StudioWorkspace final : public QWidget {
    Q_OBJECT
public:
    // The dimming starts this far below the content's top, so the section's header stays clear.
    static constexpr int DIMMING_TOP = 56;
    static constexpr int PANEL_MAX_WIDTH = 280;
    static constexpr double PANEL_MIN_HEIGHT = 88.0;
    static constexpr double FLASH_RADIUS = 20.0;
    static constexpr double FLASH_BORDER_WIDTH = 1.5;
    static constexpr double FLASH_BORDER_ALPHA = 0.42;
    static constexpr double FLASH_FILL_ALPHA = 0.07;

    // The model and the controller outlive the workspace; `guidance` (may be null) is cleared
    // whenever the displayed tab changes and when the workspace is hidden.
    // `smartCheck` makes the Direction tab's Smart check strip (none when empty).
    // `pickStemFiles` shows the audio open panel for the Stems card (none: it chooses nothing).
    StudioWorkspace(document::AppModel& model, main::ContentController& controller, kit::StudioGuidance* guidance,
                    QWidget* parent = nullptr, main::SmartCheckViewFactories smartCheck = {},
                    stems::StemFilePicker pickStemFiles = {});
    ~StudioWorkspace() override;

    main::ProcessingTab displayedTab() const;
    // On, a section tab, and not Tone while it shows the stem EQ.
    bool changedFilterActive() const;
    // The displayed tab's on/off switch: none for the tabs without one.
    std::optional<bool> enableSwitch() const;
    // The dimming and the panel show: a switch, off, and the changed filter not active.
    bool showsBypass() const;
    // How strongly they are drawn now (they fade with the switch; at once on a tab change).
    double bypassOpacity() const;

    StudioProcessorToolbar* toolbar() const { return toolbar_; }
    QWidget* contentArea() const { return contentArea_; }
    QWidget* layers() const { return layers_; }
    QWidget* toneLayer() const { return toneLayer_; }
    tone::ToneProcessingContent* toneContent() const { return toneContent_; }
    tone::ToneTab* toneTab() const { return toneTab_; }
    QWidget* stereoLayer() const { return stereoLayer_; }
    stereo::StereoFieldCard* stereoCard() const { return stereoCard_; }
    QWidget* lightLayer() const { return lightLayer_; }
    // The other layer's content now, named after lightContentID().
    QWidget* lightContent() const { return lightContent_; }
    QString lightContentID() const { return lightContentID_; }
    StudioChangedControls* changedControls() const { return changedControls_; }
    QWidget* dimming() const { return dimming_; }
    kit::VelmarStatePanel* bypassedPanel() const { return panel_; }
    QWidget* flashOverlay() const { return flash_; }
    // The flash's strength now: 1 while Smart settings were just applied, 0 otherwise (both
    // overlays are drawn at their alphas times this).
    double flashOpacity() const;
    // How far the section layers have faded in after the last tab or Focus change (1 at rest).
    double tabFadeOpacity() const;

    // The toolbar's reset: asks the main window to confirm the tab's section reset.
    void requestReset();
    // Applies pending changes now.
    void flush();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void refresh();
    void placeOverlays();
    void rebuildLightContent(main::ProcessingTab tab);

    document::AppModel& model_;
    main::ContentController& controller_;
    kit::StudioGuidance* guidance_;
    main::SmartCheckViewFactories smartCheck_;
    stems::StemFilePicker pickStemFiles_;
    StudioProcessorToolbar* toolbar_ = nullptr;
    QWidget* contentArea_ = nullptr;
    QWidget* layers_ = nullptr;
    QWidget* toneLayer_ = nullptr;
    tone::ToneProcessingContent* toneContent_ = nullptr;
    tone::ToneTab* toneTab_ = nullptr;
    QWidget* stereoLayer_ = nullptr;
    stereo::StereoFieldCard* stereoCard_ = nullptr;
    QWidget* lightLayer_ = nullptr;
    QWidget* lightContent_ = nullptr;
    QString lightContentID_;
    StudioChangedControls* changedControls_ = nullptr;
    QWidget* dimming_ = nullptr;
    QWidget* panelHost_ = nullptr;
    kit::VelmarStatePanel* panel_ = nullptr;
    QWidget* flash_ = nullptr;
    std::unique_ptr<kit::Animator> flashAnimator_;
    // The dimming and the panel fade in and out as the section is switched (0 gone, 1 shown).
    std::unique_ptr<kit::Animator> bypassAnimator_;
    void showBypass(double opacity);
    // The section layers fade in with the tab-fade motion when the tab or Focus changes (1: at
    // rest, no opacity pass).
    std::unique_ptr<kit::Animator> tabFade_;
    void showTabFade(double opacity);
    void startTabFade();
    std::unique_ptr<main::Refresher> refresher_;
    std::optional<main::ProcessingTab> lastTab_;
    std::optional<main::ProcessingTab> bypassTab_;
    bool bypassFilter_ = false;
    // Whether the tone, stereo and other layers were last marked active (none: not yet marked).
    std::array<std::optional<bool>, 3> layersActive_;
};

}  // namespace velmar::ui::studio
