#include "ui/repair/repair_model_binding.h"

#include "document/app_model.h"
#include "playback/engine/realtime_engine.h"

namespace velmar::ui::repair {

using model::RepairTool;

main::BoundProperty repairAmountBinding(document::AppModel& model, RepairTool tool) {
    document::AppModel* m = &model;
    main::BoundProperty property;
    property.get = [m, tool] { return QVariant(m->repairAmount(tool)); };
    property.set = [m, tool](const QVariant& value) { m->setRepairAmount(tool, value.toDouble()); };
    // Any setting may hold an amount (the tuning holds four, Alignment reads two): follow them all.
    property.watch = [m](QObject* context, std::function<void()> changed) {
        return QObject::connect(&m->settings(), &settings::SettingsStore::propertyChanged, context,
                                [changed = std::move(changed)] { changed(); });
    };
    return property;
}

bool repairHasSelection(const document::AppModel& model) {
    return model.settings().repairSelectionStart().has_value() && model.settings().repairSelectionEnd().has_value();
}

RepairCardInputs repairCardInputs(const document::AppModel& model, RepairTool tool) {
    const settings::SettingsStore& s = model.settings();
    RepairCardInputs in;
    in.tool = tool;
    in.amount = model.repairAmount(tool);
    in.usable = model.canUseRepairTool(tool);
    in.rendering = model.isRepairPreviewBusy(tool);
    in.playing = model.isRepairPreviewPlaying(tool);
    in.liveUpdating = model.repairPreviewLiveUpdating() && s.repairPreviewTool() == tool;
    in.anyRepairRunning = model.isRepairing();
    in.applyingThis = in.anyRepairRunning && model.repairingTool() == tool;
    in.anyPreviewRendering = model.isRepairPreviewRendering();
    in.changesOn = s.repairDeltaTool() == tool;
    in.showingOriginal = model.repairPreviewShowingOriginal();
    in.selectionComplete = repairHasSelection(model);
    in.selectionIsWholeTrack = model.repairSelectionIsWholeTrack();
    const auto& removed = model.repairRemovedDB();
    if (const auto found = removed.find(tool); found != removed.end()) in.removedDB = found->second;
    in.loudnessMatchDB = model.repairPreviewLoudnessMatchDB();
    return in;
}

RepairTabActivityInputs repairTabActivity(const document::AppModel& model) {
    const settings::SettingsStore& s = model.settings();
    RepairTabActivityInputs in;
    for (RepairTool tool : model::regionTools()) in.amounts.emplace_back(tool, model.repairAmount(tool));
    in.artifactAnalysisCurrent = model.artifactAnalysisIsCurrent();
    in.unCompressAmount = s.unCompressAmt();
    in.hasSourceCheckReport = s.sourceCheckReport().has_value();
    in.alignFlipPolarity = s.alignFlipPolarity();
    in.alignDelaySamples = s.alignDelaySamples();
    return in;
}

void watchRepairModel(document::AppModel& model, QObject* context, const std::function<void()>& changed) {
    QObject::connect(&model, &document::AppModel::documentChanged, context, changed);
    QObject::connect(&model.settings(), &settings::SettingsStore::propertyChanged, context, changed);
    playback::RealtimeEngine& engine = model.realtimePlayer();
    QObject::connect(&engine, &playback::RealtimeEngine::playingMasteredChanged, context, changed);
    QObject::connect(&engine, &playback::RealtimeEngine::playingReferenceChanged, context, changed);
}

}  // namespace velmar::ui::repair
