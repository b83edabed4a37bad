#pragma once
// The Color tab's card ("COLOR", "Harmonics & depth"): the section header with the "Single Band"
// and "Multiband" mode chips, the single-band saturation spectrum (Single Band only), then the
// Color module and the Analog Depth module — side by side with a 1 pt rule at a standard or wide
// width in Single Band, stacked with a divider otherwise. Its only write is the mode switch, one
// undo step (none for the mode already chosen); switching to Multiband while no band colours the
// sound seeds the mid band from the single-band settings. Main thread only.
#include <functional>
#include <memory>
#include <optional>

#include "ui/kit/buttons.h"
#include "ui/kit/surfaces.h"

namespace velmar::document {
class AppModel;
}

namespace velmar::model {
class AnalyzerPreferences;
}

namespace velmar::ui::kit {
class SectionModeHeader;
class ViewTransition;
}  // namespace velmar::ui::kit

namespace velmar::ui::main {
class ContentController;
class Refresher;
}  // namespace velmar::ui::main

namespace velmar::ui::studio::color {

class AnalogDepthModule;
class ColorModule;
class SingleBandSaturationSpectrumView;

// One mode chip: a symbol and a title on a quiet chip, tinted and outlined in the accent while on.
class ColorModeChip final : public kit::KitButtonBase {
    Q_OBJECT
public:
    ColorModeChip(const QString& title, const QString& icon, bool on, const QString& tip, QWidget* parent = nullptr);
    void setOn(bool on);
    bool isOn() const { return on_; }
    QString title() const { return title_; }
    bool accessibleSelected() const override { return on_; }

protected:
    QSizeF contentSize() const override;
    void paintContent(QPainter& painter, const QRectF& rect) override;

private:
    QString title_;
    QString icon_;
    bool on_;
};

class HarmonicsDepthCard final : public kit::CardSurface {
    Q_OBJECT
public:
    using SmartRaw = std::function<std::optional<double>()>;
    // `colorSmartRaw` and `depthSmartRaw`: the Smart values of the quick controls `color` and
    // `depth`. `analyzer` none: the shared analyzer sizes.
    HarmonicsDepthCard(document::AppModel& model, main::ContentController& controller, SmartRaw colorSmartRaw,
                       SmartRaw depthSmartRaw, QWidget* parent = nullptr, model::AnalyzerPreferences* analyzer = nullptr);
    ~HarmonicsDepthCard() override;

    kit::SectionModeHeader& header() const { return *header_; }
    ColorModeChip& singleBandChip() const { return *single_; }
    ColorModeChip& multibandChip() const { return *multi_; }
    SingleBandSaturationSpectrumView& spectrum() const { return *spectrum_; }
    ColorModule& colorModule() const { return *color_; }
    AnalogDepthModule& analogDepth() const { return *depth_; }
    bool sideBySide() const { return sideBySide_; }
    QWidget& rule() const { return *rule_; }
    void refresh();

private:
    void arrange(bool sideBySide);
    document::AppModel& model_;
    main::ContentController& controller_;
    model::AnalyzerPreferences& analyzer_;
    kit::SectionModeHeader* header_ = nullptr;
    ColorModeChip* single_ = nullptr;
    ColorModeChip* multi_ = nullptr;
    SingleBandSaturationSpectrumView* spectrum_ = nullptr;
    QWidget* modules_ = nullptr;
    ColorModule* color_ = nullptr;
    AnalogDepthModule* depth_ = nullptr;
    QWidget* rule_ = nullptr;
    std::optional<bool> arranged_;
    std::optional<bool> shownMultiband_;
    bool sideBySide_ = false;
    std::unique_ptr<kit::ViewTransition> spectrumFade_;
    std::unique_ptr<main::Refresher> refresher_;
};

}  // namespace velmar::ui::studio::color
