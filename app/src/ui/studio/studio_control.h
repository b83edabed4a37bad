#pragma once
// The twelve settings the Studio can pin as quick controls: for each, the setting it edits, its
// title, how a setting value maps to a control position in 0…1 and back, its value text, when its
// processing stage runs, which value the last Smart recommendation chose for it, and its guidance
// sentence. Holds no state; everything is read from the plain settings and the captured
// recommendation, so it is tested on values. Also the stored list of pinned controls and the
// Smart positions of the Impact knobs.
#include <QString>
#include <QStringView>

#include <array>
#include <optional>
#include <vector>

#include "model/documents/smart_recommendation_state.h"
#include "model/processing/live_settings.h"
#include "settings/smart_baseline.h"

namespace velmar::settings {
class SettingsStore;
}

namespace velmar::ui::studio {

enum class StudioControl {
    monoBass, width, compression, compression2, lowEnd, color,
    depth, smoothness, air, clarity, limiterDrive, inputGain,
};

// In the order the customisation list shows them.
inline constexpr std::array<StudioControl, 12> kStudioControls = {
    StudioControl::monoBass,   StudioControl::width,      StudioControl::compression,
    StudioControl::compression2, StudioControl::lowEnd,   StudioControl::color,
    StudioControl::depth,      StudioControl::smoothness, StudioControl::air,
    StudioControl::clarity,    StudioControl::limiterDrive, StudioControl::inputGain,
};

// The identifier ("monoBass"), also the control's form in the stored selection.
QString studioControlID(StudioControl control);
// The control whose identifier equals `text` exactly; none for any other text.
std::optional<StudioControl> studioControlNamed(QStringView text);
QString studioControlTitle(StudioControl control);
QString studioControlGuidance(StudioControl control);
// The amount controls whose position is the square root of the amount.
bool studioControlSquared(StudioControl control);
// The Smart section whose boundaries decide whether a Smart value is shown.
model::SmartSection studioControlSection(StudioControl control);

// The control position 0…1 of a setting value (not a number gives 0).
double studioControlNormalized(StudioControl control, double raw);
// The setting value of a position; Mono Bass in whole hertz, below 20 Hz off (0).
double studioControlRaw(StudioControl control, double position);
// The value text ("Off", "120 Hz", "25%", "-3.0 dB"), in the C locale.
QString studioControlDisplay(StudioControl control, double raw);

// The setting the control edits, as it stands in `settings`.
double studioControlValue(StudioControl control, const model::LiveSettings& settings);
// Writes the setting; Clarity keeps every field of its settings but the amount.
void writeStudioControl(StudioControl control, settings::SettingsStore& store, double raw);
// Whether the control's processing stage runs.
bool studioControlEnabled(StudioControl control, const model::LiveSettings& settings);
// The value the captured recommendation chose, none before one is captured, while the
// control's section is blocked, or when the recommendation holds no value for it.
std::optional<double> studioControlSmartRaw(StudioControl control,
                                            const std::optional<model::SmartRecommendationState>& recommendation,
                                            const settings::SmartSections& blocked);

// The stored selection: identifiers joined by "," without spaces, at most four.
struct StudioQuickSelection {
    static constexpr int MAXIMUM = 4;
    static inline const char* const DEFAULT_TEXT = "monoBass,compression,limiterDrive";
    // The pinned controls in order: pieces split at ",", only exact identifiers, no repeats,
    // the first four.
    static std::vector<StudioControl> decode(const QString& text);
    // The stored text after pinning or unpinning `control`, always in the normal form; a fifth
    // control is not pinned.
    static QString toggled(StudioControl control, const QString& text);
};

// The Smart marker position of an Impact knob (band 0 low, 1 mid, 2 high; attack or sustain):
// none while dynamics is blocked, before a recommendation, for another band or a value that is
// not finite.
std::optional<double> studioImpactReference(int band, bool sustain,
                                            const std::optional<model::SmartRecommendationState>& recommendation,
                                            const settings::SmartSections& blocked);

}  // namespace velmar::ui::studio
