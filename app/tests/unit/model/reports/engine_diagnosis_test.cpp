// The engine's diagnosis reports: required and optional fields, strict kinds, finding identity.
#include "model/reports/engine_diagnosis.h"

#include <gtest/gtest.h>

namespace velmar::model {
namespace engine_diagnosis_test {

const char* const DYNAMICS = R"({"loudness_range": 6.5, "short_term_spread_db": 9.25, "verdict": "Healthy dynamics",
  "suggested_amount": 0.0, "timeline": [-20.5, -18.0, -19.25], "timeline_hop_sec": 1.5, "p10_db": -21.0,
  "p95_db": -12.0, "threshold_db": -16.5, "extra": true})";

TEST(EngineDiagnosis, DynamicsReportWithAndWithoutItsTimeline) {
    const DynamicsReport full = decode<DynamicsReport>(DYNAMICS);
    EXPECT_EQ(full.verdict, "Healthy dynamics");
    EXPECT_EQ(full.timeline, (std::vector<double>{-20.5, -18.0, -19.25}));
    EXPECT_EQ(full.thresholdDB, -16.5);

    Json bare = parseJson(DYNAMICS);
    for (const char* key : {"timeline", "timeline_hop_sec", "p10_db", "p95_db", "threshold_db"}) bare.erase(key);
    const DynamicsReport shortSource = fromJson<DynamicsReport>(bare);
    EXPECT_FALSE(shortSource.timeline || shortSource.timelineHopSec || shortSource.p10DB || shortSource.p95DB ||
                 shortSource.thresholdDB);
    EXPECT_EQ(shortSource.loudnessRange, 6.5);

    Json noVerdict = parseJson(DYNAMICS);
    noVerdict.erase("verdict");
    EXPECT_THROW(fromJson<DynamicsReport>(noVerdict), DecodeError);
}

TEST(EngineDiagnosis, IntegersMustBeWholeAndNonFiniteIsNotJson) {
    const std::string clip = R"({"clip_threshold_db": -0.3, "clipping_detected": true, "candidate_samples": 12,
      "candidate_percent": 0.01, "start_sec": 0, "end_sec": 7})";
    const ClipThresholdSuggestion s = decode<ClipThresholdSuggestion>(clip);
    EXPECT_EQ(s.candidateSamples, 12);
    EXPECT_EQ(s.endSec, 7.0);  // a whole number is a Double too
    Json fractional = parseJson(clip);
    fractional["candidate_samples"] = 12.5;
    EXPECT_THROW(fromJson<ClipThresholdSuggestion>(fractional), DecodeError);
    EXPECT_ANY_THROW(decode<ClipThresholdSuggestion>(R"({"clip_threshold_db": NaN, "clipping_detected": true,
      "candidate_samples": 12, "candidate_percent": 0.01, "start_sec": 0, "end_sec": 7})"));
}

Json artifactReport() {
    Json recommendation = Json::object();
    for (const char* key : {"air", "air_selectivity", "air_max_reduction_db", "smoothness", "smoothness_max_reduction_db",
                            "smoothness_low_hz", "smoothness_high_hz", "smoothness_selectivity",
                            "high_mid_width_delta", "high_width_delta", "de_warble_amount",
                            "transient_reconstruct_amount"})
        recommendation[key] = 0.25;
    for (const char* key : {"suggest_de_noise", "suggest_de_clip", "suggest_de_warble", "suggest_transient_reconstruct"})
        recommendation[key] = false;
    Json finding = parseJson(R"({"kind": "flutter", "label": "Flutter", "start_sec": 12.345, "end_sec": 15,
      "score": 0.5, "confidence": 0.75, "low_hz": 2000, "high_hz": 8000, "detail": "Fast warble."})");
    Json report = Json::object();
    report["duration_sec"] = 30.0;
    report["overall_score"] = 0.4;
    report["summaries"] = Json::array({parseJson(
        R"({"kind": "flutter", "label": "Flutter", "score": 0.5, "affected_percent": 3.5})")});
    report["findings"] = Json::array({finding});
    report["recommendation"] = recommendation;
    return report;
}

TEST(EngineDiagnosis, ArtifactReportFindingsAndTheirIdentity) {
    const ArtifactReport report = fromJson<ArtifactReport>(artifactReport());
    ASSERT_EQ(report.findings.size(), 1u);
    EXPECT_FALSE(report.findings[0].frequencyHz.has_value());
    EXPECT_FALSE(report.findings[0].correlation.has_value());
    EXPECT_EQ(report.findings[0].id(), "flutter-1235-1500");
    EXPECT_EQ(report.summaries[0].id(), "flutter");

    Json textTime = artifactReport();
    textTime["findings"][0]["start_sec"] = "12.345";
    EXPECT_THROW(fromJson<ArtifactReport>(textTime), DecodeError);
    Json missingRecommendation = artifactReport();
    missingRecommendation["recommendation"].erase("suggest_de_clip");
    EXPECT_THROW(fromJson<ArtifactReport>(missingRecommendation), DecodeError);
}

TEST(EngineDiagnosis, AlignmentAndSourceCheckRequireEveryField) {
    const std::string alignment = R"({"stereo": true, "correlation": -0.98, "polarity_inverted": true,
      "delay_samples": 0, "delay_ms": 0, "correlation_if_fixed": 0.99, "correlation_gain": 1.97,
      "peak_confidence": 0.9})";
    EXPECT_TRUE(decode<AlignmentReport>(alignment).polarityInverted);
    Json noConfidence = parseJson(alignment);
    noConfidence.erase("peak_confidence");
    EXPECT_THROW(fromJson<AlignmentReport>(noConfidence), DecodeError);

    const std::string source = R"({"spectral_cutoff_hz": 16000, "spectral_cliff_db": 30, "lossy_source_likely": true,
      "clipped_samples": 0, "clipped_percent": 0, "true_peak_db": -0.5, "dc_offset": [0.001, -0.002],
      "sample_rate": 44100})";
    const SourceCheckReport check = decode<SourceCheckReport>(source);
    EXPECT_EQ(check.dcOffset, (std::vector<double>{0.001, -0.002}));
    EXPECT_EQ(check.sampleRate, 44100);
    Json textRate = parseJson(source);
    textRate["sample_rate"] = "44100";
    EXPECT_THROW(fromJson<SourceCheckReport>(textRate), DecodeError);
}

}  // namespace
}  // namespace velmar::model
