#pragma once
// The door from a song load to Smart Analysis: the analysis subsystem implements it, the model
// holds it and calls it when a load asks for analysis; tests put a fake in its place.
#include <optional>
#include <string>

#include "model/documents/custom_preset_settings.h"
#include "model/processing/master_target.h"

namespace velmar::document {

class AppModel;

class SmartAnalysisRun {
public:
    virtual ~SmartAnalysisRun() = default;
    // Starts Smart Analysis of the model's loaded input (main thread). The run keeps its task
    // and engine process in the model's WorkRegistry (analysisTask, analysisProcessHandle), so
    // cancelling the session's work stops it; it writes the model's analysis state, applies the
    // suggestion, then `restoring` and the guided style when given, and ends the initial
    // processing whatever the outcome.
    virtual void analyzeAudio(AppModel& model, const std::optional<model::CustomPresetSettings>& restoring,
                              const std::optional<std::string>& preservingGuidedStyle,
                              const std::optional<model::MasterTarget>& preservingTarget) = 0;
};

}  // namespace velmar::document
