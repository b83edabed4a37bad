#pragma once
// The Stems card's rules as plain values: the header's texts and chip states, the monitor pill,
// the footer's readouts and the bands a single stem owns, the row's trim readout, processing count,
// level meter mapping and tooltips, the file panels' messages, and the stem editor's tab set. No
// widgets and no model: the card and its tests read them alike.
#include <QString>

#include <optional>
#include <string>
#include <vector>

#include "model/reports/stem_report.h"
#include "model/source/stem.h"
#include "ui/main/workspace_enums.h"

namespace velmar::ui::studio::stems {

// The most stems a session holds and the fewest it keeps.
inline constexpr int MAX_STEMS = 12;
inline constexpr int MIN_STEMS = 2;
// A trim counts as adjusted beyond this many dB either way.
inline constexpr double TRIM_ADJUSTED_DB = 0.001;
// A band has a clear owner when its leading stem holds at least this share, percent.
inline constexpr double DOMINANT_SHARE = 55.0;
// The level meter's floor, dBFS (empty at and below it), and its colour steps.
inline constexpr double METER_FLOOR_DB = -60.0;
inline constexpr double METER_WARN_DB = -3.0;
inline constexpr double METER_DANGER_DB = -0.5;
inline constexpr double METER_MIN_FILL = 2.0;
// An unmonitored row is drawn at this opacity.
inline constexpr double UNMONITORED_OPACITY = 0.45;
// The trim reset button while the trim is exactly 0.
inline constexpr double RESET_OFF_OPACITY = 0.25;

// At least one trim beyond ±0.001 dB.
bool hasAdjustedStemTrims(const std::vector<model::Stem>& stems);

// "N stems  ·  summed, then mastered as one".
QString stemsTitle(int count);
// The header's help lines, in order.
const std::vector<QString>& stemsHelpLines();
// The "Add stem" chip: on for 1 to 11 stems; its tooltip is the blocked reason when there is one.
bool addStemEnabled(int count);
QString addStemTooltip(const std::optional<std::string>& blockedReason);

// The monitor pill: "Soloing N/M" with a solo anywhere, else "Monitoring N/M".
struct MonitorPillLook {
    QString text;
    QString symbol;
    QString accessibleValue;
};
MonitorPillLook monitorPillLook(bool anySoloed, int monitored, int count);

// One band a single stem owns: its label, the stem's name and its share, percent.
struct DominantBand {
    QString label;
    QString name;
    double share = 0.0;
    friend bool operator==(const DominantBand&, const DominantBand&) = default;
};
// The report's bands, in order, whose leading stem holds at least 55 %.
std::vector<DominantBand> dominantBands(const model::StemReport& report);
// "sub", "low end", "low mids", "mids", "upper mids", "presence", else "air".
QString bandLabel(const std::string& band);

// Footer readouts: "44 kHz" (the fraction dropped), "m:ss" (halves away from zero), "-0.0 dBFS",
// "62% of band".
QString sampleRateText(int hz);
QString timecode(double seconds);
QString summedPeakText(double db);
QString bandShareText(double share);
QString bandTileTooltip(const DominantBand& band);
// "N things to check" over the visible warnings (shown from two on).
QString warningsHeader(int count);

// Row readouts.
QString trimReadout(double gainDB);
// Rounded to the nearest 0.1 dB, halves away from zero: what the trim slider stores.
double quantisedTrim(double gainDB);
// Active EQ bands, plus compression above 0.01, plus a baked repair.
int processingCount(const model::Stem& stem);
QString secondLine(const model::Stem& stem, const std::optional<double>& reportPeak);
QString processingTooltip(const model::Stem& stem, bool expanded);
QString menuTooltip(const QString& name, int count);
bool removeEnabled(int count);
QString levelMeterTooltip(const model::Stem& stem);

// The level meter: fill 0..1, linear in dB from -60 to 0; colour by level; width of the fill.
enum class MeterTone { safe, warn, danger };
double meterFraction(double levelDB);
MeterTone meterTone(double levelDB);
// The fill's width in a meter `width` wide: none at 0, at least 2 points otherwise.
double meterFillWidth(double levelDB, double width);

// The file panels' texts.
QString addPanelMessage(int count);
QString replacePanelMessage(const std::optional<QString>& name);

// The stem editor's tabs: label (also the identity), symbol and the button's tooltip.
const std::vector<main::StemEditorTab>& stemEditorTabs();
QString stemEditorTabLabel(main::StemEditorTab tab);
QString stemEditorTabSymbol(main::StemEditorTab tab);
QString stemEditorTabTooltip(main::StemEditorTab tab, const QString& name);
// Exactly the five labels, case-sensitive; none for any other text.
std::optional<main::StemEditorTab> stemEditorTabFromLabel(const QString& label);

}  // namespace velmar::ui::studio::stems
