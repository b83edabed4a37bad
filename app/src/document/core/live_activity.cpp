// What the views present of the live state: delta listening (one processor's difference at a
// time), the notice about the export master and its identity, whether the export master is
// being prepared, and the active custom preset with its modified flag.
#include <algorithm>
#include <string>

#include "document/app_model.h"
#include "model/documents/custom_preset_match.h"
#include "settings/suggestion_apply.h"

namespace velmar::document {

namespace {

// An amount at or below this counts as off for a delta.
constexpr double LIVE_ACTIVITY_DELTA_FLOOR = 0.005;

const char* liveActivityKindName(LiveActivityToast::Kind kind) {
    switch (kind) {
    case LiveActivityToast::Kind::progress:
        return "progress";
    case LiveActivityToast::Kind::success:
        return "success";
    case LiveActivityToast::Kind::info:
        return "info";
    case LiveActivityToast::Kind::warning:
        return "warning";
    }
    return "info";
}

bool liveActivityStartsWith(const std::string& text, const char* prefix) { return text.rfind(prefix, 0) == 0; }

}  // namespace

void ModelCore::clearRealtimeDeltaAudition() {
    store_.setAuditionTarget(model::AuditionTarget::none);
    store_.setColorDeltaListen(false);
    store_.setClarityDeltaListen(false);
    store_.setSootheDeltaListen(false);
    store_.setAirDeltaListen(false);
    store_.setDynEqDeltaListen(false);
    store_.setBassControlDeltaListen(false);
    store_.setResonanceListenID(std::nullopt);
}

void ModelCore::toggleRealtimeDelta(model::AuditionTarget target) {
    using model::AuditionTarget;
    const auto above = [](double amount) { return amount > LIVE_ACTIVITY_DELTA_FLOOR; };
    const AuditionTarget previous = store_.auditionTarget();
    clearRealtimeDeltaAudition();
    if (previous == target) return;
    switch (target) {
    case AuditionTarget::dynamicEQ: {
        const double amounts[] = {store_.dynEqLowAmt(),      store_.dynEqLowMidAmt(),  store_.dynEqMidAmt(),
                                  store_.dynEqPresenceAmt(), store_.dynEqHighMidAmt(), store_.dynEqHighAmt()};
        if (!store_.toneEnabled() || std::none_of(std::begin(amounts), std::end(amounts), above)) return;
        store_.setDynEqDeltaListen(true);
        store_.setDynEqSoloBand(std::nullopt);
        break;
    }
    case AuditionTarget::color:
        if (!store_.colorEnabled() || !above(store_.drive())) return;
        store_.setColorDeltaListen(true);
        break;
    case AuditionTarget::smoothness:
        if (!store_.characterEnabled() || !above(store_.soothe())) return;
        store_.setSootheDeltaListen(true);
        store_.setSootheSoloBand(std::nullopt);
        break;
    case AuditionTarget::clarity:
        if (!store_.characterEnabled() || !store_.clarity().enabled || !above(store_.clarity().amount)) return;
        store_.setClarityDeltaListen(true);
        break;
    case AuditionTarget::air:
        if (!store_.characterEnabled() || !above(store_.air())) return;
        store_.setAirDeltaListen(true);
        break;
    case AuditionTarget::bassControl:
        if (!store_.dynamicsEnabled() || !above(store_.bassControlAmount())) return;
        store_.setBassControlDeltaListen(true);
        break;
    default:
        // Only six processors have a delta; any other target just ends the audition.
        return;
    }
    store_.setAuditionTarget(target);
}

bool ModelCore::isPreparingExportMaster() const {
    return inputURL_.has_value() && !isAnalyzing_ && !isInitialProcessing_ && !isSummingStems_ && !isExporting_ &&
           !isExportCurrent_ && isWorking_;
}

std::optional<LiveActivityToast> ModelCore::liveActivityToast() const {
    using Kind = LiveActivityToast::Kind;
    if (exportSuccessMessage_ && !exportSuccessMessage_->empty()) {
        LiveActivityToast toast;
        toast.kind = exportQualityWarning_ ? Kind::warning : Kind::success;
        toast.title = *exportSuccessMessage_;
        toast.detail = exportQualityWarning_;
        return toast;
    }
    if (isExporting_) {
        LiveActivityToast toast;
        toast.kind = Kind::progress;
        toast.title = exportStage_.empty() ? std::string("Exporting master\u2026") : exportStage_;
        const std::string& label = exportFormatLabel_;
        const std::string& file = exportFileName_;
        if (!label.empty() && !file.empty()) {
            toast.detail = label + " \u00B7 " + file;
        } else if (!label.empty()) {
            toast.detail = label;
        } else if (!file.empty()) {
            toast.detail = file;
        }
        toast.progress = exportProgress_;
        toast.showsCancel = true;
        return toast;
    }
    if (isPreparingExportMaster()) {
        LiveActivityToast toast;
        toast.kind = Kind::progress;
        if (!masteredURL_) {
            toast.title = "Preparing export master\u2026";
            toast.detail = "Settings restored. Live monitoring is ready.";
        } else if (liveActivityStartsWith(status_, "Preparing") || liveActivityStartsWith(status_, "Updating") ||
                   liveActivityStartsWith(status_, "Master changes") || liveActivityStartsWith(status_, "Export update")) {
            toast.title = status_;
        } else {
            toast.title = "Updating export master\u2026";
        }
        return toast;
    }
    return std::nullopt;
}

std::string ModelCore::liveActivityToastIdentity() const {
    const std::optional<LiveActivityToast> toast = liveActivityToast();
    if (!toast) return "none";
    return std::string(liveActivityKindName(toast->kind)) + "-" + toast->title + "-" + (toast->showsCancel ? "true" : "false");
}

std::optional<model::CustomPreset> ModelCore::activeCustomPreset() const {
    if (!activeCustomPresetID_) return std::nullopt;
    const auto found = std::find_if(customPresets_.begin(), customPresets_.end(),
                                    [&](const model::CustomPreset& p) { return p.id == *activeCustomPresetID_; });
    if (found == customPresets_.end()) return std::nullopt;
    return *found;
}

void ModelCore::updateActiveCustomPresetState() {
    // An active id that names no stored preset leaves the flag as it is.
    const std::optional<model::CustomPreset> preset = activeCustomPreset();
    if (!preset) return;
    setIsCustomPresetModified(!model::customPresetSettingsMatch(model().currentCustomPresetSettings(), preset->settings));
}

}  // namespace velmar::document
