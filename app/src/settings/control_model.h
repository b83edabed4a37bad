#pragma once
// What a control view needs of the application model, and no more: the settings with their change
// signal to read and observe, the writes it may make (each limited to the setting's valid range,
// so a knob position outside 0…1 never reaches the live chain), the undo checkpoint it takes
// before every edit, and the Smart recommendations its knobs mark. AppModel implements it; view
// tests give the views a small fake instead. Main thread only.
#include <algorithm>
#include <cmath>
#include <optional>
#include <string>

#include "settings/settings_store.h"

namespace velmar::settings {

class ControlModel {
public:
    virtual ~ControlModel() = default;

    // The values and their change signal (propertyChanged).
    virtual const SettingsStore& settings() const = 0;
    // Records the current mastering state as one undo step; called before every edit.
    virtual void checkpoint() = 0;

    // The two compressor stages: stage 2 is `compression2` and `compressionMode2`, any other
    // stage `compression` and `compressionMode`.
    virtual void setCompressionAmount(int stage, double amount) = 0;
    virtual void setCompressionMode(int stage, const std::string& mode) = 0;
    // The Smart-recommended amount of a stage: none before any Smart Analysis, without a
    // recommendation, or while the dynamics section is blocked from Smart changes.
    virtual std::optional<double> smartCompressionAmount(int stage) const = 0;
};

// The write rules the model's setters share.
// An amount is limited to 0…1; a value that is not a number changes nothing.
inline void writeCompressionAmount(SettingsStore& store, int stage, double amount) {
    if (std::isnan(amount)) return;
    const double limited = std::clamp(amount, 0.0, 1.0);
    if (stage == 2) store.setCompression2(limited);
    else store.setCompression(limited);
}
// Only "glue" and "punchy" are modes; any other word changes nothing.
inline void writeCompressionMode(SettingsStore& store, int stage, const std::string& mode) {
    if (mode != "glue" && mode != "punchy") return;
    if (stage == 2) store.setCompressionMode2(mode);
    else store.setCompressionMode(mode);
}

}  // namespace velmar::settings
