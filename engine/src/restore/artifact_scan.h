#pragma once
// The generative artifact scan: maps repairable artifacts of the kind often heard in
// generated or heavily coded music (unstable top-octave flutter, narrow resonances that come
// and go, stereo incoherence, granular high-band noise, clipped peaks, softened transients)
// over a song, as conservative 0..1 confidences merged into timed findings, and recommends
// gentle settings for the existing processors. It does not judge where a song came from and
// changes no audio. At most 220 windows of about 1.5 s are measured, whatever the length.
// Pure functions; any thread.
#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "core/audio_buffer.h"

namespace velmar::restore {

enum class ArtifactKind { flutter, resonance, stereo, granular, clipping, transient };
inline constexpr std::size_t ARTIFACT_KIND_COUNT = 6;

inline constexpr std::size_t MAX_ARTIFACT_WINDOWS = 220;
inline constexpr std::size_t MAX_ARTIFACT_FINDINGS = 28;
inline constexpr double ARTIFACT_WINDOW_SEC = 1.5;
inline constexpr double ARTIFACT_WINDOW_SPACING_SEC = 1.25;
inline constexpr std::size_t MIN_ARTIFACT_WINDOW_FRAMES = 4096;
inline constexpr std::size_t MIN_ARTIFACT_FRAMES = 64;
inline constexpr double ARTIFACT_SILENT_PEAK = 1e-10;
inline constexpr double ARTIFACT_MIN_LEVEL_DB = -58.0;
// A window's measure at or above this flags it (affected share, findings).
inline constexpr double ARTIFACT_FLAG = 0.48;
// A flagged window starting at most this long after the kind's last finding extends it.
inline constexpr double ARTIFACT_FINDING_GAP_SEC = 0.8;

// The fixed description of one kind at a sample rate.
struct ArtifactKindInfo {
    const char* kind;
    const char* label;
    double low_hz;
    double high_hz;
    const char* detail;
};
ArtifactKindInfo artifact_kind_info(ArtifactKind kind, double fs);

// The measurements of one analysed window.
struct ArtifactRow {
    double start_sec = 0.0;
    double end_sec = 0.0;
    double level_db = 0.0;
    std::array<double, ARTIFACT_KIND_COUNT> measures{};  // in ArtifactKind order
    double resonance_hz = 0.0;
    double correlation = 1.0;
};

struct ArtifactSummary {
    ArtifactKind kind;
    double score = 0.0;
    double affected_percent = 0.0;
};

struct ArtifactFinding {
    ArtifactKind kind;
    double start_sec = 0.0;
    double end_sec = 0.0;
    double score = 0.0;
    double confidence = 0.0;
    std::optional<double> frequency_hz;  // resonance findings only
    std::optional<double> correlation;   // stereo findings only
};

struct ArtifactRecommendation {
    double air = 0.0;
    double air_selectivity = 0.0;
    double air_max_reduction_db = 0.0;
    double smoothness = 0.0;
    double smoothness_max_reduction_db = 0.0;
    double smoothness_low_hz = 180.0;
    double smoothness_high_hz = 16000.0;
    double smoothness_selectivity = 0.0;
    double high_mid_width_delta = 0.0;
    double high_width_delta = 0.0;
    bool suggest_de_noise = false;
    bool suggest_de_clip = false;
    bool suggest_de_warble = false;
    double de_warble_amount = 0.0;
    bool suggest_transient_reconstruct = false;
    double transient_reconstruct_amount = 0.0;
};

struct ArtifactReport {
    double duration_sec = 0.0;
    double overall_score = 0.0;
    std::vector<ArtifactSummary> summaries;  // six in kind order, or none for silence
    std::vector<ArtifactFinding> findings;   // at most 28, by start time
    ArtifactRecommendation recommendation;
};

// artifact_recommendation of the six final scores in kind order (each clamped to 0..1; a
// kind without a score counts 0).
ArtifactRecommendation artifact_recommendation(const std::array<double, ARTIFACT_KIND_COUNT>& scores);

// The analysis windows of a buffer of `frames` frames at `fs` Hz: the window length W =
// min(frames, max(4096, nearbyint(1.5 fs))) and up to 220 starts spread evenly (truncated to
// whole frames, duplicates dropped) from 0 to frames - W, about one per 1.25 s.
struct ArtifactWindows {
    std::size_t window_frames = 0;
    std::vector<std::size_t> starts;
};
ArtifactWindows artifact_windows(std::size_t frames, double fs);

// Scores, findings and overall score of measured rows (in time order).
struct ArtifactScores {
    std::vector<ArtifactSummary> summaries;  // always six, in kind order
    std::vector<ArtifactFinding> findings;   // at most 28, by start time
    double overall_score = 0.0;
};
// Per kind: score = clamp(max(0.72 peak, P85) x (0.72 + 0.55 x affected share), 0, 1), a row
// counting as affected at ARTIFACT_FLAG or more. Flagged rows open a finding, or extend the
// kind's last one when they start at most 0.8 s after its end (a higher value raises its score
// and, for resonance, takes the row's frequency; stereo keeps the lowest correlation). The 28
// highest-scoring findings (earlier first on ties) are kept, listed by start time. Overall =
// clamp(0.72 x the top score + 0.28 x the mean score, 0, 1).
ArtifactScores score_artifact_rows(const std::vector<ArtifactRow>& rows);

// The measurements of the window of frames [start, start + length) of `x` (length = the scan's
// window length W, cut at the end of the buffer); nullopt when the window is quieter than
// -58 dB or gives fewer than two analysis frames.
std::optional<ArtifactRow> measure_artifact_window(const AudioBuffer& x, double fs, std::size_t start,
                                                   std::size_t window_frames);

// analyze_generative_artifacts of `x` at `fs` Hz (fs > 0). Fewer than 64 frames or a largest
// absolute sample of at most 1e-10 gives no summaries, no findings, overall 0 and the
// recommendation for zero scores.
ArtifactReport analyze_generative_artifacts(const AudioBuffer& x, double fs);

}  // namespace velmar::restore
