#pragma once
// The controls of one Studio section that are doing something: active, and away from their
// neutral value by more than 0.001. Each move carries what a generic row needs to show and edit
// the control without knowing which one it is. Rebuilt from the model on every call; nothing is
// cached. Writes and restores record no undo step: the caller takes the checkpoint first.
// Main thread only.
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "model/documents/studio_processor_settings.h"

namespace velmar::document {

class ModelCore;

struct StudioChangedMove {
    std::string id;  // stable within its section while the control stays listed
    std::string title;
    std::string context;
    std::optional<double> value;  // model units; absent for an on/off row
    double lower = 0.0;
    double upper = 1.0;
    double multiplier = 1.0;  // model units to display units
    std::string unit;         // "%", "dB" or "Hz"
    bool squared = false;     // position = √ of the linear fraction
    bool logarithmic = false;
    double neutral = 0.0;
    std::string status = "On";  // shown instead of a number when there is no value
    std::string resetLabel = "Reset";  // or "Bypass"
    std::function<void(ModelCore&, double)> write = [](ModelCore&, double) {};
    std::function<void(ModelCore&)> restore = [](ModelCore&) {};

    // The slider position of the value, 0…1; 0 without a finite value.
    double normalized() const;
    // The display value at a position (the scale's decode), and its decimals.
    double decoded(double position) const;
    int decimals() const;
    // The number part of the readout: the decoded position with the decimals, no unit.
    std::string number() const;
    // The value as shown: "35%", "-2.5 dB", "80 Hz", or the status without a value.
    std::string readout() const;
    // Writes the value of a slider position; a non-finite position, or a row without a value, does nothing.
    void setNormalized(double position, ModelCore& model) const;
};

namespace StudioChangedCatalog {
std::vector<StudioChangedMove> moves(model::StudioProcessor processor, const ModelCore& model);
}

}  // namespace velmar::document
