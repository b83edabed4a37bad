// The model's operations on settings that change together (the colour saturator, the
// Smoothness starting points and focus) and the move to the latest processing revision. The
// clamps and orders are the settings library's; the model adds its undo history.
#include "document/app_model.h"

namespace velmar::document {

namespace {

constexpr int SETTING_OPERATIONS_LATEST_REVISION = 3;
constexpr double SETTING_OPERATIONS_STATUS_SEC = 3.2;

}  // namespace

void ModelCore::setSaturatorMultiband(bool on) { settings::setSaturatorMultiband(store_, on, [this] { checkpoint(); }); }

void ModelCore::withSaturatorBand(int index, const std::function<void(model::SaturatorBandSettings&)>& edit) {
    settings::withSaturatorBand(store_, index, edit);
}

settings::SaturatorBandBinding ModelCore::saturatorBinding(int index, double model::SaturatorBandSettings::*field,
                                                          double fallback) {
    return settings::saturatorBinding(store_, index, field, fallback);
}

std::optional<int> ModelCore::saturatorSoloIndex() const { return settings::saturatorSoloIndex(store_); }

void ModelCore::setSaturatorCrossovers(double low, double high) { settings::setSaturatorCrossovers(store_, low, high); }

void ModelCore::applySoothePreset(const std::string& id) {
    settings::applySoothePreset(store_, id, [this] { checkpoint(); });
}

std::optional<std::string> ModelCore::matchingSootheStartingPointId() const {
    const auto id = settings::matchingSootheStartingPointId(store_);
    if (!id) return std::nullopt;
    return std::string(*id);
}

void ModelCore::setSootheFocus(double low, double high) { settings::setSootheFocus(store_, low, high); }

bool ModelCore::canUpgradeProcessing() const {
    return inputURL_.has_value() && store_.processingRevision() <= 2 && !isWorking_ && !isExporting_;
}

void ModelCore::upgradeProcessing() {
    if (!canUpgradeProcessing()) return;
    checkpoint();
    store_.setProcessingRevision(SETTING_OPERATIONS_LATEST_REVISION);
    passageMatch_.invalidate(*passagePlayer_);
    scheduleAutomaticMaster();
    // At once rather than on the next pass: while playing, the live engine takes the new
    // revision behind its monitor fade.
    syncRTParams();
    setTransientStatus("Latest processing enabled. Compare by ear; Undo restores the previous sound.",
                       SETTING_OPERATIONS_STATUS_SEC);
}

}  // namespace velmar::document
