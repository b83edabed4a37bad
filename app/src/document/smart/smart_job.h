#pragma once
// Smart Analysis and what follows it: the run and its cancels, presets, guided styles, intent,
// boundaries and Sound Context, apply and tracking of the Smart baseline, the advisor, the
// analysis assists and the Smart check's changes.
// One part of the façade `AppModel` (document/app_model.h), which inherits it: its members are
// called on the model under these names. Its member functions are defined in this folder; what
// they need of other jobs they reach through `model()`.
#include "document/core/model_core.h"

namespace velmar::document {

class SmartJob : public virtual ModelCore {
public:
    // A review may start now: an analysed song is loaded and nothing runs: no analysis, first
    // processing, export, repair, stem summing, other work or Smart check (smart/smart_verification.cpp).
    bool canReviewFullSong() const;
    // The Dynamic EQ as one value, and putting such a value back (a malformed one: nothing; no
    // undo step, no status).
    model::DynamicEQProfile currentDynamicEQProfile() const;
    void restoreDynamicEQProfile(const model::DynamicEQProfile& profile);
    // Turns Adaptive Balance on from the analysis, or off with the previous Dynamic EQ back; one
    // undo step when anything changes, and a status line either way.
    void toggleAdaptiveBalance();
    // Sets the Low-End Leveler from the analysis and its suggestion; one undo step.
    void autoDetectLowEndLeveler();
    // The analysis's suggestion; none without an analysis or a suggestion.
    std::optional<model::Suggestion> suggestion() const;
    // Sets every processing control from the suggestion, keeps the sections Smart may not change
    // and records the result as the Smart baseline. Not silent: one undo step, "Applied Smart
    // settings." and the apply highlight. Nothing at all without a suggestion.
    void applySuggestion(bool silent);
    // The current settings become the Smart baseline; nothing differs from it then.
    void captureSmartRecommendationState();
    bool hasCapturedSmartRecommendation() const { return smartRecommendationState_.has_value(); }
    // Whether a section differs from the baseline beyond tolerance (never a blocked one).
    bool smartSectionDiffers(model::SmartSection section) const;
    // The apply highlight: smartApplyFlash on now, off 0.32 s later (a later call does not extend it).
    void flashSmartApply();
    // Every recorded control, or one section's, back to the baseline; one undo step. Nothing
    // without a baseline.
    void revertToSmartRecommendation();
    void revertSectionToSmart(model::SmartSection section);
    // The Stereo section's confirmed reset: every width neutral, stereo detail off.
    void resetStereoBands();
    // The baseline as a session keeps it (smartRecommendationJSON), none without one.
    std::optional<std::string> smartRecommendationJSON() const;
    // A restored session's stored baseline: installed and compared at once when it reads; else,
    // when the analysis has a suggestion and no baseline is held, the restored settings become it.
    void restoreSmartRecommendation(const std::optional<std::string>& storedJSON);
    // After a completed export: learns how the exported settings differ from the Smart baseline,
    // under the song's signature (its music context, without the user's Sound Context). Nothing
    // with personalization off here, without a change since Smart, or without an analysis and a
    // baseline; the store applies its own switch and thresholds. Main thread; never fails.
    void recordSmartPersonalizationAfterExport();
    // Starts Smart Analysis of the loaded song through the model's Smart Analysis service (none:
    // nothing happens). Main thread; returns at once.
    void analyzeAudio(const std::optional<model::CustomPresetSettings>& restoring = std::nullopt,
                      const std::optional<std::string>& preservingGuidedStyle = std::nullopt,
                      const std::optional<model::MasterTarget>& preservingTarget = std::nullopt);
    // The run itself, as the standard service starts it: the engine's analysis, the music context
    // and the source checks, the advisor, then every control from the result. Refused without a
    // song, without an engine and while a run (or its settling) is in progress.
    void runSmartAnalysis(const std::optional<model::CustomPresetSettings>& restoring,
                          const std::optional<std::string>& preservingGuidedStyle,
                          const std::optional<model::MasterTarget>& preservingTarget);
    // Whether Smart Analysis can run here at all: an engine and a Smart Analysis service.
    bool canRunSmartAnalysis() const { return engine_ && services_.smartAnalysis; }
    // Ends the running state: not analysing, progress timer, task and process handle cleared.
    void finishAnalyze();
    // Stops a running analysis; "Analysis cancelled." unless `quiet`. Nothing when none runs.
    void cancelAnalyze(bool quiet);
    // Stops what the first processing after an import is doing (analysis or render) and, when it
    // was that first processing, returns to the import screen.
    void cancelInitialProcessing();
    // "Gentle", "Balanced" or "Bold".
    static std::string smartIntentLabel(model::SmartIntent intent);
    // The fingerprint of what Compare strengths renders: the full-song review identity and the
    // normalised Sound Context, as sorted-key JSON of their Base64 texts; none without a song or
    // on any failure (smart/smart_comparison.cpp).
    std::optional<std::string> smartComparisonIdentity() const;
    // How Compare strengths refines one intent's analysis as Smart Analysis refines its own (the
    // music context, then the advisor under the Sound Context of this moment). Safe to run on a
    // worker thread; reads nothing of the model there.
    std::function<model::Analysis(const model::Analysis&, const std::string&)> smartComparisonRefiner() const;
    // The levers: a style preset, a guided style ("universal", "warm", "open"), the Smart intent
    // (re-analyses an analysed song when nothing processes), the Smart boundaries (stored) and the
    // Sound Context. The last two carry SmartLever::user to tell them from the plain setters,
    // which only store the value.
    using PresetEQ = settings::PresetEQ;
    enum class SmartLever { user };
    static std::vector<model::EQBandParam> defaultEQBands();
    static std::map<std::string, PresetEQ> presetEQs();
    void selectPreset(const std::string& id);
    void applyGuidedStyle(const std::string& id, bool takeCheckpoint);
    // The plain setters of the same names only store the value.
    using ModelCore::setSmartAnalysisPermissions;
    using ModelCore::setSmartGenreGuidance;
    using ModelCore::setSmartIntent;
    void setSmartIntent(model::SmartIntent intent, const std::optional<std::string>& preservingGuidedStyle,
                        const std::optional<model::MasterTarget>& preservingTarget);
    void setSmartAnalysisPermissions(const model::SmartAnalysisPermissions& permissions, SmartLever);
    void setSmartGenreGuidance(const model::SmartGenreGuidance& guidance, SmartLever);
    // Each on-device model Smart Analysis can use: installed, or the reason its controls show.
    std::vector<smart::SmartModelAvailability> smartModelAvailability() const;
private:
    struct SmartRun;
    struct SmartRunResult;
    bool isCurrentSmartRun(const SmartRun& run);
    void smartAnalysisTick(const std::shared_ptr<SmartRun>& run);
    void applySmartAnalysis(const std::shared_ptr<SmartRun>& run, SmartRunResult result);
    void settleSmartAnalysis(const std::shared_ptr<SmartRun>& run);
    void failSmartAnalysis(const std::shared_ptr<SmartRun>& run, const std::string& description);
    std::shared_ptr<SmartRun> smartRun_;  // the latest run, told to stop when cancelled
public:
    // A checked Smart change in one undo step: the review cancelled, a checkpoint, the settings,
    // the dirty state, the drawn master and "Applied <title>. Undo restores your previous
    // settings." for 3.2 s. False, with nothing changed, when the change would change nothing.
    bool applySmartCheckChange(const std::string& key, double value, const settings::SmartCheckValues& values,
                               const settings::SmartCheckAdaptiveProposal& proposal, const std::string& title);
public:
    // Steps of the shared part (document/core/model_core.h) that this job fills.
    // What a run stops, starts and reads of its neighbours (their subsystems fill them).
    // The full-song review and the Smart check stop as an analysis begins (smart/smart_verification.cpp).
    void cancelReviewAndSmartCheck() override;
    // The Smart check of a fresh analysis' settings (smart/smart_verification.cpp).
    void startSmartCheck() override;
    // Smart tracking (smart/smart_tracking.cpp, core/live_activity.cpp).
    void updateSmartRecommendationChangeState() override;
    void clearSmartRecommendation() override;
    // The eight tonal bands Smart Analysis proposes for a focus and a style without a tonal plan
    // (the Smart tonal EQ, smart/presets.cpp).
    std::vector<model::EQBandParam> smartAdaptiveEQBands(const model::AnalysisFocus& focus,
                                                                 const std::string& presetID) const override;
};

}  // namespace velmar::document
