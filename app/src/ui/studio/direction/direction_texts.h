#pragma once
// The Direction tab's words and figures, computed from the live settings, the analysis and the
// model's flags alone so that the card, the hero, the two popovers and the preset controls only
// lay them out. Every figure is written with a decimal point whatever the process locale, and a
// setting that is not a finite number reads "—" rather than a made-up figure.
#include <QString>
#include <QStringList>

#include <optional>
#include <string>
#include <vector>

#include "model/documents/custom_preset.h"
#include "model/documents/smart_recommendation_state.h"
#include "model/processing/live_settings.h"
#include "model/processing/preset.h"
#include "model/reports/analysis.h"
#include "model/reports/smart_genre_guidance.h"
#include "model/reports/suggestion.h"

namespace velmar::ui::studio::direction {

// How sure Smart is, as the card names it; the borders 0.72 and 0.46 belong to the higher level.
enum class ConfidenceLevel { high, moderate, exploratory };
ConfidenceLevel confidenceLevel(double confidence);
QString confidenceWord(ConfidenceLevel level);  // "High", "Moderate", "Exploratory"

// A family's probability as the profile box shows it: the whole percent (halves away from zero)
// and the share of the bar's track, kept within 0...1.
int probabilityPercent(double probability);
double probabilityBarFraction(double probability);

// The value to the nearest whole number, halves away from zero; "—" when not finite.
QString wholeNumber(double value);
// `value` with `decimals` places, rounded like printf's "%.*f" ("%+.*f" with `forceSign`); "—" when
// not finite.
QString fixed(double value, int decimals, bool forceSign = false);

// One labelled value of a tile's facts block.
struct SettingFact {
    QString label;
    QString value;
    friend bool operator==(const SettingFact&, const SettingFact&) = default;
};
struct SettingReadout {
    QString title;  // empty for the sections without a readout
    std::vector<SettingFact> facts;
};

// The tiles' texts. `analysed` tells whether the document has an analysis.
QString toneSummary(const model::LiveSettings& settings, bool analysed);
QString toneDetail(const model::LiveSettings& settings, bool analysed);
// `correlation`: the analysis' decision focus's when it has one, else the whole analysis'; none
// without an analysis.
QString stereoSummary(const model::LiveSettings& settings, std::optional<double> correlation);
std::optional<double> stereoCorrelation(const std::optional<model::Analysis>& analysis);
QStringList dynamicsActiveNames(const model::LiveSettings& settings);
QString dynamicsSummary(const model::LiveSettings& settings);
QString dynamicsDetail(const model::LiveSettings& settings);
// "+1.5 dB in · Too Hot": the input gain and the input state's label capitalised word by word.
QString loudnessDetail(double inputGainDB, const QString& inputStateLabel);
SettingReadout settingReadout(model::SmartSection section, const model::LiveSettings& settings);

// The grid of the four tiles: two wide columns with facts in a wide window, else four without.
struct TileGridShape {
    int columns = 4;
    bool showsFacts = false;
};
TileGridShape tileGridShape(bool wideWindow);

// The hero's words and which actions it offers.
struct HeroInputs {
    bool analysed = false;
    bool hasSmartChanges = false;
    bool analyzing = false;          // Smart Analysis runs
    bool initialProcessing = false;  // the first processing of a loaded song runs
};
struct HeroState {
    QString subtitle;
    bool showsRevert = false;  // "Revert to Smart", at the head of the row
    QString analyseTitle;
    QString analyseSymbol;
    bool analyseIsPrimary = false;
    bool analyseEnabled = true;
    QString analyseTip;
    bool intentsEnabled = true;
};
HeroState heroState(const HeroInputs& inputs);
QString intentLabel(model::SmartIntent intent);
// The intent button's tooltip: the lock reason while Smart is busy, else the intent's own line.
QString intentTip(model::SmartIntent intent, bool locked);
inline const QString INTENT_LOCKED = QStringLiteral("Intent is locked while Smart Analysis is running.");
inline const QString ANALYSIS_RUNNING = QStringLiteral("Smart Analysis is still running.");
// The boundaries popover: "Allow all" is offered unless all eight fields are on, and sets them all.
bool allowAllEnabled(const model::SmartAnalysisPermissions& permissions);

// The Sound Context a tap on `family` asks for, from the current one.
model::SmartGenreGuidance guidanceAfterTapping(const model::SmartGenreGuidance& current,
                                               model::MusicGenreFamily family);
struct ContextApplyState {
    QString title;
    bool enabled = true;
    QString tip;
    QString disabledReason;  // empty when enabled
};
ContextApplyState contextApplyState(bool hasInput, bool busy, bool analysed);

// The name the save sheet proposes: the active custom preset's, else the selected style preset's
// label + " Preset", else "Mastering Preset".
QString suggestedCustomPresetName(const std::optional<model::CustomPreset>& active,
                                  const std::vector<model::Preset>& presets, const std::string& selectedPresetID);

}  // namespace velmar::ui::studio::direction
