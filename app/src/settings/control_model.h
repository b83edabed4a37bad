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

// Which fade a fade control edits: the fade-in (`fadeIn`, `fadeInShape`) or the fade-out.
enum class FadeEnd { in, out };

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

    // Fade and trim controls: a fade's length in seconds and its curve in −1…1.
    virtual void setFadeLength(FadeEnd end, double seconds) = 0;
    virtual void setFadeShape(FadeEnd end, double shape) = 0;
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

// A fade length is never negative; a value that is not finite changes nothing.
inline void writeFadeLength(SettingsStore& store, FadeEnd end, double seconds) {
    if (!std::isfinite(seconds)) return;
    const double limited = std::max(seconds, 0.0);
    if (end == FadeEnd::in) store.setFadeIn(limited);
    else store.setFadeOut(limited);
}
// A curve is limited to −1…1; a value that is not finite changes nothing.
inline void writeFadeShape(SettingsStore& store, FadeEnd end, double shape) {
    if (!std::isfinite(shape)) return;
    const double limited = std::clamp(shape, -1.0, 1.0);
    if (end == FadeEnd::in) store.setFadeInShape(limited);
    else store.setFadeOutShape(limited);
}

}  // namespace velmar::settings
