// The Low-End Leveler's auto detect on the model: the leveler's settings from the analysis and
// its suggestion, as one undo step. The leveler's own switch stays as the user set it; an
// amount of 0 makes it inaudible.
#include "document/app_model.h"
#include "settings/analysis_assists.h"

namespace velmar::document {

namespace {

constexpr double LOW_END_LEVELER_STATUS_SEC = 3.2;

}  // namespace

void SmartJob::autoDetectLowEndLeveler() {
    const std::optional<model::Analysis>& analysis = store_.analysis();
    if (!analysis) {
        setTransientStatus("Run Smart Analysis before using Low-End Auto Detect.", LOW_END_LEVELER_STATUS_SEC);
        return;
    }
    const settings::LowEndLevelerChoice choice = settings::lowEndLevelerChoice(*analysis);
    checkpoint();
    store_.setBassControlAmount(choice.amount);
    store_.setBassControlFreq(choice.freqHz);
    store_.setBassControlMaxReductionDB(choice.maxReductionDB);
    store_.setBassControlResponse(choice.response);
    // Ends the leveler's audition with its target, so its chip starts it afresh.
    if (store_.bassControlDeltaListen()) clearRealtimeDeltaAudition();
    setTransientStatus(choice.amount > settings::ADAPTIVE_BALANCE_IDLE_AMOUNT
                           ? "Auto-detected Low-End Leveler settings."
                           : "Low end is already consistent; the Leveler remains off.",
                       LOW_END_LEVELER_STATUS_SEC);
}

}  // namespace velmar::document
