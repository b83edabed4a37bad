#pragma once
// The stem Repair tab's rules as plain values: whether the draft has a passage, the state the tab
// shows (symbol, border, which controls), the Preview and Apply labels, tooltips and disabled
// reasons, and when the mains row shows. No widgets and no model: the tab and its tests read them
// alike.
#include <QString>

#include <optional>
#include <vector>

#include "model/source/stem.h"

namespace velmar::ui::studio::stems {

// A repair tool acts above this amount (De-hum's mains row shows above it too).
inline constexpr double STEM_REPAIR_ACTIVE_ABOVE = 0.005;

// Both bounds set, more than 0.02 s apart, the later one above 0 (the model's preview test).
bool stemDraftHasPassage(const model::StemRepair& draft);
// The mains row shows while the draft's De-hum amount acts.
bool stemMainsRowShown(const model::StemRepair& draft);
// The caption beside the mains choice: the advice for Auto, else the notched base and harmonics
// (8 while the draft has no options).
QString stemMainsCaption(const model::StemRepair& draft);
// A baked repair or a non-empty history.
bool stemRepaired(const model::Stem& stem);

// What the tab reads on each redraw.
struct StemRepairFacts {
    QString name;           // the stem's name as typed
    bool busy = false;      // a repair job runs on the stem
    bool engaged = false;   // at least one tool of the draft acts
    bool passage = false;   // stemDraftHasPassage
    bool repaired = false;  // stemRepaired
    bool previewing = false;  // the running preview is this stem's
    bool stoppable = false;   // busy with a process of this stem, or this stem is being previewed
    bool canApply = true;     // the repair passes are available to this tab
};

struct StemRepairLook {
    QString stateSymbol;
    bool stateAccent = false;
    // The status panel's border: none, accent 0.28 (repaired), 0.45 (previewing).
    double borderAlpha = 0.0;
    QString previewLabel;
    QString previewSymbol;  // empty while busy (a spinner shows)
    bool previewEnabled = false;
    double previewOpacity = 1.0;
    QString previewTooltip;
    bool cancelShown = false;
    bool undoShown = false;
    QString undoTooltip;
    bool revertShown = false;
    QString applyLabel;
    bool applyEnabled = false;
    double applyOpacity = 1.0;
    QString applyTooltip;
    QString applyReason;  // empty: none
    double passageOpacity = 1.0;
};
StemRepairLook stemRepairLook(const StemRepairFacts& facts);

// The status texts: the headline, the sub-line, and the scope hint (empty while no tool acts).
// `engaged` is the draft's acting tools in tool order, `summary` the draft's summary.
struct StemRepairStatusTexts {
    QString headline;
    QString subline;
    QString scopeHint;
};
// The preview's loop as "m:ss–m:ss", each end truncated to whole seconds; "the whole stem" when
// the end is not above 0.
QString stemPreviewScopeLabel(double startSec, double endSec);
// The preview takes something out: removed above -90 dBFS and less than 80 dB below the stem
// (not-a-number counts as nothing).
bool stemPreviewRemovesSomething(double removedDB, double removedBelowStemDB);
// The readouts beside the monitoring choice: the level line and the detail line.
QString stemPreviewLevelLine(double removedDB, double removedBelowStemDB, const QString& stemName);
QString stemPreviewDetailLine(bool busy, bool removesSomething, bool monitoringRemoved, const QString& scopeLabel);

StemRepairStatusTexts stemRepairStatusTexts(const StemRepairFacts& facts,
                                            const std::vector<model::StemRepairTool>& engaged,
                                            const QString& summary, int appliedCount);

}  // namespace velmar::ui::studio::stems
