#pragma once
// The repair panel's words, switches and colours as pure functions of plain values: the tool
// accents, the tab dots, the status group, the Restore step label, the tool card's disabled
// reason, button states and labels, its readouts and monitor line, and the advanced controls'
// labels and measurement buttons. The views read the model into these inputs and draw what they
// return; tests check the rules here without a window.
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

#include "model/processing/setting_enums.h"
#include "ui/kit/theme.h"

namespace velmar::ui::repair {

// An amount counts as set only above 0.005 (tab dots, tool-row dots, Preview and Apply): the
// model's own rule.
bool repairAmountIsSet(double amount);

// `color` with its alpha (in both schemes) replaced by `alpha`.
kit::AdaptiveColor repairFaded(const kit::AdaptiveColor& color, double alpha);
kit::AdaptiveColor repairFixed(const kit::Rgba& color);
// The colour `t` of the way from `from` to `to` (0 `from`, 1 `to`), channel by channel in each
// scheme: the in-between colours of an animated ink.
kit::AdaptiveColor repairBlend(const kit::AdaptiveColor& from, const kit::AdaptiveColor& to, double t);

// The colour that marks a tool on its card and in the history.
kit::AdaptiveColor repairToolAccent(model::RepairTool tool);

// ---- The panel ----

QString repairTabLabel(model::RepairTab tab);
QString repairTabSymbol(model::RepairTab tab);
QString repairTabTooltip(model::RepairTab tab);
// The eight lines of the panel's info button.
QStringList repairInfoLines();

// What the tab dots depend on.
struct RepairTabActivityInputs {
    // The amount of each region tool (deCrackle … deReverb); other tools are ignored.
    std::vector<std::pair<model::RepairTool, double>> amounts;
    bool artifactAnalysisCurrent = false;
    double unCompressAmount = 0.0;
    bool hasSourceCheckReport = false;
    bool alignFlipPolarity = false;
    double alignDelaySamples = 0.0;
};
// Whether a tab has something set up.
bool repairTabIsActive(model::RepairTab tab, const RepairTabActivityInputs& in);
// The green dot: active and not the selected tab.
bool repairTabShowsDot(model::RepairTab tab, model::RepairTab selected, const RepairTabActivityInputs& in);

// The status group's items, left to right: "PREVIEW", "REPAIRED", "Undo", "Revert All", each
// present only under its condition.
QStringList repairStatusItems(bool previewActive, bool hasAppliedRepairs, bool canUndoRepair);

// The unavailable panel's explanation.
QString repairUnavailableExplanation(bool playingReference);

// ---- The Restore steps ----

enum class RepairStepTone { dim, ready, previewing };
struct RepairStepLabel {
    QString text;
    QString symbol;
    RepairStepTone tone = RepairStepTone::dim;
};
// `previewTool` is the previewed tool only while a preview is active (none otherwise).
RepairStepLabel repairStepLabel(bool hasSelection, std::optional<model::RepairTool> previewTool);
// The tool rows, in order.
std::vector<model::RepairTool> repairMainTools();
std::vector<model::RepairTool> repairSpecialistTools();
// The sparse-passage note under the card for Mouth De-click and De-Reverb.
bool repairShowsSparseNote(model::RepairTool tool);
inline const QString REPAIR_SPARSE_NOTE = QStringLiteral(
    "For exposed defects in a sparse passage. Check that sustain and intentional ambience are preserved.");
// A tool row's mark: the speaker while its preview plays, else a dot with a set amount.
enum class RepairRowMark { none, dot, speaker };
RepairRowMark repairRowMark(bool previewPlayingThis, double amount);

// ---- The tool card ----

// The tools that always work on the whole song and never ask for a selection.
bool repairToolIsWholeSong(model::RepairTool tool);
// The six tools with an advanced-controls popover.
bool repairToolHasAdvancedControls(model::RepairTool tool);
QString repairScopeHint(model::RepairTool tool);

// Everything one card derives from the model.
struct RepairCardInputs {
    model::RepairTool tool = model::RepairTool::deClick;
    double amount = 0.0;
    bool usable = false;            // the model's canUseRepairTool
    bool rendering = false;         // a preview clip of this tool is being rendered
    bool playing = false;           // this tool's audition plays
    bool liveUpdating = false;      // the playing audition of this tool is re-rendering
    bool anyRepairRunning = false;  // an apply runs (any tool)
    bool applyingThis = false;
    bool anyPreviewRendering = false;
    bool changesOn = false;         // the repair delta is this tool
    bool showingOriginal = false;   // the audition plays the unprocessed clip
    bool selectionComplete = false;  // both selection ends are set
    bool selectionIsWholeTrack = false;
    std::optional<double> removedDB;            // the tool's last removed level
    std::optional<double> loudnessMatchDB;      // the preview's level match
};
bool repairCardWholeTrack(const RepairCardInputs& in);
// "whole track" or "selection".
QString repairScopeWord(const RepairCardInputs& in);
// The first reason that holds, or none.
std::optional<QString> repairDisabledReason(const RepairCardInputs& in);
bool repairPreviewEnabled(const RepairCardInputs& in);
bool repairApplyEnabled(const RepairCardInputs& in);

struct RepairPreviewLabel {
    bool spinner = false;
    QString symbol;  // empty with the spinner
    QString text;
};
RepairPreviewLabel repairPreviewLabel(const RepairCardInputs& in);
inline const QString REPAIR_PREVIEW_TIP = QStringLiteral(
    "Loops the selection (+ short pre-roll) through this tool alone, at your master\u2019s loudness so it isn\u2019t "
    "jarringly quiet. Leave it running and turn the knob: the audition re-renders and crossfades in at the same "
    "spot, so you can find the amount by ear. Pair it with Changes to hear only what is being taken out.");
QString repairPreviewTooltip(const RepairCardInputs& in);
QString repairApplyTooltip(const RepairCardInputs& in);
QString repairApplyAccessibleName(const RepairCardInputs& in);

// What the line under the buttons shows.
enum class RepairMonitorLine { nothing, segments, removedLevel };
RepairMonitorLine repairMonitorLine(const RepairCardInputs& in);
// "No change detected" at −119 dB or lower, else "Removed %.0f dB".
QString repairRemovedLevelText(double removedDB);
// "Level matched %+0.1f dB": only for Uncompress, while playing, with a reported match.
std::optional<QString> repairLevelMatchedText(const RepairCardInputs& in);
enum class RepairMonitorSegment { original, repaired, changes };
bool repairMonitorSegmentActive(RepairMonitorSegment segment, const RepairCardInputs& in);

// The card's outline and header dot.
kit::AdaptiveColor repairCardBorder(const RepairCardInputs& in);
kit::AdaptiveColor repairCardDot(const RepairCardInputs& in);

// ---- The advanced controls ----

// The frequency-bias character label of De-click or De-crackle.
QString repairFreqBiasLabel(model::RepairTool tool, double bias);
QString repairFreqBiasTooltip(model::RepairTool tool);
// "HARMONICS  ·  <count>".
QString repairHarmonicsHeader(int count);
// The De-clip detection banner's explanation for a detection, the threshold kept within −6…0.
QString repairClipDetectedExplanation(double thresholdDB);
// `value` with `decimals` places (the C locale's figures, a "+" before a non-negative value when
// `signed`) and `suffix`.
QString repairFigure(double value, int decimals, const QString& suffix = {}, bool withSign = false);

// "Learn Noise" (De-noise) and "Detect" (De-clip).
enum class RepairMeasureButton { learnNoise, detectClip };
struct RepairMeasureLook {
    bool enabled = false;
    QString title;
    QString tooltip;
    std::optional<QString> reason;
};
RepairMeasureLook repairMeasureLook(RepairMeasureButton button, bool hasAudio, bool busy);

}  // namespace velmar::ui::repair
