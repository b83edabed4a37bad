#pragma once
// Full-song review: compares a finished render with its source over the whole song and
// reports listening evidence, window by window of about four seconds: how much attack
// contrast was lost, how much level movement was introduced and how much the gain of the
// low band (below 180 Hz) moves, plus up to twelve timed findings where one of these passes
// its threshold. Both files are read in blocks of at most 400 x 10 ms, so memory stays
// bounded for any length. A constant gain between source and render is not damage; the
// render's fades and the source's silent stretches are left out. Main thread; never changes
// audio.
#include <cstddef>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "core/audio_buffer.h"
#include "text/json_text.h"
#include "analysis/temporal_damage.h"

namespace velmar::master {

// Temporal measure of one window: (source stretch, rendered stretch, rate in Hz) ->
// attack loss and pumping in dB. The command uses smart_temporal_damage.
using TemporalMeasure = std::function<TemporalDamage(const AudioBuffer&, const AudioBuffer&, int)>;

// One measured window, every value rounded to four decimals. Times in seconds from the start
// of the trimmed song.
struct ReviewWindow {
    double time_sec = 0.0;
    double duration_sec = 0.0;
    double attack_loss_db = 0.0;
    double pumping_db = 0.0;
    double bass_movement_db = 0.0;
};

struct ReviewFinding {
    std::string kind;   // "attack_loss_db", "pumping_db" or "bass_movement_db"
    std::string title;  // "Reduced attack contrast", "Introduced level movement", "Low-band gain movement"
    double time_sec = 0.0;
    double duration_sec = 0.0;
    double value_db = 0.0;
};

// Finding thresholds (a value at or above its threshold is a candidate), the smallest
// distance between two findings of one kind and the most findings reported.
inline constexpr double REVIEW_ATTACK_LOSS_THRESHOLD_DB = 2.5;
inline constexpr double REVIEW_PUMPING_THRESHOLD_DB = 1.5;
inline constexpr double REVIEW_BASS_MOVEMENT_THRESHOLD_DB = 2.0;
inline constexpr double REVIEW_FINDING_SPACING_SEC = 8.0;
inline constexpr std::size_t REVIEW_MAX_FINDINGS = 12;
inline constexpr std::size_t REVIEW_MAX_WINDOWS = 20000;

// The review evidence document of `rendered_path` against `source_path`, given the trims and
// fades (seconds) the render used:
// {duration_sec, reviewed_frames, sample_rate, windows, findings, attack_loss_db, pumping_db,
//  bass_movement_db}. Failures (ValueError): "Invalid review trim or fades", "Review requires
// matching source-rate audio", "Unsupported review channel layout", "Empty review source",
// "Source and reviewed render lengths do not match", "Audio changed while reviewing",
// "Non-finite review audio", "This recording is too long for an interactive review"; files
// libsndfile cannot open fail with LibsndfileError.
text::Json review_master(const std::string& source_path, const std::string& rendered_path, double trim_start,
                       double trim_end, double fade_in, double fade_out, const TemporalMeasure& temporal_measure);

// The findings of `windows` (in time order): every value at or above its threshold is a
// candidate; candidates are taken by value / threshold, highest first, skipping one within
// 8 s of a taken finding of its kind, at most 12; the result is in time order.
std::vector<ReviewFinding> select_review_findings(std::span<const ReviewWindow> windows);

// Low-band gain movement of one window from its 10 ms envelopes in dB: the full-band source
// envelope and its active frames, and the low-passed source and render envelopes. Frames are
// valid when active, with the low-passed source above -65 dB and above the full band - 25 dB.
// Every 5th 200 ms window that is all valid and whose low-passed source stays within 3 dB
// gives the 90th minus 10th percentile of (render - source); the result is the 90th
// percentile of those, or 0 when there are none.
double bass_movement_db(std::span<const double> full_db, std::span<const char> active,
                         std::span<const double> source_low_db, std::span<const double> render_low_db);

// Folds `frames` interleaved frames of `channels` channels to stereo: one channel is
// duplicated, two stay; with more, left = ch1 and right = ch2, each plus ch3 x 1/sqrt(2) and
// ch4 x 0.5, then ch5, ch7, ... x 1/sqrt(2) into left and ch6, ch8, ... into right.
void fold_to_stereo(std::span<const double> interleaved, int channels, std::size_t frames, double* left,
                     double* right);

}  // namespace velmar::master
