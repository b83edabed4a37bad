// The generative artifact scan: the recommendation table, the window layout, scoring and
// merging on hand-made rows, and whole-signal cases (silence, quiet, mono, anti-phase,
// hard clipping).
#include "restore/artifact_scan.h"

#include <cmath>
#include <numbers>
#include <random>
#include <vector>

#include <gtest/gtest.h>

namespace velmar::restore {
namespace artifact_scan_test {

constexpr std::size_t FLUTTER = 0, RESONANCE = 1, STEREO = 2, GRANULAR = 3, CLIPPING = 4, TRANSIENT = 5;

void expect_zero_score_recommendation(const ArtifactRecommendation& rec) {
    EXPECT_EQ(rec.air, 0.0);
    EXPECT_EQ(rec.air_selectivity, 0.46);
    EXPECT_EQ(rec.air_max_reduction_db, 2.5);
    EXPECT_EQ(rec.smoothness, 0.0);
    EXPECT_EQ(rec.smoothness_max_reduction_db, 2.5);
    EXPECT_EQ(rec.smoothness_low_hz, 180.0);
    EXPECT_EQ(rec.smoothness_high_hz, 16000.0);
    EXPECT_EQ(rec.smoothness_selectivity, 0.48);
    EXPECT_EQ(rec.high_mid_width_delta, 0.0);
    EXPECT_EQ(rec.high_width_delta, 0.0);
    EXPECT_FALSE(rec.suggest_de_noise);
    EXPECT_FALSE(rec.suggest_de_clip);
    EXPECT_FALSE(rec.suggest_de_warble);
    EXPECT_EQ(rec.de_warble_amount, 0.18);
    EXPECT_FALSE(rec.suggest_transient_reconstruct);
    EXPECT_EQ(rec.transient_reconstruct_amount, 0.14);
}

TEST(ArtifactRecommendation, ZeroHalfAndFullScores) {
    expect_zero_score_recommendation(artifact_recommendation({}));

    const ArtifactRecommendation half = artifact_recommendation({0.5, 0.5, 0.5, 0.5, 0.5, 0.5});
    EXPECT_DOUBLE_EQ(half.air, 0.21);  // 0.15 + 0.06
    EXPECT_DOUBLE_EQ(half.air_selectivity, 0.60);
    EXPECT_DOUBLE_EQ(half.air_max_reduction_db, 4.25);
    EXPECT_DOUBLE_EQ(half.smoothness, 0.17);
    EXPECT_DOUBLE_EQ(half.smoothness_max_reduction_db, 4.5);
    EXPECT_DOUBLE_EQ(half.smoothness_selectivity, 0.60);
    EXPECT_DOUBLE_EQ(half.high_mid_width_delta, -5.0);
    EXPECT_DOUBLE_EQ(half.high_width_delta, -7.0);
    EXPECT_FALSE(half.suggest_de_noise);  // needs granular above 0.58
    EXPECT_TRUE(half.suggest_de_clip);
    EXPECT_TRUE(half.suggest_de_warble);
    EXPECT_DOUBLE_EQ(half.de_warble_amount, 0.42);
    EXPECT_TRUE(half.suggest_transient_reconstruct);
    EXPECT_DOUBLE_EQ(half.transient_reconstruct_amount, 0.35);

    // Scores above 1 count as 1; the caps apply.
    const ArtifactRecommendation full = artifact_recommendation({2.0, 1.0, 1.0, 1.0, 1.0, 1.0});
    EXPECT_DOUBLE_EQ(full.air, 0.36);
    EXPECT_DOUBLE_EQ(full.air_selectivity, 0.74);
    EXPECT_DOUBLE_EQ(full.air_max_reduction_db, 6.0);
    EXPECT_DOUBLE_EQ(full.smoothness, 0.34);
    EXPECT_DOUBLE_EQ(full.smoothness_selectivity, 0.72);
    EXPECT_TRUE(full.suggest_de_noise);
    EXPECT_DOUBLE_EQ(full.de_warble_amount, 0.66);
    EXPECT_DOUBLE_EQ(full.transient_reconstruct_amount, 0.56);
}

TEST(ArtifactWindows, LayoutOverTheSong) {
    // Ten minutes at 44.1 kHz: 220 windows of 66150 frames, the last ending at the file's end.
    const std::size_t frames = 600 * 44100;
    const ArtifactWindows song = artifact_windows(frames, 44100.0);
    EXPECT_EQ(song.window_frames, 66150u);
    ASSERT_EQ(song.starts.size(), 220u);
    EXPECT_EQ(song.starts.front(), 0u);
    EXPECT_EQ(song.starts.back(), frames - 66150);
    // 10 s: ceil(10 / 1.25) = 8 windows at whole parts of k x (frames - W) / 7.
    const ArtifactWindows short_song = artifact_windows(441000, 44100.0);
    ASSERT_EQ(short_song.starts.size(), 8u);
    for (std::size_t k = 0; k < 8; ++k) {
        EXPECT_EQ(short_song.starts[k], static_cast<std::size_t>(static_cast<double>(k) * (441000.0 - 66150.0) / 7.0));
    }
    // One second: one window over the whole file; short files keep at least 4096 frames.
    const ArtifactWindows one = artifact_windows(44100, 44100.0);
    EXPECT_EQ(one.window_frames, 44100u);
    EXPECT_EQ(one.starts, (std::vector<std::size_t>{0}));
    EXPECT_EQ(artifact_windows(20000, 8000.0).window_frames, 12000u);
    EXPECT_EQ(artifact_windows(5000, 2000.0).window_frames, 4096u);
}

ArtifactRow row(double start, double end, std::size_t kind, double value) {
    ArtifactRow r;
    r.start_sec = start;
    r.end_sec = end;
    r.measures[kind] = value;
    return r;
}

TEST(ScoreArtifactRows, SummaryScoreFormula) {
    // Flutter values 0.2, 0.6, 1.0, 0.0: peak 1.0, affected 2 of 4, P85 at position 2.55 = 0.82.
    const std::vector<ArtifactRow> rows = {row(0, 1.5, FLUTTER, 0.2), row(10, 11.5, FLUTTER, 0.6),
                                           row(20, 21.5, FLUTTER, 1.0), row(30, 31.5, FLUTTER, 0.0)};
    const ArtifactScores scores = score_artifact_rows(rows);
    ASSERT_EQ(scores.summaries.size(), 6u);
    EXPECT_NEAR(scores.summaries[FLUTTER].score, 0.82 * (0.72 + 0.55 * 0.5), 1e-12);
    EXPECT_DOUBLE_EQ(scores.summaries[FLUTTER].affected_percent, 50.0);
    for (std::size_t k = 1; k < 6; ++k) EXPECT_EQ(scores.summaries[k].score, 0.0);
    EXPECT_NEAR(scores.overall_score, 0.72 * scores.summaries[FLUTTER].score + 0.28 * scores.summaries[FLUTTER].score / 6.0, 1e-12);
    EXPECT_EQ(scores.findings.size(), 2u);  // two flagged rows, 8.5 s apart
}

TEST(ScoreArtifactRows, FindingsExtendWithinPointEightSeconds) {
    std::vector<ArtifactRow> rows = {row(0.0, 1.5, RESONANCE, 0.5), row(2.3, 3.8, RESONANCE, 0.9),
                                     row(4.7, 6.2, RESONANCE, 0.6)};
    rows[0].resonance_hz = 500.0;
    rows[1].resonance_hz = 900.0;
    rows[2].resonance_hz = 1200.0;
    const ArtifactScores scores = score_artifact_rows(rows);
    ASSERT_EQ(scores.findings.size(), 2u);  // 2.3 <= 1.5 + 0.8 joins; 4.7 > 3.8 + 0.8 opens
    const ArtifactFinding& first = scores.findings[0];
    EXPECT_EQ(first.kind, ArtifactKind::resonance);
    EXPECT_EQ(first.start_sec, 0.0);
    EXPECT_EQ(first.end_sec, 3.8);
    EXPECT_EQ(first.score, 0.9);       // raised by the stronger row
    EXPECT_EQ(first.confidence, 0.5);  // kept from the opening row
    EXPECT_EQ(first.frequency_hz, 900.0);
    EXPECT_FALSE(first.correlation.has_value());
    EXPECT_EQ(scores.findings[1].frequency_hz, 1200.0);
}

TEST(ScoreArtifactRows, StereoFindingsKeepTheLowestCorrelation) {
    std::vector<ArtifactRow> rows = {row(0.0, 1.5, STEREO, 0.9), row(1.0, 2.5, STEREO, 0.7)};
    rows[0].correlation = -0.3;
    rows[1].correlation = -0.6;
    const ArtifactScores scores = score_artifact_rows(rows);
    ASSERT_EQ(scores.findings.size(), 1u);
    EXPECT_EQ(scores.findings[0].correlation, -0.6);
    EXPECT_EQ(scores.findings[0].score, 0.9);
    EXPECT_FALSE(scores.findings[0].frequency_hz.has_value());
}

TEST(ScoreArtifactRows, KeepsTheTwentyEightStrongestByTime) {
    std::vector<ArtifactRow> rows;
    for (std::size_t k = 0; k < 40; ++k) {
        // Rows 5 s apart never merge; scores rise with k, so rows 12..39 remain.
        rows.push_back(row(5.0 * k, 5.0 * k + 1.5, TRANSIENT, 0.5 + 0.01 * static_cast<double>(k)));
    }
    const ArtifactScores scores = score_artifact_rows(rows);
    ASSERT_EQ(scores.findings.size(), 28u);
    for (std::size_t i = 0; i < 28; ++i) EXPECT_EQ(scores.findings[i].start_sec, 5.0 * static_cast<double>(i + 12));
}

TEST(ScoreArtifactRows, NoRowsGiveSixZeroSummaries) {
    const ArtifactScores scores = score_artifact_rows({});
    ASSERT_EQ(scores.summaries.size(), 6u);
    for (const ArtifactSummary& s : scores.summaries) {
        EXPECT_EQ(s.score, 0.0);
        EXPECT_EQ(s.affected_percent, 0.0);
    }
    EXPECT_TRUE(scores.findings.empty());
    EXPECT_EQ(scores.overall_score, 0.0);
}

TEST(GenerativeArtifacts, SilenceAndTinyFilesGiveTheZeroReport) {
    for (const AudioBuffer& x : {AudioBuffer(2, 44100), AudioBuffer(2, 63), AudioBuffer(2, 0)}) {
        const ArtifactReport report = analyze_generative_artifacts(x, 44100.0);
        EXPECT_DOUBLE_EQ(report.duration_sec, static_cast<double>(x.frames()) / 44100.0);
        EXPECT_TRUE(report.summaries.empty());
        EXPECT_TRUE(report.findings.empty());
        EXPECT_EQ(report.overall_score, 0.0);
        expect_zero_score_recommendation(report.recommendation);
    }
}

AudioBuffer noise(double seconds, double level, unsigned seed) {
    std::mt19937 gen(seed);
    std::normal_distribution<double> normal(0.0, level);
    AudioBuffer x(2, static_cast<std::size_t>(seconds * 44100));
    for (std::size_t i = 0; i < x.frames(); ++i) x[0][i] = x[1][i] = normal(gen);
    return x;
}

TEST(GenerativeArtifacts, QuietSongsGiveSixZeroSummaries) {
    const ArtifactReport report = analyze_generative_artifacts(noise(5.0, 0.0005, 1), 44100.0);  // about -66 dB
    ASSERT_EQ(report.summaries.size(), 6u);
    for (const ArtifactSummary& s : report.summaries) EXPECT_EQ(s.score, 0.0);
    EXPECT_TRUE(report.findings.empty());
    EXPECT_EQ(report.overall_score, 0.0);
}

TEST(GenerativeArtifacts, MonoAndAntiPhaseStereo) {
    AudioBuffer x = noise(4.0, 0.1, 2);
    const auto mono_row = measure_artifact_window(x, 44100.0, 0, 66150);
    ASSERT_TRUE(mono_row.has_value());
    EXPECT_EQ(mono_row->measures[STEREO], 0.0);
    EXPECT_NEAR(mono_row->correlation, 1.0, 1e-12);

    // Mostly anti-phase: L = a + b, R = -a + b with b five times quieter than a, so the mono
    // mix b stays audible; the correlation is about (0.04 - 1) / (0.04 + 1).
    const AudioBuffer quiet = noise(4.0, 0.02, 3);
    for (std::size_t i = 0; i < x.frames(); ++i) {
        x[1][i] = -x[0][i] + quiet[0][i];
        x[0][i] += quiet[0][i];
    }
    const double expected = (0.04 - 1.0) / (0.04 + 1.0);
    const auto anti_row = measure_artifact_window(x, 44100.0, 0, 66150);
    ASSERT_TRUE(anti_row.has_value());
    EXPECT_EQ(anti_row->measures[STEREO], 1.0);
    EXPECT_NEAR(anti_row->correlation, expected, 0.03);
    const ArtifactReport report = analyze_generative_artifacts(x, 44100.0);
    bool found = false;
    for (const ArtifactFinding& f : report.findings) {
        EXPECT_EQ(f.correlation.has_value(), f.kind == ArtifactKind::stereo);
        EXPECT_EQ(f.frequency_hz.has_value(), f.kind == ArtifactKind::resonance);
        if (f.kind == ArtifactKind::stereo) {
            found = true;
            EXPECT_NEAR(*f.correlation, expected, 0.03);
        }
    }
    EXPECT_TRUE(found);
    EXPECT_DOUBLE_EQ(report.recommendation.high_width_delta, -14.0);
}

TEST(GenerativeArtifacts, HardClippedSongIsOneClippingFinding) {
    AudioBuffer x(2, 20 * 44100);
    for (std::size_t i = 0; i < x.frames(); ++i) {
        const double v = 3.0 * std::sin(2.0 * std::numbers::pi * 100.0 * static_cast<double>(i) / 44100.0);
        x[0][i] = x[1][i] = std::clamp(v, -1.0, 1.0);
    }
    const ArtifactReport report = analyze_generative_artifacts(x, 44100.0);
    ASSERT_EQ(report.summaries.size(), 6u);
    EXPECT_EQ(report.summaries[CLIPPING].score, 1.0);
    EXPECT_EQ(report.summaries[CLIPPING].affected_percent, 100.0);
    std::vector<ArtifactFinding> clipping;
    for (const ArtifactFinding& f : report.findings) {
        if (f.kind == ArtifactKind::clipping) clipping.push_back(f);
    }
    ASSERT_EQ(clipping.size(), 1u);
    EXPECT_EQ(clipping[0].start_sec, 0.0);
    EXPECT_EQ(clipping[0].end_sec, 20.0);
    EXPECT_TRUE(report.recommendation.suggest_de_clip);
    const ArtifactKindInfo info = artifact_kind_info(ArtifactKind::clipping, 44100.0);
    EXPECT_STREQ(info.label, "Clipped peaks");
    EXPECT_EQ(info.high_hz, 20000.0);
    EXPECT_EQ(artifact_kind_info(ArtifactKind::transient, 32000.0).high_hz, 14720.0);  // 0.46 x fs
}

}  // namespace
}  // namespace velmar::restore
