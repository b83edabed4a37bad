#pragma once
// The engine's diagnosis reports as the application reads them: the clip-threshold
// suggestion, the dynamics measurement, the stereo alignment, the source check and the
// generative-artifact scan. Keys are the engine's snake_case words; every plain field is
// required, optional fields may be missing or null, other keys are ignored.
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "model/records/record.h"

namespace velmar::model {

// "repair-suggest-clip"
struct ClipThresholdSuggestion {
    double clipThresholdDB = 0.0;
    bool clippingDetected = false;
    int candidateSamples = 0;
    double candidatePercent = 0.0;
    double startSec = 0.0;
    double endSec = 0.0;

    static constexpr auto fields() {
        using R = ClipThresholdSuggestion;
        return FieldList{
            stored("clip_threshold_db", &R::clipThresholdDB), stored("clipping_detected", &R::clippingDetected),
            stored("candidate_samples", &R::candidateSamples), stored("candidate_percent", &R::candidatePercent),
            stored("start_sec", &R::startSec),                 stored("end_sec", &R::endSec),
        };
    }
    VELMAR_RECORD_EQUALITY(ClipThresholdSuggestion)
};

// "repair-measure-dynamics". The timeline and percentiles are absent for sources shorter than
// the measuring window or with fewer than three audible windows.
struct DynamicsReport {
    double loudnessRange = 0.0;
    double shortTermSpreadDB = 0.0;
    std::string verdict;  // "Heavily compressed", "Fairly compressed" or "Healthy dynamics"
    double suggestedAmount = 0.0;
    std::optional<std::vector<double>> timeline;
    std::optional<double> timelineHopSec;
    std::optional<double> p10DB;
    std::optional<double> p95DB;
    std::optional<double> thresholdDB;

    static constexpr auto fields() {
        using R = DynamicsReport;
        return FieldList{
            stored("loudness_range", &R::loudnessRange), stored("short_term_spread_db", &R::shortTermSpreadDB),
            stored("verdict", &R::verdict),               stored("suggested_amount", &R::suggestedAmount),
            stored("timeline", &R::timeline),             stored("timeline_hop_sec", &R::timelineHopSec),
            stored("p10_db", &R::p10DB),                  stored("p95_db", &R::p95DB),
            stored("threshold_db", &R::thresholdDB),
        };
    }
    VELMAR_RECORD_EQUALITY(DynamicsReport)
};

// "repair-analyze-alignment"
struct AlignmentReport {
    bool stereo = false;
    double correlation = 0.0;
    bool polarityInverted = false;
    double delaySamples = 0.0;
    double delayMs = 0.0;
    double correlationIfFixed = 0.0;
    double correlationGain = 0.0;
    double peakConfidence = 0.0;

    static constexpr auto fields() {
        using R = AlignmentReport;
        return FieldList{
            stored("stereo", &R::stereo),
            stored("correlation", &R::correlation),
            stored("polarity_inverted", &R::polarityInverted),
            stored("delay_samples", &R::delaySamples),
            stored("delay_ms", &R::delayMs),
            stored("correlation_if_fixed", &R::correlationIfFixed),
            stored("correlation_gain", &R::correlationGain),
            stored("peak_confidence", &R::peakConfidence),
        };
    }
    VELMAR_RECORD_EQUALITY(AlignmentReport)
};

// "repair-source-check"
struct SourceCheckReport {
    double spectralCutoffHz = 0.0;
    double spectralCliffDB = 0.0;
    bool lossySourceLikely = false;
    int clippedSamples = 0;
    double clippedPercent = 0.0;
    double truePeakDB = 0.0;
    std::vector<double> dcOffset;
    int sampleRate = 0;

    static constexpr auto fields() {
        using R = SourceCheckReport;
        return FieldList{
            stored("spectral_cutoff_hz", &R::spectralCutoffHz),
            stored("spectral_cliff_db", &R::spectralCliffDB),
            stored("lossy_source_likely", &R::lossySourceLikely),
            stored("clipped_samples", &R::clippedSamples),
            stored("clipped_percent", &R::clippedPercent),
            stored("true_peak_db", &R::truePeakDB),
            stored("dc_offset", &R::dcOffset),
            stored("sample_rate", &R::sampleRate),
        };
    }
    VELMAR_RECORD_EQUALITY(SourceCheckReport)
};

// "artifact-scan"
struct ArtifactReport {
    struct Summary {
        std::string kind;
        std::string label;
        double score = 0.0;
        double affectedPercent = 0.0;

