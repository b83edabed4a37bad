#include "smart/advisor.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <mutex>
#include <span>
#include <string_view>

#include "model/records/json_io.h"
#include "model/reports/genre_tone_target.h"
#include "smart/genre_probabilities.h"
#include "smart/nn/model.h"

namespace velmar::smart {

namespace {

constexpr std::array<std::string_view, 7> ADVISOR_DELTA_NAMES = {
    "smoothness_delta",   "color_delta",        "low_width_delta", "low_mid_width_delta",
    "high_mid_width_delta", "high_width_delta", "bass_mono_delta",
};

// A 32-bit model output as the double its shortest decimal text names, so an output of 0.65
// reads as 0.65 and not as the float just below it.
double advisorWidened(float value) {
    std::array<char, 32> text{};
    const auto written = std::to_chars(text.data(), text.data() + text.size(), value);
    double out = static_cast<double>(value);
    if (written.ec == std::errc()) std::from_chars(text.data(), written.ptr, out);
    return out;
}

// Writes the refined value of every known key over `target`, leaving unknown keys alone.
void advisorOverlay(model::Json& target, const model::Json& refined, const std::vector<std::string_view>& keys) {
    for (const std::string_view key : keys) {
        const std::string name(key);
        const auto found = refined.find(name);
        if (found != refined.end()) target[name] = *found;
        else target.erase(name);
    }
}

}  // namespace

SmartAIAdvisor::SmartAIAdvisor(nn::ModelLocator models, std::optional<SmartPersonalizationStore> personalization)
    : models_(std::move(models)), personalization_(std::move(personalization)) {}

SmartAIAdvisor SmartAIAdvisor::standard(const QSettings& preferences) {
    return SmartAIAdvisor(nn::ModelLocator::standard(), SmartPersonalizationStore(preferences));
}

std::optional<double> SmartAIAdvisor::number(const std::string& name, const Outputs& outputs) {
    const auto found = outputs.find(name);
    if (found == outputs.end() || found->second.size() != 1) return std::nullopt;
    return found->second.front();
}

std::optional<SmartAIAdjustment> SmartAIAdvisor::adjustment(const Outputs& outputs) {
    const std::optional<double> confidence = number("confidence", outputs);
    if (!confidence || !std::isfinite(*confidence)) return std::nullopt;
    SmartAIAdjustment a;
    a.confidence = *confidence;
    double* const deltas[] = {&a.smoothnessDelta,   &a.colorDelta,     &a.lowWidthDelta, &a.lowMidWidthDelta,
                              &a.highMidWidthDelta, &a.highWidthDelta, &a.bassMonoDelta};
    for (std::size_t i = 0; i < ADVISOR_DELTA_NAMES.size(); ++i) {
        const std::optional<double> value = number(std::string(ADVISOR_DELTA_NAMES[i]), outputs);
        *deltas[i] = value && std::isfinite(*value) ? *value : 0.0;
    }
    return a;
}

SmartAIAdvisor::Outputs SmartAIAdvisor::outputs(const std::string& outputName, const std::vector<float>& values) {
    std::vector<std::string> names;
    std::size_t start = 0;
    while (true) {
        const std::size_t comma = outputName.find(',', start);
        names.push_back(outputName.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    Outputs out;
    if (values.empty() || values.size() % names.size() != 0) return out;
    const std::size_t each = values.size() / names.size();
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (names[i].empty() || out.count(names[i]) != 0) return {};
        std::vector<double>& named = out[names[i]];
        for (std::size_t j = i * each; j < (i + 1) * each; ++j) named.push_back(advisorWidened(values[j]));
    }
    return out;
}

std::optional<SmartAIAdjustment> SmartAIAdvisor::prediction(const SmartAIAnalysisFeatures& features) const {
    const std::optional<std::string> path = models_.locate(nn::ModelLocator::MASTERING_ADVISOR);
    if (!path) return std::nullopt;
    // Loaded anew on every call: an installed or replaced model counts from the next analysis on.
    const std::optional<nn::Model> loaded = nn::Model::load(*path);
    if (!loaded || loaded->inputName() != INPUT_NAME || loaded->inputSize() != features.values.size()) return std::nullopt;
    std::vector<float> input(features.values.size());
    for (std::size_t i = 0; i < input.size(); ++i) input[i] = static_cast<float>(features.values[i]);
    const std::optional<std::vector<float>> result = loaded->run(INPUT_NAME, input);
    if (!result) return std::nullopt;
    return adjustment(outputs(loaded->outputName(), *result));
}

model::Analysis SmartAIAdvisor::enhance(const model::Analysis& analysis, const std::optional<model::MusicContext>& musicContext,
                                        const model::SmartGenreGuidance& genreGuidance) const {
    model::Analysis out = analysis;
    out.musicContext = musicContext;
    const model::AnalysisFocus focus = model::analysisFocus(analysis);
    if (musicContext) {
        model::GenreEvidence evidence;
        evidence.contextConfidence = contextConfidence(*musicContext);
        evidence.genreConfidence = genreConfidence(*musicContext, &focus);
        evidence.guidanceHasPrimary = normalized(genreGuidance).primary.has_value();
        evidence.probabilities = genreProbabilities(*musicContext, &focus, genreGuidance);
        if (std::optional<model::SpectralBalance> target = model::GenreToneTarget::offset(evidence)) out.toneTarget = target;
    }
    const SmartAIAnalysisFeatures features(focus, musicContext, genreGuidance);
    const model::SmartAIAdvisorySource contextSource =
        musicContext ? model::SmartAIAdvisorySource::musicContextModel : model::SmartAIAdvisorySource::rulesOnly;

    if (!analysis.suggestion) {
        out.aiAdvisory = model::SmartAIAdvisory{
            contextSource, SmartAIAnalysisFeatures::SCHEMA,
            musicContext ? std::optional<double>(contextConfidence(*musicContext)) : std::nullopt, false};
        return out;
    }

    model::Suggestion suggestion = *analysis.suggestion;
    model::SmartAIAdvisorySource source = contextSource;
    std::optional<double> confidence;
    bool applied = false;
    const std::optional<SmartAIAdjustment> adjusted = prediction(features);
    if (adjusted) {
        SmartAIMerge merged = SmartAIRecommendationPolicy::merge(suggestion, *adjusted);
        suggestion = std::move(merged.suggestion);
        source = model::SmartAIAdvisorySource::onDeviceModel;
        confidence = adjusted->confidence;
        applied = merged.applied;
    }
    if (musicContext) {
        SmartAIMerge merged = SmartAIRecommendationPolicy::merge(suggestion, *musicContext, focus, genreGuidance);
        suggestion = std::move(merged.suggestion);
        applied = applied || merged.applied;
        confidence = std::max(adjusted ? adjusted->confidence : 0.0, contextConfidence(*musicContext));
    }
    out.suggestion = std::move(suggestion);

    if (personalization_ && personalization_->isEnabled() && features.values.size() == SmartAIAnalysisFeatures::COUNT) {
        const std::vector<double> signature = SmartPersonalizationStore::normalizedSignature(features);
        std::optional<SmartPersonalizationRecommendation> recommendation;
        {
            const std::lock_guard<std::mutex> hold(SmartPersonalizationStore::lock());
            recommendation = personalization_->recommendation(signature);
        }
        if (recommendation) {
            out = SmartPersonalizationStore::apply(*recommendation, std::move(out));
            confidence = std::max(confidence.value_or(0.0), recommendation->strength);
            source = model::SmartAIAdvisorySource::localPersonalization;
            applied = true;
        }
    }

    out.suggestion = SmartAIRecommendationPolicy::guarded(std::move(*out.suggestion), *analysis.suggestion);

    out.aiAdvisory = model::SmartAIAdvisory{source, SmartAIAnalysisFeatures::SCHEMA, confidence, applied};
    return out;
}

std::string SmartAIAdvisor::refinedText(const std::string& engineText, const model::Analysis& refined) {
    model::Json document = model::parseJson(engineText);
    if (!document.is_object()) throw model::DecodeError("", "the analysis is not an object");
    const model::Json written = model::parseJson(model::encode(refined));
    model::Json engineSuggestion = document.contains("suggestion") && document["suggestion"].is_object()
                                       ? document["suggestion"]
                                       : model::Json::object();
    advisorOverlay(document, written, model::recordKeys<model::Analysis>());
    if (written.contains("suggestion")) {
        advisorOverlay(engineSuggestion, written["suggestion"], model::recordKeys<model::Suggestion>());
        document["suggestion"] = std::move(engineSuggestion);
    }
    return model::writeJson(document);
}

}  // namespace velmar::smart
