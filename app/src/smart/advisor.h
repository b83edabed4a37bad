#pragma once
// The on-device refinement of the engine's analysis, after the music-context model has run and
// before the suggestion reaches the controls. Three optional layers over the engine's rules: the
// mastering advisor model (bounded nudges that count only when it is confident), the
// music-context rules, and local personalization. The result says in `ai_advisory` which layer
// decided, how confident it was and whether anything changed.
//
// The advisor model is the `.vnn` file "VelmarMasteringAdvisor": input "features", the 35
// unscaled feature values (shape [1, 35]); one output whose name lists the names it carries,
// separated by commas (for example "confidence,smoothness_delta,color_delta"), its values shared
// out evenly among them in that order. Names it may carry: "confidence" (required) and the seven
// deltas "smoothness_delta", "color_delta", "low_width_delta", "low_mid_width_delta",
// "high_mid_width_delta", "high_width_delta", "bass_mono_delta" (0 when missing). A named output
// counts as a number only when it holds exactly one value; a 32-bit value reads as the double its
// shortest decimal text names (an output of 0.65 is 0.65, not the float just below it). No such
// model is installed by default, and everything runs on the rules alone without it.
//
// Threads: `enhance` touches no shared state but the personalization file, read under the store's
// lock for the lookup only; it is slow (the model is loaded anew on every call): call it off the
// main thread.
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "model/reports/analysis.h"
#include "model/reports/smart_context.h"
#include "model/reports/smart_genre_guidance.h"
#include "smart/advisor_features.h"
#include "smart/nn/model_locator.h"
#include "smart/personalization_store.h"
#include "smart/recommendation_policy.h"

namespace velmar::smart {

class SmartAIAdvisor {
public:
    static constexpr const char* INPUT_NAME = "features";

    // The named outputs of one prediction.
    using Outputs = std::map<std::string, std::vector<double>>;

    // `models` is searched for the advisor model; `personalization` is the store whose switch and
    // examples the last layer uses (none: that layer never runs).
    SmartAIAdvisor(nn::ModelLocator models, std::optional<SmartPersonalizationStore> personalization);
    // The installed models and the user's personalization file, with the switch in `preferences`.
    static SmartAIAdvisor standard(const QSettings& preferences);

    // The analysis with its music context (cleared when none is given), the genre tone target
    // where one applies, the refined suggestion and its advisory. Never fails.
    model::Analysis enhance(const model::Analysis& analysis, const std::optional<model::MusicContext>& musicContext,
                            const model::SmartGenreGuidance& genreGuidance) const;

    // The advisor model's adjustment for these features; nothing without a usable model, when the
    // prediction fails or when it gives no "confidence".
    std::optional<SmartAIAdjustment> prediction(const SmartAIAnalysisFeatures& features) const;

    // One output as a number: present with exactly one value; otherwise nothing.
    static std::optional<double> number(const std::string& name, const Outputs& outputs);
    // The adjustment the outputs hold; nothing without a "confidence" number.
    static std::optional<SmartAIAdjustment> adjustment(const Outputs& outputs);
    // The named outputs of a model's output vector; empty when its name or size does not fit.
    static Outputs outputs(const std::string& outputName, const std::vector<float>& values);

    // The engine's analysis text with the refined analysis written over it: every key the analysis
    // and its suggestion know takes the refined value (or goes when the refined one is absent);
    // keys they do not know stay as the engine wrote them. Throws model::DecodeError when
    // `engineText` is not a JSON object and model::EncodeError when `refined` cannot be written.
    static std::string refinedText(const std::string& engineText, const model::Analysis& refined);

private:
    nn::ModelLocator models_;
    std::optional<SmartPersonalizationStore> personalization_;
};

}  // namespace velmar::smart
