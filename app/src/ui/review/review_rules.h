#pragma once
// The decisions of the review workspace, the export-quality preview and the translation check
// that need no widget: page names and heights, when a preview is out of date, its time label and
// where Play starts, and the words and figures of each listening perspective.
#include <QString>

#include <optional>
#include <string>

#include "model/processing/setting_enums.h"
#include "playback/monitoring/headphone_setup.h"
#include "ui/tools/tool_window_store.h"

namespace velmar::ui::review {

// ---- Review workspace ----

// The selector label of a page, also its stored word ("Overview", "Full song", …).
const char* reviewPageTitle(tools::ReviewPage page);
// Exactly the five labels; none for any other text.
std::optional<tools::ReviewPage> reviewPageFromTitle(const std::string& title);
// The inline height of a page in points: the full-song page grows once its review has a
// baseline, the codec page once it has results.
int reviewPanelHeight(tools::ReviewPage page, bool songHasBaseline, bool codecHasResults);
// A render that matches the settings counts only with its report; a current full-song review
// report counts alone.
bool reviewMasterMeasured(bool exportCurrent, bool hasReport, bool hasCurrentReviewReport);

// ---- Export quality preview ----

inline constexpr double PREVIEW_END_MARGIN_S = 0.01;
inline constexpr const char* PREVIEW_SETTINGS_CHANGED = "Settings changed. Render again to hear the current master.";

// Both absent, or both present and byte-for-byte equal.
bool previewFingerprintsMatch(const std::optional<std::string>& remembered, const std::optional<std::string>& current);
// A preview that was rendered (a fingerprint is remembered) no longer matches the settings or
// the export rate (0 stands for the source rate).
bool previewIsStale(const std::optional<std::string>& renderedFingerprint, int renderedRateHz,
                    const std::optional<std::string>& currentFingerprint, model::ExportSampleRate exportRate);
// "m:ss / m:ss" from the times truncated to whole seconds; a time that is not a finite,
// non-negative number shows as 0.
QString previewTimeLabel(double positionS, double durationS);
// Where Play starts: from the top when the position is within the end margin of the end.
double previewPlayStartS(double positionS, double durationS);
// A handed-over position, kept inside the file (at most the end margin before its end).
double previewRestoredPositionS(double positionS, double durationS);
// The slider's upper end: the duration, at least the end margin.
double previewSliderMaximumS(double durationS);
// The preview file's name for a UUID text: "velmar_quality_<UUID>.wav".
std::string previewFileName(const std::string& uuid);

// ---- Translation check ----

// "Normal", "Mono", "Nearfield", "Car", "Club".
QString perspectiveName(playback::TranslationPerspective perspective);
QString perspectiveSymbol(playback::TranslationPerspective perspective);
// "YOUR MONITORING", "MONO FOLD-DOWN", else "MODELED " and the room's word in capitals.
QString perspectiveCaption(playback::TranslationPerspective perspective);
QString perspectiveQuestion(playback::TranslationPerspective perspective);
QString perspectiveDescription(playback::TranslationPerspective perspective);
// Half the spread of the graphic's two listening lines at their top, in points.
double perspectiveSpreadPt(playback::TranslationPerspective perspective);

enum class TranslationStatus { preparing, configurationError, unchanged };
inline constexpr const char* TRANSLATION_PREPARING = "Preparing this listening environment…";
inline constexpr const char* TRANSLATION_UNCHANGED = "Exports stay unchanged. Closing restores your previous monitoring setup.";
// Preparing first; a configuration error shows only while a room is heard (no perspective
// counts as normal).
TranslationStatus translationStatus(bool reconfiguring, bool hasConfigurationError,
                                    std::optional<playback::TranslationPerspective> perspective);

}  // namespace velmar::ui::review
