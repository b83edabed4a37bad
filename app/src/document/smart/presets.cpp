// The user's levers on Smart Analysis: a style preset, a guided style, the Smart intent, the
// Smart boundaries and the Sound Context; the standard tonal EQ bands and the styles' EQ table
// they share with the Smart tonal EQ; and which on-device models the Smart controls can use.
#include <QByteArray>
#include <QSettings>

#include <algorithm>

#include "document/app_model.h"
#include "model/records/record.h"
#include "smart/adaptive_eq.h"
#include "smart/genre_families.h"
#include "smart/nn/model_locator.h"

namespace velmar::document {

namespace {

constexpr const char* PRESETS_PERMISSIONS_KEY = "velmar.smartAnalysisPermissions";
constexpr double PRESETS_STATUS_SEC = 3.2;
// The built-in styles whose curves the style EQ is made from.
constexpr const char* PRESETS_STYLE_IDS[] = {"universal", "warm",    "open",     "punchy", "bass_boost", "bright_pop",
                                             "edm_club",  "vintage", "acoustic", "lofi",   "podcast",    "loud_master"};

bool presetsIsGuidedStyle(const std::string& id) { return id == "universal" || id == "warm" || id == "open"; }

}  // namespace

std::vector<model::EQBandParam> SmartJob::defaultEQBands() { return model::defaultEQBands(); }

std::map<std::string, AppModel::PresetEQ> SmartJob::presetEQs() {
    std::map<std::string, PresetEQ> table;
    for (const char* id : PRESETS_STYLE_IDS) table.emplace(id, settings::presetEQ(id));
    return table;
}

std::vector<model::EQBandParam> SmartJob::smartAdaptiveEQBands(const model::AnalysisFocus& focus,
                                                               const std::string& presetID) const {
    const PresetEQ style = settings::presetEQ(presetID);
    return smart::smartAdaptiveEQBands(focus, smart::SmartStyleEQ{style.gains, style.hpFreq, style.lpFreq}, presetID);
}

void SmartJob::selectPreset(const std::string& id) {
    setSelectedPresetID(id);
    const auto preset = std::find_if(presets_.begin(), presets_.end(), [&](const model::Preset& p) { return p.id == id; });
    if (preset != presets_.end()) {
        std::optional<model::AnalysisFocus> focus;
        if (const std::optional<model::Analysis>& analysis = store_.analysis()) focus = model::analysisFocus(*analysis);
        const model::StereoBandWidths widths =
            settings::recommendedStereoBands(preset->widthPct.value_or(100.0), preset->bassMono, focus, id);
        store_.setWidthPct(100.0);
        store_.setWidthLowPct(widths.low);
        store_.setWidthLowMidPct(widths.lowMid);
        store_.setWidthHighMidPct(widths.highMid);
        store_.setWidthHighPct(widths.high);
        store_.setBassMono(0.0);
        store_.setDrive(preset->drive);
        store_.setSoothe(preset->soothe);
        store_.setDeMud(preset->deMud);
        store_.setDeEss(preset->deEss);
        store_.setCompression(preset->compression);
        store_.setCompressionMode(preset->compMode.value_or("glue"));
    }
    store_.setEqBands(settings::presetEQBands(settings::presetEQ(id)));
}

void SmartJob::applyGuidedStyle(const std::string& id, bool takeCheckpoint) {
    if (!presetsIsGuidedStyle(id)) return;
    if (takeCheckpoint) checkpoint();
    // The user's dynamics and stereo picture survive a guided style.
    const double compression = store_.compression();
    const std::string compressionMode = store_.compressionMode();
    const double width = store_.widthPct();
    const double low = store_.widthLowPct();
    const double lowMid = store_.widthLowMidPct();
    const double highMid = store_.widthHighMidPct();
    const double high = store_.widthHighPct();
    const double bassMono = store_.bassMono();
    selectPreset(id);
    store_.setCompression(compression);
    store_.setCompressionMode(compressionMode);
    store_.setWidthPct(width);
    store_.setWidthLowPct(low);
    store_.setWidthLowMidPct(lowMid);
    store_.setWidthHighMidPct(highMid);
    store_.setWidthHighPct(high);
    store_.setBassMono(bassMono);
    setActiveCustomPresetID(std::nullopt);
    setIsCustomPresetModified(false);
}

void SmartJob::setSmartIntent(model::SmartIntent intent, const std::optional<std::string>& preservingGuidedStyle,
                              const std::optional<model::MasterTarget>& preservingTarget) {
    if (intent == smartIntent_) return;
    setSmartIntent(intent);
    updateSessionDirtyState();
    if (inputURL_ && store_.analysis() && !isAnalyzing_ && !isInitialProcessing_) {
        analyzeAudio(std::nullopt, preservingGuidedStyle, preservingTarget);
    }
}

void SmartJob::setSmartAnalysisPermissions(const model::SmartAnalysisPermissions& permissions, SmartLever) {
    if (permissions == smartAnalysisPermissions_) return;
    setSmartAnalysisPermissions(permissions);
    try {
        const std::string text = model::encode(permissions);
        services_.preferences->setValue(PRESETS_PERMISSIONS_KEY, QByteArray::fromStdString(text));
    } catch (const std::exception&) {
        // Boundaries that cannot be written stay in memory only.
    }
    updateSessionDirtyState();
    setTransientStatus("Smart Analysis boundaries saved. Reanalyze to apply them.", PRESETS_STATUS_SEC);
}

void SmartJob::setSmartGenreGuidance(const model::SmartGenreGuidance& guidance, SmartLever) {
    const model::SmartGenreGuidance normalized = smart::normalized(guidance);
    if (normalized == smartGenreGuidance_) return;
    setSmartGenreGuidance(normalized);
    updateSessionDirtyState();
    const std::string text = normalized.primary
                                 ? "Sound Context set to " + smart::summary(normalized) + ". Recheck Analysis to apply."
                                 : std::string("Sound Context set to Auto Detect. Recheck Analysis to apply.");
    setTransientStatus(text, PRESETS_STATUS_SEC);
}

std::vector<smart::SmartModelAvailability> SmartJob::smartModelAvailability() const {
    return smart::smartModelAvailability(nn::ModelLocator::standard());
}

}  // namespace velmar::document