        const std::string& id() const { return kind; }
        static constexpr auto fields() {
            using R = Summary;
            return FieldList{stored("kind", &R::kind), stored("label", &R::label), stored("score", &R::score),
                              stored("affected_percent", &R::affectedPercent)};
        }
        VELMAR_RECORD_EQUALITY(Summary)
    };

    struct Finding {
        std::string kind;
        std::string label;
        double startSec = 0.0;
        double endSec = 0.0;
        double score = 0.0;
        double confidence = 0.0;
        double lowHz = 0.0;
        double highHz = 0.0;
        std::string detail;
        std::optional<double> frequencyHz;  // resonance findings
        std::optional<double> correlation;  // stereo findings

        // kind-start-end with the times in hundredths of a second ("flutter-1235-1500").
        std::string id() const;
        static constexpr auto fields() {
            using R = Finding;
            return FieldList{
                stored("kind", &R::kind),           stored("label", &R::label),
                stored("start_sec", &R::startSec),  stored("end_sec", &R::endSec),
                stored("score", &R::score),         stored("confidence", &R::confidence),
                stored("low_hz", &R::lowHz),        stored("high_hz", &R::highHz),
                stored("detail", &R::detail),       stored("frequency_hz", &R::frequencyHz),
                stored("correlation", &R::correlation),
            };
        }
        VELMAR_RECORD_EQUALITY(Finding)
    };

    // Starting values for the application's Air, Smoothness, width and repair controls.
    struct Recommendation {
        double air = 0.0;
        double airSelectivity = 0.0;
        double airMaxReductionDB = 0.0;
        double smoothness = 0.0;
        double smoothnessMaxReductionDB = 0.0;
        double smoothnessLowHz = 0.0;
        double smoothnessHighHz = 0.0;
        double smoothnessSelectivity = 0.0;
        double highMidWidthDelta = 0.0;
        double highWidthDelta = 0.0;
        bool suggestDeNoise = false;
        bool suggestDeClip = false;
        bool suggestDeWarble = false;
        double deWarbleAmount = 0.0;
        bool suggestTransientReconstruct = false;
        double transientReconstructAmount = 0.0;

        static constexpr auto fields() {
            using R = Recommendation;
            return FieldList{
                stored("air", &R::air),
                stored("air_selectivity", &R::airSelectivity),
                stored("air_max_reduction_db", &R::airMaxReductionDB),
                stored("smoothness", &R::smoothness),
                stored("smoothness_max_reduction_db", &R::smoothnessMaxReductionDB),
                stored("smoothness_low_hz", &R::smoothnessLowHz),
                stored("smoothness_high_hz", &R::smoothnessHighHz),
                stored("smoothness_selectivity", &R::smoothnessSelectivity),
                stored("high_mid_width_delta", &R::highMidWidthDelta),
                stored("high_width_delta", &R::highWidthDelta),
                stored("suggest_de_noise", &R::suggestDeNoise),
                stored("suggest_de_clip", &R::suggestDeClip),
                stored("suggest_de_warble", &R::suggestDeWarble),
                stored("de_warble_amount", &R::deWarbleAmount),
                stored("suggest_transient_reconstruct", &R::suggestTransientReconstruct),
                stored("transient_reconstruct_amount", &R::transientReconstructAmount),
            };
        }
        VELMAR_RECORD_EQUALITY(Recommendation)
    };

    double durationSec = 0.0;
    double overallScore = 0.0;
    std::vector<Summary> summaries;
    std::vector<Finding> findings;  // time order, at most 28
    Recommendation recommendation;

    static constexpr auto fields() {
        using R = ArtifactReport;
        return FieldList{
            stored("duration_sec", &R::durationSec), stored("overall_score", &R::overallScore),
            stored("summaries", &R::summaries),      stored("findings", &R::findings),
            stored("recommendation", &R::recommendation),
        };
    }
    VELMAR_RECORD_EQUALITY(ArtifactReport)
};

// Codecs compiled once, in engine_diagnosis.cpp.
VELMAR_RECORD_EXTERN(ClipThresholdSuggestion)
VELMAR_RECORD_EXTERN(DynamicsReport)
VELMAR_RECORD_EXTERN(AlignmentReport)
VELMAR_RECORD_EXTERN(SourceCheckReport)
VELMAR_RECORD_EXTERN(ArtifactReport::Summary)
VELMAR_RECORD_EXTERN(ArtifactReport::Finding)
VELMAR_RECORD_EXTERN(ArtifactReport::Recommendation)
VELMAR_RECORD_EXTERN(ArtifactReport)

}  // namespace velmar::model
