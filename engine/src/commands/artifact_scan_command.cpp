#include "commands/artifact_scan_command.h"

#include "commands/restore_input.h"
#include "restore/artifact_scan.h"

namespace velmar::master {
namespace {

text::Json recommendation_object(const restore::ArtifactRecommendation& rec) {
    text::Json object = text::Json::object();
    object["air"] = rec.air;
    object["air_selectivity"] = rec.air_selectivity;
    object["air_max_reduction_db"] = rec.air_max_reduction_db;
    object["smoothness"] = rec.smoothness;
    object["smoothness_max_reduction_db"] = rec.smoothness_max_reduction_db;
    object["smoothness_low_hz"] = rec.smoothness_low_hz;
    object["smoothness_high_hz"] = rec.smoothness_high_hz;
    object["smoothness_selectivity"] = rec.smoothness_selectivity;
    object["high_mid_width_delta"] = rec.high_mid_width_delta;
    object["high_width_delta"] = rec.high_width_delta;
    object["suggest_de_noise"] = rec.suggest_de_noise;
    object["suggest_de_clip"] = rec.suggest_de_clip;
    object["suggest_de_warble"] = rec.suggest_de_warble;
    object["de_warble_amount"] = rec.de_warble_amount;
    object["suggest_transient_reconstruct"] = rec.suggest_transient_reconstruct;
    object["transient_reconstruct_amount"] = rec.transient_reconstruct_amount;
    return object;
}

}  // namespace

text::Json artifact_scan_document(const AudioBuffer& audio, int rate) {
    const restore::ArtifactReport report = restore::analyze_generative_artifacts(audio, rate);
    text::Json summaries = text::Json::array();
    for (const restore::ArtifactSummary& summary : report.summaries) {
        const restore::ArtifactKindInfo info = restore::artifact_kind_info(summary.kind, rate);
        text::Json entry = text::Json::object();
        entry["kind"] = info.kind;
        entry["label"] = info.label;
        entry["score"] = summary.score;
        entry["affected_percent"] = summary.affected_percent;
        summaries.push_back(std::move(entry));
    }
    text::Json findings = text::Json::array();
    for (const restore::ArtifactFinding& finding : report.findings) {
        const restore::ArtifactKindInfo info = restore::artifact_kind_info(finding.kind, rate);
        text::Json entry = text::Json::object();
        entry["kind"] = info.kind;
        entry["label"] = info.label;
        entry["start_sec"] = finding.start_sec;
        entry["end_sec"] = finding.end_sec;
        entry["score"] = finding.score;
        entry["confidence"] = finding.confidence;
        entry["low_hz"] = info.low_hz;
        entry["high_hz"] = info.high_hz;
        entry["detail"] = info.detail;
        if (finding.frequency_hz) entry["frequency_hz"] = *finding.frequency_hz;
        if (finding.correlation) entry["correlation"] = *finding.correlation;
        findings.push_back(std::move(entry));
    }
    text::Json document = text::Json::object();
    document["duration_sec"] = report.duration_sec;
    document["overall_score"] = report.overall_score;
    document["summaries"] = std::move(summaries);
    document["findings"] = std::move(findings);
    document["recommendation"] = recommendation_object(report.recommendation);
    return document;
}

text::Json run_artifact_scan(const text::Json& record) {
    const io::LoadedAudio loaded = load_restore_input(input_path(record));
    return artifact_scan_document(loaded.audio, loaded.sample_rate);
}

}  // namespace velmar::master
