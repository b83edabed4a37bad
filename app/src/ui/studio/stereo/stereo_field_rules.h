#pragma once
// The rules of the Stereo tab's card as plain values: the four band-width knobs (their titles,
// texts, the percent each position stands for, the readout and the Smart marker), the height the
// band scope may use and the Visual quality pills. Holds no
// state, so everything is tested on numbers.
#include <QString>

#include <array>
#include <optional>

#include "model/documents/smart_recommendation_state.h"
#include "model/processing/analyzer_space.h"
#include "model/processing/setting_enums.h"
#include "settings/smart_baseline.h"

namespace velmar::ui::studio::stereo {

enum class WidthBand { low, lowMid, highMid, high };

struct WidthBandInfo {
    WidthBand band;
    QString title;   // "LOW"
    QString range;   // "20–180 Hz"
    QString detail;  // "Bass foundation"
    QString help;    // the knob's tooltip without the reset sentence
};
// In display order, left to right.
const std::array<WidthBandInfo, 4>& widthBands();

inline constexpr double WIDTH_MIN_PCT = 50.0;
inline constexpr double WIDTH_MAX_PCT = 150.0;
inline constexpr double WIDTH_RESET_POSITION = 0.5;  // 100 %

// The knob position of a stored width: (pct − 50) / 100, not limited (a value written elsewhere
// outside 50…150 % stays as it is).
double widthKnobPosition(double pct);
// The stored width of a knob position: a whole percent, halves away from zero.
double widthFromKnobPosition(double position);
// The readout: the integer part followed by "%" ("87%" for 87.6); "—" for a value that is not finite.
QString widthDisplay(double pct);
// The knob's tooltip: the band's help and " Double-click to reset to 100%.".
QString widthKnobTooltip(const WidthBandInfo& band);
// The Smart baseline of a band: the recommendation's field of the same band.
std::optional<double> widthBaseline(WidthBand band, const std::optional<model::SmartRecommendationState>& recommendation);
// The marker position of the baseline: none while the stereo section is blocked, without a
// recommendation, or when the position is not finite or outside 0…1.
std::optional<double> widthSmartMarker(WidthBand band,
                                       const std::optional<model::SmartRecommendationState>& recommendation,
                                       const settings::SmartSections& blocked);

// The band scope's plot height.
struct StereoPlotInputs {
    model::AnalyzerSpace size = model::AnalyzerSpace::standard;
    double viewport = 640.0;
    bool processorFocused = false;
    bool studioVisible = false;
    bool detachedRepair = false;
};
inline constexpr double STEREO_PLOT_MINIMUM = 140.0;
// 280 in Focus with the Studio visible (and not the detached workbench); otherwise
// (viewport − 210) × 0.5 limited to 180…232 (180 for a viewport that is not finite).
double stereoPlotStandardHeight(const StereoPlotInputs& in);
// The standard height scaled for the size, at least 140, at most 55 % of the viewport.
double stereoPlotMax(const StereoPlotInputs& in);
// The scope's own minimum height: 140 for a compact size, else 180.
double stereoScopeMinimumHeight(model::AnalyzerSpace size);

// The Visual quality pills.
QString visualQualityLabel(model::VisualQualityMode mode);  // "Eco", "Standard", "High Detail"
QString visualQualityTooltip(model::VisualQualityMode mode);
// What the scope draws: eco while no song is loaded, else the chosen quality.
model::VisualQualityMode effectiveStereoVisualQuality(bool hasSong, model::VisualQualityMode chosen);


// The band scope runs only on the Stereo tab of a visible Studio with a song and the
// changed-controls filter off.
struct StereoScopeActivity {
    bool hasSong = false;
    bool studioVisible = false;
    bool changedFilterActive = false;
    bool stereoTabSelected = false;
};
bool stereoScopeActive(const StereoScopeActivity& in);

}  // namespace velmar::ui::studio::stereo
